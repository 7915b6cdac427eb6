#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints which folder of src/ includes which, and fails when two folders include each other.

Usage: scripts/folder_graph.py [SRC_DIR]
An edge A -> B means a file under src/A includes "B/...". Every strongly connected group of more
than one folder is a cycle: the script names it, with one include that closes it, and exits 1.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def folder_edges(src):
    edges = {}
    for top in sorted(os.listdir(src)):
        top_dir = os.path.join(src, top)
        if not os.path.isdir(top_dir):
            continue
        edges.setdefault(top, {})
        for dirpath, _, files in os.walk(top_dir):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for target in INCLUDE.findall(f.read()):
                        if target != top and os.path.isdir(os.path.join(src, target)):
                            edges[top].setdefault(target, os.path.relpath(path, src))
    return edges


def cycles(edges):
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in edges.get(v, {}):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return groups


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    edges = folder_edges(src)
    for a in sorted(edges):
        targets = sorted(edges[a])
        print(f"{a:10} -> {', '.join(targets) if targets else '(nothing)'}")
    found = cycles(edges)
    for group in found:
        members = set(group)
        closing = [f"{a} -> {b} ({edges[a][b]})" for a in group for b in edges[a] if b in members]
        print(f"cycle: {' <-> '.join(group)}; includes inside it: {'; '.join(closing)}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
