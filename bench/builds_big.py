"""Builds of the door side by side on the 64 KiB display file, with cat of the same bytes.

Each run shows the file once with every build and then has cat deliver it, in turn, on a fresh
line each time; the median, the quartiles and the range of each are printed. A change to how a
long screen goes out is judged on many more runs than bench/compare's ten: on a pseudo-terminal
the spread of one build's runs is wider than most changes.

    python3 bench/builds_big.py [--runs N] [--line tcp|pty] [--sysop] NAME=BINARY...

e.g. python3 bench/builds_big.py --runs 80 --line pty before=/tmp/cordavel.old after=build-release/cordavel
"""

import argparse
import statistics

import compare


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--line", choices=["tcp", "pty"], default="pty")
    parser.add_argument("--sysop", action="store_true", help="a sysop's terminal attached")
    parser.add_argument("builds", nargs="+", metavar="NAME=BINARY")
    args = parser.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    taken = {name: [] for name, _ in builds}
    taken["cat"] = []
    for _ in range(args.runs):
        for name, binary in builds:
            taken[name].append(compare.door_big(binary, args.line, args.sysop))
        cat = compare.RunningCat(args.line)
        try:
            taken["cat"].append(cat.deliver_warm(compare.big_file(), compare.BIG_END))
        finally:
            cat.close()
    print("64 KiB display file, key to last byte, %s%s, %d runs" %
          (args.line, ", sysop's terminal attached" if args.sysop else "", args.runs))
    for name, values in taken.items():
        values = sorted(v * 1e3 for v in values)
        quarter = len(values) // 4
        print("%-10s median %.3f ms  quartiles %.3f-%.3f  range %.3f-%.3f" %
              (name, statistics.median(values), values[quarter], values[-quarter - 1], values[0],
               values[-1]))


if __name__ == "__main__":
    main()
