"""The command line's output formats. A writer receives the results of one file at a time, in
output order, and the batch summary at the end; streaming formats write as results arrive,
document formats (json, junit, html) write once at the end."""

from __future__ import annotations

from typing import IO, Dict, List, Optional, Sequence

from vorn._outcomes import FileResult, Summary
from vorn._text import display_path, xml_text

FORMATS = ("text", "json", "jsonl", "junit", "html")

def _json():
    # The formats' libraries are imported when a writer needs them: the command line's
    # start-up counts on every run, and most runs write text.
    import json

    return json


def first_rules(result: FileResult, count: int = 3) -> str:
    rules = result.failed_rules
    text = ", ".join(rules[:count])
    if len(rules) > count:
        text += f", +{len(rules) - count} more"
    return text


class Writer:
    """Every format shows the files that were not validated, with the reason, in the output
    itself: a reader of the output must learn of every input."""

    def __init__(self, stream: IO[str]) -> None:
        self.stream = stream

    def write(self, results: Sequence[FileResult]) -> None:
        raise NotImplementedError

    def close(self, summary: Summary) -> None:
        self.stream.flush()


def _where(object_id, page) -> str:
    parts = []
    if object_id is not None:
        parts.append(f"object {object_id.object_number} {object_id.generation}")
    if page is not None:
        parts.append(f"p. {page}")
    return ", ".join(parts)


def report_text(report, details: bool) -> str:
    """The report's text form; with details, each failure line also names its page, and every
    occurrence follows, grouped by rule."""
    text = str(report)
    if not details or report.occurrences is None or not report.failures:
        return text
    lines = []
    for failure in report.failures:
        line = f"[{failure.rule_id}] {failure.category.value.capitalize()}: {failure.message}"
        if failure.object_id is not None:
            line += (f" (object {failure.object_id.object_number} "
                     f"{failure.object_id.generation})")
        lines.append(line)
    block = "".join(line + "\n" for line in lines)
    if not text.endswith(block):
        head, lines = text, []
    else:
        head = text[: len(text) - len(block)]
        lines = [line + (f" (p. {f.page})" if f.page is not None else "")
                 for line, f in zip(lines, report.failures)]
    out = [head, *(line + "\n" for line in lines)]
    grouped: Dict[str, List] = {}
    for occurrence in report.occurrences:
        grouped.setdefault(occurrence.rule_id, []).append(occurrence)
    omitted = report.occurrences_omitted or {}
    for rule_id in dict.fromkeys(f.rule_id for f in report.failures):
        found = grouped.get(rule_id, [])
        left_out = omitted.get(rule_id, 0)
        count = f"{len(found) + left_out}"
        out.append(f"Occurrences of {rule_id} ({count}):\n")
        for occurrence in found:
            where = _where(occurrence.object_id, occurrence.page) or "document"
            out.append(f"  {where}: {occurrence.message}\n")
        if left_out:
            out.append(f"  ... and {left_out} more not listed\n")
    return "".join(out)


def assumed_note(result: FileResult) -> str:
    """Says that a profile was the default one, taken because the document declares none."""
    return "assumed: the document declares no profile" if result.assumed else ""


class TextWriter(Writer):
    """Full report texts (verbose), or one line per file and profile for a person at a
    terminal: verdict, profile, path, and the number of failed rules with the first ids.

    Full reports are headed by a line naming the file and profile, as `head` heads the files
    it prints, and separated by a blank line, so that the output of a batch can be read back
    file by file; a file that was not validated gets the same heading and the reason."""

    def __init__(self, stream: IO[str], verbose: bool, details: bool = False) -> None:
        super().__init__(stream)
        self.verbose = verbose
        self.details = details
        self.blocks = 0

    def write(self, results: Sequence[FileResult]) -> None:
        for result in results:
            if self.verbose:
                self.stream.write(self.block(result))
            else:
                self.stream.write(self.line(result) + "\n")
        self.stream.flush()

    def block(self, result: FileResult) -> str:
        separator = "\n" if self.blocks else ""
        self.blocks += 1
        profile = profile_name(result.profile)
        heading = f"==> {display_path(result.path)}{f' ({profile})' if profile else ''} <=="
        if result.assumed:
            heading += f" ({assumed_note(result)})"
        if result.report is not None:
            return f"{separator}{heading}\n{report_text(result.report, self.details)}"
        assert result.error is not None
        return (f"{separator}{heading}\nNot validated ({result.error.reason}): "
                f"{result.error.kind}: {result.error.message}\n")

    @staticmethod
    def line(result: FileResult) -> str:
        profile = result.profile or "-"
        head = f"{result.verdict.upper():<5} {profile:<3}  {display_path(result.path)}"
        if result.assumed:
            head += f"  [{assumed_note(result)}]"
        if result.error is not None:
            return f"{head}  ({result.error.kind}: {result.error.message})"
        if result.report is not None and not result.report.is_compliant:
            failed = result.report.rules.failed
            return f"{head}  ({failed} failed: {first_rules(result)})"
        return head


def profile_name(code: Optional[str]) -> str:
    """"PDF/A-2b" for "2b", "PDF/UA-1" for "ua1"; empty when no profile was settled."""
    if not code:
        return ""
    if code.startswith("ua"):
        return f"PDF/UA-{code[2:]}"
    return f"PDF/A-{code}"


def report_json(result: FileResult, details: bool = False) -> str:
    """`report.to_json()` (detailed with `details`), with `"profile_assumed": true` added at the
    end when the profile was the default one (the report's own form is kept byte for byte
    otherwise)."""
    assert result.report is not None
    text = result.report.to_json(details=details and result.report.occurrences is not None)
    if result.assumed:
        text = text[:-1] + ',"profile_assumed":true}'
    return text


class JsonLinesWriter(Writer):
    """One line per file and profile, written as each file is done: the report exactly as
    `report.to_json()` writes it, or, for a file that was not validated, the entry that the
    json format writes for it, so that a reader of the file learns of every input."""

    def __init__(self, stream: IO[str], details: bool = False) -> None:
        super().__init__(stream)
        self.details = details

    def write(self, results: Sequence[FileResult]) -> None:
        for result in results:
            if result.report is not None:
                self.stream.write(report_json(result, self.details) + "\n")
            else:
                self.stream.write(_json().dumps(error_entry(result), ensure_ascii=False,
                                                separators=(",", ":")) + "\n")
        self.stream.flush()


def error_entry(result: FileResult) -> dict:
    assert result.error is not None
    return {
        "file": display_path(result.path),
        "profile": result.profile,
        "error": {
            "reason": result.error.reason,
            "kind": result.error.kind,
            "message": result.error.message,
        },
    }


class JsonWriter(Writer):
    """One JSON document for the batch: {"summary": {...}, "results": [...]}, each result a
    report in the form of `report.to_json()` or an entry naming why the file was not
    validated."""

    def __init__(self, stream: IO[str], details: bool = False) -> None:
        super().__init__(stream)
        self.details = details
        self.entries: List[dict] = []

    def write(self, results: Sequence[FileResult]) -> None:
        for result in results:
            if result.report is not None:
                self.entries.append(_json().loads(report_json(result, self.details)))
            else:
                self.entries.append(error_entry(result))

    def close(self, summary: Summary) -> None:
        document = {"summary": summary.as_dict(), "results": self.entries}
        _json().dump(document, self.stream, ensure_ascii=False, separators=(",", ":"))
        self.stream.write("\n")
        super().close(summary)


class JunitWriter(Writer):
    """JUnit XML: one test case per file and profile, a failure for a non-compliant report
    (its text as the body), an error for a file that was not validated."""

    def __init__(self, stream: IO[str], details: bool = False) -> None:
        super().__init__(stream)
        self.details = details
        self.results: List[FileResult] = []
        import datetime

        self.started = datetime.datetime.now().replace(microsecond=0)

    def write(self, results: Sequence[FileResult]) -> None:
        self.results.extend(results)

    def close(self, summary: Summary) -> None:
        failures = sum(1 for r in self.results if r.verdict == "fail")
        errors = sum(1 for r in self.results if r.verdict == "error")
        counts = {
            "tests": str(len(self.results)),
            "failures": str(failures),
            "errors": str(errors),
            "skipped": "0",
            "time": f"{summary.seconds:.3f}",
        }
        import xml.etree.ElementTree as ET

        root = ET.Element("testsuites", {"name": "vorn", **counts})
        suite = ET.SubElement(root, "testsuite", {
            "name": "vorn", **counts, "timestamp": self.started.isoformat()})
        for result in self.results:
            case = ET.SubElement(suite, "testcase", {
                "classname": f"vorn.{result.profile or 'unknown'}",
                "name": xml_text(display_path(result.path)),
                "time": f"{result.seconds:.3f}",
            })
            if result.error is not None:
                element = ET.SubElement(case, "error", {
                    "type": result.error.kind,
                    "message": xml_text(result.error.message),
                })
                element.text = xml_text(f"{result.error.reason}: {result.error.message}")
            elif result.report is not None and not result.report.is_compliant:
                element = ET.SubElement(case, "failure", {
                    "type": "NonCompliant",
                    "message": xml_text(
                        f"{result.report.rules.failed} rule(s) failed: {first_rules(result, 10)}"),
                })
                element.text = xml_text(report_text(result.report, self.details))
        ET.indent(root)
        self.stream.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        self.stream.write(ET.tostring(root, encoding="unicode"))
        self.stream.write("\n")
        super().close(summary)


class HtmlWriter(Writer):
    """The page shows the occurrences of the reports that have them (made with details)."""

    def __init__(self, stream: IO[str]) -> None:
        super().__init__(stream)
        self.results: List[FileResult] = []

    def write(self, results: Sequence[FileResult]) -> None:
        self.results.extend(results)

    def close(self, summary: Summary) -> None:
        from vorn._html import render

        self.stream.write(render(self.results, summary))
        super().close(summary)


def make_writer(name: str, stream: IO[str], *, verbose: bool, details: bool = False) -> Writer:
    if name == "text":
        return TextWriter(stream, verbose, details)
    if name == "jsonl":
        return JsonLinesWriter(stream, details)
    if name == "json":
        return JsonWriter(stream, details)
    if name == "junit":
        return JunitWriter(stream, details)
    if name == "html":
        return HtmlWriter(stream)
    raise ValueError(f"unknown output format: {name}")
