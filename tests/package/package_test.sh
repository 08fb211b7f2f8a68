#!/usr/bin/env bash
# `make package` as a packager runs it, twice: from a clone of the last commit and from the
# `make dist` tarball of that clone, in two other folders and at two other times. The two
# packages must be the same bytes. The package must hold its files and control fields, and
# lintian must find no error or warning in it (nor missing hardening or an unstripped
# section). Then `make install` and `make uninstall` with the same PREFIX and DESTDIR must
# leave the staging folder as it was.
# Usage: package_test.sh SOURCE_DIR VERSION
set -u
src="$1" version="$2"
for tool in git make cmake cpack dpkg-deb dpkg-shlibdeps lintian gzip; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "package test skipped: $tool not found (Debian packages dpkg-dev, lintian)"
    exit 77
  fi
done
git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { echo "package test skipped: $src is not a git checkout"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset MAKEFLAGS MFLAGS MAKELEVEL SOURCE_DATE_EPOCH
failed=0
fail() { echo "FAIL: $*"; failed=1; }
run() {  # run LOG COMMAND...: quiet unless it fails
  local log="$1"; shift
  "$@" >"$work/$log" 2>&1 || { tail -n 30 "$work/$log"; echo "FAIL: $*"; exit 1; }
}

arch="$(dpkg --print-architecture)"
deb_name="rugandor_${version}_${arch}.deb"
clone="$work/clone"
run clone.log git clone -q --no-checkout "$src" "$clone"
run checkout.log git -C "$clone" checkout -q --detach "$(git -C "$src" rev-parse HEAD)"
run dist.log make -C "$clone" dist
mkdir -p "$work/elsewhere/deeper"
tar -xzf "$clone/build/rugandor-$version.tar.gz" -C "$work/elsewhere/deeper"
unpacked="$work/elsewhere/deeper/rugandor-$version"

run package-clone.log make -C "$clone" package JOBS=4
sleep 1
run package-tarball.log make -C "$unpacked" package JOBS=4
deb="$clone/build/release/$deb_name"
again="$unpacked/build/release/$deb_name"
[[ -f "$deb" && -f "$again" ]] || { echo "FAIL: no $deb_name from both builds"; exit 1; }
if ! cmp -s "$deb" "$again"; then
  fail "the two builds differ"
  diff <(dpkg-deb -I "$deb"; dpkg-deb -c "$deb") <(dpkg-deb -I "$again"; dpkg-deb -c "$again")
  dpkg-deb -x "$deb" "$work/one" && dpkg-deb -x "$again" "$work/two" && diff -r "$work/one" "$work/two"
fi

# The files, and nothing else but their folders.
files="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
want="$(printf '%s\n' ./usr/bin/rugandor ./usr/share/doc/rugandor/NEWS.gz \
  ./usr/share/doc/rugandor/changelog.gz ./usr/share/doc/rugandor/copyright \
  ./usr/share/man/man1/rugandor.1.gz)"
[[ "$files" == "$want" ]] || fail "files are:"$'\n'"$files"$'\n'"expected:"$'\n'"$want"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == rugandor ]] || fail "Package is '$(field Package)'"
[[ "$(field Version)" == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ "$(field Maintainer)" == *"<"*"@"*">" ]] || fail "Maintainer is '$(field Maintainer)'"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends lacks libc6: $(field Depends)"
description="$(field Description)"
[[ "$(wc -l <<<"$description")" -ge 2 ]] || fail "no long description: $description"

dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/rugandor" --version | grep -qx "rugandor $version" ||
  fail "the binary does not say $version"
cmp -s "$work/root/usr/share/doc/rugandor/copyright" "$src/LICENSE" || fail "copyright is not the licence"
gzip -dc "$work/root/usr/share/man/man1/rugandor.1.gz" | head -n 1 | grep -q "rugandor $version" ||
  fail "the man page does not name version $version"
gzip -dc "$work/root/usr/share/doc/rugandor/NEWS.gz" | cmp -s - "$src/NEWS.md" || fail "NEWS.gz is not NEWS.md"
gzip -dc "$work/root/usr/share/doc/rugandor/changelog.gz" | head -n 1 |
  grep -qx "rugandor ($version) unstable; urgency=medium" || fail "the changelog's entry is not $version's"

# lintian, pedantic: no error, no warning, and none of the tags of a binary built or stripped
# otherwise than Debian builds and strips its own.
lintian --pedantic --info --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
complaints="$(grep -E '^(E|W): |^[A-Z]: rugandor: (hardening-|binary-has-unneeded-section)' "$work/lintian.log")"
[[ -z "$complaints" ]] || { fail "lintian:"; cat "$work/lintian.log"; }

# make install and make uninstall into a staging folder that holds a file of someone else.
stage="$work/stage"
mkdir -p "$stage/usr/share/doc/other"
echo keep >"$stage/usr/share/doc/other/keep"
run install.log make -C "$clone" install PREFIX=/usr DESTDIR="$stage"
installed="$(cd "$stage" && find . -type f ! -name keep | sort)"
[[ "$installed" == "$want" ]] || fail "make install put:"$'\n'"$installed"$'\n'"expected:"$'\n'"$want"
run uninstall.log make -C "$clone" uninstall PREFIX=/usr DESTDIR="$stage"
left="$(cd "$stage" && find . -type f | sort)"
[[ "$left" == ./usr/share/doc/other/keep ]] || fail "after make uninstall the stage holds:"$'\n'"$left"
[[ -e "$stage/usr/share/doc/rugandor" ]] && fail "make uninstall left usr/share/doc/rugandor"

[[ $failed -eq 0 ]] && echo "package ok: $deb_name, the same from both builds, Depends: $(field Depends)"
exit $failed
