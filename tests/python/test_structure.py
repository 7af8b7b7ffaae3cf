"""Logical structure end to end: a PDF/UA-1 document that is tagged and otherwise clean, the
language of its metadata, the early-exit answer on a structure problem, and hostile structure
trees that must end with their limit error (or their finding) without growing memory."""

from __future__ import annotations

import json
import subprocess
from pathlib import Path

import pytest

import vorn

from pdf_builder import PdfBuilder
from samples import PYTHON, child_environment, rule_ids

CLEAN_CATALOG = (
    "/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> "
    "/StructTreeRoot 10 0 R"
)


def ua_packet(title_items: str) -> bytes:
    return (
        '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
        '<x:xmpmeta xmlns:x="adobe:ns:meta/">'
        '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
        '<rdf:Description rdf:about="" xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/" '
        'pdfuaid:part="1" xmlns:dc="http://purl.org/dc/elements/1.1/">'
        f"<dc:title><rdf:Alt>{title_items}</rdf:Alt></dc:title>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>\n"
        '<?xpacket end="w"?>'
    ).encode("utf-8")


def tagged_ua_document(structure: dict[int, str], *, catalog_lang: str | None = "en-GB",
                       title_items: str = '<rdf:li xml:lang="x-default">T</rdf:li>') -> bytes:
    """A PDF/UA-1 document whose only content is an artifact; `structure` holds the structure
    tree root (10) and its elements."""
    builder = PdfBuilder("1.7")
    lang = f"/Lang ({catalog_lang})" if catalog_lang is not None else ""
    builder.minimal_document(content=b"/Artifact BMC 0 0 m 1 1 l S EMC",
                             metadata=ua_packet(title_items),
                             catalog_extra=f"{CLEAN_CATALOG} {lang}")
    for number, text in structure.items():
        builder.set(number, text)
    return builder.build()


PARAGRAPH = {
    10: "<< /Type /StructTreeRoot /K 11 0 R >>",
    11: "<< /Type /StructElem /S /P /P 10 0 R >>",
}


# Metadata text has a language when an item of its language alternative names one; an
# x-default item takes the catalog's /Lang.
@pytest.mark.parametrize("title_items, catalog_lang, reported", [
    ('<rdf:li xml:lang="en-US">T</rdf:li>', None, False),
    ('<rdf:li xml:lang="x-default">T</rdf:li>', None, True),
    ('<rdf:li xml:lang="x-default">T</rdf:li><rdf:li xml:lang="en-US">T</rdf:li>', None, False),
    ('<rdf:li xml:lang="x-default">T</rdf:li>', "en-GB", False),
], ids=["specific", "x-default without catalog Lang", "both", "x-default with catalog Lang"])
def test_metadata_language(title_items, catalog_lang, reported):
    data = tagged_ua_document(PARAGRAPH, catalog_lang=catalog_lang, title_items=title_items)
    report = vorn.validate_pdf_bytes(data, profile="ua1")
    assert rule_ids(report) == (["PDFUA1-METADATA-LANGUAGE-001"] if reported else [])
    assert vorn.is_pdf_compliant_bytes(data, profile="ua1") is not reported


def test_a_structure_problem_fails_the_early_exit_run_too():
    footer_only = {
        10: "<< /Type /StructTreeRoot /K 11 0 R >>",
        11: "<< /Type /StructElem /S /Table /P 10 0 R /K 12 0 R >>",
        12: "<< /Type /StructElem /S /TFoot /P 11 0 R /K 13 0 R >>",
        13: "<< /Type /StructElem /S /TR /P 12 0 R /K 14 0 R >>",
        14: "<< /Type /StructElem /S /TD /P 13 0 R >>",
    }
    data = tagged_ua_document(footer_only)
    assert rule_ids(vorn.validate_pdf_bytes(data, profile="ua1")) == [
        "PDFUA1-TABLE-TFOOT-TBODY-001"]
    assert vorn.is_pdf_compliant_bytes(data, profile="ua1") is False
    assert vorn.is_pdf_compliant_bytes(tagged_ua_document(PARAGRAPH), profile="ua1") is True


# ---------------------------------------------------------------------------------------------
# Hostile structure trees, each run in a fresh interpreter so that its peak resident size shows
# what the validation allocated.

MEMORY_BUDGET_KIB = 100 * 1024
WALK_BUDGET_KIB = 16 * 1024

CHILD = """
import json, resource, sys
import vorn
data = open(sys.argv[1], "rb").read()
function = getattr(vorn, sys.argv[2])
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
try:
    result = function(data, profile=sys.argv[3])
    ids = sorted({f.rule_id for f in result.failures}) if hasattr(result, "failures") else result
    outcome = {"error": None, "message": None, "result": ids}
except Exception as error:
    outcome = {"error": type(error).__name__, "message": str(error), "result": None}
outcome["growth_kib"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
print(json.dumps(outcome))
"""


def element(number: int, type_: str, parent: int, extra: str = "") -> tuple[int, str]:
    return number, f"<< /Type /StructElem /S /{type_} /P {parent} 0 R {extra} >>"


def deep_tree(levels: int = 100_000) -> dict[int, str]:
    objects = {10: "<< /Type /StructTreeRoot /K 11 0 R >>"}
    for number in range(11, 11 + levels):
        objects.update([element(number, "Div", number - 1, f"/K {number + 1} 0 R")])
    objects.update([element(11 + levels, "P", 10 + levels)])
    return objects


def role_map_cycle(names: int = 50_000, uses: int = 200_000) -> dict[int, str]:
    # One cycle through every name of the role map, and one element of such a type drawn
    # again and again.
    mapping = " ".join(f"/R{i} /R{(i + 1) % names}" for i in range(names))
    kids = " ".join(["11 0 R"] * uses)
    return {
        10: f"<< /Type /StructTreeRoot /K [{kids}] /RoleMap << {mapping} >> >>",
        11: "<< /Type /StructElem /S /R0 /P 10 0 R >>",
    }


def own_kid() -> dict[int, str]:
    return {10: "<< /Type /StructTreeRoot /K 11 0 R >>",
            11: "<< /Type /StructElem /S /Div /P 10 0 R /K [11 0 R] >>"}


def huge_row_span() -> dict[int, str]:
    return dict([
        (10, "<< /Type /StructTreeRoot /K 11 0 R >>"),
        element(11, "Table", 10, "/K 12 0 R"),
        element(12, "TR", 11, "/K 13 0 R"),
        element(13, "TD", 12, "/A << /O /Table /RowSpan 1000000 >>"),
    ])


def huge_table(size: int = 2000) -> dict[int, str]:
    # Every row is one TR object and every cell one TD object, drawn 2,000 times each.
    rows = " ".join(["12 0 R"] * size)
    cells = " ".join(["13 0 R"] * size)
    return dict([
        (10, "<< /Type /StructTreeRoot /K 11 0 R >>"),
        element(11, "Table", 10, f"/K [{rows}]"),
        element(12, "TR", 11, f"/K [{cells}]"),
        element(13, "TD", 12),
    ])


DEPTH_ERROR = "reference chain exceeds the configured depth of 256"
BOMBS = {
    "deep-tree": (deep_tree, "SafetyLimitError", DEPTH_ERROR),
    "own-kid": (own_kid, "SafetyLimitError", DEPTH_ERROR),
    "row-span": (huge_row_span, "SafetyLimitError",
                 "table cell span 1000000 exceeds the configured 1024 span limit"),
    "table-2000x2000": (huge_table, "SafetyLimitError",
                        "table grid dimensions 1025x1 violate configured limits: at most 1024 "
                        "rows, 1024 columns, and 1000000 cells"),
    "role-map-cycle": (role_map_cycle, None, None),
}


@pytest.fixture(scope="module")
def bomb_files(tmp_path_factory) -> dict[str, Path]:
    directory = tmp_path_factory.mktemp("structure-bombs")
    paths = {}
    for name, (make, _, _) in BOMBS.items():
        paths[name] = directory / f"{name}.pdf"
        paths[name].write_bytes(tagged_ua_document(make()))
    return paths


def run_child(path: Path, function: str, profile: str) -> dict:
    completed = subprocess.run(
        [PYTHON, "-c", CHILD, str(path), function, profile],
        capture_output=True, text=True, env=child_environment(), timeout=300,
    )
    assert completed.returncode == 0, completed.stderr
    return json.loads(completed.stdout)


@pytest.mark.parametrize("function", ["validate_pdf_bytes", "is_pdf_compliant_bytes"])
@pytest.mark.parametrize("name", list(BOMBS))
def test_structure_bombs(bomb_files, name, function):
    _, error, message = BOMBS[name]
    outcome = run_child(bomb_files[name], function, "ua1")
    assert outcome["error"] == error, outcome
    assert outcome["message"] == message, outcome
    if error is None:
        # The cycle is a finding like any other, reached without walking the cycle per use.
        expected = (["PDFUA1-STRUCT-TREE-ROLE-MAP-001", "PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001"]
                    if function == "validate_pdf_bytes" else False)
        assert outcome["result"] == expected, outcome
    if name == "deep-tree":
        # Reading 100,000 objects costs what it costs whatever the profile; walking their
        # structure must add nothing to it. PDF/A-1b reads no structure.
        baseline = run_child(bomb_files[name], "validate_pdf_bytes", "1b")
        assert outcome["growth_kib"] < baseline["growth_kib"] + WALK_BUDGET_KIB, (outcome,
                                                                                   baseline)
    else:
        assert outcome["growth_kib"] < MEMORY_BUDGET_KIB, outcome
