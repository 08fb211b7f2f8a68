# Shared by the builds that run the program somewhere other than the machine's own build
# (run_aarch64.sh, run_strict_posix.sh, run_windows.sh): GoogleTest built for that build's compiler and C++
# library, and the redirected-mode roads whose transcripts must match the native program's.
# Source it; it defines functions only.

# build_googletest SOURCE PREFIX BUILD_DIR [cmake arguments...]
# Builds GoogleTest from SOURCE (Debian's package googletest) into PREFIX, once per prefix,
# and prints the folder of its CMake package, for the project's find_package(GTest).
build_googletest() {
  local source="$1" prefix="$2" build="$3"
  shift 3
  local config="$prefix/lib/cmake/GTest"
  if [[ ! -f "$config/GTestConfig.cmake" ]]; then
    echo "== building GoogleTest from $source into $prefix" >&2
    cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
      -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
      "$@" >/dev/null
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
    cmake --install "$build" >/dev/null
  fi
  echo "$config"
}

# The date and time lines, and the running amounts that follow the clock: the only parts of
# a transcript that may differ between two runs.
mask_clock() {
  sed -E -e 's/^Data: [0-9/]+ - Ora: [0-9:]+/Data: DATE - Ora: TIME/' \
    -e 's/^(Ora stai guadagnando Euro) +-?[0-9.]+/\1 AMOUNT/' \
    -e 's/^\(Euro +-?[0-9.]+\)/(Euro AMOUNT)/'
}

# The roads, as printf formats of the redirected input: limits, the largest and smallest
# figures, number forms, errors and the end of the input.
transcript_roads=(
  'x27200\n272\n8\n\033'
  'x71582789\n272\n8\nM365.5\n7.5\nR-2147483648\n-1\n25\n\033'
  'x2147483647\n1\n0.001\nm0.1\n3.7\n\033'
  'x30,000\n1e4\n1e-3\n1e-3\n\033'
  'x1000000\n1e-20\n1e-20\n'
  'x0\n0\n8\n'
  'x12345\n&H10F\n17.25\nr&HFFFF&\n0.0001\n24\n\033'
)

# same LABEL WANT GOT: whether two transcripts are the same, and where they differ if not.
same() {
  if [[ "$2" == "$3" ]]; then
    echo "ok: $1"
    return 0
  fi
  echo "DIFFERS: $1"
  diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -20
  return 1
}

# compare_transcripts NATIVE COMMAND...
# Runs every road through the native program and through COMMAND, and compares the masked
# transcripts. Returns 1 when one differs.
compare_transcripts() {
  local native="$1"
  shift
  local failed=0 road want got
  for road in "${transcript_roads[@]}"; do
    want="$(printf "$road" | "$native" | mask_clock)"
    got="$(printf "$road" | "$@" | mask_clock)"
    same "transcript $road" "$want" "$got" || failed=1
  done
  return "$failed"
}
