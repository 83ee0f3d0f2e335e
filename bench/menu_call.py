"""One long call against the real door binary: the caller, on a socket pair, views the
instructions and goes back to the menu again and again.

Prints the door's resident memory at several pass counts (VmHWM and VmRSS from /proc while the
door waits at the menu) and its peak over the whole life of the process (getrusage, through GNU
time, which starts the door from its own small process), the resident memory by mapping, the time
from the key that leaves the instructions to the last byte of the repainted menu beside cat
relaying the same bytes to a socket, and (under strace) the system calls of a pass.

Run through bench/menu_call.sh, which builds the release binary first.
"""

import argparse
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from side_by_side import (GNU_TIME, GUARD, MENU_END, PROMPT, Door, rss_by_mapping,  # noqa: E402
                          status_kb)


def start_call(binary, sysop, locale, peak, args=()):
    """The door at the menu, the caller on a socket pair, the sysop headless or on a
    pseudo-terminal (SYSOP "pty")."""
    call = Door(binary, "pair", sysop=sysop == "pty", peak=peak, locale=locale, args=args)
    call.to_menu()
    return call


def one_pass(call):
    """The instructions, then the menu again; the seconds from the key at the instructions'
    prompt to the menu's last byte, and where the menu's bytes started."""
    call.io.send(b"i")
    call.io.wait_for(PROMPT, call.proc)
    menu_from = len(call.io.data)
    sent = time.perf_counter()
    call.io.send(b" ")
    arrived = call.io.wait_for(MENU_END, call.proc)
    return arrived - sent, menu_from


def run_call(binary, sysop, locale, checkpoints):
    call = start_call(binary, sysop, locale, peak=os.access(GNU_TIME, os.X_OK))
    rows = []
    paint = []
    menu_bytes = b""
    started = time.perf_counter()
    for done in range(1, checkpoints[-1] + 1):
        seconds, menu_from = one_pass(call)
        paint.append(seconds)
        if done == 1:
            menu_bytes = bytes(call.io.data[menu_from:call.io.seen])
        if done in checkpoints:
            rows.append((done, status_kb(call.pid, "VmHWM"), status_kb(call.pid, "VmRSS")))
    elapsed = time.perf_counter() - started
    mappings = rss_by_mapping(call.pid)
    peak = call.finish()
    return rows, peak, elapsed, paint, menu_bytes, mappings


def syscalls_per_pass(binary, passes):
    """System calls of the headless door per pass, counted by strace attached at the menu."""
    if not shutil.which("strace"):
        return None
    call = start_call(binary, "headless", "C.UTF-8", peak=False)
    out = tempfile.mktemp(prefix="cordavel-bench-strace-")
    tracer = subprocess.Popen(["strace", "-f", "-c", "-o", out, "-p", str(call.pid)],
                              stderr=subprocess.PIPE, text=True)
    tracer.stderr.readline()  # "strace: Process N attached"
    for _ in range(passes):
        one_pass(call)
    call.finish()
    tracer.wait(timeout=GUARD)
    counts = {}
    with open(out) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and re.fullmatch(r"[\d.]+", fields[0]) and fields[-1] != "total":
                counts[fields[-1]] = int(fields[3])
    os.unlink(out)
    per_pass = [(name, n / passes) for name, n in counts.items() if n / passes >= 0.05]
    return sorted(per_pass, key=lambda c: -c[1])


def cat_times(data, reps, running):
    """Seconds for cat to deliver DATA to a socket: started afresh each time, or already running
    and fed through a pipe (as the door is woken by a key)."""
    with tempfile.NamedTemporaryFile(prefix="cordavel-bench-menu-") as f:
        f.write(data)
        f.flush()
        times = []
        if not running:
            for _ in range(reps):
                ours, theirs = socket.socketpair()
                start = time.perf_counter()
                cat = subprocess.Popen(["cat", f.name], stdout=theirs.fileno())
                theirs.close()
                got = 0
                while got < len(data):
                    got += len(ours.recv(1 << 16))
                times.append(time.perf_counter() - start)
                cat.wait()
                ours.close()
            return times
        ours, theirs = socket.socketpair()
        cat = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=theirs.fileno(), bufsize=0)
        theirs.close()
        for _ in range(reps):
            start = time.perf_counter()
            cat.stdin.write(data)
            got = 0
            while got < len(data):
                got += len(ours.recv(1 << 16))
            times.append(time.perf_counter() - start)
        cat.stdin.close()
        cat.wait()
        ours.close()
        return times


def micro(values):
    return "median %7.1f us   p90 %7.1f us" % (statistics.median(values) * 1e6,
                                                 sorted(values)[int(len(values) * 0.9)] * 1e6)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--passes", default="100,500,2000",
                        help="pass counts at which to read the memory (the last one is the total)")
    parser.add_argument("--sysop", choices=["headless", "pty", "both"], default="both")
    parser.add_argument("--locale", default="C.UTF-8", help="LC_ALL of the door")
    parser.add_argument("--no-cat", action="store_true", help="skip the comparison with cat")
    parser.add_argument("--syscalls", type=int, default=200, metavar="PASSES",
                        help="passes to count system calls over under strace (0: none)")
    args = parser.parse_args()
    checkpoints = sorted(int(n) for n in args.passes.split(","))
    sides = ["headless", "pty"] if args.sysop == "both" else [args.sysop]

    print("door: %s (LC_ALL=%s)" % (os.path.realpath(args.binary), args.locale))
    menu_bytes = b""
    for sysop in sides:
        rows, peak, elapsed, paint, menu_bytes, mappings = run_call(args.binary, sysop,
                                                                    args.locale, checkpoints)
        print("\nsysop %s: %d passes (instructions, then the menu) in %.2f s" %
              (sysop, checkpoints[-1], elapsed))
        print("    passes   VmHWM kB   VmRSS kB")
        for done, hwm, rss in rows:
            print("%10d %10d %10d" % (done, hwm, rss))
        if peak is not None:
            print("  peak of the whole run (getrusage, by GNU time): %d kB" % peak)
        print("  resident kB by mapping after the last pass: " +
              ", ".join("%s %d" % item for item in mappings))
        print("  menu paint (key at the instructions' prompt to the menu's last byte, %d bytes):"
              % len(menu_bytes))
        print("    door         " + micro(paint))
    if not args.no_cat:
        print("    cat, started " + micro(cat_times(menu_bytes, 500, running=False)))
        print("    cat, running " + micro(cat_times(menu_bytes, 500, running=True)))
    if args.syscalls:
        counts = syscalls_per_pass(args.binary, args.syscalls)
        if counts:
            print("  system calls per pass, headless (strace -c over %d passes): " % args.syscalls
                  + ", ".join("%s %.1f" % c for c in counts))


if __name__ == "__main__":
    main()
