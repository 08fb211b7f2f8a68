#!/usr/bin/env bash
# Takes the README's pictures of rugandor in a real xterm on a private X server:
#   docs/title.png    the title screen on its first pass (banner in light blue)
#   docs/summary.png  the summary right after the figures 27200, 272, 8 (clock stopped)
#   docs/live.png     the live counter a few seconds on, under a running clock
# and, where the web page is built (make web) and puppeteer-core is installed (the page
# test's build installs it), the web page's in headless Chromium:
#   docs/web.png      the live counter in a 1280x800 window
#   docs/phone.png    the same on a phone held upright (390x844, touch)
# Usage: docs/screenshots.sh [path/to/rugandor]   or   docs/screenshots.sh --web
# Without an argument it builds the program in /tmp/rugandor-screenshots-build; --web takes
# the web page's pictures alone. RUGANDOR_WEB_DIR names the page's folder (build/web) and
# RUGANDOR_NODE_MODULES the folder of puppeteer-core (build/ci/tests/web/npm/node_modules).
# Needs: Xvfb, xterm, xdotool, ImageMagick's import, faketime (openbox is used when there);
# for the web pictures node, Debian's chromium, the page and puppeteer-core.
set -euo pipefail

docs=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$docs")

web_pictures() {
  local web_dir=${RUGANDOR_WEB_DIR:-$root/build/web}
  local modules=${RUGANDOR_NODE_MODULES:-$root/build/ci/tests/web/npm/node_modules}
  if [ ! -f "$web_dir/rugandor.wasm" ] || [ ! -d "$modules/puppeteer-core" ]; then
    echo "screenshots: no web pictures: needs the page in $web_dir (make web) and puppeteer-core in $modules" >&2
    return 0
  fi
  node "$root/bench/web_page.js" "$modules" "$web_dir" --pictures-only \
    --screenshot "$docs/web.png" --phone-screenshot "$docs/phone.png"
}
if [ "${1:-}" = "--web" ]; then
  web_pictures
  exit 0
fi

binary=${1:-}
if [ -z "$binary" ]; then
  build=/tmp/rugandor-screenshots-build
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRUGANDOR_TESTS=OFF >/dev/null
  cmake --build "$build" --target rugandor -j"$(nproc)" >/dev/null
  binary=$build/rugandor
fi
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")

for tool in Xvfb xterm xdotool import faketime; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/rugandor-screenshots-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "screenshots: no X server" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
if command -v openbox >/dev/null; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    xdotool search --classname '^OPENBOX_FOCUS_CYCLE_POPUP$' >/dev/null 2>&1 && break
    sleep 0.1
  done
fi

# xterm draws 24-bit colours through its 256-colour palette, so the program runs with
# TERM=xterm-16color (16 colours; the description of xterm has 8) and the palette holds the
# PC's sixteen text colours: the pictures show the program's colours exactly. Alt sends ESC, so Ctrl+Alt+P is the pause key.
palette=(000000 AA0000 00AA00 AA5500 0000AA AA00AA 00AAAA AAAAAA
         555555 FF5555 55FF55 FFFF55 5555FF FF55FF 55FFFF FFFFFF)
xterm_args=(-tn xterm -geometry 80x25+0+0 -b 8 +sb -fa Monospace -fs 12 -bg black -fg '#AAAAAA'
            -xrm 'XTerm*metaSendsEscape: true' -xrm 'XTerm*cursorBlink: false')
for i in "${!palette[@]}"; do xterm_args+=(-xrm "XTerm*color$i: #${palette[$i]}"); done

window=""
# Opens xterm with the program waiting for the go file, so that keys can be typed ahead.
open_xterm() {  # $1: the faketime clock argument, $2: extra environment
  local title="rugandor-screenshot-$$-$RANDOM"
  rm -f "$work/go"
  env -u COLORTERM TERM=xterm TZ=UTC LC_ALL=C.UTF-8 $2 \
    xterm "${xterm_args[@]}" -title "$title" -e sh -c \
    "while [ ! -e '$work/go' ]; do sleep 0.02; done; TERM=xterm-16color exec faketime -f '$1' '$binary'" \
    >"$work/xterm.log" 2>&1 &
  xterm_pid=$!
  pids+=("$xterm_pid")
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { cat "$work/xterm.log" >&2; echo "screenshots: no xterm window" >&2; exit 1; }
  xdotool windowfocus --sync "$window"
}
start_program() { touch "$work/go"; }
keys() { xdotool windowfocus --sync "$window"; xdotool "$@"; }
shot() {  # $1: the picture's name
  import -silent -window "$window" "$docs/$1.png"
  echo "wrote docs/$1.png"
}
enter_figures() {
  keys type --delay 40 27200; keys key Return; sleep 0.4
  keys type --delay 40 272; keys key Return; sleep 0.4
  keys type --delay 40 8; keys key Return
}
close_xterm() {
  keys key Escape
  for _ in $(seq 50); do kill -0 "$xterm_pid" 2>/dev/null || return 0; sleep 0.1; done
  kill "$xterm_pid" 2>/dev/null || true
}

# The title and the summary, under a clock that stands at 09:05:03.
open_xterm '2024-03-07 09:05:03' FAKETIME_DONT_FAKE_MONOTONIC=1
keys key ctrl+alt+p   # typed ahead: the pause holds the title on its first pass
sleep 0.2
start_program
sleep 1.5
shot title
keys key a            # ends the pause
sleep 0.2
keys key x            # the title's key
sleep 0.6
enter_figures
sleep 1.2
shot summary
close_xterm

# The live counter, under a clock that runs on from 09:05:03.
open_xterm '@2024-03-07 09:05:03' ""
start_program
sleep 1
keys key x
sleep 0.6
enter_figures
sleep 7
shot live
close_xterm

web_pictures
