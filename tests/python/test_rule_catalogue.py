"""The catalogue of the rules (`vorn.rules()`) against what the validator can emit: the rule ids
written in the sources, and the ids, profiles and categories of real reports over the corpora."""

from __future__ import annotations

import csv
import re
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import Iterable, List, Sequence, Tuple

import pytest

import vorn
from harness import CORPUS
from samples import (
    encrypted_document,
    minimal_document,
    out_of_range_integer_document,
    pdfa1b_document,
    ua_document,
)

SOURCE_ROOT = Path(__file__).resolve().parents[2] / "src" / "vorn"
REALWORLD = CORPUS.parent / "realworld"
# The rule ids as the rule functions write them, in string literals.
SOURCE_ID = re.compile(r'"(PDF(?:A1[AB]|UA1)-[A-Za-z0-9-]+-001)"')
STANDARD_OF_PREFIX = {"PDFA1": "ISO 19005-1", "PDFA2": "ISO 19005-2", "PDFA3": "ISO 19005-3",
                      "PDFUA": "ISO 14289-1"}
CLAUSE = re.compile(r"ISO (19005-[123]|14289-1) [1-9][0-9]*(\.[1-9][0-9]*)*")
P = vorn.ValidationProfile
UNDECLARED_PROFILES = (P.PDF_A_1B, P.PDF_A_2B, P.PDF_UA_1)


def source_ids() -> dict:
    """Each rule id of the sources with the folders whose files write it."""
    found: dict = {}
    for path in SOURCE_ROOT.rglob("*.cpp"):
        for rule_id in SOURCE_ID.findall(path.read_text(encoding="utf-8", errors="replace")):
            found.setdefault(rule_id, set()).add(path.parent.name)
    return found


def source_candidates(rule_id: str) -> Tuple[str, ...]:
    """The source ids a report id can come from: PDF/A-2 and PDF/A-3 reports rewrite the
    PDF/A-1 prefixes of both levels."""
    if rule_id.startswith(("PDFA2", "PDFA3")):
        return ("PDFA1B-" + rule_id[7:], "PDFA1A-" + rule_id[7:])
    return (rule_id,)


def test_catalogue_holds_exactly_the_rule_ids_of_the_sources():
    sources = source_ids()
    assert len(sources) > 250, "the rule ids of the sources were not found"
    catalogue = vorn.rules()
    problems = []
    reached = set()
    for info in catalogue:
        origins = [rule_id for rule_id in source_candidates(info.rule_id) if rule_id in sources]
        if not origins:
            problems.append(f"{info.rule_id}: no rule of the sources emits it")
            continue
        reached.update(origins)
        # The rules of the metadata inspectors report with the metadata category.
        in_metadata = all("metadata" in sources[rule_id] for rule_id in origins)
        expected = vorn.FailureCategory.METADATA if in_metadata else \
            vorn.FailureCategory.CONFORMANCE
        if info.category != expected:
            problems.append(f"{info.rule_id}: category {info.category}, expected {expected}")
    problems += [f"{rule_id}: written in the sources, not catalogued"
                 for rule_id in sorted(set(sources) - reached)]
    assert problems == []


def expected_prefix(profile: vorn.ValidationProfile) -> Sequence[str]:
    if profile is P.PDF_UA_1:
        return ("PDFUA1-",)
    if profile in (P.PDF_A_1B, P.PDF_A_1A):
        return ("PDFA1B-", "PDFA1A-")
    return (f"PDFA{profile.value.upper()}-",)


def test_entries_carry_the_id_each_profile_reports():
    catalogue = vorn.rules()
    ids = [info.rule_id for info in catalogue]
    assert ids == sorted(set(ids))
    problems = [
        f"{info.rule_id} listed for {profile}"
        for info in catalogue for profile in info.profiles
        if not info.rule_id.startswith(tuple(expected_prefix(profile)))
    ]
    assert problems == []
    assert all(info.profiles and len(set(info.profiles)) == len(info.profiles)
               for info in catalogue)
    # A level-b rule of PDF/A-1 is checked under level a too, with the same id.
    assert vorn.rules()[ids.index("PDFA1B-HEADER-001")].profiles == (P.PDF_A_1B, P.PDF_A_1A)


def sentence_problem(text: str) -> str | None:
    if not re.fullmatch(r"[A-Z][^\n]*[A-Za-z0-9)]\.", text):
        return "not one line starting with a capital and ending with a full stop"
    if re.search(r"\.\s+[A-Z]", text) or "; " not in text:
        return "not one sentence of a requirement and a fix joined by a semicolon"
    return None


def test_descriptions_are_one_sentence_and_clauses_name_the_standard_of_the_id():
    problems = []
    for info in vorn.rules():
        problem = sentence_problem(info.description)
        if problem:
            problems.append(f"{info.rule_id}: description {problem}: {info.description!r}")
        if info.clause:
            standard = STANDARD_OF_PREFIX[info.rule_id[:5]]
            if not CLAUSE.fullmatch(info.clause) or not info.clause.startswith(standard + " "):
                problems.append(f"{info.rule_id}: clause {info.clause!r} is not one of {standard}")
    assert problems == []
    assert sentence_problem("The file must be fine. Fix it; now.") is not None
    assert sentence_problem("Names must be short; shorten them.") is None


def test_profiles_are_given_as_the_validation_functions_take_them():
    as_member = vorn.rules(P.PDF_A_2B)
    assert as_member and all(P.PDF_A_2B in info.profiles for info in as_member)
    for spelling in ("2b", "PDF/A-2b", "pdfa_2B", " 2B "):
        assert vorn.rules(spelling) == as_member
    assert vorn.rules("PDF/UA-1") == vorn.rules("ua1")
    everything = vorn.rules()
    assert {info.rule_id for profile in P for info in vorn.rules(profile)} == \
        {info.rule_id for info in everything}
    with pytest.raises(ValueError, match="unknown validation profile: 4f"):
        vorn.rules("4f")
    with pytest.raises(TypeError):
        vorn.rules(2)  # type: ignore[arg-type]


def test_fixture_reports_use_catalogued_ids_under_every_profile():
    documents = [pdfa1b_document(), out_of_range_integer_document(), minimal_document(),
                 encrypted_document(), ua_document(viewer_preferences="<< >>")]
    problems = []
    failed = 0
    for profile in P:
        known = {info.rule_id: info for info in vorn.rules(profile)}
        for data in documents:
            # PDF/UA-1 cannot validate a document that needs a password.
            if data is documents[3] and profile is P.PDF_UA_1:
                continue
            for failure in vorn.validate_pdf_bytes(data, profile=profile).failures:
                failed += 1
                info = known.get(failure.rule_id)
                if info is None or info.category != failure.category:
                    problems.append(f"{profile}: {failure.rule_id} ({failure.category})")
    assert failed > 20
    assert problems == []


def corpus_runs() -> List[Tuple[Path, Sequence[vorn.ValidationProfile]]]:
    """Every corpus file with the profiles to validate it against: the conformance corpus with
    the profile of its manifest, the real-world files with the profiles they declare, or 1b,
    2b and ua1 when they declare none."""
    runs: List[Tuple[Path, Sequence[vorn.ValidationProfile]]] = []
    with open(CORPUS / "MANIFEST.csv", newline="", encoding="utf-8") as manifest:
        for row in csv.DictReader(manifest):
            runs.append((CORPUS / row["path"], (P(row["profile"]),)))
    for path in sorted(REALWORLD.rglob("*.pdf")):
        try:
            declared = tuple(vorn.declared_profiles(path))
        except vorn.ValidationError:
            declared = ()
        runs.append((path, declared or UNDECLARED_PROFILES))
    return runs


def uncatalogued(path: Path, profiles: Iterable[vorn.ValidationProfile]) -> Tuple[int, List[str]]:
    failures = 0
    problems = []
    for profile in profiles:
        try:
            report = vorn.validate_pdf(path, profile=profile)
        except vorn.ValidationError:
            continue
        known = {info.rule_id: info for info in vorn.rules(profile)}
        for failure in report.failures:
            failures += 1
            info = known.get(failure.rule_id)
            if info is None:
                problems.append(f"{path.name} ({profile}): {failure.rule_id} not catalogued")
            elif info.category != failure.category:
                problems.append(f"{path.name} ({profile}): {failure.rule_id} reported as "
                                f"{failure.category}, catalogued as {info.category}")
    return failures, problems


@pytest.mark.skipif(not (CORPUS.is_dir() and REALWORLD.is_dir()), reason="corpora not present")
def test_every_rule_id_reported_over_the_corpora_is_catalogued_for_its_profile():
    runs = corpus_runs()
    with ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(lambda run: uncatalogued(*run), runs))
    assert sum(failures for failures, _ in results) > 1000
    assert [problem for _, problems in results for problem in problems] == []
