#!/usr/bin/env python3
"""Runs one command and prints its seconds and the peak memory of a tool's processes summed.

    peak_memory.py [--also PID]... -- COMMAND [ARG]...

The processes counted are the command with everything it starts, and each --also process (a
server that runs before and after the command) with everything it starts meanwhile. Each one
counts with its own peak resident size (VmHWM; a --also process's peak is reset first, so only
this command's share counts), and the peaks are summed. Prints "SECONDS PEAK_BYTES" on stdout;
the command's own output goes to stderr. Its exit status is the command's.
"""
import os
import subprocess
import sys
import time


def children_of():
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The parent follows the name, which may hold spaces and brackets.
        parent = int(stat[stat.rindex(b")") + 2:].split()[1])
        table.setdefault(parent, []).append(int(name))
    return table


def tree(roots, table):
    seen, todo = set(), list(roots)
    while todo:
        pid = todo.pop()
        if pid in seen:
            continue
        seen.add(pid)
        todo.extend(table.get(pid, []))
    return seen


def peak_of(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return None


def main():
    args = sys.argv[1:]
    also = []
    while args and args[0] == "--also":
        also.append(int(args[1]))
        args = args[2:]
    if args[:1] == ["--"]:
        args = args[1:]
    for pid in also:
        try:
            with open(f"/proc/{pid}/clear_refs", "w") as f:
                f.write("5")
        except OSError:
            pass
    peaks = {}
    start = time.monotonic()
    child = subprocess.Popen(args, stdout=sys.stderr)
    status = None
    while status is None:
        for pid in tree([child.pid] + also, children_of()):
            value = peak_of(pid)
            if value is not None:
                peaks[pid] = max(peaks.get(pid, 0), value)
        time.sleep(0.02)
        waited, status, usage = os.wait4(child.pid, os.WNOHANG)
        if waited == 0:
            status = None
    elapsed = time.monotonic() - start
    # The command's own peak is known exactly once it ended.
    peaks[child.pid] = max(peaks.get(child.pid, 0), usage.ru_maxrss * 1024)
    for pid in also:
        value = peak_of(pid)
        if value is not None:
            peaks[pid] = max(peaks.get(pid, 0), value)
    print(f"{elapsed:.3f} {sum(peaks.values())}")
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
