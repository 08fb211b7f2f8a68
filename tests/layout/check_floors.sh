#!/usr/bin/env bash
# Checks that every floor of the source uses only itself and the floors below it, reading
# the includes of each file: core/ (pure), console/terminal/ (the platform), console/ (the
# services), app/ (the program). Only console/terminal/ may include the platform's own
# headers. Prints every include that breaks a rule and fails if there is one.
set -u
cd "$(dirname "$0")/../.."
status=0
# The floor of a path, as a number: 0 core, 1 platform, 2 console, 3 app.
floor_of() {
  case "$1" in
    core/*) echo 0 ;;
    console/terminal/*) echo 1 ;;
    console/*) echo 2 ;;
    app/*) echo 3 ;;
    *) echo -1 ;;
  esac
}
# The platform's headers: POSIX, the browser's and the Windows console's.
platform='^(unistd|termios|poll|fcntl|signal|langinfo|dirent|pwd|sys/.*|emscripten.*|windows|io|conio)\.h$'
while IFS= read -r file; do
  mine=$(floor_of "$file")
  [ "$mine" -ge 0 ] || continue
  while IFS= read -r line; do
    if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target=${BASH_REMATCH[1]}
      theirs=$(floor_of "$target")
      if [ "$theirs" -lt 0 ]; then
        echo "$file: includes $target, which is in no floor"
        status=1
      elif [ "$theirs" -gt "$mine" ]; then
        echo "$file: includes $target, from a floor above its own"
        status=1
      fi
    elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      if [[ $header =~ $platform ]] && [ "$mine" -ne 1 ]; then
        echo "$file: includes the platform header <$header> outside console/terminal/"
        status=1
      fi
    fi
  done <"$file"
done < <(git ls-files 'core/*' 'console/*' 'app/*' 2>/dev/null | grep -E '\.(cpp|hpp)$' ||
         find core console app -name '*.[ch]pp')
[ "$status" -eq 0 ] && echo "every include keeps to its floor"
exit "$status"
