"""The generated font tables are what their generator wrote: a hand edit fails here."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "scripts" / "generate_font_data.py"
SUMS = ROOT / "src" / "vorn" / "model" / "generated" / "generated.sums"


@pytest.mark.skipif(not SUMS.exists(), reason="not run from a source tree")
def test_generated_tables_match_their_sums():
    completed = subprocess.run([sys.executable, GENERATOR, "--check"], capture_output=True,
                               text=True, check=False)
    assert completed.returncode == 0, completed.stdout + completed.stderr
