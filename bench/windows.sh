#!/usr/bin/env bash
# The Windows figures, under wine: the program (make windows) and the Windows floor
# (bench/programs/windows_floor.c, built here with mingw-w64) counting side by side, each in
# wine's terminal console in a pseudo-terminal of 80x25 of its own: the bytes the console
# sends while counting, and the CPU of each program's own process. Prints the table and
# writes it in its own section of bench/RESULTS.md. Targets are reported, never enforced.
#
# Usage: bench/windows.sh [SECONDS]   (default 10)
# Environment: WINE64 (default /usr/lib/wine/wine64)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-10}"
wine="${WINE64:-/usr/lib/wine/wine64}"
cc=x86_64-w64-mingw32-gcc-posix
results="$root/build/bench/results"
mkdir -p "$results"

skip() {
  echo "Windows figures skipped: $1"
  exit 0
}
command -v "$cc" >/dev/null 2>&1 || skip "no $cc (package gcc-mingw-w64-x86-64-posix)"
[[ -x "$wine" ]] || skip "no wine at $wine (package wine64)"
command -v python3 >/dev/null 2>&1 || skip "no python3"

echo "== building the Windows program (make windows) and the Windows floor"
make -C "$root" windows JOBS="$(nproc 2>/dev/null || echo 2)" >"$results/windows-build.log" 2>&1 ||
  { tail -n 20 "$results/windows-build.log" >&2; exit 1; }
program="$root/build/windows/rugandor.exe"
floor="$root/build/windows/windows_floor.exe"
"$cc" -O2 -Wall -Wextra -static -o "$floor" "$root/bench/programs/windows_floor.c" -lwinmm

WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/rugandor-wine-bench.XXXXXX")"
export WINEPREFIX WINEDEBUG=-all
cleanup() {
  "${wine%/*}/wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The prefix is made at the first start: not inside the figures.
"$wine" cmd /c exit >/dev/null 2>&1 || true

echo "== the program and the floor counting side by side in wine's terminal console, $seconds s"
python3 "$root/tests/cross/wine_counting.py" "$seconds" "$wine" "$program" "$floor" >"$results/windows.txt"

declare -A F=()
while read -r key value; do F["$key"]="$value"; done <"$results/windows.txt"
ratio() { awk -v a="${F[$1]:-0}" -v b="${F[$2]:-0}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { if (r != "n/a" && r <= t) print "met"; else print "**MISSED**" }'; }
bytes="$(ratio program_bytes_per_s floor_bytes_per_s)"
cpu="$(ratio program_cpu_percent floor_cpu_percent)"
table="$results/windows-table.md"
{
  echo "Under $("$wine" --version 2>/dev/null || echo wine), $(date -u '+%Y-%m-%d %H:%M UTC'), tree $(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown); the two counting side by side for $seconds s."
  echo
  echo "| figure | program | Windows floor | ratio | target | |"
  echo "|---|---|---|---|---|---|"
  echo "| bytes wine's terminal console sends while counting (27200/272/8) | ${F[program_bytes_per_s]:-n/a} B/s | ${F[floor_bytes_per_s]:-n/a} B/s | ${bytes}x | ≤ 1.5x floor | $(verdict "$bytes" 1.5) |"
  echo "| CPU of the program's own process while counting | ${F[program_cpu_percent]:-n/a} % of a core | ${F[floor_cpu_percent]:-n/a} % | ${cpu}x | ≤ 1.2x floor | $(verdict "$cpu" 1.2) |"
} >"$table"
cat "$table"

bash "$root/bench/results_section.sh" "$root/bench/RESULTS.md" \
  '<!-- windows:begin (written by bench/windows.sh) -->' '<!-- windows:end -->' "$table" \
  "## The Windows console, under wine"
echo "bench/RESULTS.md: Windows section updated"
