# What the package, tarball, install and flag tests share: sourced with the test's name in
# `test_name`. Skips (status 77) without a tool or outside a git checkout, makes the work
# folder (removed at the end), and gives `fail`, `run` and `clone_head`.
need_tools() {  # need_tools TOOL...: skip the test without one of them
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$test_name test skipped: $tool not found"; exit 77; }
  done
}
need_checkout() {  # need_checkout DIR: skip the test when DIR is not a git checkout
  git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "$test_name test skipped: $1 is not a git checkout"; exit 77; }
}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The builds here run make from the start, with none of the caller's settings.
unset MAKEFLAGS MFLAGS MAKELEVEL SOURCE_DATE_EPOCH DESTDIR PREFIX prefix DEB_BUILD_OPTIONS \
  CPPFLAGS CXXFLAGS LDFLAGS
failed=0
fail() { echo "FAIL: $*"; failed=1; }
run() {  # run LOG COMMAND...: quiet unless it fails
  local log="$1"; shift
  "$@" >"$work/$log" 2>&1 || { tail -n 30 "$work/$log"; echo "FAIL: $*"; exit 1; }
}
clone_head() {  # clone_head SOURCE_DIR FOLDER: a clone of the source's last commit
  run clone.log git clone -q --no-checkout "$1" "$2"
  run checkout.log git -C "$2" checkout -q --detach "$(git -C "$1" rev-parse HEAD)"
}
