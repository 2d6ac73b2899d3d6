#!/usr/bin/env bash
# Every name that docs/ARCHITECTURE.md gives in backticks must exist: a path
# of the repository, or a name that the code or the build files spell so.
# A page that names what was renamed or removed misleads the next reader.
# Usage: architecture_names_test.sh [REPOSITORY]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
page=$root/docs/ARCHITECTURE.md
cd "$root" || exit 1

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' '*.c' '*.py' '*.sh' '*.cmake' '*CMakeLists.txt' '*.in')
missing=0
checked=0
# The backticks in single quotes are the page's, not a command's.
# shellcheck disable=SC2016
while IFS= read -r name; do
  # Words of prose in backticks (a command line, a sentence) and
  # placeholders such as platform/forms/<name>/ are not names.
  [[ "$name" == *" "* || "$name" == *"<"* ]] && continue
  checked=$((checked + 1))
  # A family of files, such as IoError*.
  if [[ "$name" == *"*" ]] && [ -n "$(git ls-files -- "*/$name" "$name" | head -n 1)" ]; then continue; fi
  # A path, with or without its folder, counting from the repository root.
  if [[ "$name" == */* || "$name" == *.* ]] && { [ -e "$name" ] || [ -n "$(git ls-files -- "*/$name" "$name" | head -n 1)" ]; }; then
    continue
  fi
  # Class::Member is there when both parts are, the member in the class's files.
  if [[ "$name" == *::* ]]; then
    member=${name##*::}
    member=${member%%(*}
    owner=${name%::*}
    owner=${owner##*::}
    if grep -qw -- "$owner" "${sources[@]}" && grep -qw -- "$member" "${sources[@]}"; then continue; fi
  else
    word=${name%%(*}
    word=${word%/}
    word=${word#.}
    if [[ "$word" == "#"* ]] && grep -qF -- "$word" "${sources[@]}"; then continue; fi
    if grep -qwF -- "$word" "${sources[@]}"; then continue; fi
  fi
  echo "FAIL: docs/ARCHITECTURE.md names \`$name\`, which the code does not have"
  missing=$((missing + 1))
done < <(grep -o '`[^`]*`' "$page" | tr -d '`' | sort -u)

[ "$checked" -gt 0 ] || { echo "FAIL: no names found in $page"; exit 1; }
[ "$missing" = 0 ] || exit 1
echo "PASS: the $checked names of docs/ARCHITECTURE.md exist"
