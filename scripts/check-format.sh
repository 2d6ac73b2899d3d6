#!/usr/bin/env bash
# Checks that every C and C++ source follows .clang-format, braces included
# (scripts/check-braces.py names the bodies without them);
# and that every shell script passes ShellCheck (.shellcheckrc) and keeps
# the tree's dialect (scripts/check-shell-dialect.py).
#   scripts/check-format.sh          lists what differs, fails if anything does
#   scripts/check-format.sh --fix    formats the C and C++ sources in place,
#                                    giving every body its braces
set -euo pipefail
cd "$(dirname "$0")/.."

# The style is written for clang-format 16, Debian 12's clang-format-16:
# older versions cannot read InsertBraces, newer ones break a few lines
# differently.
formatter=$(command -v clang-format-16 || true)
if [ -z "$formatter" ]; then
  echo "clang-format-16 is not installed (scripts/install-deps.sh installs it)" >&2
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
  echo "These bodies have no braces: run scripts/check-format.sh --fix to give them theirs." >&2
  exit 1
fi
echo "Formatting: ${#sources[@]} files follow .clang-format and the brace rule."

# Every shell script, known by its name or by its first line, so that a new
# one is checked without being listed here.
is_script() {
  case $1 in
  *.sh) return 0 ;;
  esac
  [ -f "$1" ] && head -n 1 "$1" | grep -qE '^#! *(/usr/bin/env +)?(/bin/|/usr/bin/)?(ba)?sh( |$)'
}
scripts=()
while IFS= read -r file; do
  if is_script "$file"; then scripts+=("$file"); fi
done < <(git ls-files --cached --others --exclude-standard)
if ! command -v shellcheck >/dev/null; then
  echo "shellcheck is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if ! shellcheck "${scripts[@]}" >&2; then
  echo "ShellCheck found the above in the shell scripts." >&2
  exit 1
fi
if ! scripts/check-shell-dialect.py "${scripts[@]}" >&2; then
  echo "These scripts leave the tree's shell dialect (see scripts/check-shell-dialect.py)." >&2
  exit 1
fi
echo "Shell: ${#scripts[@]} scripts pass ShellCheck and keep the dialect."
