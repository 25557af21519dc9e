#!/usr/bin/env python3
"""Fails when a file includes a header of a target it does not depend on, or
when targets depend on each other in a cycle.

Usage: scripts/check-includes.py <build folder>

A header belongs to the library built from the folder it lies in (a folder's
test program counts as its library's). A file may include headers of its own
target and of the targets it links, directly or through them, as CMake's own
graph of the build says (`cmake --graphviz`). Files in folders that no target
compiles, and system headers (<...>), are not checked.

scripts/include-exceptions.txt lists known faults ("file: header" a line)
that are still to be mended; they are reported but do not fail the check.
"""
import json
import os
import re
import subprocess
import sys
import tempfile


def first_cycle(links):
    """A cycle of the graph as a list of its targets, the first again at the end; None without one."""
    state = {}  # absent: not met, 1: on the path being walked, 2: done
    for start in sorted(links):
        if start in state:
            continue
        path, branches = [start], [iter(sorted(links.get(start, ())))]
        state[start] = 1
        while path:
            following = next(branches[-1], None)
            if following is None:
                state[path.pop()] = 2
                branches.pop()
            elif state.get(following) == 1:
                return path[path.index(following):] + [following]
            elif following not in state:
                state[following] = 1
                path.append(following)
                branches.append(iter(sorted(links.get(following, ()))))
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))

    # Which target compiles which file, and so which targets live in a folder.
    targets_in = {}
    sources = []
    for entry in json.load(open(os.path.join(build, 'compile_commands.json'))):
        command = entry.get('command') or ' '.join(entry.get('arguments', []))
        m = re.search(r'CMakeFiles/([^/ ]+)\.dir/', command)
        if not m:
            continue
        path = os.path.relpath(os.path.abspath(os.path.join(entry['directory'], entry['file'])), root)
        sources.append((path, m.group(1)))
        targets_in.setdefault(os.path.dirname(path), set()).add(m.group(1))

    # Link dependencies, from CMake's own graph.
    with tempfile.TemporaryDirectory() as scratch:
        dot = os.path.join(scratch, 'graph.dot')
        subprocess.run(['cmake', '--graphviz=' + dot, build], check=True, stdout=subprocess.DEVNULL)
        text = open(dot).read()
    names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text))
    links = {}
    for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
        if a != b:  # CMake has every test program name itself
            links.setdefault(names[a], set()).add(names[b])
    known = set(names.values())

    cycle = first_cycle(links)
    if cycle:
        print('targets depend on each other: ' + ' -> '.join(cycle), file=sys.stderr)
        return 1

    closure = {}

    def reach(target):
        if target not in closure:
            closure[target] = set()
            seen, stack = {target}, [target]
            while stack:
                for d in links.get(stack.pop(), ()):
                    if d not in seen:
                        seen.add(d)
                        stack.append(d)
            closure[target] = seen
        return closure[target]

    def owner(folder):
        found = targets_in.get(folder)
        if not found:
            return None
        libraries = {t[:-len('_tests')] if t.endswith('_tests') and t[:-len('_tests')] in known else t for t in found}
        return libraries

    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    checked = set()
    faults = []

    def check(path, target):
        if (path, target) in checked:
            return
        checked.add((path, target))
        try:
            body = open(os.path.join(root, path), encoding='utf-8', errors='replace').read()
        except OSError:
            return
        for name in include.findall(body):
            header = name if os.path.exists(os.path.join(root, name)) else os.path.normpath(
                os.path.join(os.path.dirname(path), name))
            if not os.path.exists(os.path.join(root, header)):
                continue
            owners = owner(os.path.dirname(header))
            if owners is None:
                continue
            if not owners & reach(target):
                faults.append((f'{path}: {name}', f'{"/".join(sorted(owners))}, which {target} does not link'))
            if os.path.dirname(header) == os.path.dirname(path):
                check(header, target)  # a header of one's own folder is read as one's own

    for path, target in sources:
        check(path, target)
    excepted = set()
    listed = os.path.join(root, 'scripts', 'include-exceptions.txt')
    if os.path.exists(listed):
        for line in open(listed):
            line = line.split('#', 1)[0].strip()
            if line:
                excepted.add(line)
    reasons = {}
    for key, why in faults:
        reasons.setdefault(key, why)
    new = sorted(f'{key} (of {why})' for key, why in reasons.items() if key not in excepted)
    known = sorted({key for key, _ in faults if key in excepted})
    for key in known:
        print(f'known, still to mend: {key}')
    for key in sorted(excepted - {key for key, _ in faults}):
        print(f'mended, drop it from include-exceptions.txt: {key}')
    for fault in new:
        print(f'{fault}')
    if new:
        print(f'{len(new)} includes of headers from targets not linked', file=sys.stderr)
        return 1
    print('every include is of a linked target' + (f' but {len(known)} known ones' if known else ''))
    return 0


if __name__ == '__main__':
    sys.exit(main())
