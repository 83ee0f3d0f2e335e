"""The bench scripts' one harness: the real door on a scratch copy of the sample shop and cat on
the same kind of line, started, read and measured the same way, side by side.

A `Door` is one call (the caller on a TCP socket, a socket pair or a pseudo-terminal; the sysop
headless or on a pseudo-terminal that is read and thrown away); a `RunningCat` is cat copying what
it is given to a caller's line, a `ReadingCat` cat reading one. Both sides are read by one
`Reader`, which reads through the end-to-end harness (tests/e2e/harness.py): its Readers, its
poll() pump, its copy of the sample shop and its way of starting a door. The processor time
(`cpu_ns`), the memory (`status_kb`, `rollup_kb`, `private_kb`) and the machine (`machine`) are
read from /proc; `side_by_side` (and `in_turn` for one run) takes a measure of the door and of
cat in turn, who goes first alternating.
"""

import os
import platform
import select
import socket
import statistics
import struct
import subprocess
import sys
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
GNU_TIME = "/usr/bin/time"
GUARD = 30.0  # seconds: a failure guard for each wait, never a pacing device

TITLE_PROMPT = b"Hit any key to continue."
PROMPT = b"Hit any key to continue"
MENU_END = b"Press the letter of your choice.\r\n"
BIG_END = b"-- the end of the 64 KiB file --\r\n"
BIG_SIZE = 65536
DOOR_SYS = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JOHN SMITH", "SPRINGFIELD",
            "555-555-0100", "555-555-0101", "SECRET", "10", "1", "12-22-26", "3600", "600", "GR",
            "23"]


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
    """The processor time of process PID so far, in nanoseconds (/proc/PID/schedstat)."""
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(n) for n in f.read().split()]
    except OSError:
        return []


def status_kb(pid, field):
    """A kB field of /proc/PID/status (VmHWM, VmRSS, ...)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def rollup_kb(pid, *fields):
    """The kB fields FIELDS of /proc/PID/smaps_rollup (Rss, Pss, ...), summed."""
    total = 0
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.split(":")[0] in fields:
                total += int(line.split()[1])
    return total


def private_kb(pid):
    """The memory of PID that no other process shares: Private_Dirty + Private_Clean of
    /proc/PID/smaps_rollup, in kB."""
    return rollup_kb(pid, "Private_Dirty", "Private_Clean")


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


def caller_line(kind):
    """(the caller's end, the door's end, the --line value) of a line of KIND: "tcp" (an
    accepted socket on 127.0.0.1), "pair" (a socket pair) or "pty" (a raw pseudo-terminal, the
    door on its slave)."""
    if kind == "tcp":
        caller, door_end = harness.tcp_pair()
        caller.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return caller, door_end, "fd:%d" % door_end.fileno()
    if kind == "pair":
        caller, door_end = socket.socketpair()
        return caller, door_end, "fd:%d" % door_end.fileno()
    master, slave = os.openpty()
    tty.setraw(slave)
    return master, slave, "tty:" + os.ttyname(slave)


def close_end(end):
    if isinstance(end, socket.socket):
        end.close()
    else:
        os.close(end)


class Reader:
    """What the caller (a socket or a pseudo-terminal's master) receives, in DATA, with the
    sysop's pseudo-terminal drained beside it (its bytes thrown away); SEEN is where the last
    wait's needle ended."""

    def __init__(self, caller, sysop_master=None):
        self.line = harness.Reader(caller, size=1 << 17)
        self.data = self.line.data
        self.sources = [self.line]
        if sysop_master is not None:
            self.sources.append(harness.Reader(sysop_master, take=lambda chunk: b"",
                                               size=1 << 17))
        self.seen = 0

    def read_caller(self):
        """Wait for the caller's next bytes and take them; EOFError once the door closed the
        line."""
        harness.pump([self.line], GUARD)
        if self.line.closed:
            raise EOFError("the door closed the line")

    def wait_for(self, needle, proc=None, guard=GUARD):
        """Read until NEEDLE has come after what was waited for before; the time of its arrival."""
        deadline = time.monotonic() + guard
        looked = self.seen  # bytes before this are known not to start NEEDLE
        while True:
            at = self.data.find(needle, looked)
            if at >= 0:
                self.seen = at + len(needle)
                return time.perf_counter()
            looked = max(self.seen, len(self.data) - len(needle) + 1)
            if self.line.closed:
                raise EOFError("the door closed the line")
            if time.monotonic() > deadline or (proc and proc.poll() is not None):
                raise SystemExit("the door did not send %r" % needle)
            # What the caller got is searched before the sysop's terminal is read, so that
            # draining that terminal never counts in the caller's time.
            harness.pump(self.sources, 1.0, first_only=True)

    def wait_first_byte(self):
        if not harness.pump([self.line], GUARD):
            raise SystemExit("no first byte")
        return time.perf_counter()

    def send(self, data):
        self.line.send(data)


class Door:
    """One call of the door on a scratch copy of the sample shop.

    LINE is "tcp", "pair", "pty" (the door given the slave's name, --line tty:PATH) or "stdio"
    (the door's standard input and output are a pseudo-terminal's slave that is its controlling
    terminal, --line stdio); SYSOP attaches a pseudo-terminal as the sysop's; BIG makes the
    instructions the 64 KiB file; PEAK starts the door from GNU time, which reports its peak
    resident memory (close() returns it); ARGS are added to its command line."""

    def __init__(self, binary, line="tcp", sysop=False, big=False, peak=False, args=(),
                 locale="C.UTF-8", shop=None):
        self.shop = harness.Shop()
        self.dir = self.shop.path
        if shop is None:
            harness.copy_sample_shop(self.shop)
            if big:
                self.shop.write("INSTRUCT.ANS", big_file())
            self.shop.write_lines("DOOR.SYS", DOOR_SYS)
        else:
            shop(self.dir)
        argv = [os.path.realpath(binary), "cordavel.cfg"]
        self.held = []
        std = subprocess.DEVNULL
        preexec = None
        fds = []
        if line == "stdio":
            self.caller, door_end = os.openpty()
            tty.setraw(door_end)
            argv += ["--line", "stdio"]
            std = door_end
            preexec = harness.controlling_terminal
            self.held.append(door_end)
        else:
            self.caller, door_end, spec = caller_line(line)
            argv += ["--line", spec]
            if isinstance(door_end, socket.socket):
                fds = [door_end.fileno()]
            else:
                # A pseudo-terminal's master reads as hung up while no slave is open: the slave
                # stays open here until the door has ended.
                self.held.append(door_end)
        self.peak_file = None
        if peak:
            self.peak_file = os.path.join(self.dir, "peak")
            argv = [GNU_TIME, "-f", "%M", "-o", self.peak_file] + argv
        self.sysop_master = None
        sysop_slave = None
        if sysop:
            self.sysop_master, sysop_slave = os.openpty()
            argv += ["--sysop-tty", os.ttyname(sysop_slave)]
        argv += list(args)
        self.started = time.perf_counter()
        self.proc = harness.spawn(argv, self.dir, env={"locale": locale, "HOME": self.dir},
                                  stdin=std, stdout=std, stderr=std, pass_fds=fds,
                                  preexec_fn=preexec)
        if isinstance(door_end, socket.socket):
            door_end.close()
        elif line == "stdio":
            os.close(door_end)
            self.held.remove(door_end)
        if sysop_slave is not None:
            os.close(sysop_slave)
        self.io = Reader(self.caller, self.sysop_master)
        self.pid = self.proc.pid
        self.ended = os.pidfd_open(self.proc.pid)

    def door_pid(self):
        """The door's own process (the child of GNU time when it started the door)."""
        if self.peak_file and self.pid == self.proc.pid:
            kids = children(self.proc.pid)
            if kids:
                self.pid = kids[0]
        return self.pid

    def to_menu(self):
        """The title, the sample's start-up screen, then the menu."""
        self.io.wait_for(TITLE_PROMPT, self.proc)
        self.door_pid()
        self.io.send(b" ")
        self.io.wait_for(PROMPT, self.proc)
        self.io.send(b" ")
        self.io.wait_for(MENU_END, self.proc)

    def hang_up(self):
        """Close the caller's end; the seconds until the door has ended."""
        start = time.perf_counter()
        close_end(self.caller)
        self.caller = None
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
        """Q at the menu; the time the door ended."""
        self.io.send(b"q")
        return self.wait_end()

    def finish(self):
        """Quit at the menu and clean up, the door's exit code checked; the peak kB or None."""
        self.quit()
        peak = self.close()
        if self.proc.returncode != 0:
            raise SystemExit("the door ended with code %d" % self.proc.returncode)
        return peak

    def close(self):
        """Kill the door if it still runs and remove its shop; GNU time's peak kB or None."""
        harness.stop(self.proc)
        os.close(self.ended)
        for end in [self.caller, self.sysop_master] + self.held:
            try:
                if end is not None:
                    close_end(end)
            except OSError:
                pass
        self.caller = None
        self.sysop_master = None
        self.held = []
        peak = None
        if self.peak_file and os.path.exists(self.peak_file):
            with open(self.peak_file) as f:
                peak = int(f.read().split()[-1])
        self.shop.cleanup()
        return peak

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class RunningCat:
    """cat already started, copying what is written into its pipe to a caller's line."""

    def __init__(self, line="tcp"):
        self.caller, cat_end, _ = caller_line(line)
        fd = cat_end.fileno() if isinstance(cat_end, socket.socket) else cat_end
        self.proc = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=fd, bufsize=0)
        close_end(cat_end)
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
        close_end(self.caller)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class ReadingCat:
    """cat reading a caller's line, its output thrown away: what the caller sends, cat takes."""

    def __init__(self, line="tcp", argv=("cat",), controlling=False):
        """CONTROLLING (a "pty" line): the terminal is cat's controlling terminal, as a door's
        is with --line stdio."""
        self.caller, cat_end, _ = caller_line(line)
        fd = cat_end.fileno() if isinstance(cat_end, socket.socket) else cat_end
        self.proc = subprocess.Popen(list(argv), stdin=fd, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=controlling,
                                     preexec_fn=harness.controlling_terminal if controlling
                                     else None)
        close_end(cat_end)
        self.pid = self.proc.pid

    def hang_up(self):
        """Close the caller's end; the seconds until cat has ended."""
        start = time.perf_counter()
        close_end(self.caller)
        self.caller = None
        self.proc.wait()
        return time.perf_counter() - start

    def close(self):
        if self.caller is not None:
            close_end(self.caller)
            self.caller = None
        self.proc.wait()


def in_turn(run, door_fn, cat_fn):
    """(DOOR_FN(), CAT_FN()) of run number RUN: the door goes first in even runs, cat in odd."""
    if run % 2 == 0:
        d = door_fn()
        return d, cat_fn()
    c = cat_fn()
    return door_fn(), c


def side_by_side(runs, door_fn, cat_fn):
    """RUNS values of DOOR_FN() and of CAT_FN(), taken in turn, who goes first alternating."""
    door, cat = [], []
    for run in range(runs):
        d, c = in_turn(run, door_fn, cat_fn)
        door.append(d)
        cat.append(c)
    return door, cat


def summary(values, scale, fmt):
    """(median, lowest, highest) of VALUES times SCALE, each written with FMT."""
    values = [v * scale for v in values]
    return (fmt % statistics.median(values), fmt % min(values), fmt % max(values))


def machine():
    """The machine in one line: processors, memory, kernel, load, and the CPUs this run may use."""
    cpu = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kb = int(f.readline().split()[1])
    load = open("/proc/loadavg").read().split()[:3]
    affinity = sorted(os.sched_getaffinity(0))
    return ("%d vCPUs \"%s\", %.0f GiB, Linux %s, load average %s; this run on CPUs %s" %
            (os.cpu_count(), cpu, mem_kb / 1048576, platform.release(), " ".join(load),
             ",".join(map(str, affinity))))
