#!/usr/bin/env bash
# Builds one libFuzzer target (clang, AddressSanitizer + UBSan) and runs it for SECONDS over its
# seed corpus and regression inputs, with its token dictionary. Further arguments go to
# libFuzzer (for example -runs=N or -jobs=N). The run is niced: the machines are shared.
#
#   bash scripts/fuzz.sh syntax 600
#
# New inputs that add coverage collect in build/fuzz/corpus/TARGET (kept between runs, never
# committed); a crash, leak or timeout leaves its input in build/fuzz/artifacts/TARGET/ and
# ends the run with a non-zero status. Turn such an input into a regression fixture by fixing
# the cause and copying it to tests/fuzz/TARGET/, which the tests replay.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
  echo "targets: $(sed -n 's/^set(VORN_FUZZ_TARGETS \(.*\))$/\1/p' CMakeLists.txt)" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2

cxx=${VORN_FUZZ_CXX:-clang++-16}
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz: installing clang-16 and its sanitizer runtimes"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq clang-16 libclang-rt-16-dev >/dev/null
fi

build=build/fuzz
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
    -DVORN_BUILD_FUZZ=ON -DVORN_BUILD_PYTHON=OFF >/dev/null
fi
nice -n 19 ninja -C "$build" -j "${VORN_BUILD_JOBS:-2}" "vorn_fuzz_$target"

# Per target: the longest input worth mutating, the seconds one input may take, the dictionary.
case "$target" in
  validate) max_len=65536 timeout=30 dict=fuzz/pdf.dict ;;
  syntax) max_len=65536 timeout=20 dict=fuzz/pdf.dict ;;
  tokenizer) max_len=16384 timeout=10 dict=fuzz/content.dict ;;
  xmp) max_len=16384 timeout=10 dict=fuzz/xmp.dict ;;
  cmaps) max_len=8192 timeout=10 dict=fuzz/cmap.dict ;;
  *) max_len=65536 timeout=20 dict=fuzz/$target.dict ;;
esac

corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$artifacts"
inputs=("$corpus" "fuzz/seeds-$target")
[ -d "tests/fuzz/$target" ] && inputs+=("tests/fuzz/$target")
options=(-max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" -rss_limit_mb=2560
         -artifact_prefix="$artifacts/" -print_final_stats=1)
[ -f "$dict" ] && options+=(-dict="$dict")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec nice -n 19 "$build/fuzz/vorn_fuzz_$target" "${options[@]}" "$@" "${inputs[@]}"
