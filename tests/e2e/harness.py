"""End-to-end harness for the real door binary.

The caller sits on one end of a socket pair whose other end the door gets as --line fd:N (or as
its standard input and output with --line stdio); the sysop sits on a pseudo-terminal given with
--sysop-tty, read through an independent terminal emulator (pyte) as an 80 x 25 screen. Helpers
send the caller's bytes and the sysop's keys, wait for text on either side with a timeout that is
only a failure guard, and collect the exit code. Shop directories are made with mkdtemp and
removed afterwards.

The one way every end-to-end test and script reads a descriptor is here too: a `Reader` gathers
what a socket, a pseudo-terminal's master or a pipe gives (a `ScreenReader` shows it through pyte
as well), and `pump` waits on any number of them at once with poll(), which, unlike select(), has
no limit of 1024 descriptors. The helpers below start the door's kind of process (`door_env`,
`spawn`, `open_pty`, `controlling_terminal`, `tcp_pair`, `free_port`, `connect_when_listening`),
copy the sample shop (`copy_sample_shop`) and read the sysop's console (`console_lines`).

Typical use:

    with Shop() as shop:
        shop.write_config()
        shop.write_door_sys()
        with Door(shop) as door:
            door.wait_for_screen("Normal Termination")
            assert door.wait_exit() == 0
"""

import fcntl
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import time
import unittest

# pyte (the terminal emulator) is imported where a screen is shown, so that a script that reads
# no screen (bench/) runs on a Python without it.

BIN = os.environ.get("CORDAVEL_BIN", "")
SOURCE_DIR = os.environ.get("CORDAVEL_SOURCE_DIR", "")
# The source tree, even when CORDAVEL_SOURCE_DIR is not set: where the sample shop is.
TREE = SOURCE_DIR or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
BUILD_DIR = os.environ.get("CORDAVEL_BUILD_DIR", "")
# Words put before the door's command: an emulator such as qemu-aarch64-static runs a door built
# for another processor.
EMULATOR = os.environ.get("CORDAVEL_EMULATOR", "").split()

COLUMNS = 80
LINES = 25

# A failure guard, not a pacing device: every wait returns as soon as its condition holds.
DEFAULT_TIMEOUT = 15.0


def require_binary(binary=None):
    """Skip (in unittest) when CORDAVEL_BIN (or BINARY) is not set or not built."""
    binary = BIN if binary is None else binary
    if not binary or not os.access(binary, os.X_OK):
        raise unittest.SkipTest("CORDAVEL_BIN does not name the built door")


def door_env(locale="C.UTF-8", path=None, **extra):
    """The environment a door (or a program of the BBS's side) runs with here: PATH (PATH, when
    given, in front of the usual one), the locale, the sanitizers' options when they are set, and
    EXTRA."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": locale}
    if path:
        env["PATH"] = path + ":" + env["PATH"]
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if key in os.environ:
            env[key] = os.environ[key]
    env.update(extra)
    return env


def spawn(argv, cwd, env=None, **popen):
    """ARGV started in a session of its own in CWD with door_env() (ENV added), its standard
    input, output and error thrown away unless POPEN says otherwise."""
    for stream in ("stdin", "stdout", "stderr"):
        popen.setdefault(stream, subprocess.DEVNULL)
    popen.setdefault("start_new_session", True)
    return subprocess.Popen(argv, cwd=cwd, env=door_env(**(env or {})), **popen)


def stop(proc):
    """Kill PROC's process group if PROC still runs, and reap it."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    proc.wait()


def controlling_terminal():
    """In a child started in a session of its own: its standard input, a pseudo-terminal,
    becomes its controlling terminal, so that the terminal's hang-up sends it SIGHUP as a BBS's
    does."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def open_pty(columns=COLUMNS, lines=LINES):
    """A pseudo-terminal of COLUMNS x LINES: (master, slave)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", lines, columns, 0, 0))
    return master, slave


def tcp_pair(host="127.0.0.1"):
    """Both ends of a TCP connection on the loopback: (the caller's, the BBS's)."""
    with socket.create_server((host, 0)) as listener:
        caller = socket.create_connection(listener.getsockname()[:2])
        bbs, _ = listener.accept()
    return caller, bbs


def free_port():
    """A TCP port of the loopback that nothing listens on now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def connect_when_listening(port, timeout=DEFAULT_TIMEOUT):
    """A connection to PORT on the loopback, once something listens there."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port))
        except ConnectionRefusedError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def copy_sample_shop(shop, names=None, convert=None, source=None):
    """The sample shop's files (those of NAMES, or all) copied into SHOP, each passed through
    CONVERT (bytes to bytes) when given; SOURCE is another directory of shop files."""
    sample = source or os.path.join(TREE, "shop")
    for name in (os.listdir(sample) if names is None else names):
        with open(os.path.join(sample, name), "rb") as f:
            data = f.read()
        shop.write(name, convert(data) if convert else data)


def centred(text):
    """TEXT (str or bytes) with the blanks in front that put it in the middle of 80 columns."""
    blank = b" " if isinstance(text, bytes) else " "
    return blank * ((COLUMNS - len(text)) // 2) + text


class Reader:
    """Bytes from one descriptor (a socket, a pseudo-terminal's master, a pipe), gathered in DATA
    as they come; TAKE, when given, turns each chunk read into what is kept. CLOSED is set at the
    end of the input (end of file, or EIO: the other side of a pseudo-terminal has gone), when
    ON_CLOSE is called; SOURCE None is closed from the start. READING False stops the reading (a
    caller who takes nothing). MARK is where the last wait_for found its text end."""

    def __init__(self, source, take=None, size=65536, on_close=None):
        self.source = source  # None: nothing to read, closed from the start
        self.fd = -1 if source is None else source if isinstance(source, int) else source.fileno()
        if self.fd >= 0:
            os.set_blocking(self.fd, False)
        self.take = take
        self.size = size
        self.on_close = on_close
        self.data = bytearray()
        self.closed = self.fd < 0
        self.reading = True
        self.mark = 0

    def read(self):
        """One read of what is there; True when it took bytes."""
        try:
            chunk = os.read(self.fd, self.size)
        except BlockingIOError:
            return False
        except OSError:  # EIO: the other side of the pseudo-terminal has gone
            chunk = b""
        if not chunk:
            self.closed = True
            if self.on_close is not None:
                self.on_close()
            return False
        self.data += self.take(chunk) if self.take else chunk
        return True

    def pump(self, timeout):
        """Take in what comes within TIMEOUT seconds; true when anything came."""
        return pump([self], timeout)

    def wait_for(self, text, since=None, timeout=DEFAULT_TIMEOUT, also=()):
        """Wait until TEXT (bytes, or text taken as Latin-1) has come at or after offset SINCE
        (None: the mark, where the last wait's text ended), reading the readers ALSO meanwhile;
        the offset just after it, which becomes the mark."""
        needle = text.encode("latin-1") if isinstance(text, str) else text
        start = self.mark if since is None else since
        deadline = time.monotonic() + timeout
        while needle not in self.data[start:]:
            if self.closed or time.monotonic() > deadline:
                raise AssertionError("%s %r; got %r" % (
                    "the line closed before" if self.closed else "timed out waiting for",
                    needle, bytes(self.data[-800:])))
            pump([self] + list(also), 0.05)
        self.mark = self.data.index(needle, start) + len(needle)
        return self.mark

    def wait_closed(self, timeout=DEFAULT_TIMEOUT):
        """Read until the input ends; whether it did within TIMEOUT."""
        deadline = time.monotonic() + timeout
        while not self.closed and time.monotonic() < deadline:
            self.pump(0.1)
        return self.closed

    def send(self, data):
        """Write DATA (bytes, or text taken as Latin-1) to the descriptor, all of it."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        os.set_blocking(self.fd, True)
        try:
            view = memoryview(data)
            while view:
                view = view[os.write(self.fd, view):]
        finally:
            os.set_blocking(self.fd, False)

    def close(self):
        """Close the descriptor (the socket, when a socket was given)."""
        if isinstance(self.source, int):
            os.close(self.fd)
        else:
            self.source.close()


class ScreenReader(Reader):
    """A Reader of a pseudo-terminal's master whose bytes are also shown through an independent
    terminal emulator (pyte) as a screen of COLUMNS x LINES."""

    def __init__(self, master, columns=COLUMNS, lines=LINES, on_close=None):
        import pyte

        self.screen = pyte.Screen(columns, lines)
        self._stream = pyte.ByteStream(self.screen)
        super().__init__(master, take=self._show, on_close=on_close)

    def _show(self, chunk):
        self._stream.feed(chunk)
        return chunk

    def line(self, n):
        """Line N (from 1) of the screen, trailing blanks removed."""
        return self.screen.display[n - 1].rstrip()

    def has(self, text):
        """Whether TEXT shows anywhere on the screen."""
        return any(text in row for row in self.screen.display)

    def describe(self):
        return "\n".join("%2d|%s|" % (n + 1, row) for n, row in enumerate(self.screen.display))


def pump(readers, timeout, first_only=False):
    """One wait of at most TIMEOUT seconds on those of READERS still open and reading (poll(),
    which has no limit on the descriptors' numbers); each one that is ready reads once (with
    FIRST_ONLY, only the first ready in the order given, so that the others never delay it). The
    readers that took bytes (a list, empty, so false, when none did). With none to wait on,
    TIMEOUT passes."""
    live = {r.fd: r for r in readers if not r.closed and r.reading}
    if not live:
        time.sleep(timeout)
        return []
    poller = select.poll()
    for fd in live:
        poller.register(fd, select.POLLIN)
    ready = [live[fd] for fd, _ in poller.poll(max(0, int(timeout * 1000)))]
    if first_only:
        ready = [r for r in live.values() if r in ready][:1]
    return [r for r in ready if r.read()]


def console_lines(door):
    """The lines of the sysop's console (lines 1 to 23 of the screen) that hold anything."""
    rows = [door.screen_line(n) for n in range(1, 24)]
    return [row for row in rows if row]


class ShopTest(unittest.TestCase):
    """A test case with a fresh shop directory in self.shop, removed when the test ends; skipped
    when the door is not built."""

    def setUp(self):
        require_binary()
        self.shop = Shop()
        self.addCleanup(self.shop.cleanup)


class Shop:
    """A temporary shop directory: the configuration file, the drop-file directory, the door's
    working directory. Removed with everything in it when the block ends."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="cordavel-e2e-")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.path, name)

    def mkdir(self, name):
        os.makedirs(self.file(name), exist_ok=True)
        return self.file(name)

    def write(self, name, data):
        """Write DATA (bytes, or text taken as Latin-1) to NAME, replacing it."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        full = self.file(name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as out:
            out.write(data)
        return full

    def write_lines(self, name, lines, end="\r\n"):
        return self.write(name, "".join(line + end for line in lines))

    def read(self, name):
        """The bytes of NAME, or None when it does not exist."""
        try:
            with open(self.file(name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def exists(self, name):
        return os.path.exists(self.file(name))

    def write_config(self, name="cordavel.cfg", text_path="text", drop_path="drop",
                     tax_rate="0.06", home_state="TX", shipping="YES", method="WEIGHT",
                     sysop_level="100", password="SECRET"):
        """The eight-line configuration file; returns its path."""
        if text_path and not os.path.isabs(text_path):
            self.mkdir(text_path)
        return self.write_lines(name, [text_path, drop_path, tax_rate, home_state, shipping,
                                       method, sysop_level, password])

    def write_door_sys(self, directory="drop", port="COM1:", baud="2400", name="JOHN SMITH",
                       location="SPRINGFIELD", security="10", minutes="60", graphics="GR",
                       end="\r\n"):
        """A DOOR.SYS of the full form (21 lines) in DIRECTORY; returns its path."""
        lines = [port, baud, "8", "1", baud, "Y", "Y", "Y", "Y", name, location,
                 "555-555-0100", "555-555-0101", "SECRET", security, "1", "12-22-26", "3600",
                 minutes, graphics, "23"]
        return self.write_lines(os.path.join(directory, "DOOR.SYS"), lines, end)


# PC colour numbers of the ANSI colours 0..7 (black, red, green, brown, blue, magenta, cyan,
# white).
_ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
_ANSI_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]


def _colour_index(value, default):
    """The ANSI colour index 0..15 of a pyte colour value."""
    if value == "default":
        return default
    if value in _ANSI_NAMES:
        return _ANSI_NAMES.index(value)
    import pyte.graphics

    table = pyte.graphics.FG_BG_256
    if value in table[:16]:
        return table.index(value)
    raise ValueError("colour %r is none of the 16 PC colours" % (value,))


class Door:
    """The door binary running in SHOP's directory.

    line:  "socket" (the caller on a socket pair, --line fd:N), "tcp" (the caller on a TCP
           connection over 127.0.0.1, the door's end given as --line fd:N), "stdio" (the same
           socket as the door's standard input and output, --line stdio), "inherited" (the socket
           is inherited without --line, as DOOR32.SYS hands one over: ON_SOCKET is called with
           its descriptor number before the door starts), another --line value, or None (no
           --line).
    sysop: "pty" (a pseudo-terminal given with --sysop-tty) or None (headless).
    user:  a user id to run the door as (root only), with the sysop's terminal made its own.
    binary, emulator: the door's program (None: CORDAVEL_BIN) and the words put before it (None:
           CORDAVEL_EMULATOR's).
    config: the configuration argument (None: none is given; the configuration is then read
           from STDIN_DATA).
    """

    def __init__(self, shop, config="cordavel.cfg", line="socket", sysop="pty", args=(),
                 env=None, stdin_data=None, locale="C.UTF-8", size=(COLUMNS, LINES),
                 on_socket=None, user=None, binary=None, emulator=None):
        binary = BIN if binary is None else binary
        require_binary(binary)
        self.shop = shop
        self.returncode = None
        self._sock = None
        self._master = None
        self._slave = None
        self._stdin_file = None

        argv = list(EMULATOR if emulator is None else emulator) + [binary]
        if config is not None:
            argv.append(config)
        pass_fds = []
        stdin = subprocess.DEVNULL
        stdout = subprocess.PIPE
        door_end = None
        if line == "tcp":
            with socket.create_server(("127.0.0.1", 0)) as listener:
                self._sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                # A small receive window, so that a caller who stops reading stops the door soon.
                self._sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                self._sock.connect(listener.getsockname())
                door_end, _ = listener.accept()
            pass_fds.append(door_end.fileno())
            argv += ["--line", "fd:%d" % door_end.fileno()]
        elif line in ("socket", "stdio", "inherited"):
            self._sock, door_end = socket.socketpair()
            if line == "inherited":
                pass_fds.append(door_end.fileno())
                if on_socket is not None:
                    on_socket(door_end.fileno())
            elif line == "socket":
                pass_fds.append(door_end.fileno())
                argv += ["--line", "fd:%d" % door_end.fileno()]
            else:
                stdin = door_end.fileno()
                stdout = door_end.fileno()
                argv += ["--line", "stdio"]
        elif line is not None:
            argv += ["--line", line]
        if sysop == "pty":
            self._master, self._slave = open_pty(*size)
            argv += ["--sysop-tty", os.ttyname(self._slave)]
            if user is not None:
                os.chown(os.ttyname(self._slave), user, -1)
        if stdin_data is not None:
            if line == "stdio":
                raise ValueError("with --line stdio standard input is the caller's line")
            self._stdin_file = tempfile.TemporaryFile()
            self._stdin_file.write(stdin_data if isinstance(stdin_data, bytes)
                                   else stdin_data.encode("latin-1"))
            self._stdin_file.seek(0)
            stdin = self._stdin_file
        argv += list(args)
        self.argv = argv

        full_env = door_env(locale, HOME=shop.path, **(env or {}))
        identity = {} if user is None else {"user": user, "group": user, "extra_groups": []}
        self.proc = subprocess.Popen(argv, cwd=shop.path, env=full_env, stdin=stdin,
                                     stdout=stdout, stderr=subprocess.PIPE, pass_fds=pass_fds,
                                     start_new_session=True, **identity)
        if door_end is not None:
            door_end.close()
        # What the door writes: to the caller, to the sysop's terminal (shown as its screen), to
        # its standard output and error.
        if self._sock is not None:
            self._sock.setblocking(False)
        self._caller = Reader(self._sock, on_close=self.hang_up)
        self._sysop = ScreenReader(self._master, *size, on_close=self._terminal_closed)
        self._out = Reader(self.proc.stdout)
        self._err = Reader(self.proc.stderr)
        self.screen = self._sysop.screen

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # Reading what the door writes.

    caller = property(lambda self: self._caller.data,
                      lambda self, data: setattr(self._caller, "data", data),
                      doc="every byte the door sent to the caller (since last set)")
    sysop_bytes = property(lambda self: self._sysop.data,
                           doc="every byte written to the sysop's terminal")
    stdout = property(lambda self: self._out.data)
    stderr = property(lambda self: self._err.data)
    caller_reading = property(lambda self: self._caller.reading,
                              lambda self, on: setattr(self._caller, "reading", on),
                              doc="False: the caller has stopped taking the door's bytes")
    sysop_reading = property(lambda self: self._sysop.reading,
                             lambda self, on: setattr(self._sysop, "reading", on),
                             doc="False: the sysop's terminal has stopped taking them")

    def readers(self):
        """What the door writes to, as Readers: pump() them beside those of other programs."""
        return [self._caller, self._sysop, self._out, self._err]

    def _terminal_closed(self):
        """EIO on the master: the door has closed the terminal."""
        self._sysop.closed = True
        os.close(self._master)
        self._master = None

    def pump(self, timeout):
        """Take in whatever the door writes within TIMEOUT seconds; true when anything came."""
        return pump(self.readers(), timeout)

    def _wait(self, condition, timeout, what):
        deadline = time.monotonic() + timeout
        while not condition():
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %s\n%s" % (what, self.describe()))
            if self.proc.poll() is not None:
                # The door has ended: take in what is left, then decide once.
                self.drain()
                if condition():
                    return
                raise AssertionError("the door ended (code %s) before %s\n%s"
                                     % (self.proc.returncode, what, self.describe()))
            self.pump(min(left, 0.2))

    def wait_for_caller(self, text, timeout=DEFAULT_TIMEOUT):
        """Wait until the caller has received TEXT (bytes, or text taken as Latin-1)."""
        needle = text.encode("latin-1") if isinstance(text, str) else text
        self._wait(lambda: needle in self.caller, timeout, "caller text %r" % (needle,))

    def wait_for_caller_end(self, text, timeout=DEFAULT_TIMEOUT):
        """Wait until the caller's bytes end with TEXT (bytes, or text taken as Latin-1): the last
        thing the door sends before it waits for a key. A mark taken then stands exactly at that
        point however slowly the door runs, where a pause for quiet would depend on the load."""
        needle = text.encode("latin-1") if isinstance(text, str) else text
        self._wait(lambda: self.caller.endswith(needle), timeout,
                   "the caller's bytes to end with %r" % (needle,))

    def wait_for_screen(self, text, timeout=DEFAULT_TIMEOUT):
        """Wait until TEXT shows anywhere on the sysop's screen."""
        self._wait(lambda: self.screen_has(text), timeout, "sysop screen text %r" % (text,))

    def wait_for(self, condition, timeout=DEFAULT_TIMEOUT, what="a condition"):
        self._wait(condition, timeout, what)

    def drain(self, quiet=0.1):
        """Take in everything still on its way, until QUIET seconds pass with nothing new."""
        while self.pump(quiet):
            pass

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Wait for the door to end; its exit code (what the BBS receives)."""
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("the door did not end\n%s" % self.describe())
            self.pump(min(left, 0.2))
        self.drain()
        self.returncode = self.proc.returncode
        return self.returncode

    def time_to_exit(self, timeout=DEFAULT_TIMEOUT):
        """Seconds until the door ends, looked at every few milliseconds (what it writes taken
        in meanwhile)."""
        start = time.monotonic()
        while self.proc.poll() is None:
            if time.monotonic() - start > timeout:
                raise AssertionError("the door did not end\n%s" % self.describe())
            self.pump(0.005)
        return time.monotonic() - start

    def resize(self, columns, rows, signal_door=True):
        """The sysop's terminal window takes the size COLUMNS x ROWS, as when the sysop drags its
        edge: the emulator keeps its cells (cut or padded, as terminals do) and, with
        SIGNAL_DOOR, the door gets the SIGWINCH that a terminal's foreground program gets (the
        harness's door has no controlling terminal, so the kernel sends it none)."""
        self.drain()
        self.screen.resize(rows, columns)
        fcntl.ioctl(self._slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        if signal_door:
            self.proc.send_signal(signal.SIGWINCH)

    # Typing.

    def send_caller(self, data):
        """Bytes typed by the caller."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        self._sock.setblocking(True)
        self._sock.sendall(data)
        self._sock.setblocking(False)

    def hang_up(self):
        """The caller drops the line."""
        self._caller.closed = True
        if self._sock is not None:
            self._sock.close()
            self._sock = None

    def send_local(self, data):
        """Keys typed on the sysop's terminal."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        os.write(self._master, data)

    def press_alt(self, letter):
        """An Alt key on the sysop's terminal (ESC and the letter, as terminals send it)."""
        self.send_local(b"\x1b" + letter.encode("ascii"))

    # The sysop's screen: what the sysop's terminal shows now (once the door has ended, what it
    # left there: the status area cleared, the cursor below the last line written).

    def screen_line(self, n):
        """Line N (1..25) of the sysop's screen, trailing blanks removed."""
        return self.screen.display[n - 1].rstrip()

    def screen_text(self, n, first, last):
        """Columns FIRST..LAST of line N, exactly."""
        return self.screen.display[n - 1][first - 1:last]

    def screen_has(self, text):
        return self._sysop.has(text)

    def attr(self, col, line):
        """The PC attribute (background * 16 + foreground) that the cell at COL, LINE shows in."""
        char = self.screen.buffer[line - 1][col - 1]
        fg = _colour_index(char.fg, 7)
        bg = _colour_index(char.bg, 0)
        if char.reverse:
            fg, bg = bg, fg
        fore = _ANSI_TO_PC[fg % 8] + (8 if fg >= 8 or char.bold else 0)
        back = _ANSI_TO_PC[bg % 8]
        return back * 16 + fore

    def describe(self):
        return ("argv: %s\ncaller bytes: %r\nstderr: %r\nstdout: %r\nsysop screen:\n%s"
                % (self.argv, bytes(self.caller[-2000:]), bytes(self.stderr),
                   bytes(self.stdout[-2000:]), self._sysop.describe()))

    def close(self):
        stop(self.proc)
        for reader in self.readers():
            reader.closed = True
        for f in (self.proc.stdout, self.proc.stderr):
            if f is not None:
                f.close()
        if self._sock is not None:
            self._sock.close()
            self._sock = None
        for fd in (self._master, self._slave):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self._master = self._slave = None
        if self._stdin_file is not None:
            self._stdin_file.close()
            self._stdin_file = None


def quit_call(door, local=False, menu=b"missing file: "):
    """Take the call from the title screen to the menu and quit there: a key at the title's
    prompt, then Q once MENU (the menu's text, or the missing-file message of a shop without a
    menu file) has arrived. LOCAL types on the sysop's keyboard and watches the sysop's screen."""
    if local:
        door.wait_for_screen("Hit any key to continue.")
        door.send_local(b" ")
        door.wait_for_screen(menu.decode("latin-1"))
        door.send_local(b"q")
    else:
        door.wait_for_caller(b"Hit any key to continue.")
        door.send_caller(b" ")
        door.wait_for_caller(menu)
        door.send_caller(b"q")


def run_door(shop, quit=False, local=False, **kwargs):
    """Run the door until it ends (after quitting the call at the menu when QUIT); the Door
    (closed) with everything it wrote, and its code."""
    with Door(shop, **kwargs) as door:
        if quit:
            quit_call(door, local=local)
        door.wait_exit()
    return door


