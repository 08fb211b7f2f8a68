#!/usr/bin/env bash
# Writes a table into its own section of bench/RESULTS.md: the lines between the markers
# BEGIN and END are replaced by the file TABLE; where the markers are not there yet, HEADING
# and the marked table are appended.
# Usage: bench/results_section.sh RESULTS_MD BEGIN END TABLE HEADING
set -euo pipefail
md="$1" begin="$2" end="$3" table="$4" heading="$5"
if [ -f "$md" ] && grep -qF "$begin" "$md" && grep -qF "$end" "$md"; then
  awk -v begin="$begin" -v end="$end" -v table="$table" '
    $0 == begin { print; while ((getline line < table) > 0) print line; skip = 1; next }
    $0 == end { skip = 0 }
    !skip { print }' "$md" >"$md.tmp" && mv "$md.tmp" "$md"
else
  { echo; echo "$heading"; echo; echo "$begin"; cat "$table"; echo "$end"; } >>"$md"
fi
