#!/usr/bin/env python3
"""Lists the if, else, for and while statements whose body stands on a line
of its own without braces. clang-format 14, Debian 12's, cannot insert them
itself, so scripts/check-format.sh asks this script.

A short body on the line of its statement needs none:
    if (done) return;
A body on a line of its own always has them:
    if (done) {
        return;
    }

Usage: check-braces.py FILE...   (exit status 1 when any is found)
"""
import re
import sys

HEADER = re.compile(r'^\s*(\}\s*)?(else\s+if\s*\(|if\s*\(|for\s*\(|while\s*\(|else\s*$)')


def code_of(line):
    """The line without a comment at its end."""
    line = re.sub(r'/\*.*?\*/', '', line)
    return line.split('//', 1)[0].rstrip()


def unbraced(lines):
    i = 0
    while i < len(lines):
        if not HEADER.match(lines[i]) or code_of(lines[i]).endswith(('{', ';')):
            i += 1
            continue
        # The condition may run over several lines: it ends where its
        # parentheses close.
        j, depth = i, 0
        while j < len(lines):
            code = code_of(lines[j])
            depth += code.count('(') - code.count(')')
            if depth <= 0:
                break
            j += 1
        end = code_of(lines[j]) if j < len(lines) else ''
        if not end.endswith(('{', ';')) and j + 1 < len(lines) and code_of(lines[j + 1]).strip() != '{':
            yield i + 1, lines[i].strip()
        i = j + 1


def main(paths):
    found = 0
    for path in paths:
        with open(path, encoding='utf-8') as source:
            lines = source.read().split('\n')
        for number, text in unbraced(lines):
            print(f'{path}:{number}: {text}')
            found += 1
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
