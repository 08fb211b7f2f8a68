# Sourced by the cross checks: the roads of the redirected mode and the comparison of a
# program's byte transcripts with those of the machine's own build, the figures to the last
# digit; only the clock's readings are masked, since no clock can be fixed there.
roads=(
  'x27200\n272\n8\n\033'
  'x71582789\n272\n8\nM365.5\n7.5\nR-2147483648\n-1\n25\n\033'
  'x2147483647\n1\n0.001\nm0.1\n3.7\n\033'
  'x30,000\n1e4\n1e-3\n1e-3\n\033'
  'x1000000\n1e-20\n1e-20\n'
  'x0\n0\n8\n'
  'x12345\n&H10F\n17.25\nr&HFFFF&\n0.0001\n24\n\033'
)
mask() {
  # The date and time lines, and the running amounts that follow the clock.
  sed -E -e 's/^Data: [0-9/]+ - Ora: [0-9:]+/Data: DATE - Ora: TIME/' \
    -e 's/^(Ora stai guadagnando Euro) +-?[0-9.]+/\1 AMOUNT/' \
    -e 's/^\(Euro +-?[0-9.]+\)/(Euro AMOUNT)/'
}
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
# compare_roads NATIVE COMMAND...: every road through the native program and through
# COMMAND (the other program, with its emulator); 1 when a transcript differs.
compare_roads() {
  local native="$1"
  shift
  local failed=0 road want got
  for road in "${roads[@]}"; do
    want="$(printf "$road" | "$native" | mask)"
    got="$(printf "$road" | "$@" | mask)"
    same "transcript $road" "$want" "$got" || failed=1
  done
  return "$failed"
}
