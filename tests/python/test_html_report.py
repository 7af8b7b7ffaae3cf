"""The HTML report, rendered by headless Chromium: its script runs, sorts and filters, and
the page shows the files, verdicts, rules and messages of the batch."""

from __future__ import annotations

import html
import os
import re
import subprocess
from pathlib import Path

import pytest

import vorn

from harness import CORPUS, needs_corpus, run_cli
from samples import usable_tool

BROWSER = usable_tool("chromium", "chromium-browser", "google-chrome")
needs_browser = pytest.mark.skipif(BROWSER is None, reason="no headless Chromium installed")

HEADER_FOLDER = CORPUS / "PDF_A-1b" / "6.1 File structure" / "6.1.2 File header"


def rendered(page: Path, fragment: str = "") -> str:
    """The document as the browser holds it after its scripts ran."""
    # The sanitizer runtime that scripts/sanitized_python.sh preloads for the extension must
    # not reach the browser: it is not built for it and hangs.
    environment = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    completed = subprocess.run(
        [BROWSER, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--dump-dom", page.as_uri() + fragment],
        capture_output=True, text=True, timeout=120, check=False, env=environment,
    )
    assert completed.returncode == 0, completed.stderr
    return completed.stdout


def rows(dom: str) -> list[dict[str, str]]:
    found = []
    for match in re.finditer(r"<tr ([^>]*data-verdict[^>]*)>", dom):
        attributes = dict(re.findall(r'([\w-]+)(?:="([^"]*)")?', match.group(1)))
        found.append({key: html.unescape(value) for key, value in attributes.items()})
    return found


@pytest.fixture(scope="module")
def report(tmp_path_factory) -> tuple[Path, list[Path]]:
    folder = tmp_path_factory.mktemp("html")
    garbage = folder / "garbage.pdf"
    garbage.write_bytes(b"not a PDF <script>alert(1)</script>\n")
    page = folder / "report.html"
    completed = run_cli("--format", "html", "--output", page, HEADER_FOLDER, garbage)
    assert completed.returncode == 2
    return page, sorted(HEADER_FOLDER.glob("*.pdf")) + [garbage]


@needs_corpus
def test_the_page_is_self_contained(report):
    page, _ = report
    text = page.read_text(encoding="utf-8")
    assert not re.search(r"<link|<img|<iframe|@import|url\(|\ssrc=", text)
    assert "<script>alert(1)" not in text


@needs_corpus
@needs_browser
def test_the_browser_shows_every_file_with_its_verdict_and_rules(report):
    page, paths = report
    dom = rendered(page)
    assert f"Showing {len(paths)} of {len(paths)} results" in dom
    shown = rows(dom)
    assert [row["data-file"] for row in shown] == [str(p) for p in paths]
    for row, path in zip(shown, paths):
        if path.name == "garbage.pdf":
            assert row["data-verdict"] == "error"
            continue
        result = vorn.validate_pdf(path)
        assert row["data-verdict"] == ("pass" if result.is_compliant else "fail")
        assert row["data-rules"].split() == list(dict.fromkeys(
            f.rule_id for f in result.failures))
        for failure in result.failures:
            assert html.escape(failure.message, quote=True) in dom
    assert "PDFA1B-HEADER-001" in dom
    assert re.search(r'class="card fail"><span class="n">\d+</span>non-compliant', dom)
    assert "Not validated: parse error 1" in dom


@needs_corpus
@needs_browser
def test_the_view_filters_and_sorts_from_the_address(report):
    page, paths = report
    dom = rendered(page, "#verdict=fail&sort=file-desc")
    shown = rows(dom)
    visible = [row for row in shown if "hidden" not in row]
    assert visible and all(row["data-verdict"] == "fail" for row in visible)
    assert f"Showing {len(visible)} of {len(paths)} results" in dom
    files = [row["data-file"] for row in shown]
    assert files == sorted(files, reverse=True)

    dom = rendered(page, "#rule=HEADER-BINARY")
    visible = [row for row in rows(dom) if "hidden" not in row]
    assert visible
    assert all("PDFA1B-HEADER-BINARY-COMMENT-001" in row["data-rules"] for row in visible)


@needs_corpus
@needs_browser
def test_a_link_to_a_file_opens_its_details_and_a_failed_file_shows_why_in_its_row(report):
    page, paths = report
    target = paths[1]
    dom = rendered(page, "#file=" + str(target))
    opened = re.findall(r'<tr [^>]*data-file="([^"]*)"[^>]*>\s*<td><details open', dom)
    assert [html.unescape(path) for path in opened] == [str(target)]

    garbage_row = re.search(r'<tr [^>]*data-file="[^"]*garbage.pdf".*?</tr>', dom, re.S)
    assert garbage_row is not None
    # Outside the closed details: the reason is readable in the row itself.
    outside = re.sub(r"<details>.*?</details>", "", garbage_row.group(0), flags=re.S)
    assert "parse error: PDF parser rejected the input: not a PDF" in html.unescape(outside)


@needs_browser
def test_with_details_each_rule_shows_its_description_clause_and_pages(tmp_path):
    from pdf_builder import PdfBuilder
    from samples import PDFA1B_XMP, TRAILER_ID

    b = PdfBuilder()
    b.minimal_document(3, [b"1 0 0 rg 0 0 10 10 re f\n", b"", b"0 1 0 rg 0 0 5 5 re f\n"],
                       metadata=PDFA1B_XMP)
    b.set_trailer(ids=TRAILER_ID)
    document = b.write(tmp_path / "rgb.pdf")
    page = tmp_path / "report.html"
    completed = run_cli("--profile", "1b", "--details", "--format", "html", "--output", page,
                        document)
    assert completed.returncode == 1, completed.stderr
    dom = html.unescape(rendered(page, "#file=rgb.pdf"))
    [info] = [r for r in vorn.rules("1b") if r.rule_id == "PDFA1B-DEVICE-RGB-001"]
    assert info.description in dom and info.clause in dom
    assert "pages 1, 3" in dom
    # One line per occurrence, each with its page.
    occurrences = re.findall(r"p\. (\d+)</td>\s*<td>[^<]*</td>\s*<td>DeviceRGB is selected", dom)
    assert occurrences == ["1", "3"]
