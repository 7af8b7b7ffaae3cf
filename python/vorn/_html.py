"""The HTML report: one self-contained page (inline CSS and script, nothing fetched) with the
batch summary, the most frequent failed rules, and a table of files that sorts by any column
and filters by verdict, rule id and file name. Each file opens, across the whole width of the
table, to its failures grouped by rule: the rule's clause, description and the pages it occurs
on, then its messages, or every occurrence with page and object for a report made with
details.

The page is complete without its script; the script only sorts, filters and keeps the view
in the address's fragment (#verdict=fail&rule=PDFA1B-FONT), so a filtered view can be
linked.
"""

from __future__ import annotations

import datetime
import functools
import html
from typing import Dict, List, Sequence

import vorn
from vorn._outcomes import FileResult, Summary
from vorn._text import display_path, xml_text

# A file with a rule failing thousands of times stays readable; the count says what is left.
_MESSAGES_PER_RULE = 200

_VERDICT_TEXT = {"pass": "compliant", "fail": "non-compliant", "error": "not validated"}

_STYLE = """
:root { --pass: #1a7f37; --fail: #cf222e; --error: #9a6700; --line: #d0d7de; --muted: #57606a; }
* { box-sizing: border-box; }
body { font: 14px/1.45 system-ui, -apple-system, "Segoe UI", sans-serif; margin: 0 auto;
       padding: 1.5rem; max-width: 1400px; color: #1f2328; }
h1 { font-size: 1.5rem; margin: 0 0 .25rem; }
h2 { font-size: 1.15rem; margin: 1.5rem 0 .5rem; }
.meta, .muted { color: var(--muted); }
.cards { display: flex; flex-wrap: wrap; gap: .75rem; margin: 1rem 0; }
.card { border: 1px solid var(--line); border-radius: 6px; padding: .6rem 1rem; min-width: 9rem; }
.card .n { display: block; font-size: 1.6rem; font-weight: 600; }
.card.pass .n { color: var(--pass); } .card.fail .n { color: var(--fail); }
.card.error .n { color: var(--error); }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: .35rem .5rem;
         border-bottom: 1px solid var(--line); }
th { background: #f6f8fa; position: sticky; top: 0; }
#files th { cursor: pointer; user-select: none; white-space: nowrap; }
/* A row scrolled to from a link stays clear of the sticky header. */
#files tbody tr { scroll-margin-top: 2.5rem; }
#files th[aria-sort=ascending]::after { content: " \\25B2"; }
#files th[aria-sort=descending]::after { content: " \\25BC"; }
td.num, th.num { text-align: right; }
.badge { border-radius: 1em; padding: 0 .6em; color: #fff; font-size: .85em; white-space: nowrap; }
.badge.pass { background: var(--pass); } .badge.fail { background: var(--fail); }
.badge.error { background: var(--error); }
code, .rules { font-family: ui-monospace, SFMono-Regular, Menlo, monospace; font-size: .9em; }
.rules { color: var(--muted); }
.reason { color: var(--error); font-family: system-ui, sans-serif; }
summary { cursor: pointer; word-break: break-all; }
.rule { margin: .6rem 0 .2rem; font-weight: 600; }
ul.messages { margin: 0; padding-left: 1.2rem; }
ul.messages li { margin: .1rem 0; }
.tag { color: var(--muted); font-size: .85em; margin-left: .4em; }
.controls { display: flex; flex-wrap: wrap; gap: 1rem; align-items: end; margin: .5rem 0; }
.controls label { display: flex; flex-direction: column; font-size: .85em; color: var(--muted); }
.controls input, .controls select { font: inherit; padding: .2rem .4rem; min-width: 14rem; }
button.link { background: none; border: 0; padding: 0; color: #0969da; cursor: pointer;
              font: inherit; }
tr[hidden] { display: none; }
/* A file's details span the whole table, shown while its row is open. */
tr.detail { display: none; }
tr.detail > td { padding: .25rem 1rem 1rem; background: #fbfcfd; }
tr:has(details[open]) + tr.detail:not([hidden]) { display: table-row; }
.rulehead { display: flex; flex-wrap: wrap; gap: .2rem .6rem; align-items: baseline;
            margin: .8rem 0 .2rem; }
.rulehead code { font-weight: 600; }
.description { margin: 0 0 .3rem; max-width: 75em; }
.pages { color: var(--muted); font-size: .9em; }
table.occurrences { width: auto; margin: .2rem 0 .6rem; }
table.occurrences td { border-bottom: 1px dotted var(--line); padding: .15rem .5rem; }
"""

_SCRIPT = """
(function () {
  var table = document.getElementById("files");
  var body = table.tBodies[0];
  // The file rows; each is followed by the row of its details, which moves and hides with it.
  var rows = Array.prototype.slice.call(body.rows).filter(function (row) {
    return row.dataset.verdict !== undefined;
  });
  var verdict = document.getElementById("verdict");
  var rule = document.getElementById("rule");
  var file = document.getElementById("file");
  var shown = document.getElementById("shown");
  var sort = { key: "", descending: false };

  function apply() {
    var v = verdict.value, r = rule.value.trim().toUpperCase(), f = file.value.trim().toLowerCase();
    var count = 0;
    rows.forEach(function (row) {
      var keep = (!v || row.dataset.verdict === v) &&
                 (!r || row.dataset.rules.indexOf(r) >= 0) &&
                 (!f || row.dataset.file.toLowerCase().indexOf(f) >= 0);
      row.hidden = !keep;
      if (row.nextElementSibling && row.nextElementSibling.classList.contains("detail")) {
        row.nextElementSibling.hidden = !keep;
      }
      if (keep) count++;
    });
    shown.textContent = "Showing " + count + " of " + rows.length + " results";
    var state = [];
    if (v) state.push("verdict=" + encodeURIComponent(v));
    if (r) state.push("rule=" + encodeURIComponent(r));
    if (f) state.push("file=" + encodeURIComponent(f));
    if (sort.key) state.push("sort=" + sort.key + (sort.descending ? "-desc" : "-asc"));
    var hash = state.length ? "#" + state.join("&") : "";
    if (location.hash !== hash) history.replaceState(null, "", hash || location.pathname);
  }

  function value(row, key, numeric) {
    var text = key === "order" ? row.dataset.order : row.dataset[key];
    return numeric ? Number(text) : text;
  }

  function sortBy(key, descending) {
    var header = table.querySelector("th[data-key=" + key + "]");
    if (!header) return;
    var numeric = header.dataset.type === "number";
    sort = { key: key, descending: descending };
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (th) {
      th.removeAttribute("aria-sort");
    });
    header.setAttribute("aria-sort", descending ? "descending" : "ascending");
    rows.sort(function (a, b) {
      var x = value(a, key, numeric), y = value(b, key, numeric);
      var c = x < y ? -1 : x > y ? 1 : 0;
      return (descending ? -c : c) || Number(a.dataset.order) - Number(b.dataset.order);
    });
    rows.forEach(function (row) {
      var detail = row.nextElementSibling;
      body.appendChild(row);
      if (detail && detail.classList.contains("detail")) body.appendChild(detail);
    });
  }

  Array.prototype.forEach.call(table.tHead.rows[0].cells, function (th) {
    if (!th.dataset.key) return;
    th.addEventListener("click", function () {
      sortBy(th.dataset.key, sort.key === th.dataset.key ? !sort.descending : false);
      apply();
    });
  });
  [verdict, rule, file].forEach(function (control) {
    control.addEventListener("input", apply);
  });
  Array.prototype.forEach.call(document.querySelectorAll("button[data-rule]"), function (b) {
    b.addEventListener("click", function () {
      rule.value = b.dataset.rule;
      apply();
      table.scrollIntoView();
    });
  });

  var opened = "";
  location.hash.replace(/^#/, "").split("&").forEach(function (part) {
    var pair = part.split("="), key = pair[0], text = decodeURIComponent(pair[1] || "");
    if (key === "verdict") verdict.value = text;
    if (key === "rule") rule.value = text;
    if (key === "file") { file.value = text; opened = text; }
    if (key === "sort") {
      var m = /^(.*)-(asc|desc)$/.exec(text);
      if (m) sortBy(m[1], m[2] === "desc");
    }
  });
  apply();
  // A link to one file (#file=path) opens that file's details and scrolls to them: the file
  // whose path is the text, else the only one the text leaves shown.
  if (opened) {
    var shownRows = rows.filter(function (row) { return !row.hidden; });
    var exact = shownRows.filter(function (row) { return row.dataset.file === opened; });
    var target = exact.length ? exact : shownRows.length === 1 ? shownRows : [];
    target.forEach(function (row) { row.querySelector("details").open = true; });
    if (target.length) target[0].scrollIntoView({ block: "start" });
  }
})();
"""


def _e(text: object) -> str:
    return html.escape(xml_text(str(text)), quote=True)


def _summary_section(summary: Summary) -> str:
    cards = [
        ("", summary.files, "files"),
        ("pass", summary.compliant, "compliant"),
        ("fail", summary.non_compliant, "non-compliant"),
        ("error", summary.not_validated, "not validated"),
    ]
    out = ['<section class="cards" id="summary">']
    for css, number, label in cards:
        out.append(f'<div class="card {css}"><span class="n">{number}</span>{label}</div>')
    out.append("</section>")
    if summary.reasons:
        out.append('<p id="reasons">Not validated: ' + ", ".join(
            f"{_e(reason)} {n}" for reason, n in sorted(summary.reasons.items())) + "</p>")
    top = summary.top_rules()
    if top:
        out.append("<h2>Most frequent failed rules</h2>")
        out.append('<table id="top-rules"><thead><tr><th>Rule</th><th class="num">Files</th>'
                   "</tr></thead><tbody>")
        for rule_id, files in top:
            out.append(f'<tr><td><button class="link" data-rule="{_e(rule_id)}" title="Show '
                       f'the files that fail this rule"><code>{_e(rule_id)}</code></button></td>'
                       f'<td class="num">{files}</td></tr>')
        out.append("</tbody></table>")
    return "\n".join(out)


def _object_text(object_id) -> str:
    return f"object {object_id.object_number} {object_id.generation}"


def _pages_text(pages: List[int]) -> str:
    """"page 3" or "pages 1, 3, 7-9"."""
    if not pages:
        return ""
    runs: List[List[int]] = []
    for page in sorted(set(pages)):
        if runs and page == runs[-1][1] + 1:
            runs[-1][1] = page
        else:
            runs.append([page, page])
    text = ", ".join(f"{a}" if a == b else f"{a}-{b}" for a, b in runs)
    return ("page " if len(set(pages)) == 1 else "pages ") + text


@functools.lru_cache(maxsize=1)
def _catalogue() -> Dict[str, object]:
    return {info.rule_id: info for info in vorn.rules()}


def _failures(result: FileResult) -> str:
    if result.error is not None:
        return (f'<p><span class="tag">{_e(result.error.reason)}</span> '
                f"<code>{_e(result.error.kind)}</code>: {_e(result.error.message)}</p>")
    report = result.report
    assert report is not None
    if report.is_compliant:
        return (f'<p class="muted">No failures; {report.rules.total} rules checked. '
                f"PDF {_e(report.document.version)}, {report.document.page_count} page(s).</p>")
    groups: Dict[str, List] = {}
    for failure in report.failures:
        groups.setdefault(failure.rule_id, []).append(failure)
    occurrences: Dict[str, List] = {}
    for occurrence in report.occurrences or []:
        occurrences.setdefault(occurrence.rule_id, []).append(occurrence)
    omitted = report.occurrences_omitted or {}
    out = [f'<p class="muted">{report.rules.failed} of {report.rules.total} rules failed, '
           f"{report.checks.failed} failed check(s). PDF {_e(report.document.version)}, "
           f"{report.document.page_count} page(s).</p>"]
    for rule_id, failures in groups.items():
        info = _catalogue().get(rule_id)
        found = occurrences.get(rule_id, [])
        pages = [o.page for o in found if o.page is not None] or \
            [f.page for f in failures if f.page is not None]
        head = [f"<code>{_e(rule_id)}</code>",
                f'<span class="tag">{_e(failures[0].category.value)}</span>']
        if info is not None and info.clause:
            head.append(f'<span class="tag">{_e(info.clause)}</span>')
        if pages:
            head.append(f'<span class="pages">{_e(_pages_text(pages))}</span>')
        out.append(f'<div class="rulehead">{"".join(head)}</div>')
        if info is not None:
            out.append(f'<p class="description">{_e(info.description)}</p>')
        if found:
            count = len(found) + omitted.get(rule_id, 0)
            out.append(f'<table class="occurrences"><caption class="muted" '
                       f'style="text-align:left">{count} occurrence(s)</caption><tbody>')
            for occurrence in found[:_MESSAGES_PER_RULE]:
                page = f"p. {occurrence.page}" if occurrence.page is not None else "document"
                obj = _object_text(occurrence.object_id) if occurrence.object_id else ""
                out.append(f"<tr><td>{page}</td><td>{_e(obj)}</td>"
                           f"<td>{_e(occurrence.message)}</td></tr>")
            out.append("</tbody></table>")
            left = len(found) - _MESSAGES_PER_RULE + omitted.get(rule_id, 0)
            if left > 0:
                out.append(f'<p class="muted">{left} more not shown</p>')
            continue
        out.append('<ul class="messages">')
        for failure in failures[:_MESSAGES_PER_RULE]:
            where = ""
            if failure.object_id is not None:
                where = f'<span class="tag">{_object_text(failure.object_id)}</span>'
            out.append(f"<li>{_e(failure.message)}{where}</li>")
        if len(failures) > _MESSAGES_PER_RULE:
            out.append(f'<li class="muted">{len(failures) - _MESSAGES_PER_RULE} more not '
                       "shown</li>")
        out.append("</ul>")
    return "\n".join(out)


def _row(order: int, result: FileResult) -> str:
    path = display_path(result.path)
    rules = result.failed_rules
    # Files without a report sort below compliant ones by number of failed rules.
    failed = result.report.rules.failed if result.report is not None else -1
    verdict = result.verdict
    return (
        f'<tr data-order="{order}" data-file="{_e(path)}" data-profile="{_e(result.profile or "")}"'
        f' data-verdict="{verdict}" data-failed="{failed}" data-rules=" {_e(" ".join(rules))} ">'
        f"<td><details><summary>{_e(path)}</summary></details></td>"
        f"<td>{_e(result.profile or '-')}</td>"
        f'<td><span class="badge {verdict}">{_VERDICT_TEXT[verdict]}</span></td>'
        f'<td class="num">{failed if failed >= 0 else "-"}</td>'
        f'<td class="rules">{_rules_cell(result, rules)}</td></tr>'
        f'<tr class="detail"><td colspan="5">{_failures(result)}</td></tr>'
    )


def _rules_cell(result: FileResult, rules: List[str]) -> str:
    # A file without a report shows why in its row, without being opened.
    if result.error is not None:
        return (f'<span class="reason">{_e(result.error.reason)}: '
                f"{_e(result.error.message)}</span>")
    return _e(", ".join(rules))


def render(results: Sequence[FileResult], summary: Summary) -> str:
    generated = datetime.datetime.now().astimezone().replace(microsecond=0).isoformat()
    all_rules = sorted({rule for r in results for rule in r.failed_rules})
    parts = [
        "<!DOCTYPE html>",
        '<html lang="en"><head><meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        f"<title>vorn report: {summary.files} file(s)</title>",
        f"<style>{_STYLE}</style></head><body>",
        "<header><h1>PDF/A and PDF/UA validation report</h1>",
        f'<p class="meta">vorn {_e(vorn.__version__)}, {_e(generated)}: {summary.files} '
        f"file(s) in {summary.seconds:.2f} s ({summary.files_per_second:.1f} files/s)</p>"
        "</header>",
        _summary_section(summary),
        "<h2>Files</h2>",
        '<div class="controls">',
        '<label>Verdict<select id="verdict"><option value="">all</option>'
        '<option value="pass">compliant</option><option value="fail">non-compliant</option>'
        '<option value="error">not validated</option></select></label>',
        '<label>Rule id<input id="rule" list="rule-ids" autocomplete="off" '
        'placeholder="e.g. PDFA1B-FONT"></label>',
        '<label>File<input id="file" autocomplete="off" placeholder="part of a path"></label>',
        '<span id="shown" class="muted"></span></div>',
        '<datalist id="rule-ids">' + "".join(
            f'<option value="{_e(rule)}">' for rule in all_rules) + "</datalist>",
        '<table id="files"><thead><tr><th data-key="file">File</th>'
        '<th data-key="profile">Profile</th><th data-key="verdict">Verdict</th>'
        '<th data-key="failed" data-type="number" class="num">Failed rules</th>'
        "<th>Rule ids</th></tr></thead><tbody>",
    ]
    parts.extend(_row(order, result) for order, result in enumerate(results))
    parts.append("</tbody></table>")
    parts.append(f"<script>{_SCRIPT}</script></body></html>\n")
    return "\n".join(parts)
