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
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "shop")

TITLE_PROMPT = b"Hit any key to continue."
PROMPT = b"Hit any key to continue"
MENU_END = b"Press the letter of your choice.\r\n"
GUARD = 30.0  # seconds: a failure guard for each wait, never a pacing device
GNU_TIME = "/usr/bin/time"


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(n) for n in f.read().split()]
    except OSError:
        return []


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def rss_by_mapping(pid):
    """Resident kB of each mapping of PID, grouped by what is mapped, largest first."""
    groups = {}
    name = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5:
                path = fields[5] if len(fields) > 5 else "[anonymous]"
                name = os.path.basename(path) if path.startswith("/") else path
            elif fields[0] == "Rss:":
                groups[name] = groups.get(name, 0) + int(fields[1])
    return sorted(((k, v) for k, v in groups.items() if v), key=lambda item: -item[1])


class Call:
    """The door in a scratch copy of the sample shop, the caller on a socket pair, the sysop
    headless or on a pseudo-terminal that is read and thrown away. With PEAK the door is started
    by GNU time, which reports its peak resident memory when it ends."""

    def __init__(self, binary, sysop, locale, peak):
        self.dir = tempfile.mkdtemp(prefix="cordavel-bench-")
        for name in os.listdir(SAMPLE):
            shutil.copy(os.path.join(SAMPLE, name), os.path.join(self.dir, name))
        door_sys = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JOHN SMITH",
                    "SPRINGFIELD", "555-555-0100", "555-555-0101", "SECRET", "10", "1",
                    "12-22-26", "3600", "600", "GR", "23"]
        with open(os.path.join(self.dir, "DOOR.SYS"), "wb") as out:
            out.write("".join(line + "\r\n" for line in door_sys).encode())
        self.sock, door_end = socket.socketpair()
        argv = [os.path.realpath(binary), "cordavel.cfg", "--line", "fd:%d" % door_end.fileno()]
        self.peak_file = None
        if peak:
            self.peak_file = os.path.join(self.dir, "peak")
            argv = [GNU_TIME, "-f", "%M", "-o", self.peak_file] + argv
        self.master = None
        slave = None
        if sysop == "pty":
            self.master, slave = os.openpty()
            argv += ["--sysop-tty", os.ttyname(slave)]
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": locale,
               "HOME": self.dir}
        self.proc = subprocess.Popen(argv, cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     pass_fds=[door_end.fileno()])
        door_end.close()
        if slave is not None:
            os.close(slave)
        self.data = bytearray()
        self.seen = 0  # where the next wait starts looking
        self.pid = self.proc.pid

    def wait_for(self, needle):
        """Read until NEEDLE has arrived after everything waited for before; returns the time
        at which its last byte came."""
        deadline = time.monotonic() + GUARD
        sources = [self.sock] + ([self.master] if self.master is not None else [])
        while True:
            at = self.data.find(needle, self.seen)
            if at >= 0:
                self.seen = at + len(needle)
                return time.perf_counter()
            left = deadline - time.monotonic()
            if left <= 0 or self.proc.poll() is not None:
                raise SystemExit("the door did not send %r (code %s)"
                                 % (needle, self.proc.returncode))
            ready, _, _ = select.select(sources, [], [], left)
            for source in ready:
                if source is self.sock:
                    chunk = self.sock.recv(1 << 16)
                    if not chunk:
                        raise SystemExit("the door closed the line")
                    self.data += chunk
                else:
                    try:
                        os.read(self.master, 1 << 16)
                    except OSError:
                        sources.remove(self.master)

    def to_menu(self):
        """The title, the sample's start-up screen, then the menu; finds the door's own process
        (the child of GNU time when it started the door)."""
        self.wait_for(TITLE_PROMPT)
        if self.peak_file:
            self.pid = children(self.proc.pid)[0]
        self.send(b" ")
        self.wait_for(PROMPT)
        self.send(b" ")
        self.wait_for(MENU_END)

    def send(self, data):
        self.sock.sendall(data)

    def finish(self):
        """Quit at the menu; the peak resident kB that GNU time reports, or None."""
        self.send(b"q")
        self.proc.wait(timeout=GUARD)
        self.sock.close()
        if self.master is not None:
            os.close(self.master)
        peak = None
        if self.peak_file:
            with open(self.peak_file) as f:
                peak = int(f.read().split()[-1])
        shutil.rmtree(self.dir, ignore_errors=True)
        if self.proc.returncode != 0:
            raise SystemExit("the door ended with code %d" % self.proc.returncode)
        return peak


def one_pass(call):
    """The instructions, then the menu again; the seconds from the key at the instructions'
    prompt to the menu's last byte, and where the menu's bytes started."""
    call.send(b"i")
    call.wait_for(PROMPT)
    menu_from = len(call.data)
    sent = time.perf_counter()
    call.send(b" ")
    arrived = call.wait_for(MENU_END)
    return arrived - sent, menu_from


def run_call(binary, sysop, locale, checkpoints):
    call = Call(binary, sysop, locale, peak=os.access(GNU_TIME, os.X_OK))
    call.to_menu()
    rows = []
    paint = []
    menu_bytes = b""
    started = time.perf_counter()
    for done in range(1, checkpoints[-1] + 1):
        seconds, menu_from = one_pass(call)
        paint.append(seconds)
        if done == 1:
            menu_bytes = bytes(call.data[menu_from:call.seen])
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
    call = Call(binary, "headless", "C.UTF-8", peak=False)
    call.to_menu()
    out = os.path.join(call.dir, "strace")
    tracer = subprocess.Popen(["strace", "-f", "-c", "-o", out, "-p", str(call.pid)],
                              stderr=subprocess.PIPE, text=True)
    tracer.stderr.readline()  # "strace: Process N attached"
    for _ in range(passes):
        one_pass(call)
    call.send(b"q")
    call.proc.wait(timeout=GUARD)
    tracer.wait(timeout=GUARD)
    counts = {}
    with open(out) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and re.fullmatch(r"[\d.]+", fields[0]) and fields[-1] != "total":
                counts[fields[-1]] = int(fields[3])
    call.sock.close()
    shutil.rmtree(call.dir, ignore_errors=True)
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


def idle_peak(argv):
    """VmHWM in kB of a program that copies its standard input to its standard output, once it
    has copied one byte."""
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0,
                            env={"LC_ALL": "C.UTF-8"})
    proc.stdin.write(b"x")
    proc.stdout.read(1)
    peak = status_kb(proc.pid, "VmHWM")
    proc.stdin.close()
    proc.wait()
    return peak


def micro(values):
    return "median %7.1f us   p90 %7.1f us" % (statistics.median(values) * 1e6,
                                                 sorted(values)[int(len(values) * 0.9)] * 1e6)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary", nargs="?")
    parser.add_argument("--passes", default="100,500,2000",
                        help="pass counts at which to read the memory (the last one is the total)")
    parser.add_argument("--sysop", choices=["headless", "pty", "both"], default="both")
    parser.add_argument("--locale", default="C.UTF-8", help="LC_ALL of the door")
    parser.add_argument("--no-cat", action="store_true", help="skip the comparison with cat")
    parser.add_argument("--syscalls", type=int, default=200, metavar="PASSES",
                        help="passes to count system calls over under strace (0: none)")
    parser.add_argument("--idle", nargs="+", metavar="PROGRAM",
                        help="only print the VmHWM of each of these copy programs, for scale")
    args = parser.parse_args()
    if args.idle:
        for program in args.idle:
            print("%-40s VmHWM %5d kB" % (os.path.basename(program), idle_peak([program])))
        return
    if not args.binary:
        parser.error("the door binary is needed")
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
    sys.dont_write_bytecode = True
    main()
