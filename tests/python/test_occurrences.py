"""Reports made with details: every occurrence of every failed rule, each with its page and
object, and reports made without them exactly as before."""

from __future__ import annotations

import json
import os
import pickle
from pathlib import Path

import pytest

import vorn
from pdf_builder import PdfBuilder
from samples import PDFA1B_XMP, TRAILER_ID

CORPORA = Path(os.environ.get(
    "VORN_CORPUS", Path(__file__).resolve().parents[3] / "shared" / "corpus" / "verapdf")).parent


def three_pages(contents: list[bytes], *, resources: str = "<< >>",
                extra: dict[int, str] | None = None, ids: bool = True) -> tuple[bytes, list[int]]:
    """A PDF/A-1b document of three pages with the given content; `extra` adds entries to the
    page dictionary of a page (counted from 1)."""
    b = PdfBuilder()
    document = b.minimal_document(3, contents, metadata=PDFA1B_XMP, resources=resources)
    for number, text in (extra or {}).items():
        page = document.page_objects[number - 1]
        content = document.contents[number - 1]
        b.set(page, f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                    f"/Resources {resources} /Contents {content} 0 R {text} >>")
    if ids:
        b.set_trailer(ids=TRAILER_ID)
    return b.build(), list(document.page_objects)


def by_rule(report) -> dict[str, list]:
    found: dict[str, list] = {}
    for occurrence in report.occurrences:
        found.setdefault(occurrence.rule_id, []).append(occurrence)
    return found


def test_the_same_violation_on_two_pages_is_two_occurrences_with_their_pages():
    data, _ = three_pages([b"1 0 0 rg 0 0 10 10 re f\n", b"0 0 m 10 10 l S\n",
                           b"0 1 0 rg 0 0 10 10 re f\n"])
    report = vorn.validate_pdf_bytes(data, profile="1b", details=True)
    rgb = by_rule(report)["PDFA1B-DEVICE-RGB-001"]
    assert [o.page for o in rgb] == [1, 3]
    assert rgb[0].message.startswith("DeviceRGB is selected in page 1")
    # The report's own entry and its counts are those of a run without details.
    failure = next(f for f in report.failures if f.rule_id == "PDFA1B-DEVICE-RGB-001")
    assert failure.page == 1
    plain = vorn.validate_pdf_bytes(data, profile="1b")
    assert report.to_json() == plain.to_json()
    assert (report.checks.failed, report.rules.failed) == (plain.checks.failed, plain.rules.failed)


def test_document_level_failures_have_no_page():
    data, _ = three_pages([b""] * 3, ids=False)
    report = vorn.validate_pdf_bytes(data, profile="1b", details=True)
    [missing_id] = by_rule(report)["PDFA1B-TRAILER-ID-001"]
    assert missing_id.page is None
    assert next(f for f in report.failures if f.rule_id == "PDFA1B-TRAILER-ID-001").page is None


def test_a_font_an_annotation_and_a_structure_element_name_their_page():
    # The font sits in resources that all three pages share, but only page 2 draws with it.
    b = PdfBuilder()
    document = b.minimal_document(3, [b"", b"BT /F1 12 Tf 10 10 Td (Hi) Tj ET\n", b""],
                                  metadata=PDFA1B_XMP)
    font_number, annot_number = b.reserve(), b.reserve()
    font = f"<< /Font << /F1 {font_number} 0 R >> >>"
    for i, (page, content) in enumerate(zip(document.page_objects, document.contents)):
        annots = f"/Annots [{annot_number} 0 R]" if i == 2 else ""
        b.set(page, f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources {font} "
                    f"/Contents {content} 0 R {annots} >>")
    b.set(font_number, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    b.set(annot_number, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /F 4 "
                        f"/P {document.page_objects[2]} 0 R >>")
    b.set_trailer(ids=TRAILER_ID)
    report = vorn.validate_pdf_bytes(b.build(), profile="2b", details=True)
    found = by_rule(report)
    [embedding] = found["PDFA2B-FONT-EMBEDDING-001"]
    assert (embedding.page, embedding.object_id.object_number) == (2, font_number)
    [appearance] = found["PDFA2B-ANNOTATION-AP-REQUIRED-001"]
    assert (appearance.page, appearance.object_id.object_number) == (3, annot_number)

    # A structure element without /Alt on page 2, through its /Pg.
    s = PdfBuilder()
    doc = s.minimal_document(3, [b"", b"/Figure <</MCID 0>> BDC 0 0 m EMC\n", b""],
                             catalog_extra="/StructTreeRoot 9 0 R /MarkInfo << /Marked true >> "
                                           "/Lang (en)")
    s.set(9, "<< /Type /StructTreeRoot /K [10 0 R] >>")
    s.set(10, f"<< /Type /StructElem /S /Figure /P 9 0 R /Pg {doc.page_objects[1]} 0 R /K 0 >>")
    ua = vorn.validate_pdf_bytes(s.build(), profile="ua1", details=True)
    figure = [o for o in ua.occurrences
              if o.object_id is not None and o.object_id.object_number == 10]
    assert figure and {o.page for o in figure} == {2}


def test_occurrences_are_capped_per_rule_and_the_rest_counted():
    count = 1003
    b = PdfBuilder()
    first = 9
    annotations = " ".join(f"{first + i} 0 R" for i in range(count))
    document = b.minimal_document(1, b"", metadata=PDFA1B_XMP,
                                  page_extra=f"/Annots [{annotations}]")
    for i in range(count):
        b.set(first + i, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>")
    b.set_trailer(ids=TRAILER_ID)
    report = vorn.validate_pdf_bytes(b.build(), profile="1b", details=True)
    assert document.page_objects == (3,)
    capped = {rule: n for rule, n in report.occurrences_omitted.items()}
    assert capped, "some annotation rule fails on every annotation"
    for rule, omitted in capped.items():
        listed = [o for o in report.occurrences if o.rule_id == rule]
        assert len(listed) == 1000 and omitted == count - 1000
        assert all(o.page == 1 for o in listed)


def test_details_in_json_pickle_and_the_plain_report_unchanged():
    data, _ = three_pages([b"1 0 0 rg\n", b"", b"1 0 0 rg\n"])
    detailed = vorn.validate_pdf_bytes(data, profile="1b", details=True)
    plain = vorn.validate_pdf_bytes(data, profile="1b")
    assert plain.occurrences is None and plain.occurrences_omitted is None
    assert all(f.page is None for f in plain.failures)
    with pytest.raises(ValueError, match="details=True"):
        plain.to_json(details=True)
    document = json.loads(detailed.to_json(details=True))
    assert list(document)[-3:] == ["failures", "occurrences", "occurrences_omitted"]
    assert [o["page"] for o in document["occurrences"]
            if o["rule"] == "PDFA1B-DEVICE-RGB-001"] == [1, 3]
    assert all("page" in f for f in document["failures"])
    copy = pickle.loads(pickle.dumps(detailed))
    assert copy.to_json(details=True) == detailed.to_json(details=True)
    assert pickle.dumps(pickle.loads(pickle.dumps(plain))) == pickle.dumps(plain)
    with pytest.raises(TypeError):
        vorn.validate_pdf_bytes(data, profile="1b", details="yes")


def corpus_files(name: str) -> list[Path]:
    folder = CORPORA / name
    return sorted(folder.rglob("*.pdf")) if folder.is_dir() else []


@pytest.mark.parametrize("name", ["verapdf", "realworld"])
def test_over_a_corpus_occurrences_are_exactly_the_places_of_the_failed_rules(name):
    files = corpus_files(name)
    if not files:
        pytest.skip(f"corpus {name} not present")
    checked = 0
    for path in files:
        for profile in ("1b", "2b", "ua1"):
            try:
                detailed = vorn.validate_pdf(path, profile=profile, details=True)
            except vorn.ValidationError:
                continue
            plain = vorn.validate_pdf(path, profile=profile)
            # Asking for details changes nothing of the report itself.
            assert detailed.to_json() == plain.to_json(), (path, profile)
            failed = {f.rule_id for f in detailed.failures}
            listed = [(o.rule_id, o.message, o.object_id, o.page)
                      for o in detailed.occurrences]
            keys = [(r, m, (i.object_number, i.generation) if i else None, p)
                    for r, m, i, p in listed]
            assert len(keys) == len(set(keys)), (path, profile, "an occurrence repeats")
            # Each failed rule has a place, and a rule that passed has none.
            assert {rule for rule, *_ in listed} == failed, (path, profile)
            pages = [p for *_, p in listed if p is not None]
            assert all(1 <= p <= max(1, detailed.document.page_count) for p in pages), path
            checked += 1
    assert checked
