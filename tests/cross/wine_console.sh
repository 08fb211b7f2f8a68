# Sourced by run_windows.sh: the program in wine's window console on a virtual X display,
# keys typed with xdotool; what comes out is the exit status and whether the program still
# waits for a key. Wine's window console processes no terminal sequence, so the program shows
# its screen there as cells. Skipped without Xvfb, openbox or xdotool.

# console_pids: the helper processes to end at the end, by their ids.
console_pids=()
console_cleanup() {
  local pid
  for pid in "${console_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}

# wait_end PID SECONDS: the program's exit status, or 124 while it is still running then.
wait_end() {
  local pid="$1" tenths=$(($2 * 10))
  while kill -0 "$pid" 2>/dev/null && ((tenths-- > 0)); do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    return 124
  fi
  local status=0
  wait "$pid" || status=$?
  return "$status"
}

# console_case NAME WANT PROGRAM STEPS...: starts the program in a console window and runs
# each step (xdotool arguments, or "sleep N", or "running": it must still wait for a key),
# then expects it to end with status WANT within 10 seconds.
console_case() {
  local name="$1" want="$2" program="$3"
  shift 3
  "$wine" wineconsole "$program" >/dev/null 2>&1 &
  local pid=$!
  local window
  window="$(timeout 60 xdotool search --sync --onlyvisible --name 'rugandor' 2>/dev/null | head -n 1)"
  if [[ -z "$window" ]]; then
    echo "console DIFFERS: $name: no console window"
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  sleep 0.5
  local step
  for step in "$@"; do
    case "$step" in
      sleep\ *) sleep "${step#sleep }" ;;
      running)
        if ! kill -0 "$pid" 2>/dev/null; then
          echo "console DIFFERS: $name: ended while it should wait for a key"
          return 1
        fi
        ;;
      *) xdotool $step ;;
    esac
  done
  local got=0
  wait_end "$pid" 10 || got=$?
  if [[ "$got" == 124 ]]; then
    kill "$pid" 2>/dev/null || true
    "${wine%/*}/wineserver" -k 2>/dev/null || true
  fi
  if [[ "$got" == "$want" ]]; then
    echo "ok: console $name (status $got)"
    return 0
  fi
  echo "console DIFFERS: $name: status $got, not $want"
  return 1
}

# console_outcomes PROGRAM [COLOURS_CHECK]: 1 when an outcome differs.
console_outcomes() {
  local program="$1" check="${2:-}" tool
  for tool in Xvfb openbox xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "console outcomes: skipped: $tool not found (packages xvfb, openbox, xdotool)"
      return 0
    fi
  done
  trap 'console_cleanup; cleanup' EXIT
  # A display of its own: Xvfb picks a free number and tells it.
  local number_file="$WINEPREFIX/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$number_file" >/dev/null 2>&1 &
  console_pids+=($!)
  local tries=100
  while [[ ! -s "$number_file" ]] && ((tries-- > 0)); do sleep 0.1; done
  [[ -s "$number_file" ]] || { echo "console outcomes: skipped: Xvfb did not start"; return 0; }
  export DISPLAY=":$(head -n 1 "$number_file")"
  openbox >/dev/null 2>&1 &
  console_pids+=($!)
  sleep 1
  local failed=0
  local entry=("key x" "sleep 1" "type --delay 50 27200" "key Return" "sleep 0.5"
    "type --delay 50 272" "key Return" "sleep 0.5" "type --delay 50 8" "key Return" "sleep 1")
  console_case "road to the live count, then Esc" 0 "$program" "${entry[@]}" "key Escape" ||
    failed=1
  # Ctrl+Pause is the break: the stop then waits for a key.
  console_case "break, key wait, a key" 0 "$program" "${entry[@]}" "key ctrl+Pause" "sleep 1.5" \
    running "key space" || failed=1
  # Pause holds the program; the key that ends the pause is dropped, so Esc ends no run.
  console_case "pause, Esc ends the pause only" 0 "$program" "${entry[@]}" "key Pause" \
    "sleep 0.5" "key Escape" "sleep 1" running "key Escape" || failed=1
  # Ctrl+C in the number entry is the break stop, not the end of the process.
  console_case "Ctrl+C in the entry" 0 "$program" "key x" "sleep 1" "key ctrl+c" "sleep 1" \
    running "key space" || failed=1
  [[ -z "$check" ]] || console_colours "$check" || failed=1
  console_cleanup
  console_pids=()
  return "$failed"
}

# wait_for_text SOCKET TEXT SECONDS: true once the tmux pane shows TEXT.
wait_for_text() {
  local tenths=$(($3 * 10))
  while ((tenths-- > 0)); do
    tmux -L "$1" capture-pane -p 2>/dev/null | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}

# tmux_case NAME WIDTH HEIGHT COMMAND STEPS...: runs COMMAND in wine's terminal console
# inside a tmux pane of WIDTH x HEIGHT, then each step: "keys ..." (tmux send-keys), "sleep N",
# "show TEXT" (the pane comes to show it within 30 s) or "hide TEXT" (the pane does not show
# it). The command's exit status shows as EXIT=n. 1 when a step fails.
tmux_case() {
  local name="$1" width="$2" height="$3" command="$4"
  shift 4
  # A server of its own for each case: the last one may still be on its way out.
  tmux_cases=$((${tmux_cases:-0} + 1))
  local socket="rugandor-wine-$$-$tmux_cases"
  tmux -L "$socket" new-session -d -x "$width" -y "$height" "$command; echo \"EXIT=\$?\"; sleep 30"
  local failed=0 step
  for step in "$@"; do
    case "$step" in
      keys\ *)
        # shellcheck disable=SC2086
        tmux -L "$socket" send-keys ${step#keys }
        sleep 0.5
        ;;
      sleep\ *) sleep "${step#sleep }" ;;
      show\ *)
        if wait_for_text "$socket" "${step#show }" 30; then
          echo "ok: $name: shows: ${step#show }"
        else
          echo "terminal console DIFFERS: $name: not shown: ${step#show }"
          failed=1
        fi
        ;;
      hide\ *)
        if tmux -L "$socket" capture-pane -p | grep -qF -- "${step#hide }"; then
          echo "terminal console DIFFERS: $name: shown: ${step#hide }"
          failed=1
        else
          echo "ok: $name: does not show: ${step#hide }"
        fi
        ;;
    esac
    if [[ "$failed" != 0 ]]; then
      tmux -L "$socket" capture-pane -p | head -"$height"
      break
    fi
  done
  tmux -L "$socket" kill-server 2>/dev/null || true
  return "$failed"
}

have_tmux() {
  command -v tmux >/dev/null 2>&1 && return 0
  echo "terminal console: skipped: tmux not found"
  return 1
}

# The road to the live counter in the terminal console, as tmux steps.
road_steps=("show PREMI UN TASTO PER COMINCIARE" "keys x" "keys 27200 Enter 272 Enter 8 Enter"
  "show Guadagno al mese:    Euro      2235.62" "show Guadagno al secondo: Euro         0.0035")

# terminal_console_screen PROGRAM: the title, then the summary of a road, drawn as cells,
# and the exit status after Esc.
terminal_console_screen() {
  have_tmux || return 0
  tmux_case "terminal console" 80 25 "'$wine' '$1'" "${road_steps[@]}" "keys Escape" "show EXIT=0"
}

# terminal_console_keys PROGRAM: Ctrl+C is ignored in the live counter and is the break in an
# entry (wine's terminal console sends it as its control event); a window smaller than the
# screen shows the notice.
terminal_console_keys() {
  have_tmux || return 0
  local failed=0
  tmux_case "Ctrl+C" 80 25 "'$wine' '$1'" "${road_steps[@]}" "keys C-c" "sleep 1" \
    "hide *Break*" "show Ora stai guadagnando Euro" "keys m" "show Quanti giorni lavori" \
    "keys 12" "keys C-c" "show *Break*" "show Hit any key to return to system" "keys x" \
    "show EXIT=0" || failed=1
  tmux_case "small window" 60 20 "'$wine' '$1'" "show troppo piccolo: allargalo" \
    "hide PREMI UN TASTO" || failed=1
  return "$failed"
}

# console_colours CHECK: in the window console, the colour table it reports while the screen
# is drawn (the PC colours) and after the hand-back (its own), the window unchanged. Wine 8's
# console keeps its own table whatever is set (it says it took it): there only the hand-back
# and the window are checked, and that is said.
console_colours() {
  local check="$1" report="$WINEPREFIX/colours.txt"
  rm -f "$report"
  "$wine" wineconsole "$check" "$report" >/dev/null 2>&1 &
  local pid=$!
  wait_end "$pid" 60 || true
  local pc="000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA 555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF"
  local before during after takes
  # The report's lines end as the system's do (CR LF).
  line() { tr -d '\r' <"$report" 2>/dev/null | sed -n "s/^$1 //p"; }
  before="$(line before)" during="$(line during)" after="$(line after)" takes="$(line takes)"
  local window="${before%% colours*}"
  if [[ -n "$before" && "$after" == "$before" && "${during%% colours*}" == "$window" ]]; then
    if [[ "$during" == "$window colours $pc" ]]; then
      echo "ok: colours: the PC colours while drawn, the console's own after, the $window throughout"
      return 0
    elif [[ "$takes" == no && "$during" == "$before" ]]; then
      echo "ok: colours: the console's own after, the $window throughout (this console keeps its own table: the PC colours not shown)"
      return 0
    fi
  fi
  echo "console colours DIFFER:"
  cat "$report" 2>/dev/null || echo "no report"
  return 1
}

# counting_bytes PROGRAM FLOOR: while counting, wine's console sends for the program no more
# than 1.5 times what it sends for the Windows floor (both side by side, 3 s).
counting_bytes() {
  if ! command -v python3 >/dev/null 2>&1; then
    echo "counting bytes: skipped: no python3"
    return 0
  fi
  local figures
  figures="$(python3 "$root/tests/cross/wine_counting.py" 3 "$wine" "$1" "$2")"
  local ours floor
  ours="$(sed -n 's/^program_bytes_per_s //p' <<<"$figures")"
  floor="$(sed -n 's/^floor_bytes_per_s //p' <<<"$figures")"
  if awk -v a="$ours" -v b="$floor" 'BEGIN { exit !(b > 0 && a <= 1.5 * b) }'; then
    echo "ok: counting: $ours B/s from the console, the floor's $floor B/s"
    return 0
  fi
  echo "counting DIFFERS: $ours B/s from the console, over 1.5 times the floor's $floor B/s"
  return 1
}
