#!/usr/bin/env python3
"""Wraps each public header of the shared platform libraries in CORVEXA_EXPORT_BEGIN/END.

Usage: tools/wrap_exports.py [--check] DIR...  (headers under tests/ and testing/, headers whose
first line says they are "Private to" or "Internal to" their layer, and umbrella headers that only
include others are left alone)
With --check it only lists the headers that lack the wrapper and exits 1 if any does.
"""
import pathlib
import sys

INCLUDE = '#include "platform/win32/export.h"'


def wrapped(text):
    return 'CORVEXA_EXPORT_BEGIN' in text


def private_or_umbrella(text):
    first = text.lstrip().split('\n', 1)[0]
    if first.startswith('// Private to') or first.startswith('// Internal to'):
        return True
    code = [l for l in text.split('\n') if l.strip() and not l.strip().startswith('//')]
    return all(l.startswith('#pragma once') or l.startswith('#include') for l in code)


def wrap(text):
    lines = text.split('\n')
    at = next(i for i, line in enumerate(lines) if line.strip() == '#pragma once')
    lines[at + 1:at + 1] = ['', INCLUDE, 'CORVEXA_EXPORT_BEGIN']
    body = '\n'.join(lines).rstrip('\n')
    return body + '\n\nCORVEXA_EXPORT_END\n'


def headers(dirs):
    for d in dirs:
        for path in sorted(pathlib.Path(d).rglob('*.h')):
            parts = set(path.parts)
            if 'tests' in parts or 'testing' in parts or path.name == 'export.h':
                continue
            yield path


def main(argv):
    check = '--check' in argv
    dirs = [a for a in argv if a != '--check']
    missing = []
    for path in headers(dirs):
        text = path.read_text()
        if wrapped(text) or private_or_umbrella(text):
            continue
        if check:
            missing.append(str(path))
        else:
            path.write_text(wrap(text))
    for m in missing:
        print(f'{m}: public header without CORVEXA_EXPORT_BEGIN/END')
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
