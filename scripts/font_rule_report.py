#!/usr/bin/env python3
"""Lists the glyph, width, .notdef and TrueType encoding findings of every PDF under a folder.

Each file is validated under the given profiles in a fresh child process (a crash or hang of
one file is recorded and the walk goes on); the failures whose rule id names a font-program
rule are printed with their messages, followed by counts per rule id. Meant for studying
what real producers' files trigger, not as a test.

    PYTHONPATH=python python3 scripts/font_rule_report.py FOLDER [--profiles 1b,2b,ua1]
"""

from __future__ import annotations

import argparse
import collections
import json
import subprocess
import sys
from pathlib import Path

RULE_WORDS = ("GLYPH", "NOTDEF", "TRUETYPE", "TYPE1-", "CHARSET", "CIDSET")

CHILD = r"""
import json, sys, vorn
out = []
for profile in sys.argv[2].split(","):
    try:
        report = vorn.validate_pdf(sys.argv[1], profile=profile)
        out.append([profile, [[f.rule_id, f.message] for f in report.failures]])
    except Exception as error:  # the report lists errors beside findings
        out.append([profile, [["error", f"{type(error).__name__}: {error}"]]])
print(json.dumps(out))
"""


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", type=Path)
    parser.add_argument("--profiles", default="1b,2b,ua1")
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()

    counts: collections.Counter[str] = collections.Counter()
    files = sorted(args.folder.rglob("*.pdf"))
    for path in files:
        try:
            child = subprocess.run([sys.executable, "-c", CHILD, str(path), args.profiles],
                                   capture_output=True, text=True, timeout=args.timeout)
        except subprocess.TimeoutExpired:
            print(f"{path}: timeout")
            continue
        if child.returncode != 0:
            print(f"{path}: child exited {child.returncode}: {child.stderr.strip()[-300:]}")
            continue
        for profile, failures in json.loads(child.stdout):
            for rule_id, message in failures:
                if rule_id == "error" or any(word in rule_id for word in RULE_WORDS):
                    counts[rule_id] += 1
                    print(f"{path.relative_to(args.folder)} [{profile}] {rule_id}: {message}")
    print(f"\n{len(files)} files")
    for rule_id, count in counts.most_common():
        print(f"{count:5d}  {rule_id}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
