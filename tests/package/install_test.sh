#!/usr/bin/env bash
# `make install` and `make uninstall` as a user runs them, in a clone of the last commit:
# before anything is built, install says so and fails; once built, it builds nothing (a
# source touched since is left alone), and puts the program, the man page, the licence and
# the news as they stand, the desktop entry and its icons under GNU's lowercase prefix or
# the uppercase one, in DESTDIR; never a document in Debian's form. Uninstall with the same
# prefix and DESTDIR leaves the staging folder as it was: the files of someone else and the
# folders that held them, a folder that was there before the install even when empty, and
# no folder the install made. Installing twice before uninstalling changes none of that.
# Usage: install_test.sh SOURCE_DIR
set -u
src="$1"
test_name=install
source "$(dirname "$0")/common.sh"
need_tools git make cmake
need_checkout "$src"
clone="$work/clone"
clone_head "$src" "$clone"

stage="$work/stage"
if make -C "$clone" install prefix=/opt/x DESTDIR="$stage" >"$work/early.log" 2>&1; then
  fail "make install before make succeeded"
fi
grep -q "nothing is built.*run make first" "$work/early.log" || { cat "$work/early.log"; fail "make install did not say that nothing is built"; }
[[ -e "$clone/build" || -e "$stage" ]] && fail "make install before make built or installed something"

run build.log make -C "$clone" JOBS=4
# Someone else's file, and a folder the install uses that was there, empty, before it.
mkdir -p "$stage/opt/x/share/doc/other" "$stage/opt/x/bin"
echo keep >"$stage/opt/x/share/doc/other/keep"
before="$(cd "$stage" && find . | sort)"
binary="$clone/build/release/rugandor"
touch -d '1 minute ago' "$binary"
stamp="$(stat -c %Y "$binary")"
touch "$clone/app/main.cpp"
run install.log make -C "$clone" install prefix=/opt/x DESTDIR="$stage"
[[ "$(stat -c %Y "$binary")" == "$stamp" ]] || fail "make install built the program again"
grep -q "Building\|Linking" "$work/install.log" && fail "make install ran the build: $(cat "$work/install.log")"

want="$(printf '%s\n' bin/rugandor share/applications/rugandor.desktop \
  share/doc/rugandor/LICENSE share/doc/rugandor/NEWS.md \
  share/icons/hicolor/192x192/apps/rugandor.png share/icons/hicolor/512x512/apps/rugandor.png \
  share/man/man1/rugandor.1.gz | sort)"
installed="$(cd "$stage/opt/x" && find . -type f ! -name keep | sed 's|^\./||' | sort)"
[[ "$installed" == "$want" ]] || fail "make install prefix=/opt/x put:"$'\n'"$installed"$'\n'"expected:"$'\n'"$want"
cmp -s "$stage/opt/x/share/doc/rugandor/LICENSE" "$src/LICENSE" || fail "LICENSE is not the licence"
cmp -s "$stage/opt/x/share/doc/rugandor/NEWS.md" "$src/NEWS.md" || fail "NEWS.md is not the news"
entry="$stage/opt/x/share/applications/rugandor.desktop"
grep -qx 'Terminal=true' "$entry" || fail "the desktop entry does not run in a terminal"
grep -qx 'Icon=rugandor' "$entry" || fail "the desktop entry has not the icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate"
fi
# The folders it made are the same whatever the umask of the one who installs.
odd="$(cd "$stage/opt/x" && find share/applications share/doc/rugandor share/icons share/man \
  -type d ! -perm 0755)"
[[ -z "$odd" ]] || fail "folders not 0755: $odd"

run install-again.log make -C "$clone" install prefix=/opt/x DESTDIR="$stage"
run uninstall.log make -C "$clone" uninstall prefix=/opt/x DESTDIR="$stage"
after="$(cd "$stage" && find . | sort)"
[[ "$after" == "$before" ]] || fail "after make uninstall the stage differs:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"

# The uppercase PREFIX too.
run install-upper.log make -C "$clone" install PREFIX=/usr DESTDIR="$work/upper"
[[ -x "$work/upper/usr/bin/rugandor" ]] || fail "make install PREFIX=/usr put no usr/bin/rugandor"
run uninstall-upper.log make -C "$clone" uninstall PREFIX=/usr DESTDIR="$work/upper"
[[ -z "$(cd "$work/upper" && find . -mindepth 1 ! -path ./usr)" ]] ||
  fail "after make uninstall PREFIX=/usr: $(cd "$work/upper" && find .)"

[[ $failed -eq 0 ]] && echo "install ok: prefix and PREFIX, nothing built again, uninstall leaves the stage as it was"
exit $failed
