"""What several test files share beyond documents: where the conformance corpus is, running
the command line in a child interpreter, and the child interpreter that measures what one
validation allocates.

Like conftest.py, nothing here imports the `vorn` package at module level.
"""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest

from pdf_builder import MIB
from samples import PYTHON, child_environment

CORPUS = Path(os.environ.get(
    "VORN_CORPUS", Path(__file__).resolve().parents[3] / "shared" / "corpus" / "verapdf"))
needs_corpus = pytest.mark.skipif(not CORPUS.is_dir(), reason="conformance corpus not present")


def run_cli(*arguments: object, input: str | None = None, env: dict | None = None,
            timeout: float = 300) -> subprocess.CompletedProcess:
    return subprocess.run(
        [PYTHON, "-m", "vorn", *map(str, arguments)], input=input, capture_output=True,
        text=True, env=env or child_environment(), timeout=timeout,
    )


# ---------------------------------------------------------------------------------------------
# Decompression bombs
#
# A bomb inflates far past a 1 MiB limit. It runs in a fresh interpreter, so that the peak
# resident size of that process shows what the validation itself allocated.

DECODED_LIMIT = MIB
MEMORY_BUDGET_KIB = 48 * 1024

CHILD = """
import json, resource, sys
import vorn
data = open(sys.argv[1], "rb").read()
function = getattr(vorn, sys.argv[2])
limits = vorn.SafetyLimits(max_decoded_stream_size=int(sys.argv[3]))
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
try:
    function(data, profile="1b", limits=limits)
    outcome = {"error": None, "message": None}
except Exception as error:
    outcome = {"error": type(error).__name__, "message": str(error)}
outcome["growth_kib"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
print(json.dumps(outcome))
"""
