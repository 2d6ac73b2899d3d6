#!/usr/bin/env python3
"""Holds the layer table of docs/ARCHITECTURE.md to the code, where a script
can tell whether a claim holds:

- every folder that the table names exists, and every top-level folder with
  C or C++ sources is a row of it;
- every #include of a repository file goes to the including file's own
  folder or to a folder or file that its row's "Uses" names: no arrow goes
  upwards or sideways unannounced;
- a system's preprocessor test (_WIN32, __linux__, ...) stands only in a
  backend, in a *_win32 or *_posix file, or in a file that the section
  names as the exception;
- no source defines what the Windows build sets once for every file.

Usage: architecture_map_test.py [REPOSITORY]
Prints PASS or one FAIL line for each claim that does not hold.
"""
import os
import re
import subprocess
import sys

SOURCE = re.compile(r'\.(c|cpp|h)$')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_TEST = re.compile(
    r'^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|WIN32|__linux__|__unix__|__APPLE__|_MSC_VER|__MINGW32__|'
    r'__MINGW64__|__CYGWIN__)\b', re.M)
SET_ONCE = re.compile(r'^\s*#\s*define\s+(WIN32_LEAN_AND_MEAN|NOMINMAX)\b', re.M)
BACKTICKED = re.compile(r'`([^`]+)`')


def layers_section(page):
    return page.split('## Layers', 1)[-1].split('\n## ', 1)[0]


def layer_table(section):
    """The rows of the table under "## Layers": (folders, uses, whether
    they use everything)."""
    rows = []
    for line in section.split('\n'):
        cells = [cell.strip() for cell in line.strip().strip('|').split('|')]
        if not line.startswith('|') or len(cells) != 3 or set(cells[0]) <= set('- '):
            continue
        rows.append((BACKTICKED.findall(cells[0]), BACKTICKED.findall(cells[2]), cells[2] == 'everything'))
    return rows[1:]  # the first is the header


def resolve(names, root, siblings):
    """Full paths for a cell's names: one that does not stand at the root is
    taken beside the name before it (`win32/` after `platform/forms/x11/`),
    or inside the folder before it when it is a file (`Graphics.h`)."""
    paths, last = [], None
    for name in names:
        if last is None or os.path.exists(os.path.join(root, name)):
            path = name
        elif siblings:
            path = os.path.join(os.path.dirname(last.rstrip('/')), name)
        else:
            folder = last if last.endswith('/') else os.path.dirname(last) + '/'
            path = folder + name
        paths.append(path)
        last = path
    return paths


def owning_layer(path, layers):
    """The most specific layer folder that holds the path."""
    best = None
    for folder in layers:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def main(root):
    failures = []
    with open(os.path.join(root, 'docs/ARCHITECTURE.md'), encoding='utf-8') as page_file:
        page = page_file.read()
    files = subprocess.run(['git', 'ls-files'], cwd=root, capture_output=True, text=True,
                           check=True).stdout.split('\n')
    sources = [name for name in files if SOURCE.search(name)]

    uses_of = {}
    section = layers_section(page)
    for folders, uses, everything in layer_table(section):
        folders = [name for name in folders if name.endswith('/')]
        allowed = None if everything else [path for path in resolve(uses, root, siblings=False) if '/' in path]
        for folder in resolve(folders, root, siblings=True):
            uses_of[folder] = allowed
            if not os.path.isdir(os.path.join(root, folder)):
                failures.append(f'the table names {folder}, which does not exist')
    if not uses_of:
        failures.append('no layer table found under "## Layers"')

    for top in sorted({name.split('/', 1)[0] + '/' for name in sources if '/' in name}):
        if top not in uses_of and not any(folder.startswith(top) for folder in uses_of):
            failures.append(f'{top} holds sources but is no row of the table')

    for name in sources:
        layer = owning_layer(name, uses_of)
        with open(os.path.join(root, name), encoding='utf-8', errors='replace') as source:
            text = source.read()
        for match in SYSTEM_TEST.finditer(text):
            in_backend = layer in [folder for folder in uses_of if folder.startswith('platform/forms/') and
                                   folder != 'platform/forms/']
            own_file = re.search(r'_(win32|posix)\.[a-z]+$', name)
            if not (in_backend or own_file or f'`{name}`' in section):
                failures.append(f'{name} tests for {match.group(2)} outside a backend or a *_win32/*_posix '
                                'file, and the section "Layers" does not name it')
        for match in SET_ONCE.finditer(text):
            failures.append(f'{name} defines {match.group(1)}, which the Windows build sets for every file')
        if layer is None or uses_of[layer] is None:
            continue
        for target in INCLUDE.findall(text):
            if '/' not in target:
                continue  # beside the including file
            target_layer = owning_layer(target, uses_of)
            if target_layer is None or target_layer == layer:
                continue
            if not any(target == use or (use.endswith('/') and target_layer == use) for use in uses_of[layer]):
                failures.append(f'{name} includes {target}, which its row ({layer}) does not use')

    for failure in failures:
        print(f'FAIL: {failure}')
    if failures:
        return 1
    print(f'PASS: the layer table holds for {len(sources)} sources in {len(uses_of)} folders')
    return 0


if __name__ == '__main__':
    sys.exit(main(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__),
                                                                                     '..', '..'))))
