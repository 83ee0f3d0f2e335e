"""The floor under the hang-up to exit row of bench/compare: from the caller's hang-up to the
end of a program that does nothing but wait on the line (bench/exit_floor.c, built static),
empty and holding a door's resident set, beside cat and the door, interleaved.

    python3 bench/exit_floor.py DOOR_BINARY [--runs N] [--anon-kb K] [--file-kb K]
"""

import argparse
import os
import subprocess
import tempfile

import compare

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("door")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--anon-kb", type=int, default=144, help="the door's own pages at the menu")
    parser.add_argument("--file-kb", type=int, default=580, help="its file pages at the menu")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        floor = os.path.join(scratch, "exit_floor")
        subprocess.run(["cc", "-O2", "-static", "-o", floor, os.path.join(HERE, "exit_floor.c")],
                       check=True)
        held = [floor, str(args.anon_kb), str(args.file_kb), os.path.realpath(args.door)]
        kinds = {
            "empty program": lambda line: compare.cat_hang_up(line, [floor]),
            "holding %d+%d kB" % (args.anon_kb, args.file_kb):
                lambda line: compare.cat_hang_up(line, held),
            "cat": compare.cat_hang_up,
            "door": lambda line: compare.door_hang_up(args.door, line),
        }
        for line in ("tcp", "pty"):
            taken = {name: [] for name in kinds}
            for _ in range(args.runs):
                for name, run in kinds.items():
                    taken[name].append(run(line))
            for name, values in taken.items():
                print("%-4s %-22s median %s ms  range %s-%s" %
                      ((line, name) + compare.summary(values, 1e3, "%.3f")))


if __name__ == "__main__":
    main()
