#!/usr/bin/env bash
# `make package` as a packager runs it, twice: from a clone of the last commit under umask
# 002 and from the `make dist` tarball of that clone under umask 022 (in another time zone
# and locale), in two other folders and at two other times. The two packages must be the same bytes. The package must hold its
# files and control fields, the shared C++ runtime and its documents in Debian's form, and
# lintian must find no error or warning in it (nor missing hardening or an unstripped
# section).
# Usage: package_test.sh SOURCE_DIR VERSION
set -u
src="$1" version="$2"
test_name=package
source "$(dirname "$0")/common.sh"
need_tools git make cmake cpack dpkg-deb dpkg-shlibdeps lintian gzip ar
need_checkout "$src"

arch="$(dpkg --print-architecture)"
deb_name="rugandor_${version}_${arch}.deb"
clone="$work/clone"
clone_head "$src" "$clone"
run dist.log make -C "$clone" dist
mkdir -p "$work/elsewhere/deeper"
tar -xzf "$clone/build/rugandor-$version.tar.gz" -C "$work/elsewhere/deeper"
unpacked="$work/elsewhere/deeper/rugandor-$version"

(umask 002 && run package-clone.log make -C "$clone" package JOBS=4) || exit 1
sleep 1
(umask 022 && TZ=Pacific/Kiritimati LC_ALL=C run package-tarball.log make -C "$unpacked" package JOBS=4) ||
  exit 1
deb="$clone/build/package/$deb_name"
again="$unpacked/build/package/$deb_name"
[[ -f "$deb" && -f "$again" ]] || { echo "FAIL: no $deb_name from both builds"; exit 1; }
if ! cmp -s "$deb" "$again"; then
  fail "the two builds differ"
  diff <(dpkg-deb -I "$deb"; dpkg-deb -c "$deb") <(dpkg-deb -I "$again"; dpkg-deb -c "$again")
  dpkg-deb -x "$deb" "$work/one" && dpkg-deb -x "$again" "$work/two" && diff -r "$work/one" "$work/two"
fi

# The files, and nothing else but their folders.
files="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
want="$(printf '%s\n' ./usr/bin/rugandor ./usr/share/applications/rugandor.desktop \
  ./usr/share/doc/rugandor/NEWS.gz ./usr/share/doc/rugandor/changelog.gz \
  ./usr/share/doc/rugandor/copyright ./usr/share/icons/hicolor/192x192/apps/rugandor.png \
  ./usr/share/icons/hicolor/512x512/apps/rugandor.png ./usr/share/man/man1/rugandor.1.gz | sort)"
# Every folder and file with the modes a package's have, whoever built it.
modes="$(dpkg-deb -c "$deb" | awk '$1 != "drwxr-xr-x" && $1 != "-rw-r--r--" && $6 != "./usr/bin/rugandor"')"
[[ -z "$modes" ]] || fail "members with other modes:"$'\n'"$modes"
[[ "$(ar tv "$deb" | awk '{print $1}' | sort -u)" == rw-r--r-- ]] || fail "ar members:"$'\n'"$(ar tv "$deb")"
[[ "$files" == "$want" ]] || fail "files are:"$'\n'"$files"$'\n'"expected:"$'\n'"$want"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == rugandor ]] || fail "Package is '$(field Package)'"
[[ "$(field Version)" == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ "$(field Maintainer)" == *"<"*"@"*">" ]] || fail "Maintainer is '$(field Maintainer)'"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends lacks libc6: $(field Depends)"
# The shared C++ runtime: the distribution's updates of it reach the program.
[[ "$(field Depends)" == *libstdc++6* ]] || fail "Depends lacks libstdc++6: $(field Depends)"
description="$(field Description)"
[[ "$(wc -l <<<"$description")" -ge 2 ]] || fail "no long description: $description"

dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/rugandor" --version | grep -qx "rugandor $version" ||
  fail "the binary does not say $version"
cmp -s "$work/root/usr/share/doc/rugandor/copyright" "$src/LICENSE" || fail "copyright is not the licence"
release_date="$(sed -n "s/^## $version - \([0-9-]*\)\$/\1/p" "$src/NEWS.md")"
[[ -n "$release_date" ]] || fail "NEWS.md has no heading '## $version - YYYY-MM-DD'"
gzip -dc "$work/root/usr/share/man/man1/rugandor.1.gz" | head -n 1 |
  grep -qx ".TH RUGANDOR 1 $release_date \"rugandor $version\" \"User Commands\"" ||
  fail "the man page's .TH is not version $version of $release_date"
gzip -dc "$work/root/usr/share/doc/rugandor/NEWS.gz" | cmp -s - "$src/NEWS.md" || fail "NEWS.gz is not NEWS.md"
gzip -dc "$work/root/usr/share/doc/rugandor/changelog.gz" | head -n 1 |
  grep -qx "rugandor ($version) unstable; urgency=medium" || fail "the changelog's entry is not $version's"

# lintian, pedantic: no error, no warning, and none of the tags of a binary built or stripped
# otherwise than Debian builds and strips its own.
lintian --pedantic --info --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
complaints="$(grep -E '^(E|W): |^[A-Z]: rugandor: (hardening-|binary-has-unneeded-section)' "$work/lintian.log")"
[[ -z "$complaints" ]] || { fail "lintian:"; cat "$work/lintian.log"; }

[[ $failed -eq 0 ]] && echo "package ok: $deb_name, the same from both builds, Depends: $(field Depends)"
exit $failed
