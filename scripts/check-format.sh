#!/usr/bin/env bash
# Checks that every C and C++ source follows .clang-format, and the one
# brace rule that clang-format 14 cannot apply (scripts/check-braces.py).
#   scripts/check-format.sh          lists the files that differ, fails if any
#   scripts/check-format.sh --fix    formats them in place
set -euo pipefail
cd "$(dirname "$0")/.."

# The style is written for clang-format 14, Debian 12's; other versions break
# a few lines differently.
formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
  echo "clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  "$formatter" -i "${sources[@]}"
  exit 0
fi

unformatted=()
for file in "${sources[@]}"; do
  [ -f "$file" ] || continue
  "$formatter" --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ "${#unformatted[@]}" -gt 0 ]; then
  echo "These files do not follow .clang-format:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "Run scripts/check-format.sh --fix to format them." >&2
  exit 1
fi
if ! scripts/check-braces.py "${sources[@]}" >&2; then
  echo "These bodies stand on a line of their own: give each its braces." >&2
  exit 1
fi
echo "Formatting: ${#sources[@]} files follow .clang-format and the brace rule."
