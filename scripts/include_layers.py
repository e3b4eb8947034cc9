#!/usr/bin/env python3
"""The include edges between pkdtool's folders, and whether they form layers.

Each file of tools/pkdtool belongs to its folder ("." for the files at the top: Cli, Options,
Commands, main). An include of "tools/pkdtool/F/X.h" from a file of folder E is an edge
E -> F (E != F). The folders are in layers when the edges have no cycle: no folder includes
one that includes it back, however far round. Prints the edges with their counts and the
folders in layers from the top down (each above everything it includes); exits 1, naming a cycle, when there is one.

    scripts/include_layers.py [ROOT]    (ROOT: the repository, by default this script's)
"""

import pathlib
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+"tools/pkdtool/([^"]+)"', re.M)


def folder_of(rel: pathlib.PurePosixPath) -> str:
    return rel.parts[0] if len(rel.parts) > 1 else "."


def edges(pkdtool: pathlib.Path):
    found = defaultdict(list)  # (from, to) -> the includes that make it
    for path in sorted(pkdtool.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = pathlib.PurePosixPath(path.relative_to(pkdtool).as_posix())
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            a, b = folder_of(rel), folder_of(pathlib.PurePosixPath(target))
            if a != b:
                found[(a, b)].append(f"{rel} -> {target}")
    return found


def cycle(nodes, succ):
    """A cycle of the graph as a list of nodes, or None; else the nodes top down."""
    state, order, stack = {}, [], []

    def visit(n):
        state[n] = "open"
        stack.append(n)
        for m in sorted(succ[n]):
            if state.get(m) == "open":
                return stack[stack.index(m):] + [m]
            if m not in state:
                c = visit(m)
                if c:
                    return c
        stack.pop()
        state[n] = "done"
        order.append(n)
        return None

    for n in sorted(nodes):
        if n not in state:
            c = visit(n)
            if c:
                return c, None
    return None, order[::-1]


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parents[1]
    pkdtool = root / "tools" / "pkdtool"
    found = edges(pkdtool)
    succ = defaultdict(set)
    nodes = {folder_of(pathlib.PurePosixPath(p.relative_to(pkdtool).as_posix()))
             for p in pkdtool.rglob("*") if p.suffix in (".h", ".cpp")}
    for a, b in found:
        succ[a].add(b)
    for (a, b), why in sorted(found.items()):
        print(f"{a} -> {b}: {len(why)}")
    c, order = cycle(nodes, succ)
    if c:
        print("cycle: " + " -> ".join(c), file=sys.stderr)
        for a, b in zip(c, c[1:]):
            for w in found[(a, b)]:
                print(f"  {w}", file=sys.stderr)
        return 1
    height = {}
    for n in order[::-1]:  # bottom up: each node after what it includes
        height[n] = 1 + max((height[m] for m in succ[n]), default=0)
    for h in range(max(height.values()), 0, -1):
        print(f"layer {h}: " + " ".join(n for n in sorted(height) if height[n] == h))
    return 0


if __name__ == "__main__":
    sys.exit(main())
