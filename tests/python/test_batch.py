"""Validating many files: finding them, the worker pool's survival of crashing, hanging and
memory-hungry files, the output formats, the summary and progress, documents that declare two
profiles, and `vorn.validate_many`."""

from __future__ import annotations

import fcntl
import itertools
import json
import os
import pty
import struct
import subprocess
import termios
from pathlib import Path

import pytest

import vorn
from vorn.batch import collect_inputs, parse_profile

from pdf_builder import PdfBuilder, flate_bomb
from samples import (
    PDFA1B_XMP,
    PYTHON,
    TRAILER_ID,
    UNDER_ASAN,
    child_environment,
    encrypted_document,
    minimal_document,
    out_of_range_integer_document,
    pdfa1b_document,
    xmp_packet,
)

CORPUS = Path(os.environ.get(
    "VORN_CORPUS", Path(__file__).resolve().parents[3] / "shared" / "corpus" / "verapdf"))
needs_corpus = pytest.mark.skipif(not CORPUS.is_dir(), reason="conformance corpus not present")


def run_cli(*arguments: object, input: str | None = None, env: dict | None = None,
            timeout: float = 300) -> subprocess.CompletedProcess:
    return subprocess.run(
        [PYTHON, "-m", "vorn", *map(str, arguments)], input=input, capture_output=True,
        text=True, env=env or child_environment(), timeout=timeout,
    )


def both_declared_document() -> bytes:
    """Declares PDF/A-1b and PDF/UA-1 in one XMP packet."""
    xmp = xmp_packet(
        'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="1" '
        'pdfaid:conformance="B" xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/" '
        'pdfuaid:part="1"')
    builder = PdfBuilder()
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>")
    builder.set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
    builder.set_stream(3, "<< /Type /Metadata /Subtype /XML >>", xmp)
    builder.set_trailer(ids=TRAILER_ID)
    return builder.build()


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


def test_jsonl_lines_are_the_reports_json_in_input_order(batch):
    completed = run_cli("--format", "jsonl", "--profile", "1b", "--jobs", "2",
                        batch["garbage"], batch["bad"], batch["ok"])
    expected = [vorn.validate_pdf(batch[name], profile="1b").to_json() for name in ("bad", "ok")]
    assert completed.stdout.splitlines() == expected
    assert completed.stderr.startswith(f"vorn: {batch['garbage']}: PDF parser rejected")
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
    completed = run_cli("--format", "json", "--jobs", "2", "--timeout", "5",
                        "--max-memory", "512", *relaxed, hostile_folder, env=env)
    assert completed.returncode == 2, completed.stderr
    document = json.loads(completed.stdout)
    by_name = {Path(r["file"]).name: r for r in document["results"]}
    errors = {name: r["error"] for name, r in by_name.items() if "error" in r}
    assert {name: e["reason"] for name, e in errors.items()} == {
        "crash.pdf": "crash", "hang.pdf": "timeout", "zz-bomb.pdf": "memory"}
    assert "SIGSEGV" in errors["crash.pdf"]["message"]
    assert errors["hang.pdf"]["message"] == "validation did not finish within 5 seconds"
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
    assert "exceeds" in alone.stderr and alone.returncode == 2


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
