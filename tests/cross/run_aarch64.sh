#!/usr/bin/env bash
# Cross-builds the unit tests for ARM64 (aarch64) with the CMake preset "aarch64" and runs
# them under user-mode emulation. Arguments go to the test program (e.g. --gtest_filter=...).
#
# GoogleTest for the target is built from the sources of Debian's googletest package
# (/usr/src/googletest) into a private prefix, and the project's find_package(GTest)
# is pointed at it through GTest_DIR, so no CMake file of the project needs to know.
#
# Then the program itself runs under the emulator on redirected input and its byte
# transcripts must match those of the machine's own build (build/ci), the figures to the
# last digit; only the clock's readings are masked, since no clock can be fixed there.
#
# Environment: RUGANDOR_AARCH64_DIR  work folder (default: build/aarch64-work in the tree)
#              RUGANDOR_NATIVE_BIN   the machine's own program (default: build/ci/rugandor)
#              GTEST_SOURCE_DIR      GoogleTest sources (default: /usr/src/googletest)
set -euo pipefail

script="${BASH_SOURCE[0]}"
[[ "$script" == */* ]] || script="./$script"
root="$(cd "${script%/*}/../.." && pwd)"
cxx=aarch64-linux-gnu-g++
cc=aarch64-linux-gnu-gcc
emulator=qemu-aarch64-static
gtest_src="${GTEST_SOURCE_DIR:-/usr/src/googletest}"
work="${RUGANDOR_AARCH64_DIR:-$root/build/aarch64-work}"
native="${RUGANDOR_NATIVE_BIN:-$root/build/ci/rugandor}"
jobs="$(nproc 2>/dev/null || echo 2)"

skip() {
  echo "skipped: $1"
  exit 0
}
for tool in "$cxx" "$cc" "$emulator" cmake; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool not found (packages g++-aarch64-linux-gnu, qemu-user-static, cmake)"
done
[[ -f "$gtest_src/CMakeLists.txt" ]] || skip "no GoogleTest sources in $gtest_src (package googletest)"

# 1. GoogleTest for the target, once per work folder.
gtest_prefix="$work/googletest"
gtest_config="$gtest_prefix/lib/cmake/GTest"
if [[ ! -f "$gtest_config/GTestConfig.cmake" ]]; then
  echo "== building GoogleTest for aarch64 from $gtest_src"
  cmake -S "$gtest_src" -B "$work/googletest-build" \
    -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
  cmake --build "$work/googletest-build" -j "$jobs" >/dev/null
  cmake --install "$work/googletest-build" >/dev/null
fi

# 2. The project with the aarch64 preset (static, release); the emulator also lets the
#    build list the tests of the target program.
echo "== configuring $root with preset aarch64 in $work/build"
cmake -S "$root" --preset aarch64 -B "$work/build" \
  -DGTest_DIR="$gtest_config" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v "$emulator")" >/dev/null

echo "== building unit_tests and rugandor"
cmake --build "$work/build" --target unit_tests rugandor -j "$jobs"

# 3. The unit tests of the pure parts.
tests="$(find "$work/build" -type f -name unit_tests -perm -u+x | head -n 1)"
[[ -n "$tests" ]] || { echo "unit_tests was not built" >&2; exit 1; }
echo "== running $tests under $emulator"
"$emulator" "$tests" "$@"

# 4. Redirected-mode transcripts, the same on both machines.
program="$work/build/rugandor"
[[ -x "$program" ]] || { echo "rugandor was not built" >&2; exit 1; }
if [[ ! -x "$native" ]]; then
  echo "transcripts: skipped: no native program at $native (build the ci preset first)"
  exit 0
fi
source "$root/tests/cross/roads.sh"
compare_roads "$native" "$emulator" "$program"
