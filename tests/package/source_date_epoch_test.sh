#!/usr/bin/env bash
# Where the package's time stamp comes from, in order: the environment; the tarball's file
# source-date-epoch, also when the tarball is unpacked inside another git repository; the
# last commit of the sources' own repository, never of one they merely lie in; else a clear
# error, never the current time.
# Usage: source_date_epoch_test.sh SOURCE_DIR
set -u
src="$1"
test_name=source_date_epoch
source "$(dirname "$0")/common.sh"
need_tools cmake git
script="$src/cmake/source_date_epoch.cmake"

printf '%s\n' "include(\"$script\")" 'message("epoch $ENV{SOURCE_DATE_EPOCH}")' >"$work/probe.cmake"
epoch_of() {  # epoch_of DIR [ARG...]: what the script makes of DIR, or its error
  local dir="$1"; shift
  cmake -DRUGANDOR_SOURCE_DIR="$dir" "$@" -P "$work/probe.cmake" 2>&1
}
commit_in() {  # commit_in DIR TIME: a repository in DIR whose one commit is dated TIME
  git -C "$1" init -q && git -C "$1" add -A &&
    GIT_COMMITTER_DATE="@$2 +0000" GIT_AUTHOR_DATE="@$2 +0000" \
    git -C "$1" -c user.name=t -c user.email=t@t commit -q --allow-empty -m t
}

# Another repository, and inside it a tarball's tree and a bare copy of the sources.
other="$work/other"
mkdir -p "$other/tarball" "$other/bare"
echo 1600000000 >"$other/tarball/source-date-epoch"
commit_in "$other" 1500000000
# The project's own repository.
own="$work/own"
mkdir -p "$own"
commit_in "$own" 1700000000

check() {  # check WHAT WANT DIR [ARG...]
  local what="$1" want="$2" dir="$3"; shift 3
  local said
  said="$(epoch_of "$dir" "$@")"
  [[ "$said" == *"$want"* ]] || fail "$what: wanted '$want', got:"$'\n'"$said"
}
SOURCE_DATE_EPOCH=1234 check "the environment first" "epoch 1234" "$other/tarball"
check "the tarball's file" "epoch 1600000000" "$other/tarball"
check "the sources' own last commit" "epoch 1700000000" "$own"
check "not another repository's commit" "SOURCE_DATE_EPOCH is not set" "$other/bare"
check "no git and no file" "SOURCE_DATE_EPOCH is not set" "$own" -DRUGANDOR_GIT=/nonexistent/git
echo nonsense >"$own/source-date-epoch"
check "a file that holds no time" "is not a" "$own"

[[ $failed -eq 0 ]] && echo "source date epoch ok: environment, tarball, own commit, else an error"
exit $failed
