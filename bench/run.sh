#!/usr/bin/env bash
# make bench: builds with the bench preset and takes every performance figure: the real
# program in the tests' pseudo-terminal session (start, CPU, bytes, clock steps, key
# reaction, memory), side by side in the same run with the ncurses reference and the floor
# program, which show the same live screen; and the Google Benchmark programs.
# Prints one table (figures, targets, both sides and their ratio where there are two) and
# rewrites it in bench/RESULTS.md between its markers. Targets are reported, never enforced:
# the exit status is 0 unless something could not be built or run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="$root/build/bench"
results="$build/results"
jobs="$(nproc 2>/dev/null || echo 2)"
mkdir -p "$results"

# --- build -----------------------------------------------------------------------------
benches=()
for src in bench/*_bench.cpp; do
  [ -e "$src" ] && benches+=("$(basename "$src" .cpp)")
done
echo "== building (cmake preset bench)"
if ! cmake --preset bench >"$results/configure.log" 2>&1; then
  tail -n 30 "$results/configure.log" >&2
  exit 1
fi
tools=(pty_figures floor_counter rugandor_static)
targetList="$(cmake --build "$build" --target help 2>/dev/null || true)"
if grep -qw curses_counter <<<"$targetList" && grep -qw curses_counter_plain <<<"$targetList"; then
  tools+=(curses_counter curses_counter_plain)
else
  echo "the ncurses references need libncurses-dev (ncursesw and ncurses)" >&2
  exit 1
fi
if ! cmake --build "$build" -j "$jobs" --target rugandor "${benches[@]}" "${tools[@]}" \
  >"$results/build.log" 2>&1; then
  grep -E 'error|Error' "$results/build.log" | head -n 30 >&2
  exit 1
fi

# --- measure ---------------------------------------------------------------------------
declare -A F=()
load() {  # load PREFIX FILE: "name value" lines into F[PREFIXname]
  local key value
  while read -r key value; do
    if [ -n "$key" ]; then F["$1$key"]="$value"; fi
  done <"$2"
}

window=15
windows=5
starts=40
floods=10
loadAtStart="$(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null || echo unknown)"
echo "== rugandor and the programs that set its references, in pseudo-terminals: $starts starts each in turn, one road (title ${window} s beside the title's floor, the three counting side by side ${window} s, each in $windows windows; 50 x M, $floods floods, R, ESC)"
if "$build/bench/pty_figures" "$build/bench/curses_counter" "$build/bench/curses_counter_plain" \
  "$build/bench/floor_counter" "$build/bench/rugandor_static" \
  start "$starts" road "$window" "$windows" 50 "$floods" >"$results/pty.txt" 2>"$results/pty.err"; then
  load "" "$results/pty.txt"
else
  echo "pty_figures failed:" >&2
  cat "$results/pty.err" >&2
  load "" "$results/pty.txt"
fi

# Google Benchmark: the median of 3 repetitions, CPU time in ns; counters as NAME:COUNTER.
for b in "${benches[@]}"; do
  echo "== $b"
  "$build/bench/$b" --benchmark_min_time=0.2 --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_out="$results/$b.json" \
    --benchmark_out_format=json >"$results/$b.log" 2>&1 || { cat "$results/$b.log" >&2; continue; }
  awk '
    /"name":/ { v = $2; gsub(/[",]/, "", v); name = v; median = (name ~ /_median$/); sub(/_median$/, "", name) }
    /"cpu_time":/ { v = $2; gsub(/,/, "", v); cpu = v }
    /"time_unit":/ {
      v = $2; gsub(/[",]/, "", v)
      f = (v == "us") ? 1e3 : (v == "ms") ? 1e6 : (v == "s") ? 1e9 : 1
      if (median) printf "%s %.6g\n", name, cpu * f
    }
    /"(redraws|presents)":/ {
      if (median) { c = $1; gsub(/[":]/, "", c); v = $2; gsub(/,/, "", v); printf "%s:%s %g\n", name, c, v }
    }' "$results/$b.json" >"$results/$b.txt"
  load "gb_" "$results/$b.txt"
done

# --- table -----------------------------------------------------------------------------
have() { [ -n "${F[$1]:-}" ]; }
num() { have "$1" && awk -v x="${F[$1]}" -v d="$2" 'BEGIN { printf "%.*f", d, x }' || echo "n/a"; }
ratio() {  # ratio A B [DIGITS]
  awk -v a="$1" -v b="$2" -v d="${3:-2}" 'BEGIN { if (b > 0) printf "%.*f", d, a / b; else printf "n/a" }'
}
atMost() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
verdict() { if "$@"; then echo "met"; else echo "**MISSED**"; fi; }

rows=()
missed=()
row() {  # row FIGURE OURS OTHER RATIO TARGET MET
  rows+=("| $1 | $2 | $3 | $4 | $5 | $6 |")
  [ "$6" = "**MISSED**" ] && missed+=("$1")
  return 0
}

# "median (lowest-highest)" of a figure taken over the windows.
spread() {  # spread NAME DIGITS: NAME's median with the lowest and highest of its windows
  echo "$(num "$1" "$2") ($(num "${1%_percent}_min_percent" "$2")-$(num "${1%_percent}_max_percent" "$2"))"
}
ratioSpread() {  # ratioSpread PREFIX: the window-by-window ratio, median (lowest-highest)
  echo "$(num "${1}ratio_median" 2)x ($(num "${1}ratio_min" 2)-$(num "${1}ratio_max" 2))"
}

if have start_full_median_ms; then
  # As built, and fully static (C library included) to tell whether that would be worth it.
  for who in "" static_; do
    r="$(ratio "${F[${who}start_full_median_ms]}" "${F[floor_start_full_median_ms]}")"
    if [ -z "$who" ]; then
      label="as built" target="≤ 1.5x static floor" ok="$(verdict atMost "$r" 1.5)"
    else
      label="linked fully statically" target="(to compare)" ok=""
    fi
    row "start: exec to the full first screen, $label (median of $starts, all in turn; stamped at exec)" \
      "$(num "${who}start_full_median_ms" 2) ms (worst $(num "${who}start_full_worst_ms" 2))" \
      "static floor $(num floor_start_full_median_ms 2) ms; ncurses $(num ref_start_full_median_ms 2) ms" \
      "${r}x" "$target" "$ok"
  done
fi
if have title_cpu_percent; then
  ok=$(verdict eval 'atMost "${F[title_ratio_median]}" 1.2 && atMost "${F[title_wakeups_per_s]}" 2')
  row "CPU, title loop ($windows windows of $((window / windows)) s, schedstat; median (lowest-highest))" \
    "$(spread title_cpu_percent 3) % of a core, $(num title_wakeups_per_s 1) wake-ups/s" \
    "title floor $(spread floor_title_cpu_percent 3) %, $(num floor_title_wakeups_per_s 1)/s" \
    "$(ratioSpread title_)" "≤ 1.2x title floor, ≤ 2 wake-ups/s" "$ok"
fi
if have live_cpu_percent; then
  row "CPU, live counter ($windows windows of $((window / windows)) s, the three counting at the same time; median (lowest-highest))" \
    "$(spread live_cpu_percent 3) % of a core, $(num live_wakeups_per_s 0) wake-ups/s" \
    "floor $(spread floor_live_cpu_percent 3) %, $(num floor_live_wakeups_per_s 0)/s; ncurses $(num ref_live_cpu_percent 3) %" \
    "$(ratioSpread live_)" "≤ 1.1x floor (median)" "$(verdict atMost "${F[live_ratio_median]}" 1.1)"
fi
if have title_bytes_per_s; then
  row "bytes sent, title loop" "$(num title_bytes_per_s 0) B/s" \
    "title floor $(num floor_title_bytes_per_s 0) B/s" \
    "$(ratio "${F[title_bytes_per_s]}" "${F[floor_title_bytes_per_s]}")x" "(none)" ""
fi
if have live_bytes_per_s; then
  r="$(ratio "${F[live_bytes_per_s]}" "${F[floor_live_bytes_per_s]}" 3)"
  row "bytes sent while counting (27200/272/8), against the floor" \
    "$(num live_bytes_per_s 1) B/s" \
    "floor $(num floor_live_bytes_per_s 1) B/s (same amounts on screen: ${F[same_amounts_seen]:-?}/10 looks)" \
    "${r}x" "≤ 1.01x floor" "$(verdict atMost "$r" 1.01)"
  r="$(ratio "${F[live_bytes_per_s]}" "${F[ref_live_bytes_per_s]}")"
  ok=$(verdict eval 'atMost "${F[live_bytes_per_s]}" 2000 && atMost "$r" 0.5')
  row "bytes sent while counting, against ncurses" "$(num live_bytes_per_s 1) B/s" \
    "ncurses $(num ref_live_bytes_per_s 1) B/s" "${r}x" "≤ 2,000 B/s and ≤ 0.5x ncurses" "$ok"
fi
if have steps_expected; then
  # A step counts as shown when the field changes after it and before the next step; a
  # step the program skipped or drew late by a whole step leaves one step without a change.
  r="$(ratio "${F[steps_median_lag_ms]}" "${F[floor_steps_median_lag_ms]}")"
  ok=$(verdict eval '[ "${F[steps_shown]}" = "${F[steps_expected]}" ] && [ "${F[steps_extra]}" = 0 ] && atMost "$r" 1.5')
  row "clock steps shown: hundredths (${window} s); lag from the step to the read that brings it" \
    "${F[steps_shown]}/${F[steps_expected]}; lag median $(num steps_median_lag_ms 3), worst $(num steps_worst_lag_ms 2) ms, ${F[steps_late]} over 2 ms" \
    "floor ${F[floor_steps_shown]}/${F[floor_steps_expected]}; lag median $(num floor_steps_median_lag_ms 3), worst $(num floor_steps_worst_lag_ms 2) ms, ${F[floor_steps_late]} over 2 ms" \
    "${r}x" "every one; lag ≤ 1.5x floor" "$ok"
  ok=$(verdict eval '[ "${F[seconds_shown]}" = "${F[seconds_expected]}" ] && [ "${F[seconds_extra]:-0}" = 0 ]')
  row "clock steps shown: seconds (${window} s)" \
    "${F[seconds_shown]}/${F[seconds_expected]}; worst lag $(num seconds_worst_lag_ms 2) ms" "" "" \
    "every one, within one pass" "$ok"
fi
if have key_median_ms; then
  r="$(ratio "${F[key_median_ms]}" "${F[bell_key_median_ms]}")"
  ok=$(verdict eval 'atMost "${F[key_median_ms]}" 1 && atMost "${F[key_worst_ms]}" 5')
  row "key reaction: m to the bell (50 tries)" \
    "median $(num key_median_ms 3) ms, worst $(num key_worst_ms 3) ms" \
    "bell program: median $(num bell_key_median_ms 3) ms, worst $(num bell_key_worst_ms 3) ms" \
    "${r}x" "median ≤ 1 ms, worst ≤ 5 ms" "$ok"
fi
if have flood_key_us; then
  row "a flood: ${F[flood_keys]} ignored keys then m, to the bell ($floods tries); per waiting key over a lone m" \
    "median $(num flood_median_ms 2) ms; $(num flood_key_us 2) µs a key" "" "" \
    "≤ 0.1 µs a key" "$(verdict atMost "${F[flood_key_us]}" 0.1)"
fi
if have peak_rss_kib; then
  r="$(ratio "${F[peak_rss_kib]}" "${F[ref_peak_rss_kib]}")"
  r2="$(ratio "${F[peak_rss_kib]}" "${F[plain_ref_peak_rss_kib]}")"
  row "peak RSS (VmHWM): ours over a whole road, before ESC; the others after counting" \
    "${F[peak_rss_kib]} KiB" \
    "ncursesw with setlocale ${F[ref_peak_rss_kib]} KiB (${r}x); plain ncurses ${F[plain_ref_peak_rss_kib]} KiB (${r2}x); floor ${F[floor_peak_rss_kib]} KiB" \
    "${r}x, ${r2}x" "≤ 4,096 KiB" "$(verdict atMost "${F[peak_rss_kib]}" 4096)"
  r="$(ratio "${F[pss_kib]}" "${F[floor_pss_kib]}")"
  row "proportional memory (Pss, smaps_rollup), at the same moments" "${F[pss_kib]} KiB" \
    "floor ${F[floor_pss_kib]} KiB; ncursesw ${F[ref_pss_kib]} KiB; plain ncurses ${F[plain_ref_pss_kib]} KiB" \
    "${r}x" "≤ 1.0x floor" "$(verdict atMost "$r" 1.0)"
fi
if have esc_exit_status; then
  row "ESC: bell, then exit status" "bell $([ "${F[esc_bell]}" = 1 ] && echo yes || echo no), status ${F[esc_exit_status]}" \
    "" "" "(check)" "$(verdict eval '[ "${F[esc_exit_status]}" = 0 ] && [ "${F[esc_bell]}" = 1 ]')"
fi

# Side-by-side Google Benchmark rows: every case of the program's function against the
# reference function's case of the same name.
sideBySide() {  # sideBySide FILE REFERENCE_FAMILY TITLE LIMIT REFERENCE_LABEL
  local file="$1" reference="$2" title="$3" limit="$4" label="$5" name family kase ours other r
  [ -s "$file" ] || return 0
  while read -r name ours; do
    [[ "$name" == *:* ]] && continue
    family="${name%%/*}"
    kase="${name#*/}"
    [ "$family" = "$reference" ] && continue
    other="${F[gb_$reference/$kase]:-}"
    [ -n "$other" ] || continue
    r="$(ratio "$ours" "$other")"
    row "$title, $kase ($family)" "$(awk -v x="$ours" 'BEGIN { printf "%.1f", x }') ns" \
      "$label $(awk -v x="$other" 'BEGIN { printf "%.1f", x }') ns" "${r}x" "≤ ${limit}x" \
      "$(verdict atMost "$r" "$limit")"
  done <"$file"
}
sideBySide "$results/amount_format_bench.txt" printFixed "formatAmount" 1.0 snprintf
sideBySide "$results/number_scan_bench.txt" strtodLine "reading a line" 2.0 strtod
if [ -s "$results/line_editor_bench.txt" ]; then
  while read -r name value; do
    [[ "$name" == *:* ]] && continue
    row "line editor: a 255-character line, ${name#*/} byte(s) per read" \
      "$(awk -v x="$value" 'BEGIN { printf "%.1f", x / 1000 }') µs, ${F[gb_$name:redraws]:-?} redraws, ${F[gb_$name:presents]:-?} updates" \
      "" "" "(none)" ""
  done <"$results/line_editor_bench.txt"
fi

if have "gb_BM_LivePasses/0"; then
  perPass() { awk -v x="${F[$1]}" 'BEGIN { printf "%.0f", x / 1000 }'; }  # 1,000 passes a run
  extra="$(awk -v a="${F[gb_BM_LivePasses/1000]}" -v b="${F[gb_BM_LivePasses/0]}" 'BEGIN { printf "%.3f", (a - b) / 1000 / 1000 }')"
  row "one loop pass against a rendering fake terminal (no system calls): live counter; with keys waiting; title" \
    "live $(perPass gb_BM_LivePasses/0) ns; with a key waiting $(perPass gb_BM_LivePasses/1000) ns ($extra µs more); title $(perPass gb_BM_TitlePasses) ns" \
    "" "" "(none)" ""
fi

cpu="$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)"
revision="$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)"
{
  echo "Machine: $(nproc) cores, ${cpu:-unknown CPU}. Date: $(date -u '+%Y-%m-%d %H:%M UTC'). Tree: $revision. Load average at the start of the whole-program figures: $loadAtStart."
  echo
  echo "| figure | ours | other side | ratio | target | |"
  echo "|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
} >"$results/table.md"

echo
cat "$results/table.md"
echo
if [ ${#missed[@]} -gt 0 ]; then
  echo "Targets missed: ${#missed[@]} (see bench/RESULTS.md for the causes)"
  printf '  - %s\n' "${missed[@]}"
else
  echo "Every target met."
fi

# --- bench/RESULTS.md: the part between the markers is replaced --------------------------
md="$root/bench/RESULTS.md"
begin='<!-- figures:begin (written by bench/run.sh) -->'
end='<!-- figures:end -->'
if [ -f "$md" ] && grep -qF "$begin" "$md" && grep -qF "$end" "$md"; then
  awk -v begin="$begin" -v end="$end" -v table="$results/table.md" '
    $0 == begin { print; while ((getline line < table) > 0) print line; skip = 1; next }
    $0 == end { skip = 0 }
    !skip { print }' "$md" >"$md.tmp" && mv "$md.tmp" "$md"
else
  { echo "# Performance figures"; echo; echo "$begin"; cat "$results/table.md"; echo "$end"; } >"$md"
fi
echo "bench/RESULTS.md updated; raw results in ${results#"$root"/}/"

# --- the web page in headless Chromium: its own section of bench/RESULTS.md -------------
if cmake --build "$build" --target web_page_build web_page_test_modules >"$results/web.log" 2>&1; then
  echo "== the web page in headless Chromium: 10 fresh loads, title and live counter 10 s each"
  node "$root/bench/web_page.js" "$build/tests/web/npm/node_modules" "$build/web" --results "$md" ||
    echo "web page figures failed" >&2
else
  echo "web page figures skipped: no web build here (needs emscripten, node and npm)"
fi

# --- the Windows console under wine: its own section of bench/RESULTS.md ---------------
bash "$root/bench/windows.sh" || echo "Windows figures failed" >&2
