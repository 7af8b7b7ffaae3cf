#!/usr/bin/env python3
"""Check that the early-exit answer agrees with the exhaustive report.

Usage:
    lazy_agreement.py MANIFEST.csv ROOT_DIR [--jobs N] [--timeout S] [--filter REGEX]

For every manifest row (columns path and profile) ROOT_DIR/path is checked in its own
interpreter with both `vorn.is_pdf_compliant(path, profile=p)` and
`vorn.validate_pdf(path, profile=p).is_compliant`. The two must give the same answer, or
both fail with the same exception class. Prints every disagreement with the exhaustive
report's failing rule ids, and as the last line:
    lazy agreement A/N mismatches M errors E
Standard library only; `vorn` must be importable (set PYTHONPATH).
"""
from __future__ import annotations

import argparse
import csv
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

CHECK = r"""
import json, sys, vorn
path, profile = sys.argv[1], sys.argv[2] or None

def run(call):
    try:
        return {"value": call()}
    except Exception as exc:
        return {"exception": type(exc).__name__, "message": str(exc)}

lazy = run(lambda: vorn.is_pdf_compliant(path, profile=profile))
full = run(lambda: vorn.validate_pdf(path, profile=profile))
if "value" in full:
    report = full["value"]
    full = {"value": report.is_compliant,
            "rules": sorted({f.rule_id for f in report.failures})}
print(json.dumps({"lazy": lazy, "full": full}))
"""


def check(python: str, path: str, profile: str, timeout: float) -> dict:
    try:
        done = subprocess.run([python, "-c", CHECK, path, profile], capture_output=True,
                              text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return {"error": "timeout"}
    if done.returncode != 0:
        return {"error": f"exit status {done.returncode}: {done.stderr.strip()[-300:]}"}
    try:
        return json.loads(done.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        return {"error": f"unreadable output: {done.stdout[-300:]}"}


def agree(result: dict) -> bool:
    lazy, full = result["lazy"], result["full"]
    if "value" in lazy and "value" in full:
        return lazy["value"] == full["value"]
    return lazy.get("exception") is not None and lazy.get("exception") == full.get("exception")


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("manifest")
    ap.add_argument("root")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--timeout", type=float, default=120.0)
    ap.add_argument("--filter", metavar="REGEX")
    ap.add_argument("--python", default=sys.executable)
    args = ap.parse_args(argv)

    with open(args.manifest, newline="", encoding="utf-8") as fh:
        rows = list(csv.DictReader(fh))
    if args.filter:
        rx = re.compile(args.filter)
        rows = [r for r in rows if rx.search(r["path"])]

    def one(row):
        return check(args.python, os.path.join(args.root, row["path"]), row.get("profile", ""),
                     args.timeout)

    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(one, rows))

    agreed = mismatched = errors = 0
    for row, result in zip(rows, results):
        if "error" in result:
            errors += 1
            print(f"ERROR {row['path']} [{row.get('profile', '')}]: {result['error']}")
        elif agree(result):
            agreed += 1
        else:
            mismatched += 1
            lazy, full = result["lazy"], result["full"]
            print(f"MISMATCH {row['path']} [{row.get('profile', '')}] "
                  f"lazy={lazy.get('value', lazy.get('exception'))} "
                  f"full={full.get('value', full.get('exception'))} "
                  f"rules={','.join(full.get('rules', []))}")
    print(f"lazy agreement {agreed}/{len(rows)} mismatches {mismatched} errors {errors}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
