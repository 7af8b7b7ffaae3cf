#!/usr/bin/env bash
# Runs Python against an extension built with AddressSanitizer and UBSan (VORN_SANITIZE): the
# test suite, the robustness sweep over the public corpora, or any command.
#
#   bash scripts/sanitized_python.sh pytest [pytest arguments...]   (default: tests/python)
#   bash scripts/sanitized_python.sh robustness [FOLDER...]   (default: both public corpora)
#   bash scripts/sanitized_python.sh run COMMAND...
#
# The interpreter itself is not instrumented, so the ASan runtime is preloaded; leak detection
# is off because CPython keeps its objects until exit by design. Python allocates with malloc
# so that ASan sees the objects the binding touches. Sanitizer reports are written to
# build/asan/sanitizer-reports/ (a worker that dies of one is only a "crash" to the sweep);
# the command fails when any report was written.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ $# -lt 1 ]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
mode=$1
shift

# The build the test command uses, with the extension added: one sanitized library for both.
build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_BUILD_TESTS=ON \
  -DVORN_BUILD_PYTHON=ON -DVORN_SANITIZE=ON -DVORN_WERROR=ON \
  -Dpybind11_DIR="$(python3 -c 'import pybind11; print(pybind11.get_cmake_dir())')" >/dev/null
nice -n 19 ninja -C "$build" -j "${VORN_BUILD_JOBS:-2}" _vorn

# A copy of the package beside the sanitized module: child interpreters find the package
# through the resolved path of its files, so symbolic links would lead them back to python/.
package=$build/python-package
rm -rf "$package"
mkdir -p "$package"
cp -r python/vorn "$package/vorn"
rm -f "$package"/vorn/_vorn*.so
cp "$build"/_vorn*.so "$package/vorn/"

reports=$root/$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"

# The C++ runtime is preloaded with it: ASan looks up the real exception-throwing function when
# it starts, and the interpreter does not load the C++ runtime on its own.
asan_runtime=$(g++ -print-file-name=libasan.so)
cxx_runtime=$(g++ -print-file-name=libstdc++.so)
export LD_PRELOAD=$asan_runtime:$cxx_runtime${LD_PRELOAD:+:$LD_PRELOAD}
# handle_segv=0: a deliberate crash in the batch tests must still end its worker by signal.
export ASAN_OPTIONS=detect_leaks=0:handle_segv=0:abort_on_error=1:log_path=$reports/asan
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan
export PYTHONMALLOC=malloc
# Unoptimised instrumented frames are several times larger than optimised ones: a document that
# embeds itself is validated 256 levels deep, which needs about 10 MiB of stack in this build
# (under 2 MiB optimised). Threads take the same size.
ulimit -s 65536
export PYTHONPATH=$root/$package${PYTHONPATH:+:$PYTHONPATH}

status=0
case "$mode" in
  pytest)
    [ $# -eq 0 ] && set -- tests/python
    nice -n 19 python3 -m pytest -q -p no:cacheprovider "$@" || status=$?
    ;;
  robustness)
    folders=("$@")
    if [ ${#folders[@]} -eq 0 ]; then
      folders=(/work/shared/corpus/verapdf /work/shared/corpus/realworld)
      [ -d ../shared/corpus ] && folders=(../shared/corpus/verapdf ../shared/corpus/realworld)
    fi
    tool=/work/shared/tools/robustness.py
    [ -f ../shared/tools/robustness.py ] && tool=../shared/tools/robustness.py
    for folder in "${folders[@]}"; do
      results=$build/robustness-$(basename "$folder").json
      nice -n 19 python3 "$tool" "$folder" --jobs "${VORN_JOBS:-1}" --timeout 300 \
        --json "$results" || status=$?
      # The sweep always exits 0: defects are counted in its results.
      python3 - "$results" <<'CHECK' || status=1
import json, sys
counts = json.load(open(sys.argv[1]))["counts"]
defects = {kind: counts.get(kind, 0) for kind in ("other", "crash", "timeout")}
if any(defects.values()):
    sys.exit(f"defects in {sys.argv[1]}: {defects}")
CHECK
    done
    ;;
  run)
    nice -n 19 "$@" || status=$?
    ;;
  *)
    echo "unknown mode $mode: pytest, robustness or run" >&2
    exit 2
    ;;
esac

if [ -n "$(ls -A "$reports")" ]; then
  echo "sanitizer reports in $reports:" >&2
  ls "$reports" >&2
  status=1
fi
exit "$status"
