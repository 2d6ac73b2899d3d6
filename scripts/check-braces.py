#!/usr/bin/env python3
"""Lists the if, else, for, while and do statements whose body has no braces.
Every body has them, a single statement too, whether it would fit on the
line of its statement or not:
    if (done) {
        return;
    }
clang-format 16 inserts them itself (InsertBraces in .clang-format); this
check holds the rule with any version, and names the lines.

Usage: check-braces.py FILE...   (exit status 1 when any is found)
"""
import re
import sys

HEADER = re.compile(r'^\s*(\}\s*)?(else\s+if\s*\(|if\s*\(|for\s*\(|while\s*\(|else\b|do\b)')
LITERAL = re.compile(r'"(\\.|[^"\\])*"|\'(\\.|[^\'\\])*\'')


def code_of(line):
    """The line without its literals' contents and without a comment."""
    line = LITERAL.sub('""', line)
    line = re.sub(r'/\*.*?\*/', '', line)
    return line.split('//', 1)[0].rstrip()


def after_condition(lines, i, start):
    """The line on which the condition that opens at `start` of line i
    closes, and the code after it."""
    depth = 0
    j, column = i, start
    while j < len(lines):
        code = code_of(lines[j])
        for k in range(column, len(code)):
            if code[k] == '(':
                depth += 1
            elif code[k] == ')':
                depth -= 1
                if depth == 0:
                    return j, code[k + 1:].strip()
        j, column = j + 1, 0
    return j, ''


def unbraced(lines):
    i = 0
    while i < len(lines):
        match = HEADER.match(code_of(lines[i]))
        if not match:
            i += 1
            continue
        code = code_of(lines[i])
        keyword = match.group(2)
        if keyword.startswith(('else', 'do')) and not keyword.startswith('else if'):
            j, rest = i, code[match.end():].strip()
        else:
            j, rest = after_condition(lines, i, code.index('(', match.start(2)))
        # The `while` that closes a do loop ends with its semicolon.
        do_tail = match.group(1) is not None and keyword.startswith('while') and rest == ';'
        if not rest.startswith('{') and not do_tail:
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
