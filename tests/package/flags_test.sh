#!/usr/bin/env bash
# The release build's flags as a packager gives them, in a clone of the last commit: CPPFLAGS,
# CXXFLAGS and LDFLAGS from the environment and from the make command line reach every
# compile and the program's link, after the project's own; DEB_BUILD_OPTIONS=noopt leaves
# -O0 alone on the line; under dpkg-buildflags its optimisation level stands over the
# project's -O3; RUGANDOR_STATIC_RUNTIME=OFF links the shared C++ runtime; and a package
# built with noopt and nostrip keeps the program's symbols.
# Usage: flags_test.sh SOURCE_DIR
set -u
src="$1"
test_name=flags
source "$(dirname "$0")/common.sh"
need_tools git make cmake
need_checkout "$src"
clone="$work/clone"
clone_head "$src" "$clone"

compile_line() {  # the compiler's line for app/main.cpp, one word a line
  grep '"command": .*/app/main\.cpp",$' "$clone/build/$1/compile_commands.json" | tr ' ' '\n'
}
link_line() { tr ' ' '\n' <"$clone/build/$1/CMakeFiles/rugandor.dir/link.txt"; }
at() {  # at WORD: the line number of WORD's last place on standard input, 0 when absent
  awk -v word="$1" '$0 == word {last = NR} END {print last + 0}'
}
configure() {  # configure LOG ARG...: make configure in the clone, with those settings
  local log="$1"; shift
  run "$log" env "$@" make -C "$clone" configure
}

# The environment's, then the command line's: each after the project's own.
configure env.log CPPFLAGS=-DFROM_ENV_CPP CXXFLAGS=-DFROM_ENV_CXX LDFLAGS=-Wl,--fatal-warnings
line="$(compile_line release)"
[[ $(at -O3 <<<"$line") -gt 0 ]] || fail "the project's -O3 is not on the line:"$'\n'"$line"
[[ $(at -DFROM_ENV_CPP <<<"$line") -gt $(at -O3 <<<"$line") ]] || fail "CPPFLAGS from the environment do not follow -O3"
[[ $(at -DFROM_ENV_CXX <<<"$line") -gt $(at -DFROM_ENV_CPP <<<"$line") ]] || fail "CXXFLAGS from the environment do not follow CPPFLAGS"
[[ $(at -Wall <<<"$line") -lt $(at -DFROM_ENV_CXX <<<"$line") ]] || fail "the warnings follow CXXFLAGS"
link="$(link_line release)"
[[ $(at -Wl,--fatal-warnings <<<"$link") -gt $(at -static-libstdc++ <<<"$link") ]] ||
  fail "LDFLAGS from the environment do not follow the project's link options:"$'\n'"$link"

run line.log make -C "$clone" configure CXXFLAGS=-O1 CPPFLAGS=-DFROM_LINE LDFLAGS=-Wl,-O0
line="$(compile_line release)"
[[ $(at -O1 <<<"$line") -gt 0 && $(at -O1 <<<"$line") -gt $(at -O3 <<<"$line") &&
   $(at -O1 <<<"$line") -gt $(at -O2 <<<"$line") ]] || fail "CXXFLAGS=-O1 on the command line is not the last level:"$'\n'"$line"
[[ $(at -DFROM_LINE <<<"$line") -gt 0 ]] || fail "CPPFLAGS on the command line do not reach the compiler"
[[ $(at -Wl,-O0 <<<"$(link_line release)") -gt 0 ]] || fail "LDFLAGS on the command line do not reach the link"

# The distribution's level over the project's, and the project's alone without dpkg-buildflags.
if command -v dpkg-buildflags >/dev/null; then
  configure distribution.log
  line="$(compile_line release)"
  [[ $(at -O2 <<<"$line") -gt $(at -O3 <<<"$line") ]] || fail "dpkg-buildflags' -O2 does not stand over -O3:"$'\n'"$line"
fi
configure alone.log DPKG_BUILDFLAGS=
line="$(compile_line release)"
[[ $(at -O3 <<<"$line") -gt 0 && $(grep -c '^-O' <<<"$line") -eq 1 ]] || fail "without dpkg-buildflags the level is not -O3 alone:"$'\n'"$line"

# noopt: -O0, and no other level on the line.
configure noopt.log DEB_BUILD_OPTIONS=noopt
line="$(compile_line release)"
levels="$(grep '^-O' <<<"$line" | sort -u)"
[[ "$levels" == -O0 ]] || fail "DEB_BUILD_OPTIONS=noopt gives the levels: $levels"

# The runtime: linked in by default, shared when turned off.
configure shared.log RUGANDOR_STATIC_RUNTIME=OFF
[[ $(at -static-libstdc++ <<<"$(link_line release)") -eq 0 ]] || fail "RUGANDOR_STATIC_RUNTIME=OFF still links the runtime in"

# The package with noopt and nostrip: its program has its symbols, and the shared runtime.
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null && command -v readelf >/dev/null; then
  run package.log env DEB_BUILD_OPTIONS="noopt nostrip" make -C "$clone" package JOBS=4
  deb="$(ls "$clone"/build/package/rugandor_*.deb)"
  dpkg-deb -x "$deb" "$work/root"
  program="$work/root/usr/bin/rugandor"
  readelf -S "$program" | grep -q '\.symtab' || fail "nostrip: the package's program has no symbols"
  readelf -S "$program" | grep -q '\.debug_info' || fail "nostrip: the package's program has no debugging information"
  readelf -d "$program" | grep -q 'NEEDED.*libstdc++' || fail "the package's program does not load the shared runtime"
  levels="$(compile_line package | grep '^-O' | sort -u)"
  [[ "$levels" == -O0 ]] || fail "the package with noopt has the levels: $levels"
fi

[[ $failed -eq 0 ]] && echo "flags ok: the packager's last, noopt, the distribution's level, nostrip, the shared runtime"
exit $failed
