#!/usr/bin/env python3
"""Time from a BBS closing the door's pseudo-terminal (the caller hung up: the door gets end of
file and SIGHUP) until the door has ended, with the door waiting at its title prompt; beside cat
reading a pseudo-terminal that is its controlling terminal, closed the same way, in turn.

    bench/hangup.py BUILD/cordavel [runs]
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from side_by_side import (TITLE_PROMPT, Door, ReadingCat, machine, side_by_side,  # noqa: E402
                          summary)


def door_hang_up(binary):
    with Door(binary, "stdio") as door:
        door.io.wait_for(TITLE_PROMPT, door.proc)
        time.sleep(0.05)  # the door is in its key wait now
        return door.hang_up()


def cat_hang_up():
    cat = ReadingCat("pty", controlling=True)
    try:
        time.sleep(0.05)
        return cat.hang_up()
    finally:
        cat.close()


def main():
    binary = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    door, cat = side_by_side(runs, lambda: door_hang_up(binary), cat_hang_up)
    print("Machine: " + machine())
    for name, values in (("door", door), ("cat", cat)):
        print("hang-up to exit, %s, %d runs: median %s ms (%s-%s)"
              % ((name, runs) + summary(values, 1e3, "%.3f")))


if __name__ == "__main__":
    main()
