#!/bin/sh
# `make install` and `make uninstall`: install what is built in BUILD under DESTDIR and PREFIX,
# or take it back, building nothing. The install writes down, in BUILD, the folders it made
# (those that were not there before it), so that uninstall removes those once they are
# empty, and no folder that was there before. What it writes in BUILD goes back to the
# owner of BUILD, so that a `sudo make install` leaves no file of root's there.
# Usage: make_install.sh install|uninstall BUILD DESTDIR PREFIX
set -eu
action="$1" build="$2" destdir="$3" prefix="$4"
if [ ! -x "$build/rugandor" ]; then
  echo "make $action: nothing is built in $build: run make first" >&2
  exit 1
fi
record="$build/installed-folders/$(printf '%s\n%s' "$destdir" "$prefix" | cksum | cut -d ' ' -f 1)"
hand_back() {
  chown -R --reference="$build" "$build/installed-folders" "$build/install_manifest.txt" \
    2>/dev/null || true
}

# What an install puts in place, seen in a staging folder of its own.
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
root="$destdir$prefix"
folders() { (cd "$stage$prefix" && find . -mindepth 1 -type d | sed 's|^\./||'); }

case "$action" in
  install)
    mkdir -p "$build/installed-folders"
    touch "$record"
    { folders | while read -r dir; do [ -d "$root/$dir" ] || echo "$dir"; done; cat "$record"; } |
      sort -u >"$record.new"
    mv "$record.new" "$record"
    DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix"
    hand_back
    ;;
  uninstall)
    (cd "$stage" && find . ! -type d | sed 's|^\.||') | while read -r file; do
      echo "rm -f $destdir$file"
      rm -f "$destdir$file"
    done
    # The deepest first: a folder's own folders sort after it.
    if [ -f "$record" ]; then
      sort -r "$record" | while read -r dir; do
        if rmdir "$root/$dir" 2>/dev/null; then echo "rmdir $root/$dir"; fi
      done
      rm -f "$record"
    fi
    hand_back
    ;;
  *)
    echo "usage: make_install.sh install|uninstall BUILD DESTDIR PREFIX" >&2
    exit 2
    ;;
esac
