#!/usr/bin/env python3
"""Fails when an #include under src/ crosses a wall: every folder-to-folder edge must be allowed
by the layer table in docs/DEVELOPING.md (between the layer-table markers).

A table row is "| `folder` | `entry`, `entry`, ... |" (or "—" for nothing). An entry is a folder,
"x/*" for x and every folder below it, or either of them after "!" to take it out again. A
folder may always include its own headers. A folder with sources but no row fails, and so does a
table that lets two folders include each other, directly or round a loop.
"""
import argparse
import os
import re
import sys

BEGIN = "<!-- layer-table: begin -->"
END = "<!-- layer-table: end -->"
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")


class Rule:
    def __init__(self, entries):
        self.allow = [e for e in entries if not e.startswith("!")]
        self.deny = [e[1:] for e in entries if e.startswith("!")]

    @staticmethod
    def matches(entry, folder):
        if entry.endswith("/*"):
            base = entry[:-2]
            return folder == base or folder.startswith(base + "/")
        return folder == entry

    def allows(self, folder):
        return any(self.matches(e, folder) for e in self.allow) and not any(
            self.matches(e, folder) for e in self.deny)


def read_table(path):
    rules, inside, problems = {}, False, []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if line == BEGIN:
                inside = True
            elif line == END:
                inside = False
            elif inside and line.startswith("|") and "`" in line:
                cells = [c.strip() for c in line.strip("|").split("|")]
                names = re.findall(r"`([^`]+)`", cells[0])
                if len(cells) != 2 or len(names) != 1:
                    problems.append(f"{path}:{n}: a row is | `folder` | entries |")
                    continue
                if names[0] in rules:
                    problems.append(f"{path}:{n}: {names[0]} has two rows")
                rules[names[0]] = Rule(re.findall(r"`([^`]+)`", cells[1]))
    if not rules:
        problems.append(f"{path}: no layer table between {BEGIN} and {END}")
    return rules, problems


def loops(rules):
    """Folders of the table that can reach themselves through allowed edges."""
    graph = {a: [b for b in rules if b != a and rules[a].allows(b)] for a in rules}
    state, found = {}, []

    def visit(node, trail):
        state[node] = 1
        for nxt in graph[node]:
            if state.get(nxt) == 1:
                found.append(trail[trail.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])
    return found


def included_folder(src, here, name, quoted):
    """The folder below src/ that an include names, or None for a system header."""
    if quoted and os.path.exists(os.path.join(src, here, name)):
        target = os.path.normpath(os.path.join(here, name))
    elif "/" in name or quoted:
        target = os.path.normpath(name if "/" in name else os.path.join(here, name))
        # A bracketed name is ours only when the tree holds it: <net/if.h> is the system's even
        # though src/net exists.
        if not quoted and not os.path.exists(os.path.join(src, target)):
            return None
    else:
        return None
    folder = os.path.dirname(target)
    return folder if folder else "."


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--src", default=os.path.join(root, "src"))
    ap.add_argument("--table", default=os.path.join(root, "docs", "DEVELOPING.md"))
    args = ap.parse_args()

    rules, problems = read_table(args.table)
    for loop in loops(rules):
        problems.append(f"{args.table}: the table lets folders include each other: {' -> '.join(loop)}")

    base = os.path.basename(os.path.normpath(args.src))
    for dirpath, dirnames, filenames in os.walk(args.src):
        dirnames.sort()
        here = os.path.relpath(dirpath, args.src)
        for name in sorted(filenames):
            if not name.endswith(SOURCES):
                continue
            shown = os.path.join(base, here, name) if here != "." else os.path.join(base, name)
            if here not in rules:
                problems.append(f"{shown}: folder {here} has no row in the layer table")
                continue
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                for n, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    inc = m.group(1) or m.group(2)
                    folder = included_folder(args.src, here, inc, m.group(1) is not None)
                    if folder is None or folder == here:
                        continue
                    if folder == "." or folder.startswith(".."):
                        problems.append(f"{shown}:{n}: \"{inc}\" names no folder below {base}/")
                    elif not rules[here].allows(folder):
                        problems.append(f"{shown}:{n}: {here} -> {folder} (\"{inc}\") is not in the layer table")

    for p in problems:
        print(p)
    if problems:
        print(f"layer check: {len(problems)} problem(s); the allowed edges are in {args.table}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
