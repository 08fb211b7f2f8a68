#!/usr/bin/env bash
# `make dist` in a clone of the last commit, and the tarball built as a packager builds it:
# unpacked in a folder of its own, with no git and no network, by the plain CMake command.
# The configured build must hold no step that fetches anything (npm, emscripten), the
# program must build, and it must tell the version of CMakeLists.txt.
# Usage: dist_test.sh SOURCE_DIR VERSION
set -u
src="$1" version="$2"
test_name=dist
source "$(dirname "$0")/common.sh"
need_tools git make cmake tar gzip
need_checkout "$src"

# No network: a namespace of its own where this user may make one, else npm pointed at a
# port where nothing listens.
offline() {
  if unshare -n true 2>/dev/null; then
    unshare -n "$@"
  else
    npm_config_registry=http://127.0.0.1:9/ "$@"
  fi
}

clone_head "$src" "$work/clone"
make -s -C "$work/clone" dist >"$work/dist.log" 2>&1 || { cat "$work/dist.log"; echo "FAIL: make dist"; exit 1; }
tarball="$work/clone/build/rugandor-$version.tar.gz"
[[ -f "$tarball" ]] || { ls "$work/clone/build"; echo "FAIL: no $tarball"; exit 1; }

top="$(tar -tzf "$tarball" | cut -d/ -f1 | sort -u)"
[[ "$top" == "rugandor-$version" ]] || fail "top folders are: $top"
tar -tzf "$tarball" | grep -q '/\.git\(/\|$\)' && fail "the tarball holds .git"
mkdir -p "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
tree="$work/unpacked/rugandor-$version"
[[ "$(cat "$tree/source-date-epoch")" == "$(git -C "$work/clone" log -1 --format=%ct)" ]] ||
  fail "source-date-epoch is not the commit's time"

if ! offline cmake -S "$tree" -B "$work/build" >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "FAIL: the plain configure failed offline"
  exit 1
fi
fetchers=()
for tool in npm emcmake emcc; do
  path="$(command -v "$tool")" && fetchers+=(-e "$path")
done
if [[ ${#fetchers[@]} -gt 0 ]]; then
  steps="$(grep -rl --include=build.make -F "${fetchers[@]}" "$work/build")"
  [[ -z "$steps" ]] || fail "the plain build runs npm or emscripten in: $steps"
fi
if ! offline cmake --build "$work/build" --target rugandor -j 4 >"$work/build.log" 2>&1; then
  tail -n 30 "$work/build.log"
  echo "FAIL: the program does not build from the tarball offline"
  exit 1
fi
said="$("$work/build/rugandor" --version)"
[[ "$said" == "rugandor $version" ]] || fail "--version says '$said', not 'rugandor $version'"

[[ $failed -eq 0 ]] && echo "dist ok: $(basename "$tarball") builds offline and says $version"
exit $failed
