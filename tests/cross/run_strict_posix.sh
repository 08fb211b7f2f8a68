#!/usr/bin/env bash
# Builds the program and the unit tests as a POSIX system that is not Linux would see them
# (the preset "strict"): clang with libc++, the C++ library of macOS and FreeBSD, strict
# POSIX 2008 without the GNU extensions, the real-time and Linux-only signals and FIONREAD
# hidden by a forced header (tests/cross/strict_posix.h), and the 128-bit integer of two
# halves. Then it runs the unit tests, and the program on redirected input, whose byte
# transcripts must match those of the machine's own build (build/ci), figures to the last
# digit. Arguments go to the test program (e.g. --gtest_filter=...).
#
# GoogleTest is built with libc++ from the sources of Debian's googletest package, as the
# system's copy is built for libstdc++.
#
# Environment: RUGANDOR_STRICT_DIR   work folder (default: build/strict-work in the tree)
#              RUGANDOR_NATIVE_BIN   the machine's own program (default: build/ci/rugandor)
#              GTEST_SOURCE_DIR      GoogleTest sources (default: /usr/src/googletest)
set -euo pipefail

script="${BASH_SOURCE[0]}"
[[ "$script" == */* ]] || script="./$script"
root="$(cd "${script%/*}/../.." && pwd)"
source "$root/tests/cross/common.sh"
gtest_src="${GTEST_SOURCE_DIR:-/usr/src/googletest}"
work="${RUGANDOR_STRICT_DIR:-$root/build/strict-work}"
native="${RUGANDOR_NATIVE_BIN:-$root/build/ci/rugandor}"
jobs="$(nproc 2>/dev/null || echo 2)"

skip() {
  echo "skipped: $1"
  exit 0
}
for tool in clang clang++ cmake; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool not found (packages clang, cmake)"
done
echo '#include <version>' | clang++ -stdlib=libc++ -x c++ -fsyntax-only - 2>/dev/null ||
  skip "no libc++ for clang (packages libc++-dev, libc++abi-dev)"
[[ -f "$gtest_src/CMakeLists.txt" ]] || skip "no GoogleTest sources in $gtest_src (package googletest)"

# 1. GoogleTest with libc++, once per work folder.
gtest_config="$(build_googletest "$gtest_src" "$work/googletest" "$work/googletest-build" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++)"

# 2. The project with the strict preset.
echo "== configuring $root with preset strict in $work/build"
cmake -S "$root" --preset strict -B "$work/build" -DGTest_DIR="$gtest_config" >/dev/null
echo "== building unit_tests and rugandor"
cmake --build "$work/build" --target unit_tests rugandor -j "$jobs"

# 3. The unit tests.
tests="$(find "$work/build" -type f -name unit_tests -perm -u+x | head -n 1)"
[[ -n "$tests" ]] || { echo "unit_tests was not built" >&2; exit 1; }
echo "== running $tests"
"$tests" "$@"

# 4. Redirected-mode transcripts, the same as the native program's.
program="$work/build/rugandor"
[[ -x "$program" ]] || { echo "rugandor was not built" >&2; exit 1; }
if [[ ! -x "$native" ]]; then
  echo "transcripts: skipped: no native program at $native (build the ci preset first)"
  exit 0
fi
compare_transcripts "$native" "$program"
