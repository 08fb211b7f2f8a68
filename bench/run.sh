#!/usr/bin/env bash
# make bench: builds with the bench preset and takes every performance figure: the real
# program in the tests' pseudo-terminal session (start, CPU, bytes, clock steps, key
# reaction, memory), side by side in the same run with the floors (bench/programs/: the
# live counter's floor, the least title loop, the counting bell floor) and the ncurses
# reference, in BENCH_ROUNDS rounds (3), each figure the median of the rounds with their
# lowest and highest; and the Google Benchmark programs.
# Prints one table (figures, targets, both sides and their ratio where there are two) and
# rewrites it in bench/RESULTS.md between its markers. A verdict is given only where the
# rounds' spread allows one. Targets are reported, never enforced: the exit status is 0
# unless something could not be built or run. BENCH_SECONDS (16) and BENCH_STARTS (20) set
# the length of each loop's windows and the starts of a round; BENCH_ONLY=terminal leaves
# out the web page and the Windows console (their sections of bench/RESULTS.md stay).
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

rounds="${BENCH_ROUNDS:-3}"   # whole-program rounds; every figure is the median of them
window="${BENCH_SECONDS:-16}"  # seconds of each loop, in $windows windows
windows=8
starts="${BENCH_STARTS:-20}"   # starts of each program in each round
floods=10
loadAtStart="$(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null || echo unknown)"
echo "== rugandor and the programs that set its references, in pseudo-terminals, $rounds rounds: each $starts starts of each program in turn, one road (title ${window} s beside the least title loop, the three counting side by side ${window} s, each in $windows windows; 50 x M beside the counting bell floor, $floods floods, R, memory of each program alone, ESC)"
roundFiles=()
for ((i = 1; i <= rounds; ++i)); do
  echo "   round $i of $rounds (load $(cut -d ' ' -f 1 /proc/loadavg 2>/dev/null || echo unknown))"
  if "$build/bench/pty_figures" "$build/bench/curses_counter" "$build/bench/curses_counter_plain" \
    "$build/bench/floor_counter" "$build/bench/rugandor_static" \
    start "$starts" road "$window" "$windows" 50 "$floods" >"$results/pty.$i.txt" 2>"$results/pty.$i.err"; then
    roundFiles+=("$results/pty.$i.txt")
  else
    echo "pty_figures failed in round $i:" >&2
    cat "$results/pty.$i.err" >&2
  fi
done
loadAtEnd="$(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null || echo unknown)"
# Each round's own ratios first (ours over the other side's, in the same round), then for
# every figure the median of the rounds, as NAME, and their lowest and highest, as NAME_lo
# and NAME_hi.
if [ ${#roundFiles[@]} -gt 0 ]; then
  for f in "${roundFiles[@]}"; do
    awk '
      function r(name, a, b) { if ((a in v) && (b in v) && v[b] > 0) printf "%s %.6g\n", name, v[a] / v[b] }
      { v[$1] = $2; print }
      END {
        r("start_ratio", "start_full_median_ms", "floor_start_full_median_ms")
        r("static_start_ratio", "static_start_full_median_ms", "floor_start_full_median_ms")
        r("live_bytes_ratio", "live_bytes_per_s", "floor_live_bytes_per_s")
        r("ref_bytes_ratio", "live_bytes_per_s", "ref_live_bytes_per_s")
        r("peak_ratio", "peak_rss_kib", "ref_peak_rss_kib")
        r("plain_peak_ratio", "peak_rss_kib", "plain_ref_peak_rss_kib")
      }' "$f"
  done | awk '
    { n[$1]++; x[$1, n[$1]] = $2 }
    END {
      for (k in n) {
        m = n[k]
        for (i = 1; i <= m; i++) s[i] = x[k, i]
        for (i = 2; i <= m; i++) { t = s[i]; for (j = i - 1; j >= 1 && s[j] > t; j--) s[j + 1] = s[j]; s[j + 1] = t }
        med = (m % 2) ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
        printf "%s %.6g\n%s_lo %.6g\n%s_hi %.6g\n", k, med, k, s[1], k, s[m]
      }
    }' >"$results/pty.txt"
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
undecided=()
row() {  # row FIGURE OURS OTHER RATIO TARGET MET
  rows+=("| $1 | $2 | $3 | $4 | $5 | $6 |")
  [ "$6" = "**MISSED**" ] && missed+=("$1")
  [[ "$6" == open* ]] && undecided+=("$1")
  return 0
}

# A figure of the rounds: "median (lowest-highest)".
med() {  # med NAME DIGITS [UNIT]
  if have "$1"; then
    echo "$(num "$1" "$2")${3:-} ($(num "${1}_lo" "$2")-$(num "${1}_hi" "$2"))"
  else
    echo "n/a"
  fi
}
# A verdict only where the rounds' spread allows one: met when even the highest round is
# within the target, missed when even the lowest is beyond it; else the spread straddles
# the target and the run decides nothing.
judge() {  # judge NAME LIMIT: the figure must be at most LIMIT
  if ! have "$1"; then echo "n/a"
  elif atMost "${F[${1}_hi]}" "$2"; then echo "met"
  elif ! atMost "${F[${1}_lo]}" "$2"; then echo "**MISSED**"
  else echo "open (the spread straddles the target)"; fi
}
# Several verdicts as one: missed if any is, open if any is and none missed, else met.
together() {
  local all="$*"
  if [[ "$all" == *MISSED* ]]; then echo "**MISSED**"
  elif [[ "$all" == *open* ]]; then echo "open (the spread straddles the target)"
  elif [[ "$all" == *n/a* ]]; then echo "n/a"
  else echo "met"; fi
}
perRound="median of $rounds rounds (lowest-highest)"
# The programs set side by side each on a core of their own, trading them in turn, where the
# driver could set cores aside (it needs 5).
placed="each program on a core of its own, the cores traded in turn"
if [ "$(num cores_aside 0)" = 0 ] || [ "$(num cores_aside 0)" = n/a ]; then placed="the programs where the scheduler puts them"; fi

if have start_full_median_ms; then
  # As built, and fully static (C library included) to tell whether that would be worth it.
  row "start: exec to the full first screen, as built (each round the median of $starts starts, all in turn; stamped at exec); $perRound" \
    "$(med start_full_median_ms 2 " ms")" \
    "static floor $(med floor_start_full_median_ms 2 " ms"); ncurses $(med ref_start_full_median_ms 2 " ms")" \
    "$(med start_ratio 2 x)" "≤ 1.5x static floor" "$(judge start_ratio 1.5)"
  row "start, linked fully statically (to compare)" "$(med static_start_full_median_ms 2 " ms")" \
    "static floor $(med floor_start_full_median_ms 2 " ms")" "$(med static_start_ratio 2 x)" "(none)" ""
fi
if have title_cpu_percent; then
  row "CPU, title loop ($windows windows of $(awk -v w="$window" -v n="$windows" 'BEGIN { printf "%g", w / n }') s a round, schedstat, $placed; each round the windows' median, and its ratio over all its windows, which hold one wake-up a second; $perRound)" \
    "$(med title_cpu_percent 4 " %") of a core, $(med title_wakeups_per_s 2) wake-ups/s" \
    "least title loop $(med floor_title_cpu_percent 4 " %"), $(med floor_title_wakeups_per_s 2)/s" \
    "$(med title_ratio_total 2 x)" "≤ 1.5x least title loop, ≤ 2 wake-ups/s" \
    "$(together "$(judge title_ratio_total 1.5)" "$(judge title_wakeups_per_s 2)")"
fi
if have live_cpu_percent; then
  row "CPU, live counter ($windows windows of $(awk -v w="$window" -v n="$windows" 'BEGIN { printf "%g", w / n }') s a round, the three counting at the same time, $placed; each round the median of the windows' ratios; $perRound)" \
    "$(med live_cpu_percent 3 " %") of a core, $(med live_wakeups_per_s 0) wake-ups/s" \
    "floor $(med floor_live_cpu_percent 3 " %"), $(med floor_live_wakeups_per_s 0)/s; ncurses $(med ref_live_cpu_percent 3 " %")" \
    "$(med live_ratio_median 3 x)" "≤ 1.05x floor" "$(judge live_ratio_median 1.05)"
fi
if have title_bytes_per_s; then
  row "bytes sent, title loop" "$(med title_bytes_per_s 0 " B/s")" \
    "least title loop $(med floor_title_bytes_per_s 0 " B/s")" "" "(none)" ""
fi
if have live_bytes_per_s; then
  row "bytes sent while counting (27200/272/8), against the floor" \
    "$(med live_bytes_per_s 1 " B/s")" \
    "floor $(med floor_live_bytes_per_s 1 " B/s") (same amounts on screen: $(med same_amounts_seen 0)/10 looks)" \
    "$(med live_bytes_ratio 3 x)" "≤ 1.01x floor" "$(judge live_bytes_ratio 1.01)"
  row "bytes sent while counting, against ncurses" "$(med live_bytes_per_s 1 " B/s")" \
    "ncurses $(med ref_live_bytes_per_s 1 " B/s")" "$(med ref_bytes_ratio 2 x)" \
    "≤ 2,000 B/s and ≤ 0.5x ncurses" \
    "$(together "$(judge live_bytes_per_s 2000)" "$(judge ref_bytes_ratio 0.5)")"
fi
if have steps_expected; then
  # A step counts as shown when the field changes after it and before the next step; a
  # step the program skipped or drew late by a whole step leaves one step without a change.
  missedSteps=$(awk -v e="${F[steps_expected_lo]}" -v s="${F[steps_shown_lo]}" -v x="${F[steps_extra_hi]}" 'BEGIN { print (s < e || x > 0) ? "**MISSED**" : "met" }')
  row "clock steps shown: hundredths (${window} s a round); lag from the step to the read that brings it; $perRound" \
    "shown $(med steps_shown 0)/$(med steps_expected 0); lag median $(med steps_median_lag_ms 3 " ms"), worst $(med steps_worst_lag_ms 2 " ms")" \
    "floor shown $(med floor_steps_shown 0)/$(med floor_steps_expected 0); lag median $(med floor_steps_median_lag_ms 3 " ms"), worst $(med floor_steps_worst_lag_ms 2 " ms")" \
    "$(med steps_lag_ratio 2 x)" "every one; lag ≤ 1.2x floor" \
    "$(together "$missedSteps" "$(judge steps_lag_ratio 1.2)")"
  row "clock steps shown: seconds (${window} s a round)" \
    "shown $(med seconds_shown 0)/$(med seconds_expected 0); worst lag $(med seconds_worst_lag_ms 2 " ms")" "" "" \
    "every one, within one pass" \
    "$(awk -v e="${F[seconds_expected_lo]}" -v s="${F[seconds_shown_lo]}" -v x="${F[seconds_extra_hi]:-0}" 'BEGIN { print (s < e || x > 0) ? "**MISSED**" : "met" }')"
fi
if have key_median_ms; then
  row "key reaction: m to the read that brings its bell (50 tries a round, in turn with the counting bell floor's); $perRound" \
    "median $(med key_median_ms 3 " ms"), worst $(med key_worst_ms 3 " ms")" \
    "counting bell floor: median $(med bell_key_median_ms 3 " ms"), worst $(med bell_key_worst_ms 3 " ms")" \
    "$(med key_ratio 2 x)" "≤ 1.2x counting bell floor" "$(judge key_ratio 1.2)"
fi
if have flood_key_us; then
  row "a flood: ${F[flood_keys]} ignored keys then m, to the bell ($floods tries a round); per waiting key over a lone m" \
    "median $(med flood_median_ms 2 " ms"); $(med flood_key_us 2 " µs") a key" "" "" \
    "≤ 0.1 µs a key" "$(judge flood_key_us 0.1)"
fi
if have private_kib; then
  row "private memory (Private_Clean + Private_Dirty of smaps_rollup), each program alone: ours at the end of a whole road, the others after counting; $perRound" \
    "$(med private_kib 0 " KiB")" \
    "floor $(med floor_private_kib 0 " KiB"); ncursesw $(med ref_private_kib 0 " KiB"); plain ncurses $(med plain_ref_private_kib 0 " KiB")" \
    "$(med private_ratio 2 x)" "≤ 1.0x floor" "$(judge private_ratio 1.0)"
  row "peak RSS (VmHWM), at the same moments" "$(med peak_rss_kib 0 " KiB")" \
    "floor $(med floor_peak_rss_kib 0 " KiB"); ncursesw with setlocale $(med ref_peak_rss_kib 0 " KiB") ($(med peak_ratio 2 x)); plain ncurses $(med plain_ref_peak_rss_kib 0 " KiB") ($(med plain_peak_ratio 2 x))" \
    "" "≤ 4,096 KiB" "$(judge peak_rss_kib 4096)"
  row "proportional memory (Pss), at the same moments (moves with what else maps the same files)" "$(med pss_kib 0 " KiB")" \
    "floor $(med floor_pss_kib 0 " KiB"); ncursesw $(med ref_pss_kib 0 " KiB"); plain ncurses $(med plain_ref_pss_kib 0 " KiB")" \
    "" "(none)" ""
fi
if have esc_exit_status; then
  row "ESC: bell, then exit status (every round)" "bell $([ "${F[esc_bell_lo]}" = 1 ] && echo yes || echo no), status ${F[esc_exit_status_hi]}" \
    "" "" "(check)" "$(verdict eval '[ "${F[esc_exit_status_hi]}" = 0 ] && [ "${F[esc_exit_status_lo]}" = 0 ] && [ "${F[esc_bell_lo]}" = 1 ]')"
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
  row "one loop pass against a rendering fake terminal (no system calls): live counter; with keys waiting; the title's drawing (once a colour)" \
    "live $(perPass gb_BM_LivePasses/0) ns; with a key waiting $(perPass gb_BM_LivePasses/1000) ns ($extra µs more); title $(perPass gb_BM_TitlePasses) ns" \
    "" "" "(none)" ""
fi

cpu="$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)"
revision="$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)"
{
  echo "Machine: $(nproc) cores, ${cpu:-unknown CPU}. Date: $(date -u '+%Y-%m-%d %H:%M UTC'). Tree: $revision. Load average (1, 5, 15 min) at the start of the whole-program figures: $loadAtStart; at their end: $loadAtEnd. A verdict is given only where the rounds' spread allows one: \"open\" means the lowest and the highest round lie on both sides of the target."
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
fi
if [ ${#undecided[@]} -gt 0 ]; then
  echo "Targets the rounds' spread leaves open: ${#undecided[@]}"
  printf '  - %s\n' "${undecided[@]}"
fi
if [ ${#missed[@]} -eq 0 ] && [ ${#undecided[@]} -eq 0 ]; then echo "Every target met."; fi

# --- bench/RESULTS.md: the part between the markers is replaced --------------------------
md="$root/bench/RESULTS.md"
begin='<!-- figures:begin (written by bench/run.sh) -->'
end='<!-- figures:end -->'
bash "$root/bench/results_section.sh" "$md" "$begin" "$end" "$results/table.md" "# Performance figures"
echo "bench/RESULTS.md updated; raw results in ${results#"$root"/}/"

if [ "${BENCH_ONLY:-}" = terminal ]; then exit 0; fi

# --- the web page in headless Chromium: its own section of bench/RESULTS.md -------------
if cmake --build "$build" --target web_page_build web_page_test_modules >"$results/web.log" 2>&1; then
  echo "== the web page against its floor page in headless Chromium and Firefox (CPU pairs, first paints, bytes)"
  node "$root/bench/web_page.js" "$build/tests/web/npm/node_modules" "$build/web" --results "$md" ||
    echo "web page figures failed" >&2
else
  echo "web page figures skipped: no web build here (needs emscripten, node and npm)"
fi

# --- the Windows console under wine: its own section of bench/RESULTS.md ---------------
bash "$root/bench/windows.sh" || echo "Windows figures failed" >&2
