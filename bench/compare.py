"""The door beside cat of the same bytes, measured in one interleaved run.

Each measure is taken RUNS times (ten by default), the door and cat taking turns, and printed as
the median and the range; the table also goes to bench/RESULTS.md with the machine. The door runs
on a scratch copy of the sample shop with an ANSI caller; the caller is an accepted TCP socket on
127.0.0.1 (or a socket pair, or a pseudo-terminal), the sysop headless or on a pseudo-terminal
that is read and thrown away.

Run through bench/compare, which builds the release door first. The repaint's write calls are
counted with strace attached to the door and to cat (the row is left out when strace is missing).
"""

import argparse
import datetime
import os
import platform
import select
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import tty

from menu_call import children, status_kb  # the /proc readers of the memory benchmark

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "shop")
GNU_TIME = "/usr/bin/time"
GUARD = 30.0  # seconds: a failure guard for each wait, never a pacing device

TITLE_PROMPT = b"Hit any key to continue."
PROMPT = b"Hit any key to continue"
MENU_END = b"Press the letter of your choice.\r\n"
BIG_END = b"-- the end of the 64 KiB file --\r\n"
BIG_SIZE = 65536


def big_file():
    """64 KiB of ANSI text: 770 coloured lines of 83 to 85 bytes and the end mark."""
    lines = []
    size = len(BIG_END)
    n = 0
    while True:
        line = b"\x1b[1;3%dm%04d " % (1 + n % 7, n) + b"catalogue line of the big screen " * 2
        line = line[:78] + b"\r\n"
        if size + len(line) > BIG_SIZE:
            break
        lines.append(line)
        size += len(line)
        n += 1
    body = b"".join(lines)
    body += b"." * (BIG_SIZE - len(BIG_END) - len(body))
    return body + BIG_END


def tcp_info_data_segs_in(sock):
    """Data segments the socket has received (tcpi_data_segs_in)."""
    info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 256)
    return struct.unpack_from("I", info, 152)[0]


def cpu_ns(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


def caller_line(kind):
    """(the caller's end, the door's end, the --line value) of a line of KIND."""
    if kind == "tcp":
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        caller = socket.create_connection(listener.getsockname())
        door_end, _ = listener.accept()
        listener.close()
        caller.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return caller, door_end, "fd:%d" % door_end.fileno()
    if kind == "pair":
        caller, door_end = socket.socketpair()
        return caller, door_end, "fd:%d" % door_end.fileno()
    master, slave = os.openpty()
    tty.setraw(slave)
    return master, slave, "tty:" + os.ttyname(slave)


class Reader:
    """What the caller (a socket or a pseudo-terminal's master) receives, with the sysop's
    pseudo-terminal drained beside it."""

    def __init__(self, caller, sysop_master=None):
        self.caller = caller
        self.is_socket = isinstance(caller, socket.socket)
        self.sysop = sysop_master
        self.data = bytearray()
        self.seen = 0

    def fileno_of(self, source):
        return source.fileno() if isinstance(source, socket.socket) else source

    def read_caller(self):
        if self.is_socket:
            chunk = self.caller.recv(1 << 17)
        else:
            try:
                chunk = os.read(self.caller, 1 << 17)
            except OSError:
                chunk = b""
        if not chunk:
            raise EOFError("the door closed the line")
        self.data += chunk

    def wait_for(self, needle, proc=None):
        """Read until NEEDLE has come after what was waited for before; the time of its arrival."""
        deadline = time.monotonic() + GUARD
        sources = [self.caller] + ([self.sysop] if self.sysop is not None else [])
        looked = self.seen  # bytes before this are known not to start NEEDLE
        while True:
            at = self.data.find(needle, looked)
            if at >= 0:
                self.seen = at + len(needle)
                return time.perf_counter()
            looked = max(self.seen, len(self.data) - len(needle) + 1)
            if time.monotonic() > deadline or (proc and proc.poll() is not None):
                raise SystemExit("the door did not send %r" % needle)
            ready, _, _ = select.select(sources, [], [], 1.0)
            for source in ready:
                if source is self.caller:
                    self.read_caller()
                    # What the caller got is searched before the sysop's terminal is read, so
                    # that draining that terminal never counts in the caller's time.
                    break
                else:
                    try:
                        os.read(source, 1 << 17)
                    except OSError:
                        sources.remove(source)

    def wait_first_byte(self):
        ready, _, _ = select.select([self.caller], [], [], GUARD)
        if not ready:
            raise SystemExit("no first byte")
        t = time.perf_counter()
        self.read_caller()
        return t

    def send(self, data):
        if self.is_socket:
            self.caller.sendall(data)
        else:
            os.write(self.caller, data)


class Door:
    """One call of the door on a scratch shop; BIG makes the instructions the 64 KiB file."""

    def __init__(self, binary, line="tcp", sysop=False, big=False, peak=False):
        self.dir = tempfile.mkdtemp(prefix="cordavel-compare-")
        for name in os.listdir(SAMPLE):
            shutil.copy(os.path.join(SAMPLE, name), os.path.join(self.dir, name))
        if big:
            with open(os.path.join(self.dir, "INSTRUCT.ANS"), "wb") as f:
                f.write(big_file())
        door_sys = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JOHN SMITH",
                    "SPRINGFIELD", "555-555-0100", "555-555-0101", "SECRET", "10", "1",
                    "12-22-26", "3600", "600", "GR", "23"]
        with open(os.path.join(self.dir, "DOOR.SYS"), "wb") as out:
            out.write("".join(l + "\r\n" for l in door_sys).encode())
        self.caller, door_end, spec = caller_line(line)
        argv = [os.path.realpath(binary), "cordavel.cfg", "--line", spec]
        self.peak_file = None
        if peak:
            self.peak_file = os.path.join(self.dir, "peak")
            argv = [GNU_TIME, "-f", "%M", "-o", self.peak_file] + argv
        self.sysop_master = None
        sysop_slave = None
        if sysop:
            self.sysop_master, sysop_slave = os.openpty()
            argv += ["--sysop-tty", os.ttyname(sysop_slave)]
        env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8", "HOME": self.dir}
        fds = [door_end.fileno()] if isinstance(door_end, socket.socket) else []
        self.started = time.perf_counter()
        self.proc = subprocess.Popen(argv, cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     pass_fds=fds)
        # A pseudo-terminal's master reads as hung up while no slave is open: the slave stays
        # open here until the door has ended.
        self.held = []
        if isinstance(door_end, socket.socket):
            door_end.close()
        else:
            self.held.append(door_end)
        if sysop_slave is not None:
            os.close(sysop_slave)
        self.io = Reader(self.caller, self.sysop_master)
        self.pid = self.proc.pid
        self.ended = os.pidfd_open(self.proc.pid)

    def door_pid(self):
        if self.peak_file and self.pid == self.proc.pid:
            kids = children(self.proc.pid)
            if kids:
                self.pid = kids[0]
        return self.pid

    def to_menu(self):
        self.io.wait_for(TITLE_PROMPT, self.proc)
        self.door_pid()
        self.io.send(b" ")
        self.io.wait_for(PROMPT, self.proc)
        self.io.send(b" ")
        self.io.wait_for(MENU_END, self.proc)

    def hang_up(self):
        """Close the caller's end; the seconds until the door has ended."""
        start = time.perf_counter()
        if isinstance(self.caller, socket.socket):
            self.caller.close()
        else:
            os.close(self.caller)
        return self.wait_end() - start

    def wait_end(self):
        """The time the door's process ended. Popen.wait with a timeout polls with sleeps of
        0.5 ms and more, so the end is watched through a process descriptor instead."""
        ready, _, _ = select.select([self.ended], [], [], GUARD)
        t = time.perf_counter()
        if not ready:
            raise SystemExit("the door did not end")
        self.proc.wait()
        return t

    def quit(self):
        self.io.send(b"q")
        return self.wait_end()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.ended)
        for end in [self.caller, self.sysop_master] + self.held:
            try:
                if isinstance(end, socket.socket):
                    end.close()
                elif end is not None:
                    os.close(end)
            except OSError:
                pass
        peak = None
        if self.peak_file and os.path.exists(self.peak_file):
            with open(self.peak_file) as f:
                peak = int(f.read().split()[-1])
        shutil.rmtree(self.dir, ignore_errors=True)
        return peak


class RunningCat:
    """cat already started, copying what is written into its pipe to a caller's line."""

    def __init__(self, line="tcp"):
        self.caller, cat_end, _ = caller_line(line)
        fd = cat_end.fileno() if isinstance(cat_end, socket.socket) else cat_end
        self.proc = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=fd, bufsize=0)
        if isinstance(cat_end, socket.socket):
            cat_end.close()
        else:
            os.close(cat_end)
        self.io = Reader(self.caller)

    def deliver(self, data, end):
        """Seconds from handing DATA to cat until END (its last bytes) reached the caller, read
        the way the door's bytes are read (Reader.wait_for), so that both pay the same reader."""
        start = time.perf_counter()
        self.proc.stdin.write(data)
        return self.io.wait_for(end) - start

    def deliver_warm(self, data, end):
        """deliver(), cat having copied a byte just before: the door's measures start as it
        has just sent a screen, and a process idle for longer wakes later on a VM (its CPU
        halted), which would count against whichever of the two had waited."""
        self.deliver(b"w", b"w")
        return self.deliver(data, end)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()
        if isinstance(self.caller, socket.socket):
            self.caller.close()
        else:
            os.close(self.caller)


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
    cat_end.close() if isinstance(cat_end, socket.socket) else os.close(cat_end)
    t = Reader(caller).wait_first_byte() - start
    proc.wait()
    caller.close() if isinstance(caller, socket.socket) else os.close(caller)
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
    caller, cat_end, _ = caller_line(line)
    fd = cat_end.fileno() if isinstance(cat_end, socket.socket) else cat_end
    proc = subprocess.Popen(list(argv), stdin=fd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    cat_end.close() if isinstance(cat_end, socket.socket) else os.close(cat_end)
    time.sleep(0.02)
    start = time.perf_counter()
    caller.close() if isinstance(caller, socket.socket) else os.close(caller)
    proc.wait()
    return time.perf_counter() - start


def idle_cpu(binary, runs, seconds):
    """Processor seconds over SECONDS of RUNS doors at the title prompt and RUNS cats waiting on
    a socket, all waiting at the same time."""
    doors = [Door(binary, "tcp") for _ in range(runs)]
    cats = []
    for _ in range(runs):
        caller, cat_end, _ = caller_line("tcp")
        cats.append((caller, subprocess.Popen(["cat"], stdin=cat_end.fileno(),
                                              stdout=subprocess.DEVNULL)))
        cat_end.close()
    try:
        for door in doors:
            door.io.wait_for(TITLE_PROMPT, door.proc)
        time.sleep(0.2)
        before_d = [cpu_ns(d.pid) for d in doors]
        before_c = [cpu_ns(p.pid) for _, p in cats]
        time.sleep(seconds)
        door_s = [(cpu_ns(d.pid) - b) / 1e9 for d, b in zip(doors, before_d)]
        cat_s = [(cpu_ns(p.pid) - b) / 1e9 for (_, p), b in zip(cats, before_c)]
    finally:
        for door in doors:
            door.close()
        for caller, proc in cats:
            caller.close()
            proc.wait()
    return door_s, cat_s


def summary(values, scale, fmt):
    values = [v * scale for v in values]
    return (fmt % statistics.median(values), fmt % min(values), fmt % max(values))


def machine():
    cpu = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kb = int(f.readline().split()[1])
    load = open("/proc/loadavg").read().split()[:3]
    return ("%d vCPUs \"%s\", %.0f GiB, Linux %s, load average %s" %
            (os.cpu_count(), cpu, mem_kb / 1048576, platform.release(), " ".join(load)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--only", help="comma-separated measures to take (first,big,menu,call,"
                        "idle,hangup)")
    parser.add_argument("--results", help="append the table to this Markdown file")
    parser.add_argument("--note", default="", help="a line about the run for the results file")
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
        door_first = run % 2 == 0  # who goes first alternates
        def pair(door_fn, cat_fn):
            if door_first:
                d = door_fn()
                c = cat_fn()
            else:
                c = cat_fn()
                d = door_fn()
            return d, c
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
    affinity = sorted(os.sched_getaffinity(0))
    text = "\n".join([header, "", "Machine: " + machine() + "; this run on CPUs %s" % (
        ",".join(map(str, affinity))), ""] + lines) + "\n"
    print(text)
    if args.results:
        with open(args.results, "a") as f:
            f.write("\n" + (args.note + "\n\n" if args.note else "") + text)


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    main()
