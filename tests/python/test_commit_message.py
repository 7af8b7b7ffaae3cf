"""The commit-message check behind scripts/hooks/commit-msg: a subject of at most 72
characters, the detail in a body below a blank line."""

from __future__ import annotations

import importlib.util
import shutil
import subprocess
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[2]
SCRIPT = REPOSITORY / "scripts" / "commit_message.py"
HOOK = REPOSITORY / "scripts" / "hooks" / "commit-msg"

_spec = importlib.util.spec_from_file_location("commit_message", SCRIPT)
commit_message = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(commit_message)

SUBJECT_72 = "x" * 72
VERBOSE_DIFF = (
    "Short subject\n\n# Please enter the commit message\n"
    "# ------------------------ >8 ------------------------\n"
    "diff --git a/a b/a\n+" + "y" * 100 + "\n"
)


@pytest.mark.parametrize(
    "message, problems",
    [
        (SUBJECT_72 + "\n", []),
        (SUBJECT_72 + "\n\nA body line of any length " + "z" * 100 + "\n", []),
        (SUBJECT_72 + "x\n", ["the subject has 73 characters"]),
        # What git strips does not count: comments, leading blank lines, the diff of -v.
        ("\n\n# comment\n" + SUBJECT_72 + "\n# " + "c" * 100 + "\n", []),
        (VERBOSE_DIFF, []),
        ("Subject\nsecond line\n", ["the subject is followed by a second line"]),
        ("Subject" + "s" * 70 + "\nsecond line\n",
         ["the subject has 77 characters", "the subject is followed by a second line"]),
        ("\n# only a comment\n", ["the message is empty"]),
    ],
)
def test_message_problems(message, problems):
    found = commit_message.message_problems(message)
    assert len(found) == len(problems)
    for text, expected in zip(found, problems):
        assert text.startswith(expected)


@pytest.mark.skipif(shutil.which("git") is None or not (REPOSITORY / ".git").exists(),
                    reason="not a git checkout")
@pytest.mark.parametrize("subject, status", [(SUBJECT_72, 0), (SUBJECT_72 + "x", 1)])
def test_hook_refuses_a_long_subject(tmp_path, subject, status):
    message = tmp_path / "COMMIT_EDITMSG"
    message.write_text(subject + "\n\nBody.\n", encoding="utf-8")
    done = subprocess.run(["sh", str(HOOK), str(message)], cwd=REPOSITORY,
                          capture_output=True, text=True)
    assert done.returncode == status, done.stderr
    assert ("73 characters" in done.stderr) == bool(status)
