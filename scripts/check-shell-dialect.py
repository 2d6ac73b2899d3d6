#!/usr/bin/env python3
"""Lists where a shell script leaves the tree's one dialect, which ShellCheck
does not look at:

- A bash script's first command is `set -euo pipefail`; a POSIX sh script's,
  which has no pipefail, is `set -eu`. A file that is only sourced has no
  shebang and says `# shellcheck shell=bash` instead.
- The labels of a case stand at the column of its `case`, and so does its
  `esac`; the bodies are indented below them:
      case $1 in
      --run) want_tests=0 ;;
      *)
        usage
        ;;
      esac

Usage: check-shell-dialect.py SCRIPT...   (exit status 1 when any is found)
"""
import re
import sys

SET_LINE = {'bash': 'set -euo pipefail', 'sh': 'set -eu'}
CASE = re.compile(r'^( *)case .* in$')


def shell_of(first_line):
    if not first_line.startswith('#!'):
        return None
    return 'sh' if re.match(r'#!\s*(/usr/bin/env\s+sh|/bin/sh)\b', first_line) else 'bash'


def is_code(line):
    stripped = line.strip()
    return stripped != '' and not stripped.startswith('#')


def indent(line):
    return len(line) - len(line.lstrip(' '))


def problems(lines):
    shell = shell_of(lines[0]) if lines else None
    if shell is None:
        if '# shellcheck shell=bash' not in lines[:1]:
            yield 1, 'a sourced file begins with "# shellcheck shell=bash"'
    else:
        first = next((n for n, line in enumerate(lines) if n > 0 and is_code(line)), None)
        if first is None or lines[first].strip() != SET_LINE[shell]:
            yield (first or 0) + 1, f'the first command is "{SET_LINE[shell]}"'
    for n, line in enumerate(lines):
        match = CASE.match(line)
        if not match:
            continue
        column = len(match.group(1))
        label = next((m for m in range(n + 1, len(lines)) if is_code(lines[m])), None)
        if label is not None and indent(lines[label]) != column:
            yield label + 1, 'a case label stands at the column of its "case"'
        end = next((m for m in range(n + 1, len(lines)) if lines[m].strip() == 'esac' and indent(lines[m]) <= column),
                   None)
        if end is not None and indent(lines[end]) != column:
            yield end + 1, '"esac" stands at the column of its "case"'


def main(paths):
    found = 0
    for path in paths:
        with open(path, encoding='utf-8') as script:
            lines = script.read().split('\n')
        for number, text in problems(lines):
            print(f'{path}:{number}: {text}')
            found += 1
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
