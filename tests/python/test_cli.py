"""The command line, run as `python -m vorn` in a child process: report texts and JSON lines on
stdout, errors on stderr naming their file, and the exit status over all files."""

from __future__ import annotations

import json
import subprocess
from pathlib import Path

import pytest

import vorn

from samples import (
    MISSING_PROFILE,
    PYTHON,
    RULE_TOTALS,
    child_environment,
    encrypted_document,
    minimal_document,
    pdfa1b_document,
)

TOTAL_1B = RULE_TOTALS["1b"]
COMPLIANT_TEXT = (
    "PDF/A validation\n"
    "Profile: PDF/A-1b\n"
    "Result: no failures in implemented checks\n"
    f"Rules: {TOTAL_1B} passed, 0 failed, {TOTAL_1B} total\n"
    "Checks: 0 failed\n"
    "Document: PDF 1.4, 0 page(s), 3 object(s)\n"
)
FAILING_TEXT = (
    "PDF/A validation\n"
    "Profile: PDF/A-1b\n"
    "Result: failed\n"
    f"Rules: {TOTAL_1B - 1} passed, 1 failed, {TOTAL_1B} total\n"
    "Checks: 1 failed\n"
    "Document: PDF 1.4, 0 page(s), 5 object(s)\n"
    "[PDFA1B-ENCRYPTION-001] Conformance: PDF/A-1b does not permit encryption\n"
)


def run_cli(*arguments: object, cwd: Path | None = None) -> subprocess.CompletedProcess:
    return subprocess.run(
        [PYTHON, "-m", "vorn", *map(str, arguments)],
        capture_output=True, text=True, env=child_environment(), cwd=cwd, timeout=120,
    )


@pytest.fixture
def files(tmp_path: Path) -> dict[str, Path]:
    paths = {
        "ok": tmp_path / "ok.pdf",
        "bad": tmp_path / "bad.pdf",
        "garbage": tmp_path / "garbage.pdf",
        "missing": tmp_path / "missing.pdf",
        "directory": tmp_path / "folder",
    }
    paths["ok"].write_bytes(pdfa1b_document())
    paths["bad"].write_bytes(encrypted_document())
    paths["garbage"].write_bytes(b"this is not a PDF\n")
    paths["directory"].mkdir()
    return paths


def _error_message(path: Path) -> str:
    if path.is_dir():
        # A folder is searched for PDF files; one without any is an input that gave nothing.
        return "no PDF files found in this folder"
    try:
        vorn.validate_pdf(path, profile="1b")
    except (vorn.ValidationError, OSError) as error:
        return str(error)
    raise AssertionError(f"{path} validated without error")


def heading(path: Path, profile: str = "PDF/A-1b") -> str:
    return f"==> {path} ({profile}) <==\n" if profile else f"==> {path} <==\n"


def test_text_reports_in_argument_order_each_headed_by_its_file(files):
    completed = run_cli(files["ok"], files["bad"], "--profile", "1b")
    assert completed.stdout == (heading(files["ok"]) + COMPLIANT_TEXT + "\n"
                                + heading(files["bad"]) + FAILING_TEXT)
    assert completed.stderr == ""
    assert completed.returncode == 1


def test_json_prints_one_document_per_line(files):
    completed = run_cli("--json", files["bad"], files["ok"], "--profile", "1b")
    assert completed.stdout.splitlines() == [
        '{"file":"' + str(files["bad"]) + '","profile":"1b","compliant":false,'
        f'"rules":{{"total":{TOTAL_1B},"passed":{TOTAL_1B - 1},"failed":1}},"checks":{{"failed":1}},'
        '"failures":[{"rule":"PDFA1B-ENCRYPTION-001",'
        '"message":"PDF/A-1b does not permit encryption","object_id":null,'
        '"category":"conformance"}]}',
        '{"file":"' + str(files["ok"]) + '","profile":"1b","compliant":true,'
        f'"rules":{{"total":{TOTAL_1B},"passed":{TOTAL_1B},"failed":0}},"checks":{{"failed":0}},'
        '"failures":[]}',
    ]
    assert completed.stdout.endswith("\n")
    assert completed.returncode == 1


def test_file_names_are_reported_as_given(files):
    completed = run_cli("--json", "--profile", "1b", "ok.pdf", cwd=files["ok"].parent)
    assert json.loads(completed.stdout)["file"] == "ok.pdf"
    assert completed.returncode == 0


@pytest.mark.parametrize(
    "names, status",
    [
        (["ok", "ok"], 0),
        (["ok", "bad"], 1),
        (["bad", "ok"], 1),
        (["garbage"], 2),
        (["ok", "garbage"], 2),
        (["bad", "missing", "ok"], 2),
        (["directory", "ok"], 2),
    ],
)
@pytest.mark.parametrize("json_output", [False, True], ids=["text", "json"])
def test_every_file_is_validated_and_the_worst_outcome_decides(files, names, status,
                                                                json_output):
    options = ["--json"] if json_output else []
    completed = run_cli(*options, "--profile", "1b", *(files[name] for name in names))
    assert completed.returncode == status

    # Every input is in the output, in order; one that was not validated says why there.
    assert completed.stderr == ""
    if json_output:
        documents = [json.loads(line) for line in completed.stdout.splitlines()]
        assert [d["file"] for d in documents] == [str(files[name]) for name in names]
        for document, name in zip(documents, names):
            if name in ("ok", "bad"):
                assert document["compliant"] is (name == "ok")
            else:
                assert document["error"]["message"] == _error_message(files[name])
    else:
        blocks = completed.stdout.split("\n==> ")
        assert len(blocks) == len(names)
        expected = {"ok": COMPLIANT_TEXT, "bad": FAILING_TEXT}
        for block, name in zip(blocks, names):
            assert block.removeprefix("==> ").startswith(f"{files[name]} ")
            if name in expected:
                assert block.endswith(expected[name])
            else:
                assert _error_message(files[name]) in block.splitlines()[1]


def test_profile_option_accepts_every_spelling(files):
    completed = run_cli(files["bad"], "--profile", "PDF/A-2b")
    assert completed.stdout.splitlines()[1:3] == ["PDF/A validation", "Profile: PDF/A-2b"]
    assert "[PDFA2B-ENCRYPTION-001] Conformance: PDF/A-1b does not permit encryption" in (
        completed.stdout.splitlines())
    assert completed.returncode == 1


def test_unknown_profile_is_an_error_before_any_file(files):
    completed = run_cli(files["ok"], files["bad"], "--profile", "x")
    assert completed.returncode == 2
    assert completed.stdout == ""
    assert "unknown validation profile: x" in completed.stderr
    assert len(completed.stderr.splitlines()) == 1


def test_a_file_that_declares_no_profile_is_not_compliant_and_says_what_to_do(tmp_path, files):
    undeclared = tmp_path / "undeclared.pdf"
    undeclared.write_bytes(minimal_document())
    completed = run_cli(undeclared)
    assert completed.returncode == 1
    assert completed.stderr == ""
    assert completed.stdout.startswith(heading(undeclared, ""))
    assert "Not validated (undeclared): ProfileError:" in completed.stdout
    assert "--profile" in completed.stdout and "--default-profile" in completed.stdout
    # The library's own exception keeps its text.
    with pytest.raises(vorn.ProfileError, match=MISSING_PROFILE) as raised:
        vorn.validate_pdf(undeclared)
    assert (raised.value.reason, raised.value.declared_profile) == ("undeclared", None)


def test_without_files_the_usage_is_an_error():
    completed = run_cli()
    assert completed.returncode == 2
    assert completed.stdout == ""
    assert "usage" in completed.stderr.lower()
