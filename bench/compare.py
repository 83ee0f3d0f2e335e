"""The door beside cat of the same bytes, measured in one interleaved run.

Each measure is taken RUNS times (ten by default), the door and cat taking turns, and printed as
the median and the range, in a table headed by the machine (bench/RESULTS.md holds the latest).
The door runs on a scratch copy of the sample shop with an ANSI caller; the caller is an accepted
TCP socket on 127.0.0.1 (or a socket pair, or a pseudo-terminal), the sysop headless or on a
pseudo-terminal that is read and thrown away (bench/side_by_side.py runs both).

Run through bench/compare, which builds the release door first. The repaint's write calls are
counted with strace attached to the door and to cat (the row is left out when strace is missing).
"""

import argparse
import datetime
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from side_by_side import (BIG_END, GNU_TIME, GUARD, MENU_END, PROMPT, TITLE_PROMPT,  # noqa: E402
                          Door, Reader, ReadingCat, RunningCat, big_file, caller_line, close_end,
                          cpu_ns, in_turn, machine, status_kb, summary,
                          tcp_info_data_segs_in)


def door_first_byte(binary, line):
    door = Door(binary, line)
    try:
        return door.io.wait_first_byte() - door.started
    finally:
        door.close()


def cat_first_byte(path, line):
    caller, cat_end, _ = caller_line(line)
    fd = cat_end.fileno() if isinstance(cat_end, socket.socket) else cat_end
    start = time.perf_counter()
    proc = subprocess.Popen(["cat", path], stdout=fd, stdin=subprocess.DEVNULL)
    close_end(cat_end)
    t = Reader(caller).wait_first_byte() - start
    proc.wait()
    close_end(caller)
    return t


def door_big(binary, line, sysop):
    door = Door(binary, line, sysop=sysop, big=True)
    try:
        door.to_menu()
        start = time.perf_counter()
        door.io.send(b"i")
        return door.io.wait_for(BIG_END, door.proc) - start
    finally:
        door.close()


class WriteCounter:
    """strace attached to PID for a while: the write system calls it made meanwhile (write,
    writev, send, sendto, sendmsg). /proc/PID/io counts no send calls, so it cannot serve."""

    CALLS = "write,writev,pwrite64,sendto,sendmsg,sendmmsg"

    def __init__(self, pid):
        self.out = tempfile.mktemp(prefix="cordavel-compare-strace-")
        self.proc = subprocess.Popen(["strace", "-qq", "-p", str(pid), "-e", "trace=" + self.CALLS,
                                      "-e", "signal=none", "-o", self.out],
                                     stderr=subprocess.PIPE)
        # strace is attached once the traced process is stopped and resumed: its status says so.
        deadline = time.monotonic() + GUARD
        while not self.attached(pid):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise SystemExit("strace could not attach to %d" % pid)
            time.sleep(0.001)

    @staticmethod
    def attached(pid):
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("TracerPid:"):
                    return int(line.split()[1]) != 0
        return False

    def stop(self):
        self.proc.send_signal(2)
        self.proc.wait(timeout=GUARD)
        with open(self.out) as f:
            calls = [l for l in f if l.split("(", 1)[0].strip() in self.CALLS.split(",")]
        os.unlink(self.out)
        return len(calls)


def door_menu(binary, count_writes=False):
    """(seconds, TCP data segments, the menu's bytes) of a menu repaint after the instructions;
    with COUNT_WRITES, (write calls, None, None) of the repaint under strace instead."""
    door = Door(binary, "tcp")
    try:
        door.to_menu()
        door.io.send(b"i")
        door.io.wait_for(PROMPT, door.proc)
        counter = WriteCounter(door.pid) if count_writes else None
        segs = tcp_info_data_segs_in(door.caller)
        start = time.perf_counter()
        door.io.send(b" ")
        took = door.io.wait_for(MENU_END, door.proc) - start
        if counter:
            time.sleep(0.01)  # anything the repaint still writes after its last byte
            return counter.stop(), None, None
        menu = bytes(door.io.data[door.io.data.rfind(PROMPT) + len(PROMPT):door.io.seen])
        return took, tcp_info_data_segs_in(door.caller) - segs, menu
    finally:
        door.close()


def cat_menu(menu, count_writes=False):
    cat = RunningCat("tcp")
    try:
        cat.deliver(b"x", b"x")  # cat has started and copied once
        counter = WriteCounter(cat.proc.pid) if count_writes else None
        segs = tcp_info_data_segs_in(cat.caller)
        took = cat.deliver(menu, MENU_END)
        if counter:
            time.sleep(0.01)
            return counter.stop(), None
        return took, tcp_info_data_segs_in(cat.caller) - segs
    finally:
        cat.close()


def door_call(binary, peak):
    """A whole call: start, title, start-up screen, menu, instructions, menu, quit. (seconds from
    exec to exit, every byte the caller received, the peak resident kB)."""
    door = Door(binary, "tcp", peak=peak)
    try:
        door.to_menu()
        door.io.send(b"i")
        door.io.wait_for(PROMPT, door.proc)
        door.io.send(b" ")
        door.io.wait_for(MENU_END, door.proc)
        # GNU time's figure (the kernel's ru_maxrss) has read up to 170 kB under the door's own
        # high-water mark of the same call; the higher of the two is the one given.
        hwm_kb = status_kb(door.door_pid(), "VmHWM") if peak else None
        ended = door.quit()
        took = ended - door.started
        try:
            while True:
                door.io.read_caller()
        except EOFError:
            pass
        data = bytes(door.io.data)
    finally:
        peak_kb = door.close()
    if hwm_kb is not None and peak_kb is not None:
        peak_kb = max(peak_kb, hwm_kb)
    return took, data, peak_kb


def cat_call(path, peak):
    caller, cat_end, _ = caller_line("tcp")
    peak_file = path + ".peak"
    argv = ["cat", path]
    if peak:
        argv = [GNU_TIME, "-f", "%M", "-o", peak_file] + argv
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=cat_end.fileno(), stdin=subprocess.DEVNULL)
    cat_end.close()
    proc.wait()
    took = time.perf_counter() - start
    caller.close()
    kb = None
    if peak:
        with open(peak_file) as f:
            kb = int(f.read().split()[-1])
    return took, kb


def door_hang_up(binary, line):
    door = Door(binary, line)
    try:
        door.to_menu()
        time.sleep(0.02)  # the door is in its key wait
        return door.hang_up()
    finally:
        door.close()


def cat_hang_up(line, argv=("cat",)):
    """cat (or ARGV) reading the caller's line: from the caller's hang-up to its exit."""
    cat = ReadingCat(line, argv)
    try:
        time.sleep(0.02)
        return cat.hang_up()
    finally:
        cat.close()


def idle_cpu(binary, runs, seconds):
    """Processor seconds over SECONDS of RUNS doors at the title prompt and RUNS cats waiting on
    a socket, all waiting at the same time."""
    doors = [Door(binary, "tcp") for _ in range(runs)]
    cats = [ReadingCat("tcp") for _ in range(runs)]
    try:
        for door in doors:
            door.io.wait_for(TITLE_PROMPT, door.proc)
        time.sleep(0.2)
        before_d = [cpu_ns(d.pid) for d in doors]
        before_c = [cpu_ns(c.pid) for c in cats]
        time.sleep(seconds)
        door_s = [(cpu_ns(d.pid) - b) / 1e9 for d, b in zip(doors, before_d)]
        cat_s = [(cpu_ns(c.pid) - b) / 1e9 for c, b in zip(cats, before_c)]
    finally:
        for door in doors:
            door.close()
        for cat in cats:
            cat.close()
    return door_s, cat_s


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--only", help="comma-separated measures to take (first,big,menu,call,"
                        "idle,hangup)")
    args = parser.parse_args()
    only = set(args.only.split(",")) if args.only else None
    want = lambda name: only is None or name in only
    binary = args.binary
    runs = args.runs
    scratch = tempfile.mkdtemp(prefix="cordavel-compare-cat-")
    results = {}  # name -> (door values, cat values, unit scale, format, goal text)

    def add(name, door_value, cat_value):
        d, c = results.setdefault(name, ([], []))
        d.append(door_value)
        if cat_value is not None:
            c.append(cat_value)

    big_path = os.path.join(scratch, "big")
    with open(big_path, "wb") as f:
        f.write(big_file())
    big = big_file()
    _, call_bytes, _ = door_call(binary, peak=False)
    call_path = os.path.join(scratch, "call")
    with open(call_path, "wb") as f:
        f.write(call_bytes)
    title_path = os.path.join(scratch, "title")
    with open(title_path, "wb") as f:
        f.write(call_bytes[:call_bytes.find(TITLE_PROMPT) + len(TITLE_PROMPT)])
    menu = door_menu(binary)[2]
    count_writes = shutil.which("strace") is not None

    started = time.time()
    for run in range(runs):
        pair = lambda door_fn, cat_fn: in_turn(run, door_fn, cat_fn)
        if want("first"):
            for line in ("tcp", "pair"):
                d, c = pair(lambda: door_first_byte(binary, line),
                            lambda: cat_first_byte(title_path, line))
                add("first-" + line, d, c)
        if want("big"):
            for line in ("tcp", "pty"):
                for sysop in (False, True):
                    cat = RunningCat(line)
                    try:
                        cat.deliver(b"x", b"x")
                        d, c = pair(lambda: door_big(binary, line, sysop),
                                    lambda: cat.deliver_warm(big, BIG_END))
                    finally:
                        cat.close()
                    add("big-%s-%s" % (line, "sysop" if sysop else "headless"), d, c)
        if want("menu"):
            d, c = pair(lambda: door_menu(binary), lambda: cat_menu(menu))
            add("menu-time", d[0], c[0])
            add("menu-segments", d[1], c[1])
            if count_writes:
                d, c = pair(lambda: door_menu(binary, True), lambda: cat_menu(menu, True))
                add("menu-writes", d[0], c[0])
        if want("call"):
            d, c = pair(lambda: door_call(binary, peak=True), lambda: cat_call(call_path, True))
            add("call-time", d[0], c[0])
            add("peak-kb", d[2], c[1])
        if want("hangup"):
            for line in ("tcp", "pty"):
                d, c = pair(lambda: door_hang_up(binary, line), lambda: cat_hang_up(line))
                add("hangup-" + line, d, c)
    if want("idle"):
        d, c = idle_cpu(binary, runs, args.idle_seconds)
        results["idle-cpu"] = (d, c)
    elapsed = time.time() - started
    shutil.rmtree(scratch, ignore_errors=True)

    rows = [
        ("first-tcp", "exec to the first byte, TCP", 1e3, "%.2f", "ms", "not slower than cat"),
        ("first-pair", "exec to the first byte, socket pair", 1e3, "%.2f", "ms",
         "not slower than cat"),
        ("big-tcp-headless", "64 KiB display file, key to last byte, TCP", 1e3, "%.2f", "ms",
         "within 1.5x of cat"),
        ("big-tcp-sysop", "the same, sysop's terminal attached", 1e3, "%.2f", "ms",
         "within 1.5x of cat"),
        ("big-pty-headless", "64 KiB display file, pty", 1e3, "%.2f", "ms", "within 1.5x of cat"),
        ("big-pty-sysop", "the same, sysop's terminal attached", 1e3, "%.2f", "ms",
         "within 1.5x of cat"),
        ("menu-time", "menu repaint, key to last byte, TCP", 1e3, "%.3f", "ms", "-"),
        ("menu-writes", "menu repaint, write calls (strace)", 1, "%.0f", "", "-"),
        ("menu-segments", "menu repaint, TCP data segments", 1, "%.0f", "", "-"),
        ("call-time", "a scripted whole call, exec to exit, TCP", 1e3, "%.1f", "ms", "-"),
        ("idle-cpu", "idle CPU over %.0f s" % args.idle_seconds, 1e3, "%.3f", "ms", "-"),
        ("peak-kb", "peak resident memory, whole call (the higher of VmHWM before Q and GNU time)", 1, "%.0f", "kB", "under 1,000 kB"),
        ("hangup-tcp", "caller's hang-up to exit, TCP", 1e3, "%.3f", "ms", "under 0.4 ms"),
        ("hangup-pty", "caller's hang-up to exit, pty", 1e3, "%.3f", "ms", "under 0.4 ms"),
    ]
    lines = ["| measure | door: median (range) | cat: median (range) | door / cat | goal |",
             "|---|---|---|---|---|"]
    for key, label, scale, fmt, unit, goal in rows:
        if key not in results:
            continue
        d, c = results[key]
        dm, dlo, dhi = summary(d, scale, fmt)
        cell_d = "%s %s (%s-%s)" % (dm, unit, dlo, dhi)
        if c:
            cm, clo, chi = summary(c, scale, fmt)
            cell_c = "%s %s (%s-%s)" % (cm, unit, clo, chi)
            ratio = ("%.2f" % (statistics.median(d) / statistics.median(c))
                     if statistics.median(c) else "-")
        else:
            cell_c, ratio = "-", "-"
        lines.append("| %s | %s | %s | %s | %s |" % (label, cell_d, cell_c, ratio, goal))
    header = ("%d interleaved runs, %s, %.0f s; door %s" %
              (runs, datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M UTC"), elapsed,
               os.path.relpath(os.path.realpath(binary))))
    print("\n".join([header, "", "Machine: " + machine(), ""] + lines))


if __name__ == "__main__":
    main()
