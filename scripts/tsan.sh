#!/usr/bin/env bash
# Builds the concurrency tests with ThreadSanitizer (-DVORN_TSAN=ON) and runs them: many
# threads validating different documents and one document together, in the exhaustive and the
# early-exit runs, with shared SafetyLimits. Any data race report fails the run.
#
#   bash scripts/tsan.sh [gtest options...]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_TSAN=ON \
  -DVORN_BUILD_TESTS=ON -DVORN_BUILD_PYTHON=OFF >/dev/null
nice -n 19 ninja -C "$build" -j "${VORN_BUILD_JOBS:-2}" vorn_concurrency_tests

# Kernels with a large mmap randomisation put mappings where ThreadSanitizer's shadow memory
# must go; running without address-space randomisation avoids that.
runner=()
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  runner=(setarch "$(uname -m)" -R)
fi
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
exec nice -n 19 "${runner[@]}" "$build/vorn_concurrency_tests" "$@"
