"""The command line's output formats. A writer receives the results of one file at a time, in
output order, and the batch summary at the end; streaming formats write as results arrive,
document formats (json, junit, html) write once at the end."""

from __future__ import annotations

import re
from typing import IO, List, Sequence

from vorn.batch import FileResult, Summary, display_path

FORMATS = ("text", "json", "jsonl", "junit", "html")

# Characters XML 1.0 cannot carry at all; messages quote bytes from hostile files.
_NOT_XML = "[^\t\n\r\x20-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]"


def _json():
    # The formats' libraries are imported when a writer needs them: the command line's
    # start-up counts on every run, and most runs write text.
    import json

    return json


def xml_text(text: str) -> str:
    # re caches the compiled pattern; compiling it at import would cost every run of the
    # command line, most of which write no XML.
    return re.sub(_NOT_XML, "\ufffd", text)


def first_rules(result: FileResult, count: int = 3) -> str:
    rules = result.failed_rules
    text = ", ".join(rules[:count])
    if len(rules) > count:
        text += f", +{len(rules) - count} more"
    return text


class Writer:
    # Whether the output itself shows files that were not validated; when it does not, the
    # command line reports them on standard error.
    shows_errors = True

    def __init__(self, stream: IO[str]) -> None:
        self.stream = stream

    def write(self, results: Sequence[FileResult]) -> None:
        raise NotImplementedError

    def close(self, summary: Summary) -> None:
        self.stream.flush()


class TextWriter(Writer):
    """Full report texts (verbose), or one line per file and profile for a person at a
    terminal: verdict, profile, path, and the number of failed rules with the first ids."""

    def __init__(self, stream: IO[str], verbose: bool) -> None:
        super().__init__(stream)
        self.verbose = verbose
        self.shows_errors = not verbose

    def write(self, results: Sequence[FileResult]) -> None:
        for result in results:
            if self.verbose:
                if result.report is not None:
                    self.stream.write(str(result.report))
            else:
                self.stream.write(self.line(result) + "\n")
        self.stream.flush()

    @staticmethod
    def line(result: FileResult) -> str:
        profile = result.profile or "-"
        head = f"{result.verdict.upper():<5} {profile:<3}  {display_path(result.path)}"
        if result.error is not None:
            return f"{head}  ({result.error.kind}: {result.error.message})"
        if result.report is not None and not result.report.is_compliant:
            failed = result.report.rules.failed
            return f"{head}  ({failed} failed: {first_rules(result)})"
        return head


class JsonLinesWriter(Writer):
    """One report per line, exactly `report.to_json()`, written as each file is done."""

    shows_errors = False

    def write(self, results: Sequence[FileResult]) -> None:
        for result in results:
            if result.report is not None:
                self.stream.write(result.report.to_json() + "\n")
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

    def __init__(self, stream: IO[str]) -> None:
        super().__init__(stream)
        self.entries: List[dict] = []

    def write(self, results: Sequence[FileResult]) -> None:
        for result in results:
            if result.report is not None:
                self.entries.append(_json().loads(result.report.to_json()))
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

    def __init__(self, stream: IO[str]) -> None:
        super().__init__(stream)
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
                element.text = xml_text(str(result.report))
        ET.indent(root)
        self.stream.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        self.stream.write(ET.tostring(root, encoding="unicode"))
        self.stream.write("\n")
        super().close(summary)


class HtmlWriter(Writer):
    def __init__(self, stream: IO[str]) -> None:
        super().__init__(stream)
        self.results: List[FileResult] = []

    def write(self, results: Sequence[FileResult]) -> None:
        self.results.extend(results)

    def close(self, summary: Summary) -> None:
        from vorn._html import render

        self.stream.write(render(self.results, summary))
        super().close(summary)


def make_writer(name: str, stream: IO[str], *, verbose: bool) -> Writer:
    if name == "text":
        return TextWriter(stream, verbose)
    if name == "jsonl":
        return JsonLinesWriter(stream)
    if name == "json":
        return JsonWriter(stream)
    if name == "junit":
        return JunitWriter(stream)
    if name == "html":
        return HtmlWriter(stream)
    raise ValueError(f"unknown output format: {name}")
