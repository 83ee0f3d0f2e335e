"""Builds of the door side by side, with cat, on one measure of bench/compare: the 64 KiB display
file (key to last byte) or the caller's hang-up (to the door's exit).

Each run takes the measure once with every build and then with cat, in turn, on a fresh line each
time; the median, the quartiles and the range of each are printed. A change is judged on many
more runs than bench/compare's ten: on this VM the spread of one build's runs is wider than most
changes.

    python3 bench/builds.py [--measure big|hangup] [--runs N] [--line tcp|pty] [--sysop]
                            NAME=BINARY...

e.g. python3 bench/builds.py --runs 80 --line pty before=/tmp/cordavel.old after=build-release/cordavel
"""

import argparse
import statistics

import compare


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--measure", choices=["big", "hangup"], default="big")
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--line", choices=["tcp", "pty"], default="pty")
    parser.add_argument("--sysop", action="store_true",
                        help="a sysop's terminal attached (the display file only)")
    parser.add_argument("builds", nargs="+", metavar="NAME=BINARY")
    args = parser.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    taken = {name: [] for name, _ in builds}
    taken["cat"] = []
    for _ in range(args.runs):
        for name, binary in builds:
            if args.measure == "big":
                taken[name].append(compare.door_big(binary, args.line, args.sysop))
            else:
                taken[name].append(compare.door_hang_up(binary, args.line))
        if args.measure == "hangup":
            taken["cat"].append(compare.cat_hang_up(args.line))
            continue
        cat = compare.RunningCat(args.line)
        try:
            taken["cat"].append(cat.deliver_warm(compare.big_file(), compare.BIG_END))
        finally:
            cat.close()
    what = ("64 KiB display file, key to last byte" if args.measure == "big" else
            "caller's hang-up to exit")
    print("%s, %s%s, %d runs" % (what, args.line,
                                 ", sysop's terminal attached" if args.sysop else "", args.runs))
    for name, values in taken.items():
        values = sorted(v * 1e3 for v in values)
        quarter = len(values) // 4
        print("%-10s median %.3f ms  quartiles %.3f-%.3f  range %.3f-%.3f" %
              (name, statistics.median(values), values[quarter], values[-quarter - 1], values[0],
               values[-1]))


if __name__ == "__main__":
    main()
