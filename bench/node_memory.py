#!/usr/bin/env python3
"""What each extra node of a board costs in memory: DOORS doors (100 by default) brought to the
main menu at the same time, each on its own TCP caller, and as many cats that have copied a byte
to a caller, then each process's private memory (Private_Dirty + Private_Clean of
/proc/PID/smaps_rollup: the pages no other process shares), its resident memory and its
proportional share (Pss). The code of one binary is shared by every process that runs it, so the
private memory is what a node adds; the first door and the first cat are left out of the figures.

    bench/node_memory.py BINARY [--doors N]
"""

import argparse
import os
import resource
import statistics
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from side_by_side import Door, RunningCat, machine, private_kb, rollup_kb  # noqa: E402


def figures(pids):
    """(private, Rss, Pss) medians and the private range in kB over PIDS but the first."""
    extra = pids[1:]
    private = [private_kb(p) for p in extra]
    return (statistics.median(private), min(private), max(private),
            statistics.median(rollup_kb(p, "Rss") for p in extra),
            statistics.median(rollup_kb(p, "Pss") for p in extra))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--doors", type=int, default=100)
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    doors, cats = [], []
    try:
        for _ in range(args.doors):
            doors.append(Door(args.binary, "tcp"))
            cats.append(RunningCat("tcp"))
        for door in doors:
            door.to_menu()
        for cat in cats:
            cat.deliver(b"x", b"x")
        door_row = figures([d.pid for d in doors])
        cat_row = figures([c.proc.pid for c in cats])
    finally:
        for door in doors:
            door.close()
        for cat in cats:
            cat.close()
    print("Machine: " + machine())
    print("%d doors at the main menu and %d cats that have copied a byte; kB of each but the "
          "first:" % (args.doors, args.doors))
    print("       private: median (range)   Rss   Pss")
    for name, (median, low, high, rss, pss) in (("door", door_row), ("cat", cat_row)):
        print("%-6s %7.0f (%.0f-%.0f) %9.0f %5.0f" % (name, median, low, high, rss, pss))
    print("door / cat, private: %.2f" % (door_row[0] / cat_row[0]))


if __name__ == "__main__":
    main()
