#!/usr/bin/env python3
"""Processor time the real door spends on a flood of caller input at a prompt, beside cat taking
the same flood.

The door runs on a scratch copy of the sample shop with the caller on a TCP connection and no
sysop terminal. At the main menu's key prompt the caller sends SIZE bytes (1 MiB by default) of
"x", which the menu ignores, and then "i"; once the instructions' prompt arrives every byte of
the flood has been taken. cat reads the same bytes from a TCP connection and copies them to a
pipe that is read until all have come. The processor time of each (/proc/PID/schedstat) is read
before the flood and after it, RUNS times each, in turn.

    bench/flood_cpu.py BINARY [SIZE] [--runs N]
"""

import argparse
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from side_by_side import (PROMPT, Door, caller_line, close_end, cpu_ns, machine,  # noqa: E402
                          side_by_side, summary)


def door_flood(binary, size):
    """(processor seconds, wall seconds) of the door taking SIZE bytes at the menu."""
    with Door(binary, "tcp") as door:
        door.to_menu()
        time.sleep(0.2)  # let the door settle into its key wait
        before = cpu_ns(door.pid)
        start = time.perf_counter()
        door.io.send(b"x" * size + b"i")
        door.io.wait_for(PROMPT, door.proc, guard=120)
        took = time.perf_counter() - start
        return (cpu_ns(door.pid) - before) / 1e9, took


def cat_flood(size):
    """(processor seconds, wall seconds) of cat copying SIZE bytes from the caller's line to a
    pipe, read while cat waits for more."""
    caller, cat_end, _ = caller_line("tcp")
    cat = subprocess.Popen(["cat"], stdin=cat_end.fileno(), stdout=subprocess.PIPE)
    close_end(cat_end)
    try:
        time.sleep(0.2)
        before = cpu_ns(cat.pid)
        start = time.perf_counter()
        caller.sendall(b"x" * size + b"i")
        got = 0
        while got < size + 1:
            chunk = os.read(cat.stdout.fileno(), 1 << 17)
            if not chunk:
                raise SystemExit("cat ended early")
            got += len(chunk)
        took = time.perf_counter() - start
        return (cpu_ns(cat.pid) - before) / 1e9, took
    finally:
        close_end(caller)
        cat.stdout.close()
        cat.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("size", nargs="?", type=int, default=1 << 20)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    door, cat = side_by_side(args.runs, lambda: door_flood(args.binary, args.size),
                             lambda: cat_flood(args.size))
    print("Machine: " + machine())
    print("%d bytes at the menu prompt, %d runs each: median (range)" % (args.size, args.runs))
    for name, values in (("door", door), ("cat", cat)):
        print("  %-4s CPU %s ms (%s-%s), wall %s ms (%s-%s)" % (
            (name,) + summary([v[0] for v in values], 1e3, "%.1f") +
            summary([v[1] for v in values], 1e3, "%.1f")))


if __name__ == "__main__":
    main()
