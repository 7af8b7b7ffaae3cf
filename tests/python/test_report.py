"""Reports as Python objects: properties, repr and text forms, counts per profile, rule-id
prefixes, object ids, and the document-level rules that give reports with failures."""

from __future__ import annotations

import os
import re
import subprocess
from pathlib import Path

import pytest

import vorn
from vorn._enums import FailureCategory, ValidationProfile

from pdf_builder import PdfBuilder
from samples import (
    CATALOG_MESSAGE,
    ENCRYPTION_MESSAGE,
    PDFA_CODES,
    RULE_TOTALS,
    VIEWER_PREFERENCES_MESSAGE,
    catalog_without_type,
    encrypted_document,
    minimal_document,
    pdfa1b_document,
    rule_ids,
    ua_document,
    usable_tool,
)

ENCRYPTED = encrypted_document()
TOTAL_1B = RULE_TOTALS["1b"]
QPDF = usable_tool("qpdf")
needs_qpdf = pytest.mark.skipif(QPDF is None, reason="qpdf binary not installed")


# ---------------------------------------------------------------------------------------------
# repr and text forms


def test_reprs_of_a_failing_report():
    report = vorn.validate_pdf_bytes(ENCRYPTED, profile="1b")
    assert repr(report) == 'ValidationReport(profile="1b", is_compliant=false, failures=1)'
    assert repr(report.document) == (
        'PdfDocument(version="1.4", encrypted=true, page_count=0, object_count=5)'
    )
    assert repr(report.rules) == (
        f"ValidationCounts(total={TOTAL_1B}, passed={TOTAL_1B - 1}, failed=1)")
    assert repr(report.checks) == "ValidationCheckCounts(failed=1)"
    assert [repr(f) for f in report.failures] == [
        'ValidationFailure(rule_id="PDFA1B-ENCRYPTION-001", category=Conformance, '
        'message="PDF/A-1b does not permit encryption")'
    ]


def test_reprs_of_a_compliant_report():
    report = vorn.validate_pdf_bytes(pdfa1b_document(), profile="1b")
    assert repr(report) == 'ValidationReport(profile="1b", is_compliant=true, failures=0)'
    assert repr(report.document) == (
        'PdfDocument(version="1.4", encrypted=false, page_count=0, object_count=3)'
    )
    assert repr(report.rules) == (
        f"ValidationCounts(total={TOTAL_1B}, passed={TOTAL_1B}, failed=0)")
    assert repr(report.checks) == "ValidationCheckCounts(failed=0)"


def test_repr_of_a_ua_report_quotes_the_code():
    report = vorn.validate_pdf_bytes(ua_document(""), profile="ua1")
    assert repr(report) == (
        f'ValidationReport(profile="ua1", is_compliant=false, failures={len(report.failures)})'
    )


def test_repr_of_object_ids_and_their_failure():
    report = vorn.validate_pdf_bytes(catalog_without_type(7, 3), profile="1b")
    (failure,) = [f for f in report.failures if f.rule_id == "PDFA1B-CATALOG-001"]
    assert repr(failure.object_id) == "PdfObjectId(7, 3)"
    assert (failure.object_id.object_number, failure.object_id.generation) == (7, 3)
    assert repr(failure) == (
        'ValidationFailure(rule_id="PDFA1B-CATALOG-001", category=Conformance, '
        f'message="{CATALOG_MESSAGE}")'
    )


def test_text_form_of_a_failing_report():
    report = vorn.validate_pdf_bytes(ENCRYPTED, profile="1b")
    assert str(report) == (
        "PDF/A validation\n"
        "Profile: PDF/A-1b\n"
        "Result: failed\n"
        f"Rules: {TOTAL_1B - 1} passed, 1 failed, {TOTAL_1B} total\n"
        "Checks: 1 failed\n"
        "Document: PDF 1.4, 0 page(s), 5 object(s)\n"
        "[PDFA1B-ENCRYPTION-001] Conformance: PDF/A-1b does not permit encryption\n"
    )


def test_text_form_of_a_compliant_report():
    report = vorn.validate_pdf_bytes(pdfa1b_document(), profile="1b")
    assert str(report) == (
        "PDF/A validation\n"
        "Profile: PDF/A-1b\n"
        "Result: no failures in implemented checks\n"
        f"Rules: {TOTAL_1B} passed, 0 failed, {TOTAL_1B} total\n"
        "Checks: 0 failed\n"
        "Document: PDF 1.4, 0 page(s), 3 object(s)\n"
    )


@pytest.mark.parametrize(
    "code, heading, display",
    [("ua1", "PDF/UA", "PDF/UA-1"), ("2u", "PDF/A", "PDF/A-2u"), ("3a", "PDF/A", "PDF/A-3a")],
)
def test_text_form_names_family_and_profile(code, heading, display):
    lines = str(vorn.validate_pdf_bytes(pdfa1b_document(), profile=code)).splitlines()
    assert lines[:2] == [f"{heading} validation", f"Profile: {display}"]


def test_text_form_shows_object_of_a_failure():
    text = str(vorn.validate_pdf_bytes(catalog_without_type(7, 3), profile="2b"))
    line = f"[PDFA2B-CATALOG-001] Conformance: {CATALOG_MESSAGE} (object 7 3)\n"
    assert line in text.splitlines(keepends=True)


# ---------------------------------------------------------------------------------------------
# Properties


def test_source_is_none_for_bytes_and_the_path_for_files(make_pdf):
    assert vorn.validate_pdf_bytes(ENCRYPTED, profile="1b").source is None
    path = make_pdf.write(ENCRYPTED)
    assert vorn.validate_pdf(path, profile="1b").source == str(path)


def test_source_replaces_bytes_that_are_not_utf8(tmp_path):
    raw = bytes(tmp_path) + b"/bad\xff\xfename.pdf"
    Path(os.fsdecode(raw)).write_bytes(ENCRYPTED)
    expected = str(tmp_path) + "/bad\ufffd\ufffdname.pdf"
    assert vorn.validate_pdf(raw, profile="1b").source == expected
    # A text path that carries the same bytes as surrogate escapes names the same file.
    assert vorn.validate_pdf(os.fsdecode(raw), profile="1b").source == (
        expected
    )


def test_properties_are_fresh_objects_and_failures_a_new_list():
    report = vorn.validate_pdf_bytes(catalog_without_type(), profile="1b")
    failures = report.failures
    assert failures is not report.failures
    assert failures[0] is not report.failures[0]
    assert report.document is not report.document
    assert report.rules is not report.rules
    count = len(failures)
    failures.clear()
    failures.append("not a failure")
    assert len(report.failures) == count
    assert all(isinstance(f, vorn.ValidationFailure) for f in report.failures)


@pytest.mark.parametrize(
    "attribute",
    ["source", "profile", "is_compliant", "rules", "checks", "document", "failures"],
)
def test_report_properties_are_read_only(attribute):
    report = vorn.validate_pdf_bytes(ENCRYPTED, profile="1b")
    with pytest.raises(AttributeError):
        setattr(report, attribute, None)


def test_value_objects_are_read_only():
    report = vorn.validate_pdf_bytes(catalog_without_type(), profile="1b")
    failure = report.failures[0]
    for obj, attribute in [
        (failure, "rule_id"), (failure, "message"), (failure, "object_id"),
        (failure, "category"), (failure.object_id, "object_number"),
        (failure.object_id, "generation"), (report.rules, "total"), (report.rules, "passed"),
        (report.rules, "failed"), (report.checks, "failed"), (report.document, "version"),
        (report.document, "encrypted"), (report.document, "page_count"),
        (report.document, "object_count"),
    ]:
        with pytest.raises(AttributeError):
            setattr(obj, attribute, 1)


def test_property_types():
    report = vorn.validate_pdf_bytes(catalog_without_type(), profile="1b")
    failure = next(f for f in report.failures if f.rule_id == "PDFA1B-CATALOG-001")
    assert report.profile is ValidationProfile.PDF_A_1B
    assert type(report.is_compliant) is bool and report.is_compliant is False
    assert failure.category is FailureCategory("conformance")
    assert isinstance(failure.object_id, vorn.PdfObjectId)
    document = report.document
    assert (type(document.version), type(document.encrypted), type(document.page_count),
            type(document.object_count)) == (str, bool, int, int)
    assert (document.version, document.encrypted, document.page_count) == ("1.4", False, 0)
    assert document.object_count == 2


@pytest.mark.parametrize("code", PDFA_CODES)
def test_encrypted_pdfa_reports_only_the_encryption_rule(code):
    report = vorn.validate_pdf_bytes(ENCRYPTED, profile=code)
    total = RULE_TOTALS[code]
    # PDF/A-1 ids stay as written; PDF/A-2 and PDF/A-3 ids carry their own prefix, but the
    # message still names PDF/A-1b.
    prefix = "PDFA1B" if code.startswith("1") else f"PDFA{code.upper()}"
    assert report.profile is ValidationProfile(code)
    assert report.is_compliant is False
    (failure,) = report.failures
    assert (failure.rule_id, failure.message) == (f"{prefix}-ENCRYPTION-001", ENCRYPTION_MESSAGE)
    assert failure.object_id is None
    assert failure.category is FailureCategory.CONFORMANCE
    assert (report.rules.total, report.rules.passed, report.rules.failed) == (total, total - 1, 1)
    assert report.checks.failed == 1
    assert (report.document.encrypted, report.document.page_count) == (True, 0)


def test_ua_counts_follow_distinct_rule_ids():
    report = vorn.validate_pdf_bytes(ua_document(""), profile="ua1")
    distinct = len(set(rule_ids(report)))
    assert rule_ids(report) == sorted(rule_ids(report))
    assert "PDFUA1-VIEWER-PREFERENCES-001" in rule_ids(report)
    assert (report.rules.total, report.rules.failed) == (RULE_TOTALS["ua1"], distinct)
    assert report.rules.passed == RULE_TOTALS["ua1"] - distinct
    assert report.checks.failed >= len(report.failures)
    assert report.is_compliant is False


# ---------------------------------------------------------------------------------------------
# Document-level rules


def _catalog_cases():
    not_a_catalog = PdfBuilder()
    not_a_catalog.set(1, "<< /Type /Pages /Kids [] /Count 0 >>")
    a_stream = PdfBuilder()
    a_stream.set_stream(1, "<< /Type /Catalog /Pages 2 0 R >>", b"x")
    a_stream.set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
    missing = PdfBuilder()
    missing.set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
    missing.set_trailer(root=9)
    no_root = PdfBuilder()
    no_root.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    no_root.set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
    no_root.set_trailer(root=None)
    return [
        pytest.param(catalog_without_type(7, 3), (7, 3), id="no-type"),
        pytest.param(not_a_catalog.build(), (1, 0), id="type-pages"),
        pytest.param(a_stream.build(), (1, 0), id="stream"),
        pytest.param(missing.build(), (9, 0), id="missing-object"),
        pytest.param(no_root.build(), None, id="no-root"),
    ]


@pytest.mark.parametrize("code", ["1b", "3u"])
@pytest.mark.parametrize("data, object_id", _catalog_cases())
def test_trailer_without_catalog(data, object_id, code):
    report = vorn.validate_pdf_bytes(data, profile=code)
    prefix = "PDFA1B" if code == "1b" else "PDFA3U"
    matching = [f for f in report.failures if f.rule_id == f"{prefix}-CATALOG-001"]
    assert len(matching) == 1
    failure = matching[0]
    assert failure.message == CATALOG_MESSAGE
    assert failure.category is FailureCategory.CONFORMANCE
    if object_id is None:
        assert failure.object_id is None
    else:
        assert (failure.object_id.object_number, failure.object_id.generation) == object_id
    assert report.document.page_count == 0
    assert not report.is_compliant


@pytest.mark.parametrize(
    "viewer_preferences, object_id",
    [
        ("<< /DisplayDocTitle true >>", None),
        ("", (1, 0)),
        ("<< /DisplayDocTitle false >>", (1, 0)),
        ("<< >>", (1, 0)),
        ("<< /DisplayDocTitle (true) >>", (1, 0)),
        ("[true]", (1, 0)),
        ("9 0 R", (9, 0)),
    ],
    ids=["true", "absent", "false", "no-key", "string", "array", "indirect-false"],
)
def test_ua_viewer_preferences(viewer_preferences, object_id):
    builder = PdfBuilder()
    extra = f"/ViewerPreferences {viewer_preferences}" if viewer_preferences else ""
    builder.minimal_document(catalog_extra=extra)
    builder.set(9, "<< /DisplayDocTitle false >>")
    report = vorn.validate_pdf_bytes(builder.build(), profile="ua1")
    matching = [f for f in report.failures if f.rule_id == "PDFUA1-VIEWER-PREFERENCES-001"]
    if object_id is None:
        assert matching == []
        return
    (failure,) = matching
    assert failure.message == VIEWER_PREFERENCES_MESSAGE
    assert (failure.object_id.object_number, failure.object_id.generation) == object_id


def test_viewer_preferences_are_no_pdfa_rule():
    report = vorn.validate_pdf_bytes(pdfa1b_document(), profile="1b")
    assert "PDFUA1-VIEWER-PREFERENCES-001" not in rule_ids(report)


# ---------------------------------------------------------------------------------------------
# Files encrypted by a real producer


def _qpdf_encrypt(source: Path, target: Path, *arguments: str) -> bytes:
    subprocess.run([QPDF, *arguments, "--", str(source), str(target)], check=True,
                   capture_output=True)
    return target.read_bytes()


QPDF_ENCRYPTIONS = [
    pytest.param(["--encrypt", "", "owner", "256"], "pass", id="aes256-no-user-password"),
    pytest.param(["--encrypt", "user", "owner", "256"], "password", id="aes256-user-password"),
    pytest.param(["--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n"], "pass",
                 id="rc4-128"),
    pytest.param(["--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n",
                  "--accessibility=n"], "fail", id="rc4-128-no-accessibility"),
    pytest.param(["--allow-weak-crypto", "--encrypt", "", "owner", "40"], "pass", id="rc4-40"),
]


@needs_qpdf
@pytest.mark.parametrize("arguments, permissions", QPDF_ENCRYPTIONS)
def test_encrypted_files(tmp_path, arguments, permissions):
    source = tmp_path / "plain.pdf"
    source.write_bytes(minimal_document())
    target = tmp_path / "encrypted.pdf"
    data = _qpdf_encrypt(source, target, *arguments)

    for code in ("1b", "2b"):
        report = vorn.validate_pdf(target, profile=code)
        assert rule_ids(report) == [f"PDFA{code.upper()}-ENCRYPTION-001"]
        assert report.failures[0].message == ENCRYPTION_MESSAGE
        assert report.document.encrypted is True
        assert report.document.page_count == 0
        assert vorn.is_pdf_compliant(target, profile=code) is False

    # PDF/UA-1 allows encryption: a document that opens with the empty user password is read
    # in full; one that needs a password cannot be validated at all.
    if permissions == "password":
        with pytest.raises(vorn.ParseError, match="user password"):
            vorn.validate_pdf_bytes(data, profile="ua1")
        with pytest.raises(vorn.ParseError, match="user password"):
            vorn.is_pdf_compliant_bytes(data, profile="ua1")
        return
    report = vorn.validate_pdf_bytes(data, profile="ua1")
    assert (report.document.encrypted, report.document.page_count) == (True, 1)
    # Assistive technology must be allowed to extract the content (bit 10 of /P).
    matching = [f for f in report.failures if f.rule_id == "PDFUA1-ENCRYPTION-P-001"]
    if permissions == "pass":
        assert matching == []
        return
    (failure,) = matching
    encrypt = re.search(rb"/Encrypt (\d+) (\d+) R", data)
    assert encrypt is not None
    assert (failure.object_id.object_number, failure.object_id.generation) == (
        int(encrypt.group(1)), int(encrypt.group(2)))
    assert failure.message == (
        "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set"
    )
