#!/usr/bin/env bash
# Runs every test: the C++ unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
# then the Python tests against the installed package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVORN_BUILD_TESTS=ON -DVORN_BUILD_PYTHON=OFF -DVORN_SANITIZE=ON -DVORN_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

python3 -m pip install -q --root-user-action=ignore --no-build-isolation .
python3 -m pytest -q tests/python
