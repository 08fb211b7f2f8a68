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

# console_outcomes PROGRAM: 1 when an outcome differs.
console_outcomes() {
  local program="$1" tool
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

# terminal_console_screen PROGRAM: the program in wine's terminal console inside a tmux pane
# of 80x25: the title, then the summary of a road, drawn as cells, and the exit status after
# Esc. 1 when something is not shown.
terminal_console_screen() {
  local program="$1"
  if ! command -v tmux >/dev/null 2>&1; then
    echo "terminal console: skipped: tmux not found"
    return 0
  fi
  local socket="rugandor-wine-$$"
  tmux -L "$socket" new-session -d -x 80 -y 25 \
    "'$wine' '$program'; echo \"EXIT=\$?\"; sleep 30"
  local failed=0 step
  # Each step: keys to send (tmux send-keys), or the text the pane must come to show.
  local steps=("show PREMI UN TASTO PER COMINCIARE" "keys x" "keys 27200 Enter 272 Enter 8 Enter"
    "show Guadagno al mese:    Euro      2235.62" "show Guadagno al secondo: Euro         0.0035"
    "keys Escape" "show EXIT=0")
  for step in "${steps[@]}"; do
    if [[ "$step" == keys\ * ]]; then
      # shellcheck disable=SC2086
      tmux -L "$socket" send-keys ${step#keys }
      sleep 0.5
    elif wait_for_text "$socket" "${step#show }" 30; then
      echo "ok: terminal console shows: ${step#show }"
    else
      echo "terminal console DIFFERS: not shown: ${step#show }"
      tmux -L "$socket" capture-pane -p | head -25
      failed=1
      break
    fi
  done
  tmux -L "$socket" kill-server 2>/dev/null || true
  return "$failed"
}
