"""The JSON form of a report: exact compact text, member order, optional members, escapes."""

from __future__ import annotations

import json
import os
from pathlib import Path

import pytest

import vorn

from samples import (
    CATALOG_MESSAGE,
    RULE_TOTALS,
    catalog_without_type,
    encrypted_document,
    pdfa1b_document,
    ua_document,
)

ENCRYPTED = encrypted_document()
TOTAL_1B = RULE_TOTALS["1b"]
ENCRYPTION_FAILURE = (
    '{"rule":"%s-ENCRYPTION-001","message":"PDF/A-1b does not permit encryption",'
    '"object_id":null,"category":"conformance"}'
)


def test_failing_report_from_bytes_has_no_file_member():
    text = vorn.validate_pdf_bytes(ENCRYPTED, profile="1b").to_json()
    assert text == (
        '{"profile":"1b","compliant":false,'
        f'"rules":{{"total":{TOTAL_1B},"passed":{TOTAL_1B - 1},"failed":1}},"checks":{{"failed":1}},'
        '"failures":[' + ENCRYPTION_FAILURE % "PDFA1B" + "]}"
    )


def test_compliant_report_has_empty_failures():
    text = vorn.validate_pdf_bytes(pdfa1b_document(), profile="1b").to_json()
    assert text == (
        '{"profile":"1b","compliant":true,'
        f'"rules":{{"total":{TOTAL_1B},"passed":{TOTAL_1B},"failed":0}},"checks":{{"failed":0}},'
        '"failures":[]}'
    )


def test_every_profile_has_its_rules_total_in_the_profile_table():
    assert list(RULE_TOTALS) == [profile.value for profile in vorn.ValidationProfile]


@pytest.mark.parametrize("code", list(RULE_TOTALS))
def test_profile_member_is_the_code(code):
    # PDF/UA-1 cannot validate a document that needs a password; any failing one serves.
    data = ua_document() if code == "ua1" else ENCRYPTED
    text = vorn.validate_pdf_bytes(data, profile=code).to_json()
    assert text.startswith(f'{{"profile":"{code}","compliant":false,"rules":{{"total":'
                           f'{RULE_TOTALS[code]},')


def test_object_id_is_an_object_with_number_and_generation():
    for number, generation in [(12, 0), (7, 3)]:
        text = vorn.validate_pdf_bytes(catalog_without_type(number, generation),
                                       profile="1b").to_json()
        assert (
            '{"rule":"PDFA1B-CATALOG-001","message":"' + CATALOG_MESSAGE + '",'
            f'"object_id":{{"object_number":{number},"generation":{generation}}},'
            '"category":"conformance"}'
        ) in text


def test_file_member_comes_first_and_is_escaped(tmp_path):
    # Every character class the writer treats differently: escaped by name, escaped as a
    # code, and written unchanged (the solidi of the directory, DEL and non-ASCII).
    name = 'q"b\\s\n\t\r\b\f\x01\x1f\x7f\u00e9\u4e2d.pdf'
    escaped = 'q\\"b\\\\s\\n\\t\\r\\b\\f\\u0001\\u001f\x7f\u00e9\u4e2d.pdf'
    path = tmp_path / name
    path.write_bytes(ENCRYPTED)
    text = vorn.validate_pdf(path, profile="3u").to_json()
    assert text == (
        '{"file":"' + str(tmp_path) + "/" + escaped + '","profile":"3u","compliant":false,'
        '"rules":{"total":148,"passed":147,"failed":1},"checks":{"failed":1},'
        '"failures":[' + ENCRYPTION_FAILURE % "PDFA3U" + "]}"
    )
    assert json.loads(text)["file"] == str(path)


def test_file_member_replaces_bytes_that_are_not_utf8(tmp_path):
    raw = bytes(tmp_path) + b"/bad\xffname.pdf"
    Path(os.fsdecode(raw)).write_bytes(ENCRYPTED)
    document = json.loads(vorn.validate_pdf(raw, profile="1b").to_json())
    assert document["file"] == str(tmp_path) + "/bad\ufffdname.pdf"


def test_json_carries_the_same_values_as_the_report():
    report = vorn.validate_pdf_bytes(ua_document(""), profile="ua1")
    document = json.loads(report.to_json())
    assert list(document) == ["profile", "compliant", "rules", "checks", "failures"]
    assert document["profile"] == "ua1"
    assert document["compliant"] is report.is_compliant
    assert document["rules"] == {"total": report.rules.total, "passed": report.rules.passed,
                                 "failed": report.rules.failed}
    assert document["checks"] == {"failed": report.checks.failed}
    expected = []
    for failure in report.failures:
        object_id = failure.object_id
        expected.append({
            "rule": failure.rule_id,
            "message": failure.message,
            "object_id": None if object_id is None else {
                "object_number": object_id.object_number, "generation": object_id.generation},
            "category": failure.category.value,
        })
    assert document["failures"] == expected
    assert "PDFUA1-VIEWER-PREFERENCES-001" in [f["rule"] for f in expected]


def test_to_json_signature():
    assert vorn.ValidationReport.to_json.__text_signature__ == "($self, *, details=False)"
    report = vorn.validate_pdf_bytes(ENCRYPTED, profile="1b")
    with pytest.raises(TypeError):
        report.to_json(True)  # type: ignore[call-arg]
