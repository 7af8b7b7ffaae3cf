"""Validating many files: finding them, the worker pool's survival of crashing, hanging and
memory-hungry files, the output formats, the summary and progress, documents that declare two
profiles, and `vorn.validate_many`."""

from __future__ import annotations

import errno
import fcntl
import itertools
import json
import os
import pickle
import pty
import struct
import subprocess
import termios
from pathlib import Path

import pytest

import vorn
from vorn._inputs import collect_inputs
from vorn.batch import parse_profile

from harness import CORPUS, needs_corpus, run_cli
from pdf_builder import PdfBuilder, flate_bomb
from samples import (
    PDFA1B_XMP,
    PYTHON,
    UNDER_ASAN,
    both_declared_document,
    child_environment,
    encrypted_document,
    minimal_document,
    out_of_range_integer_document,
    pdfa1b_document,
    xmp_packet,
)

@pytest.fixture
def batch(tmp_path: Path) -> dict[str, Path]:
    """A compliant, a non-compliant and an unreadable file."""
    files = {"ok": tmp_path / "ok.pdf", "bad": tmp_path / "bad.pdf",
             "garbage": tmp_path / "garbage.pdf"}
    files["ok"].write_bytes(pdfa1b_document())
    files["bad"].write_bytes(encrypted_document())
    files["garbage"].write_bytes(b"not a PDF at all\n")
    return files


# ---------------------------------------------------------------------------------------------
# Finding the files


def test_folders_are_walked_recursively_in_a_stable_order(tmp_path):
    for name in ["b/z.pdf", "b/A.PDF", "top.Pdf", "a/inner/deep.pdf", "a/notes.txt",
                 "a/first.pdf", "top.pdf.bak"]:
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_bytes(pdfa1b_document())
    (tmp_path / "a" / "loop").symlink_to(tmp_path, target_is_directory=True)
    expected = ["top.Pdf", "a/first.pdf", "a/inner/deep.pdf", "b/A.PDF", "b/z.pdf"]
    inputs = collect_inputs([str(tmp_path)])
    assert [Path(i.path).relative_to(tmp_path).as_posix() for i in inputs] == expected
    assert all(i.error is None for i in inputs)

    completed = run_cli("--json", tmp_path)
    assert [json.loads(line)["file"] for line in completed.stdout.splitlines()] == [
        str(tmp_path / name) for name in expected]
    assert completed.returncode == 0


def test_paths_can_come_from_standard_input(batch, tmp_path):
    listed = f"{batch['bad']}\n\n{batch['ok']}\n"
    completed = run_cli("--json", "--profile", "1b", "-", batch["ok"], input=listed)
    files = [json.loads(line)["file"] for line in completed.stdout.splitlines()]
    assert files == [str(batch["bad"]), str(batch["ok"]), str(batch["ok"])]
    assert completed.returncode == 1


def test_nothing_to_validate_is_an_error():
    completed = run_cli("-", input="\n")
    assert completed.returncode == 2
    assert completed.stderr == "vorn: no files to validate\n"


# ---------------------------------------------------------------------------------------------
# Output formats


def test_jsonl_has_a_line_for_every_file_in_input_order(batch, tmp_path):
    output = tmp_path / "results.jsonl"
    completed = run_cli("--format", "jsonl", "--profile", "1b", "--jobs", "2", "-o", output,
                        batch["garbage"], batch["bad"], batch["ok"])
    lines = output.read_text(encoding="utf-8").splitlines()
    # Reports exactly as the report writes itself; a file that was not validated as the json
    # format's entry for it.
    expected = [vorn.validate_pdf(batch[name], profile="1b").to_json() for name in ("bad", "ok")]
    assert lines[1:] == expected
    assert json.loads(lines[0]) == {
        "file": str(batch["garbage"]), "profile": "1b",
        "error": {"reason": "parse error", "kind": "ParseError",
                  "message": "PDF parser rejected the input: not a PDF (no %PDF- header); "
                             "reader: input: can't find startxref"}}
    assert completed.stdout == completed.stderr == ""
    assert completed.returncode == 2


def test_finish_order_gives_the_same_results(batch):
    names = ["ok", "bad"] * 4
    completed = run_cli("--json", "--order", "finish", "--profile", "1b", "--jobs", "3",
                        *(batch[n] for n in names))
    files = [json.loads(line)["file"] for line in completed.stdout.splitlines()]
    assert sorted(files) == sorted(str(batch[n]) for n in names)


def test_json_is_one_document_with_summary_and_results(batch):
    completed = run_cli("--format", "json", "--profile", "1b", batch["ok"], batch["garbage"],
                        batch["bad"])
    document = json.loads(completed.stdout)
    summary = document["summary"]
    assert {k: summary[k] for k in ("files", "reports", "compliant", "non_compliant",
                                    "not_validated", "not_validated_by_reason")} == {
        "files": 3, "reports": 2, "compliant": 1, "non_compliant": 1, "not_validated": 1,
        "not_validated_by_reason": {"parse error": 1}}
    assert summary["top_failed_rules"] == [{"rule": "PDFA1B-ENCRYPTION-001", "files": 1}]
    results = document["results"]
    assert results[0] == json.loads(vorn.validate_pdf(batch["ok"], profile="1b").to_json())
    assert results[2] == json.loads(vorn.validate_pdf(batch["bad"], profile="1b").to_json())
    assert results[1]["file"] == str(batch["garbage"])
    assert results[1]["profile"] == "1b"
    assert results[1]["error"]["reason"] == "parse error"
    assert results[1]["error"]["kind"] == "ParseError"
    assert results[1]["error"]["message"].startswith("PDF parser rejected the input")
    assert completed.returncode == 2


def test_junit_is_read_by_a_junit_reader(batch, tmp_path):
    junitparser = pytest.importorskip("junitparser")
    out = tmp_path / "results.xml"
    completed = run_cli("--format", "junit", "--output", out, "--profile", "1b",
                        batch["ok"], batch["bad"], batch["garbage"])
    assert completed.stdout == ""
    assert completed.returncode == 2

    xml = junitparser.JUnitXml.fromfile(str(out))
    suites = list(xml)
    assert len(suites) == 1
    suite = suites[0]
    assert (suite.tests, suite.failures, suite.errors) == (3, 1, 1)
    cases = {case.name: case for case in suite}
    assert set(cases) == {str(batch[n]) for n in ("ok", "bad", "garbage")}
    assert cases[str(batch["ok"])].is_passed
    assert all(case.classname == "vorn.1b" for case in cases.values())
    [failure] = cases[str(batch["bad"])].result
    assert isinstance(failure, junitparser.Failure)
    assert failure.type == "NonCompliant"
    assert "PDFA1B-ENCRYPTION-001" in failure.message
    assert failure.text == str(vorn.validate_pdf(batch["bad"], profile="1b"))
    [error] = cases[str(batch["garbage"])].result
    assert isinstance(error, junitparser.Error)
    assert error.type == "ParseError"


def test_text_lines_for_a_terminal(batch):
    completed = run_cli("--no-verbose", "--profile", "1b", batch["ok"], batch["bad"],
                        batch["garbage"])
    lines = completed.stdout.splitlines()
    assert lines[0] == f"PASS  1b   {batch['ok']}"
    assert lines[1] == f"FAIL  1b   {batch['bad']}  (1 failed: PDFA1B-ENCRYPTION-001)"
    assert lines[2].startswith(f"ERROR 1b   {batch['garbage']}  (ParseError: PDF parser")
    assert completed.stderr == ""  # shown in the listing, not again on stderr


def test_summary_counts_reasons_and_rules(batch):
    completed = run_cli("--summary", "--profile", "1b", "--no-verbose", batch["ok"],
                        batch["bad"], batch["bad"], batch["garbage"])
    summary = completed.stderr.splitlines()
    assert summary[0].startswith("4 file(s) in ")
    assert summary[1:] == [
        "  compliant      1",
        "  non-compliant  2",
        "  not validated  1 (parse error 1)",
        "Failed rules by number of files:",
        "  PDFA1B-ENCRYPTION-001  2",
    ]


def test_progress_and_summary_only_on_a_terminal(batch):
    pytest.importorskip("tqdm")
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 100, 0, 0))
    try:
        completed = subprocess.run(
            [PYTHON, "-m", "vorn", "--json", "--profile", "1b", batch["ok"], batch["bad"]],
            stdout=subprocess.PIPE, stderr=terminal, env=child_environment(), timeout=120)
        os.close(terminal)
        terminal = -1
        shown = b""
        while True:
            try:
                chunk = os.read(controller, 65536)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
    finally:
        os.close(controller)
        if terminal >= 0:
            os.close(terminal)
    text = shown.decode()
    assert "2/2" in text and "failed 1, errors 0" in text  # the bar, at its end
    assert "  non-compliant  1" in text  # the summary
    assert len(completed.stdout.decode().splitlines()) == 2  # the output itself is unchanged

    quiet = run_cli("--json", "--quiet", "--profile", "1b", batch["ok"])
    assert quiet.stderr == ""


def test_version_and_profile_help():
    version = run_cli("--version")
    assert version.stdout == f"vorn {vorn.__version__}\n"
    text = run_cli("--help").stdout
    assert "1b, 1a, 2b, 2a, 2u, 3b, 3a, 3u, ua1" in " ".join(text.split())


@pytest.mark.parametrize(
    "text, code",
    [("PDF/A-2b", "2b"), ("pdfa_2b", "2b"), (" 2B\n", "2b"), ("PDF/UA-1", "ua1"),
     ("pdfua1", "ua1"), ("ua1", "ua1"), ("3U", "3u"), ("pdfa", None), ("pdfa-1c", None),
     ("x", None), ("", None), ("pdf/a", None), ("PDFUA", None)],
)
def test_profile_texts_read_as_the_validation_functions_read_them(text, code):
    parsed = parse_profile(text)
    assert (parsed.value if parsed else None) == code
    data = pdfa1b_document()
    if code is None:
        with pytest.raises(ValueError):
            vorn.validate_pdf_bytes(data, profile=text)
    else:
        assert vorn.validate_pdf_bytes(data, profile=text).profile.value == code


def test_profile_parser_agrees_with_the_extension_over_a_grid_of_spellings():
    # The Python parser reads a profile before any file is opened; the extension's parser is
    # the one source, and this grid of prefixes, codes and spacing checks the two agree.
    data = pdfa1b_document()
    prefixes = ["", "pdf", "PDF/A-", "pdfa_", "pdfa", "PDF/UA-", "pdfua", "pdf-a", "a", "ua", "u"]
    bodies = ["1b", "1B", "2u", "3A", "ua1", "UA-1", "1", "4b", "3x", "", "a1"]
    disagreements = []
    for prefix in prefixes:
        for body in bodies:
            for text in (prefix + body, f" \t{prefix}{body}\n"):
                parsed = parse_profile(text)
                try:
                    extension = vorn.validate_pdf_bytes(data, profile=text).profile
                except ValueError:
                    extension = None
                if parsed != extension:
                    disagreements.append((text, parsed, extension))
    assert disagreements == []


# ---------------------------------------------------------------------------------------------
# A file that crashes, one that hangs and a decompression bomb cost only themselves


@pytest.fixture
def hostile_folder(tmp_path: Path) -> Path:
    folder = tmp_path / "batch"
    folder.mkdir()
    sources = sorted((CORPUS / "PDF_A-1b" / "6.1 File structure").rglob("*.pdf"))[:12] \
        if CORPUS.is_dir() else []
    for number, source in enumerate(sources):
        (folder / f"corpus-{number:02}.pdf").write_bytes(source.read_bytes())
    (folder / "made-ok.pdf").write_bytes(pdfa1b_document())
    (folder / "made-bad.pdf").write_bytes(out_of_range_integer_document())
    (folder / "crash.pdf").write_bytes(pdfa1b_document())
    (folder / "hang.pdf").write_bytes(pdfa1b_document())
    builder = PdfBuilder()
    builder.minimal_document(metadata=PDFA1B_XMP)
    builder.set_stream(4, "<< >>", flate_bomb(1 << 30, rounds=2))  # the page's content
    (folder / "zz-bomb.pdf").write_bytes(builder.build())
    return folder


@pytest.mark.skipif(UNDER_ASAN, reason="an address-space limit cannot hold under ASan")
def test_crash_hang_and_memory_blow_up_are_reported_and_the_rest_is_unchanged(hostile_folder):
    relaxed = ["--limit", "max_decoded_stream_size=max",
               "--limit", "max_total_decoded_content_size=max"]
    env = child_environment()
    env["VORN_TEST_WORKER_FAULTS"] = "crash.pdf=crash;hang.pdf=hang"
    # The timeout leaves the bomb time to reach the memory limit on a busy machine.
    completed = run_cli("--format", "json", "--jobs", "2", "--timeout", "20",
                        "--max-memory", "512", *relaxed, hostile_folder, env=env)
    assert completed.returncode == 2, completed.stderr
    document = json.loads(completed.stdout)
    by_name = {Path(r["file"]).name: r for r in document["results"]}
    errors = {name: r["error"] for name, r in by_name.items() if "error" in r}
    assert {name: e["reason"] for name, e in errors.items()} == {
        "crash.pdf": "crash", "hang.pdf": "timeout", "zz-bomb.pdf": "memory"}
    assert "SIGSEGV" in errors["crash.pdf"]["message"]
    assert errors["hang.pdf"]["message"] == "validation did not finish within 20 seconds"
    assert errors["zz-bomb.pdf"]["message"] == (
        "validation needed more memory than the 512 MB limit")
    assert document["summary"]["not_validated_by_reason"] == {
        "crash": 1, "memory": 1, "timeout": 1}

    limits = vorn.SafetyLimits(max_decoded_stream_size=(1 << 64) - 1,
                               max_total_decoded_content_size=(1 << 64) - 1)
    others = sorted(set(by_name) - set(errors))
    assert len(others) == len(list(hostile_folder.iterdir())) - 3
    for name in others:
        serial = vorn.validate_pdf(str(hostile_folder / name), limits=limits)
        assert by_name[name] == json.loads(serial.to_json()), name

    # Without the memory limit the same bomb is refused by the default safety limits.
    alone = run_cli("--json", hostile_folder / "zz-bomb.pdf")
    assert json.loads(alone.stdout)["error"]["reason"] == "safety limit"
    assert alone.returncode == 2


def test_a_file_sent_to_a_worker_that_just_died_stays_with_it():
    # The race behind a rare silent end of the batch above: a worker dies between the pool's
    # last look and its next send. The send must not raise (a broken pipe reads as the
    # output's reader going away); the file waits for the death to be handled.
    from vorn._pool import _Worker, _context

    worker = _Worker(_context(), (None, None, None))
    try:
        worker.process.kill()
        worker.process.join()
        worker.send(0, "next.pdf")
        assert list(worker.outstanding) == [0]
    finally:
        worker.kill()


# ---------------------------------------------------------------------------------------------
# Documents that declare both PDF/A and PDF/UA


def test_declared_profiles(tmp_path):
    path = tmp_path / "both.pdf"
    path.write_bytes(both_declared_document())
    assert vorn.declared_profiles(path) == [vorn.ValidationProfile.PDF_A_1B,
                                            vorn.ValidationProfile.PDF_UA_1]
    assert vorn.declared_profiles_bytes(pdfa1b_document()) == [vorn.ValidationProfile.PDF_A_1B]
    assert vorn.declared_profiles_bytes(minimal_document()) == []
    with pytest.raises(vorn.ParseError):
        vorn.declared_profiles_bytes(b"garbage")
    with pytest.raises(FileNotFoundError):
        vorn.declared_profiles(tmp_path / "missing.pdf")
    with pytest.raises(vorn.SafetyLimitError):
        vorn.declared_profiles(path, limits=vorn.SafetyLimits(max_input_size=10))
    # The single-profile functions keep refusing the double declaration.
    with pytest.raises(vorn.ProfileError, match="both PDF/A and PDF/UA"):
        vorn.validate_pdf(path)


def test_a_document_declaring_both_is_reported_under_both(tmp_path):
    path = tmp_path / "both.pdf"
    path.write_bytes(both_declared_document())
    completed = run_cli("--json", path)
    lines = completed.stdout.splitlines()
    assert lines == [vorn.validate_pdf(path, profile=p).to_json() for p in ("1b", "ua1")]
    assert completed.returncode == 1

    results = list(vorn.validate_many([path, path], jobs=2))
    assert [(p, r.profile.value) for p, r in results] == [
        (path, "1b"), (path, "ua1"), (path, "1b"), (path, "ua1")]


# ---------------------------------------------------------------------------------------------
# validate_many


def test_validate_many_yields_reports_and_exceptions_in_input_order(batch, tmp_path):
    paths = [batch["ok"], batch["garbage"], tmp_path / "missing.pdf", batch["bad"]] * 3
    results = list(vorn.validate_many(paths, profile="1b", jobs=3))
    assert [p for p, _ in results] == paths
    kinds = [type(r).__name__ for _, r in results]
    assert kinds == ["ValidationReport", "ParseError", "FileNotFoundError",
                     "ValidationReport"] * 3
    assert results[0][1].to_json() == vorn.validate_pdf(batch["ok"], profile="1b").to_json()
    assert not results[3][1].is_compliant


def test_validate_many_reads_paths_lazily(batch):
    endless = itertools.repeat(batch["ok"])
    first = list(itertools.islice(vorn.validate_many(endless, jobs=2), 5))
    assert [r.is_compliant for _, r in first] == [True] * 5


@pytest.mark.parametrize(
    "options, error",
    [({"profile": "x"}, ValueError), ({"profile": 5}, TypeError),
     ({"limits": {}}, TypeError), ({"jobs": 0}, ValueError)],
)
def test_validate_many_checks_its_arguments_before_any_file(options, error):
    def paths():
        raise AssertionError("no path may be read")
        yield  # pragma: no cover

    with pytest.raises(error):
        next(vorn.validate_many(paths(), **options))


SWEEP = r"""
import os, resource, sys
import vorn

def address_space():
    return int(open("/proc/self/statm").read().split()[0]) * os.sysconf("SC_PAGE_SIZE")

def run(limit):
    # In a child, so that every run starts from the same heap: one that validated before
    # would have room to spare.
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
        try:
            answer = vorn.validate_pdf(path, profile="2b").to_json()
        except MemoryError:
            answer = "MemoryError"
        except BaseException as error:
            answer = f"{type(error).__name__}: {error}"
        os.write(write, answer.encode())
        os._exit(0)
    os.close(write)
    chunks = []
    while chunk := os.read(read, 1 << 16):
        chunks.append(chunk)
    os.close(read)
    os.waitpid(pid, 0)
    return b"".join(chunks).decode()

path, step, steps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
base = address_space()
expected = run(None)
codes = []
for i in range(steps):
    answer = run(base + i * step)
    codes.append("0" if answer == expected else "1" if answer == "MemoryError" else "2")
    if codes[-1] == "2":
        sys.stderr.write(answer[:300] + "\n")
print("".join(codes))
"""


@pytest.mark.skipif(UNDER_ASAN, reason="an address-space limit cannot hold under ASan")
@needs_corpus
def test_running_out_of_memory_anywhere_is_a_memory_error_never_a_verdict_or_parse_error():
    # Each file is validated with ever more room, from none at all until it fits: every run
    # ends as MemoryError or as the full report, never a ParseError or a changed report from
    # an allocation failure that some layer took for a property of the file.
    realworld = CORPUS.parent / "realworld" / "WCAG_2_2" / "wcag-algs-issues"
    files = sorted(realworld.glob("test-document*.pdf"))[:2] if realworld.is_dir() else []
    files += sorted((CORPUS / "PDF_A-2b").rglob("*.pdf"))[:1]
    seen = ""
    for path in files:
        completed = subprocess.run([PYTHON, "-c", SWEEP, str(path), "65536", "64"],
                                   capture_output=True, text=True, env=child_environment(),
                                   timeout=300)
        assert completed.returncode == 0, completed.stderr
        outcomes = completed.stdout.strip()
        assert set(outcomes) <= {"0", "1"}, (path, outcomes, completed.stderr)
        assert outcomes.endswith("0"), (path, outcomes)
        seen += outcomes
    # The sweep did reach allocation failures (small files may fit in what the heap has).
    assert "1" in seen


@pytest.mark.skipif(UNDER_ASAN, reason="an address-space limit cannot hold under ASan")
def test_a_small_memory_limit_gives_the_same_answers_on_every_run(hostile_folder):
    arguments = ["--format", "jsonl", "--jobs", "2", "--max-memory", "128", hostile_folder]
    first, second = run_cli(*arguments), run_cli(*arguments)
    assert first.stdout == second.stdout and first.returncode == second.returncode
    results = [json.loads(line) for line in first.stdout.splitlines()]
    assert len(results) == len(list(hostile_folder.iterdir()))
    # Nothing that ran out of memory reads as a damaged file.
    assert "bad_alloc" not in first.stdout

    too_small = run_cli("--max-memory", "64", hostile_folder)
    assert too_small.returncode == 2 and too_small.stdout == ""
    assert "use at least 128" in too_small.stderr


# ---------------------------------------------------------------------------------------------
# Profiles a file does not declare, or declares but vorn does not check


def declaring(description: str) -> bytes:
    builder = PdfBuilder()
    builder.minimal_document(metadata=xmp_packet(description))
    return builder.build()


@pytest.mark.parametrize("description, reason, declared", [
    ("", "undeclared", None),
    ('xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="4"', "unsupported",
     "PDF/A-4"),
    ('xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="4" pdfaid:conformance="F"',
     "unsupported", "PDF/A-4f"),
    ('xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/" pdfuaid:part="2"', "unsupported",
     "PDF/UA-2"),
    # Malformed declarations stay what they were.
    ('xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="4" pdfaid:conformance="B"',
     "invalid", None),
    ('xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="0" pdfaid:conformance="B"',
     "invalid", None),
    ('xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="1" pdfaid:conformance="U"',
     "invalid", None),
])
def test_profile_errors_say_what_kind_of_declaration_problem_they_are(description, reason,
                                                                      declared):
    with pytest.raises(vorn.ProfileError) as raised:
        vorn.validate_pdf_bytes(declaring(description))
    error = raised.value
    assert (error.reason, error.declared_profile) == (reason, declared)
    copy = pickle.loads(pickle.dumps(error))
    assert (str(copy), copy.reason, copy.declared_profile) == (str(error), reason, declared)


def test_undeclared_unsupported_and_default_profile_in_a_batch(tmp_path):
    (tmp_path / "a-undeclared.pdf").write_bytes(minimal_document())
    (tmp_path / "b-pdfa4.pdf").write_bytes(declaring(
        'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="4" pdfaid:conformance="F"'))
    (tmp_path / "c-ok.pdf").write_bytes(pdfa1b_document())

    plain = run_cli("--format", "jsonl", tmp_path / "a-undeclared.pdf", tmp_path / "c-ok.pdf")
    # Declaring no conformance is a verdict on the file, not a failure to give one.
    assert plain.returncode == 1
    first = json.loads(plain.stdout.splitlines()[0])["error"]
    assert first["reason"] == "undeclared" and "--default-profile" in first["message"]

    unsupported = run_cli("--format", "jsonl", tmp_path / "b-pdfa4.pdf")
    assert unsupported.returncode == 2
    error = json.loads(unsupported.stdout)["error"]
    assert error["reason"] == "unsupported" and "PDF/A-4f" in error["message"]

    assumed = run_cli("--default-profile", "1b", "--format", "jsonl", tmp_path)
    lines = [json.loads(line) for line in assumed.stdout.splitlines()]
    assert [(Path(d["file"]).name, d.get("profile"), d.get("profile_assumed")) for d in lines] \
        == [("a-undeclared.pdf", "1b", True), ("b-pdfa4.pdf", None, None),
            ("c-ok.pdf", "1b", None)]
    expected = vorn.validate_pdf(tmp_path / "a-undeclared.pdf", profile="1b").to_json()
    assert assumed.stdout.splitlines()[0] == expected[:-1] + ',"profile_assumed":true}'
    text = run_cli("--default-profile", "1b", tmp_path / "a-undeclared.pdf")
    assert text.stdout.splitlines()[0].endswith(
        "(PDF/A-1b) <== (assumed: the document declares no profile)")

    many = list(vorn.validate_many([tmp_path / "a-undeclared.pdf"], default_profile="ua1"))
    assert many[0][1].profile.value == "ua1"


# ---------------------------------------------------------------------------------------------
# Smaller things of the command line and the API


def test_paths_on_standard_input_may_be_nul_separated(batch, tmp_path):
    odd = tmp_path / "line\nbreak.pdf"
    odd.write_bytes(pdfa1b_document())
    listed = "\0".join(map(str, [batch["ok"], odd])) + "\0"
    completed = run_cli("-0", "--format", "jsonl", "-", input=listed)
    assert [json.loads(line)["file"] for line in completed.stdout.splitlines()] == [
        str(batch["ok"]), str(odd)]
    assert completed.returncode == 0


@pytest.mark.parametrize("arguments, fails", [
    (["--json", "--format", "html"], True),
    (["--format", "junit", "--format", "text"], True),
    (["--format", "jsonl", "--json"], False),
])
def test_conflicting_output_formats_are_a_usage_error(batch, arguments, fails):
    completed = run_cli(*arguments, "--profile", "1b", batch["ok"])
    assert (completed.returncode == 2 and "conflicts with" in completed.stderr) is fails


def test_summary_wins_over_quiet(batch):
    completed = run_cli("-q", "--summary", "--profile", "1b", batch["ok"])
    assert "1 file(s) in" in completed.stderr
    assert run_cli("-q", "--profile", "1b", batch["ok"]).stderr == ""


@pytest.mark.parametrize("make, error_type, number", [
    (lambda d: d / "missing.pdf", FileNotFoundError, errno.ENOENT),
    (lambda d: d, OSError, errno.EISDIR),
])
def test_os_errors_carry_errno_and_filename_and_keep_their_text(tmp_path, make, error_type,
                                                                number):
    path = make(tmp_path)
    for call in (vorn.validate_pdf, vorn.is_pdf_compliant, vorn.declared_profiles):
        with pytest.raises(error_type) as raised:
            call(path)
        error = raised.value
        assert (error.errno, error.filename) == (number, str(path))
        assert error.strerror == os.strerror(number)
        assert str(error) == f"{os.strerror(number)} (os error {number})"
        copy = pickle.loads(pickle.dumps(error))
        assert (str(copy), copy.errno, copy.filename) == (str(error), number, str(path))


def test_validate_many_yields_a_type_error_for_an_item_that_is_no_path_and_goes_on(batch):
    results = list(vorn.validate_many([batch["ok"], None, 42, batch["ok"]], profile="1b"))
    assert [item for item, _ in results] == [batch["ok"], None, 42, batch["ok"]]
    assert isinstance(results[1][1], TypeError) and isinstance(results[2][1], TypeError)
    assert results[0][1].is_compliant and results[3][1].is_compliant


@pytest.mark.parametrize("data, plain_words", [
    (b"", "empty file (0 bytes)"),
    (b"Dear reader,\nthis is a letter, not a PDF.\n", "not a PDF (no %PDF- header)"),
    (None, "truncated file (no %%EOF marker at its end)"),
    (b"%PDF-1.4\n1 0 obj\n<< >>\nendobj\n%%EOF\n", "cross-reference data not found"),
    (b"%PDF-1.4\n1 0 obj\n<< >>\nendobj\nstartxref\n9999\n%%EOF\n",
     "damaged cross-reference data"),
])
def test_parse_errors_say_what_is_wrong_in_plain_words_first(data, plain_words):
    if data is None:
        whole = pdfa1b_document()
        data = whole[: whole.index(b"xref")]
    with pytest.raises(vorn.ParseError) as raised:
        vorn.validate_pdf_bytes(data, profile="1b")
    assert str(raised.value).startswith(f"PDF parser rejected the input: {plain_words}")
