#!/usr/bin/env bash
# Cross-builds the unit tests and the program for 64-bit Windows with the CMake preset
# "windows" (mingw-w64, static) and runs them under wine: the unit tests, the answers and
# exit statuses of the options, the redirected roads against the transcripts of the
# machine's own build, keys typed in wine's terminal console (in tmux) and in its window
# console on a virtual display, the colours the console reports, and the bytes the console
# sends while counting beside the Windows floor's. The program must need no DLL beyond the
# system's.
#
# GoogleTest for the target is built from the sources of Debian's googletest package into a
# private prefix, as for the ARM64 check. Wine runs in a prefix of its own in a temporary
# folder, made at the first start (the slow part), and removed at the end.
#
# Environment: RUGANDOR_WINDOWS_DIR  work folder (default: build/windows-work in the tree)
#              RUGANDOR_NATIVE_BIN   the machine's own program (default: build/ci/rugandor)
#              GTEST_SOURCE_DIR      GoogleTest sources (default: /usr/src/googletest)
#              WINE64                wine's 64-bit loader (default: /usr/lib/wine/wine64)
set -euo pipefail

script="${BASH_SOURCE[0]}"
[[ "$script" == */* ]] || script="./$script"
root="$(cd "${script%/*}/../.." && pwd)"
source "$root/tests/cross/common.sh"
cxx=x86_64-w64-mingw32-g++-posix
cc=x86_64-w64-mingw32-gcc-posix
objdump=x86_64-w64-mingw32-objdump
gtest_src="${GTEST_SOURCE_DIR:-/usr/src/googletest}"
work="${RUGANDOR_WINDOWS_DIR:-$root/build/windows-work}"
native="${RUGANDOR_NATIVE_BIN:-$root/build/ci/rugandor}"
wine="${WINE64:-/usr/lib/wine/wine64}"
jobs="$(nproc 2>/dev/null || echo 2)"
toolchain="$root/cmake/mingw-w64.cmake"

skip() {
  echo "skipped: $1"
  exit 0
}
for tool in "$cxx" "$cc" "$objdump" cmake; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool not found (packages g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64, cmake)"
done
[[ -x "$wine" ]] || skip "no wine at $wine (package wine64)"
[[ -f "$gtest_src/CMakeLists.txt" ]] || skip "no GoogleTest sources in $gtest_src (package googletest)"

WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/rugandor-wine.XXXXXX")"
export WINEPREFIX WINEDEBUG=-all
cleanup() {
  # The wine server of this prefix goes first, then its folder.
  WINEPREFIX="$WINEPREFIX" "${wine%/*}/wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
run() { "$wine" "$@"; }

# 1. GoogleTest for the target, once per work folder.
gtest_config="$(build_googletest "$gtest_src" "$work/googletest" "$work/googletest-build" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain")"

# 2. The project with the windows preset; wine also lets the build list the tests.
echo "== configuring $root with preset windows in $work/build"
cmake -S "$root" --preset windows -B "$work/build" -DRUGANDOR_WERROR=ON \
  -DGTest_DIR="$gtest_config" -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null
echo "== building unit_tests, rugandor and windows_colours_check, and the Windows floor"
cmake --build "$work/build" --target unit_tests rugandor windows_colours_check -j "$jobs"
floor="$work/windows_floor.exe"
"$cc" -O2 -static -o "$floor" "$root/bench/programs/windows_floor.c" -lwinmm

program="$work/build/rugandor.exe"
tests="$(find "$work/build" -type f -name unit_tests.exe | head -n 1)"
[[ -n "$tests" && -f "$program" ]] || { echo "unit_tests.exe or rugandor.exe was not built" >&2; exit 1; }

# 3. Static: the DLLs named are the system's own.
dlls="$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')"
echo "DLLs: $dlls"
for dll in $dlls; do
  case "$dll" in
    kernel32.dll | msvcrt.dll | winmm.dll) ;;
    *) echo "rugandor.exe needs $dll, which Windows does not bring" >&2; exit 1 ;;
  esac
done

# 4. The unit tests of the pure parts, and of the Windows port's pure parts.
echo "== running $tests under wine"
run "$tests" "$@"

# 5. The options: the same answers and exit statuses as the machine's own program.
if [[ ! -x "$native" ]]; then
  echo "options and transcripts: skipped: no native program at $native (build the ci preset first)"
  exit 0
fi
failed=0
# The answers go through the C library, which ends lines as the system does (CR LF).
for option in --version --help --no-such-option; do
  want_status=0 got_status=0
  want="$("$native" "$option" 2>&1)" || want_status=$?
  got="$(run "$program" "$option" 2>&1 | tr -d '\r')" || got_status=$?
  same "option $option" "$want
status $want_status" "$got
status $got_status" || failed=1
done

# 6. Redirected-mode transcripts, the same on both systems.
compare_transcripts "$native" "$wine" "$program" || failed=1

# 7. Keys in wine's consoles: in its terminal console (in tmux) what the screen shows, Ctrl+C
#    and a small window, and the bytes it sends while counting; in its window console the
#    exit status and the key wait, and the colours it reports.
source "$root/tests/cross/wine_console.sh"
terminal_console_screen "$program" || failed=1
terminal_console_keys "$program" || failed=1
counting_bytes "$program" "$floor" || failed=1
console_outcomes "$program" "$(find "$work/build" -type f -name windows_colours_check.exe | head -n 1)" ||
  failed=1
exit "$failed"
