"""Embedded PDF files are judged by validating them as PDF/A-1b, then PDF/A-2b."""

from __future__ import annotations

import pytest

import vorn

from pdf_builder import PdfBuilder
from samples import pdfa1b_document, rule_ids

RULE = "PDFA2B-EMBEDDED-FILE-PDFA-001"


def _embedding(data: bytes) -> bytes:
    builder = PdfBuilder()
    builder.minimal_document(
        catalog_extra="/Names << /EmbeddedFiles << /Names [(inner.pdf) 10 0 R] >> >>")
    builder.set(10, "<< /Type /Filespec /F (inner.pdf) /UF (inner.pdf) "
                    "/EF << /F 11 0 R /UF 11 0 R >> >>")
    builder.set_stream(11, "<< /Type /EmbeddedFile >>", data, filter="FlateDecode")
    return builder.build()


@pytest.mark.parametrize("inner, conforms", [
    pytest.param(pdfa1b_document(), True, id="pdfa-1b"),
    pytest.param(_embedding(pdfa1b_document()), False, id="pdf-embedding-a-pdf"),
    pytest.param(b"%PDF-1.7 not a document", False, id="unreadable-pdf"),
    pytest.param(b"plain text", False, id="text"),
])
def test_embedded_documents(inner, conforms):
    report = vorn.validate_pdf_bytes(_embedding(inner), profile="2b")
    assert (RULE not in rule_ids(report)) == conforms
    # PDF/A-3 allows any embedded file.
    assert RULE.replace("2B", "3B") not in rule_ids(
        vorn.validate_pdf_bytes(_embedding(inner), profile="3b"))
