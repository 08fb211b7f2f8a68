#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, when they
# are missing and this user may install them; otherwise says what is missing.
set -u
packages=(
  cmake make g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev faketime tmux
  clang libc++-14-dev libc++abi-14-dev
  xvfb xterm kitty xdotool openbox x11-apps imagemagick
  alacritty rxvt-unicode stterm mlterm sakura pterm konsole screen
  g++-aarch64-linux-gnu qemu-user-static
  mingw-w64 g++-mingw-w64-x86-64-posix wine64
  libncurses-dev
  ncurses-base ncurses-bin
  emscripten chromium firefox-esr brotli fonts-dejavu-core
  dpkg-dev lintian groff-base locales desktop-file-utils
)
# Node and npm for the web page's build and test, unless a node of another origin is there.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
# What apt-get and localedef say goes to a temporary file of this run's own, named when
# anything went there, and removed when nothing did.
log="$(mktemp "${TMPDIR:-/tmp}/rugandor-install-deps.XXXXXX")" || exit 1
finish() {
  if [ -s "$log" ]; then echo "package installs logged in $log"; else rm -f "$log"; fi
}
trap finish EXIT
# A Latin-1 locale for the end-to-end tests of a terminal that is not UTF-8.
make_locale() {
  locale -a 2>/dev/null | grep -qix 'it_IT.iso88591' && return 0
  command -v localedef >/dev/null 2>&1 || return 0
  "${SUDO[@]}" localedef -i it_IT -f ISO-8859-1 it_IT.ISO-8859-1 >>"$log" 2>&1 ||
    echo "could not make the locale it_IT.ISO-8859-1" >&2
}
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO=(sudo -n)
else
  SUDO=(false)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  make_locale
  exit 0
fi
echo "installing: ${missing[*]}"
if [ "${SUDO[*]}" = false ]; then
  echo "cannot install packages (not root, no sudo): ${missing[*]}" >&2
  echo "tests that need them report themselves as skipped" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq || true
if ! "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
  # Install what can be had, one by one, so one unavailable package does not block the rest.
  for p in "${missing[@]}"; do
    "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "$p" >>"$log" 2>&1 ||
      echo "could not install $p" >&2
  done
fi
make_locale
exit 0
