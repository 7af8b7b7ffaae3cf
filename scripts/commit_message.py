#!/usr/bin/env python3
"""Check commit messages: a subject line of at most 72 characters, and the detail in a body
below one blank line.

Usage:
    commit_message.py --file MESSAGE_FILE   one message, as the commit-msg hook passes it
    commit_message.py RANGE                 every commit of a revision range (main..HEAD)

A short subject stays whole in `git log --oneline`, in a terminal and in the tools that list
history; the body says the rest. Lines that git strips from a message (comments, and the diff
below the scissors line of `git commit -v`) do not count. Prints one line per problem and
exits 1 when there is one. `scripts/hooks/commit-msg` runs the first form on every commit once
the hooks are enabled: `git config core.hooksPath scripts/hooks`.
Standard library only.
"""
from __future__ import annotations

import argparse
import subprocess
import sys
from typing import List

MAX_SUBJECT = 72
SCISSORS = "# ------------------------ >8 ------------------------"


def message_problems(message: str) -> List[str]:
    """What is wrong with one commit message; empty when nothing is."""
    lines = []
    for line in message.splitlines():
        if line == SCISSORS:
            break
        if not line.startswith("#"):
            lines.append(line.rstrip())
    while lines and not lines[0]:
        del lines[0]
    if not lines:
        return ["the message is empty"]
    problems = []
    subject = lines[0]
    if len(subject) > MAX_SUBJECT:
        problems.append(f"the subject has {len(subject)} characters, more than {MAX_SUBJECT}; "
                        "say the rest in the body")
    if len(lines) > 1 and lines[1]:
        problems.append("the subject is followed by a second line instead of a blank line; "
                        "the subject is one line")
    return problems


def range_problems(revisions: str) -> List[str]:
    listed = subprocess.run(["git", "log", "--format=%h%x00%B%x01", revisions],
                            capture_output=True, text=True, check=True).stdout
    problems = []
    for entry in listed.split("\x01"):
        commit, _, message = entry.strip("\n").partition("\x00")
        if commit:
            problems += [f"{commit}: {problem}" for problem in message_problems(message)]
    return problems


def main(argv: List[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--file", help="a commit message file, as git passes it to the hook")
    source.add_argument("range", nargs="?", help="a revision range, such as main..HEAD")
    args = parser.parse_args(argv)
    if args.file is not None:
        with open(args.file, encoding="utf-8", errors="replace") as stream:
            problems = message_problems(stream.read())
    else:
        problems = range_problems(args.range)
    for problem in problems:
        print(f"commit message: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
