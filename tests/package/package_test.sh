#!/usr/bin/env bash
# Builds the Debian package from a built tree into a temporary folder and checks what it
# holds: its three files (the binary stripped), and its control fields.
# Usage: package_test.sh BUILD_DIR VERSION LICENSE_FILE
set -u
build="$1" version="$2" licence="$3"
for tool in dpkg-deb dpkg-shlibdeps cpack readelf; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "package test skipped: $tool not found (Debian packages dpkg-dev, binutils)"
    exit 77
  fi
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
arch="$(dpkg --print-architecture)"
deb="$work/rugandor_${version}_${arch}.deb"
[[ -f "$deb" ]] || { ls "$work"; echo "FAIL: no $deb"; exit 1; }

# The files, and nothing else but their folders.
files="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
want="$(printf '%s\n' ./usr/bin/rugandor ./usr/share/doc/rugandor/copyright \
  ./usr/share/man/man1/rugandor.1.gz)"
[[ "$files" == "$want" ]] || fail "files are:"$'\n'"$files"$'\n'"expected:"$'\n'"$want"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == rugandor ]] || fail "Package is '$(field Package)'"
[[ "$(field Version)" == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ "$(field Maintainer)" == *"<"*"@"*">" ]] || fail "Maintainer is '$(field Maintainer)'"
description="$(field Description)"
summary="$(head -n 1 <<<"$description")"
[[ -n "$summary" ]] || fail "no one-line description"
[[ "$(wc -l <<<"$description")" -ge 2 ]] || fail "no long description: $description"

dpkg-deb -x "$deb" "$work/root"
binary="$work/root/usr/bin/rugandor"
# Depends is what dpkg-shlibdeps finds for the binary's libraries: every library it needs
# must come from a package named there.
depends="$(field Depends)"
needed="$(readelf -d "$binary" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')"
if [[ -n "$needed" ]]; then
  [[ -n "$depends" ]] || fail "no Depends for a binary that needs: $needed"
  [[ "$depends" == *libc6* ]] || fail "Depends lacks libc6: $depends"
  if grep -q '^libstdc++' <<<"$needed"; then
    [[ "$depends" == *libstdc++6* ]] || fail "Depends lacks libstdc++6: $depends"
  fi
fi
readelf -S "$binary" | grep -q '\.symtab' && fail "the binary is not stripped"
[[ -x "$binary" ]] || fail "the binary is not executable"
"$binary" --version | grep -qx "rugandor $version" || fail "the binary does not say $version"
cmp -s "$work/root/usr/share/doc/rugandor/copyright" "$licence" || fail "copyright is not the licence"
gzip -dc "$work/root/usr/share/man/man1/rugandor.1.gz" | head -n 1 | grep -q "rugandor $version" ||
  fail "the man page does not name version $version"

[[ $failed -eq 0 ]] && echo "package ok: $(basename "$deb"), Depends: $depends"
exit $failed
