#!/usr/bin/env python3
"""Compares the cross-folder includes of the compiler's folders with the allow-list.

    check_includes.py ROOT LIST     checks the tree at ROOT against LIST
    check_includes.py --self-test   checks that the checker finds its faults

Every `#include "folder/..."` of a source in one of the layer folders that names another of
them is a pair `from -> to`. A pair missing from the list fails with the file, the include and
the pair (and whether it goes upwards in the layer order); a listed pair that no include makes
any more fails too, so the list stays true. The list's `layers:` line names the folders, lowest
first; its pairs are sorted, one a line.
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"', re.M)
SOURCE_SUFFIXES = ('.cpp', '.h', '.inc')


def read_list(path):
    """The layer order and the listed pairs (with their line numbers); faults of the list."""
    layers, pairs, faults = None, {}, []
    with open(path, encoding='utf-8') as f:
        lines = f.read().splitlines()
    previous = None
    for number, raw in enumerate(lines, 1):
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        if line.startswith('layers:'):
            layers = line[len('layers:'):].split()
            continue
        parts = line.split()
        if len(parts) != 3 or parts[1] != '->':
            faults.append(f'{path}:{number}: not a pair "from -> to": {raw}')
            continue
        pair = (parts[0], parts[2])
        if pair in pairs:
            faults.append(f'{path}:{number}: pair {pair[0]} -> {pair[1]} listed twice')
        if previous is not None and pair < previous:
            faults.append(f'{path}:{number}: pair {pair[0]} -> {pair[1]} out of sorted order')
        previous = pair
        pairs[pair] = number
    if layers is None:
        faults.append(f'{path}: no "layers:" line')
        return [], pairs, faults
    for (a, b), number in pairs.items():
        for folder in (a, b):
            if folder not in layers:
                faults.append(f'{path}:{number}: folder {folder} is not in the layer order')
    return layers, pairs, faults


def used_pairs(root, layers):
    """Each cross-folder pair with the first (file, include) that makes it."""
    used = {}
    for folder in layers:
        top = os.path.join(root, folder)
        for directory, subdirs, files in os.walk(top):
            subdirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    target = match.group(1)
                    if target == folder or target not in layers:
                        continue
                    rel = os.path.relpath(path, root)
                    include = match.group(0).strip()
                    used.setdefault((folder, target), (rel, include))
    return used


def check(root, list_path):
    """The faults found: new pairs, pairs no longer used and faults of the list itself."""
    layers, listed, faults = read_list(list_path)
    if not layers:
        return faults
    rank = {folder: i for i, folder in enumerate(layers)}
    used = used_pairs(root, layers)
    for pair, (rel, include) in sorted(used.items()):
        if pair in listed:
            continue
        direction = 'upwards' if rank[pair[1]] > rank[pair[0]] else 'downwards'
        faults.append(f'{rel}: {include} makes the new pair {pair[0]} -> {pair[1]} ({direction} '
                      f'in the layer order): add it to {list_path} if it is meant, or include '
                      f'through a lower folder')
    for pair, number in sorted(listed.items()):
        if pair not in used:
            faults.append(f'{list_path}:{number}: pair {pair[0]} -> {pair[1]} is no longer used: '
                          f'remove it from the list')
    return faults


def self_test():
    """A tree with a new upward pair, a new downward one and a stale listed pair; a list out of
    order; and a clean tree."""
    failures = []

    def expect(name, files, listing, wanted):
        with tempfile.TemporaryDirectory() as root:
            for rel, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
                with open(os.path.join(root, rel), 'w', encoding='utf-8') as f:
                    f.write(text)
            list_path = os.path.join(root, 'pairs.txt')
            with open(list_path, 'w', encoding='utf-8') as f:
                f.write(listing)
            got = check(root, list_path)
        for fragment in wanted:
            if not any(fragment in fault for fault in got):
                failures.append(f'{name}: no fault with "{fragment}" among {got}')
        if len(got) != len(wanted):
            failures.append(f'{name}: {len(got)} faults, {len(wanted)} expected: {got}')

    tree = {
        'low/a.h': '#pragma once\n#include "low/b.h"\n',
        'low/b.cpp': '#include <vector>\n  #  include "high/c.h"\n',
        'high/c.h': '#include "low/a.h"\n#include "other/x.h"\n#include "high/d.h"\n',
        'high/notes.md': '#include "low/none.h"\n',
    }
    expect('clean', tree, 'layers: low high\nhigh -> low\nlow -> high\n', [])
    expect('new pairs and a stale one', tree, 'layers: low high mid\nmid -> low\n', [
        'low/b.cpp: #  include "high/c.h" makes the new pair low -> high (upwards',
        'high/c.h: #include "low/a.h" makes the new pair high -> low (downwards',
        'pair mid -> low is no longer used',
    ])
    expect('a bad list', tree, '# no layers\nlow -> high\nhigh -> low\nhigh low\n', [
        'out of sorted order', 'not a pair', 'no "layers:" line'])
    expect('unknown folder', tree, 'layers: low high\nhigh -> low\nlow -> high\nlow -> zz\n', [
        'folder zz is not in the layer order', 'pair low -> zz is no longer used'])
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    if len(argv) != 3:
        print(__doc__)
        return 2
    faults = check(argv[1], argv[2])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
