#!/usr/bin/env python3
"""Snapshot the validator's answers over folders of PDFs and compare two snapshots.

A refactoring that must not change behaviour is checked by taking a snapshot before and
after and comparing them:

    compare_reports.py snapshot OUTDIR [--root DIR ...] [--profiles 1b,2b,ua1]
                                       [--jobs 2] [--timeout 120] [--no-lazy]
    compare_reports.py compare OLD_DIR NEW_DIR [--show K]

`snapshot` validates every *.pdf under each root (recursively) with every profile, each
file in its own interpreter so that a crash or a hang is recorded instead of ending the
run. Per file and profile it records the JSON report, the report's text form and document
summary (or the exception's class name and text), and the early-exit answer of
`is_pdf_compliant` (or its exception). It writes
OUTDIR/snapshot.jsonl, one line per file and profile, sorted.

`compare` reads two snapshots and prints every entry that differs, then as the last line

    compare: N entries, I identical, D differ, M missing, A added

and exits 0 only when every entry is byte-identical and none is missing or added.

`vorn` must be importable by the worker interpreter (set PYTHONPATH, or pass --python).
Standard library only.
"""
from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

DEFAULT_ROOTS = [
    "/work/shared/corpus/verapdf",
    "/work/shared/corpus/realworld",
]

WORKER = r"""
import json, sys, vorn
path, profiles, lazy = sys.argv[1], sys.argv[2].split(","), sys.argv[3] == "1"

def run(call):
    try:
        return {"value": call()}
    except Exception as exc:
        return {"exception": type(exc).__name__, "message": str(exc)}

out = {}
def report(profile):
    r = vorn.validate_pdf(path, profile=profile)
    d = r.document
    # The JSON form, plus what the Python objects show beyond it.
    return {"json": r.to_json(), "text": str(r),
            "document": [d.version, d.encrypted, d.page_count, d.object_count]}

for profile in profiles:
    entry = {"report": run(lambda: report(profile))}
    if lazy:
        entry["lazy"] = run(lambda: vorn.is_pdf_compliant(path, profile=profile))
    out[profile] = entry
sys.stdout.write(json.dumps(out, sort_keys=True))
"""


def find_pdfs(roots: list[str]) -> list[tuple[str, str]]:
    """(key, absolute path) for every *.pdf under the roots; the key is stable across runs."""
    found = []
    for root in roots:
        root = os.path.abspath(root)
        label = os.path.basename(root.rstrip("/"))
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for name in sorted(filenames):
                if name.lower().endswith(".pdf"):
                    path = os.path.join(dirpath, name)
                    found.append((label + "/" + os.path.relpath(path, root), path))
    return found


def run_file(python: str, path: str, profiles: list[str], timeout: float,
             lazy: bool) -> dict[str, dict]:
    args = [python, "-c", WORKER, path, ",".join(profiles), "1" if lazy else "0"]
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return {p: {"timeout": timeout} for p in profiles}
    if done.returncode != 0:
        # A crash of the native module (or of the interpreter) is a result too.
        outcome = {"crash": done.returncode, "stderr": done.stderr[-2000:]}
        return {p: outcome for p in profiles}
    return json.loads(done.stdout)


def snapshot(args: argparse.Namespace) -> int:
    roots = args.root or DEFAULT_ROOTS
    profiles = [p for p in args.profiles.split(",") if p]
    files = find_pdfs(roots)
    os.makedirs(args.outdir, exist_ok=True)
    lines = []
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [(key, pool.submit(run_file, args.python, path, profiles, args.timeout,
                                     not args.no_lazy)) for key, path in files]
        for n, (key, future) in enumerate(futures, 1):
            for profile, entry in future.result().items():
                lines.append(json.dumps({"file": key, "profile": profile, **entry},
                                        sort_keys=True))
            if n % 100 == 0:
                print("%d/%d files" % (n, len(files)), file=sys.stderr, flush=True)
    lines.sort()
    target = os.path.join(args.outdir, "snapshot.jsonl")
    with open(target, "w", encoding="utf-8") as fh:
        fh.write("\n".join(lines) + "\n")
    kinds: dict[str, int] = {}
    for line in lines:
        entry = json.loads(line)
        if "report" in entry:
            kind = "exception" if "exception" in entry["report"] else "report"
        else:
            kind = "crash" if "crash" in entry else "timeout"
        kinds[kind] = kinds.get(kind, 0) + 1
    summary = ", ".join("%d %s" % (v, k) for k, v in sorted(kinds.items()))
    print("snapshot: %d files x %d profiles -> %s (%s)" % (len(files), len(profiles), target,
                                                          summary))
    return 0


def load(directory: str) -> dict[tuple[str, str], str]:
    entries = {}
    with open(os.path.join(directory, "snapshot.jsonl"), encoding="utf-8") as fh:
        for line in fh:
            if line.strip():
                entry = json.loads(line)
                entries[(entry["file"], entry["profile"])] = line.rstrip("\n")
    return entries


def compare(args: argparse.Namespace) -> int:
    old, new = load(args.old), load(args.new)
    missing = sorted(set(old) - set(new))
    added = sorted(set(new) - set(old))
    differ = sorted(k for k in set(old) & set(new) if old[k] != new[k])
    for key in missing[:args.show]:
        print("MISSING %s [%s]" % key)
    for key in added[:args.show]:
        print("ADDED %s [%s]" % key)
    for key in differ[:args.show]:
        a, b = json.loads(old[key]), json.loads(new[key])
        print("DIFFER %s [%s]" % key)
        for part in sorted(set(a) | set(b)):
            if a.get(part) != b.get(part):
                print("  %s before: %s" % (part, json.dumps(a.get(part))[:600]))
                print("  %s after:  %s" % (part, json.dumps(b.get(part))[:600]))
    common = len(set(old) & set(new))
    print("compare: %d entries, %d identical, %d differ, %d missing, %d added"
          % (len(old), common - len(differ), len(differ), len(missing), len(added)))
    return 0 if not (missing or added or differ) else 1


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    snap = sub.add_parser("snapshot")
    snap.add_argument("outdir")
    snap.add_argument("--root", action="append", help="folder of PDFs (repeatable)")
    snap.add_argument("--profiles", default="1b,2b,ua1")
    snap.add_argument("--jobs", type=int, default=2)
    snap.add_argument("--timeout", type=float, default=120.0, help="seconds per file")
    snap.add_argument("--no-lazy", action="store_true", help="skip the early-exit answers")
    snap.add_argument("--python", default=sys.executable)
    cmp_ = sub.add_parser("compare")
    cmp_.add_argument("old")
    cmp_.add_argument("new")
    cmp_.add_argument("--show", type=int, default=20, help="differences to print")
    args = parser.parse_args()
    return snapshot(args) if args.command == "snapshot" else compare(args)


if __name__ == "__main__":
    sys.exit(main())
