#!/usr/bin/env bash
# Builds and installs vorn, then validates the bundled sample PDF and prints its report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
python3 -m pip install -q --root-user-action=ignore --no-build-isolation .
status=0
python3 -m vorn --profile 1b samples/sample.pdf || status=$?
# 0: compliant, 1: the report lists failures; both mean the report was produced.
[ "$status" -le 1 ]
