"""End-to-end harness for the real door binary.

The caller sits on one end of a socket pair whose other end the door gets as --line fd:N (or as
its standard input and output with --line stdio); the sysop sits on a pseudo-terminal given with
--sysop-tty, read through an independent terminal emulator (pyte) as an 80 x 25 screen. Helpers
send the caller's bytes and the sysop's keys, wait for text on either side with a timeout that is
only a failure guard, and collect the exit code. Shop directories are made with mkdtemp and
removed afterwards.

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

import pyte
import pyte.graphics

BIN = os.environ.get("CORDAVEL_BIN", "")
SOURCE_DIR = os.environ.get("CORDAVEL_SOURCE_DIR", "")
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
        self.caller = bytearray()  # every byte the door sent to the caller
        self.stdout = bytearray()
        self.stderr = bytearray()
        self.sysop_bytes = bytearray()  # every byte written to the sysop's terminal
        self.screen = pyte.Screen(*size)
        self._stream = pyte.ByteStream(self.screen)
        self.returncode = None
        self._sock = None
        self._master = None
        self._slave = None
        self._stdin_file = None
        self.caller_reading = True  # False: the caller has stopped taking the door's bytes
        self.sysop_reading = True  # False: the sysop's terminal has stopped taking them

        argv = list(EMULATOR if emulator is None else emulator) + [binary]
        if config is not None:
            argv.append(config)
        pass_fds = []
        stdin = subprocess.DEVNULL
        stdout = subprocess.PIPE
        door_end = None
        if line == "tcp":
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            self._sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            # A small receive window, so that a caller who stops reading stops the door soon.
            self._sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            self._sock.connect(listener.getsockname())
            door_end, _ = listener.accept()
            listener.close()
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
            self._master, self._slave = os.openpty()
            fcntl.ioctl(self._slave, termios.TIOCSWINSZ,
                        struct.pack("HHHH", size[1], size[0], 0, 0))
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

        full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": locale,
                    "HOME": shop.path}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                full_env[key] = os.environ[key]
        full_env.update(env or {})
        identity = {} if user is None else {"user": user, "group": user, "extra_groups": []}
        self.proc = subprocess.Popen(argv, cwd=shop.path, env=full_env, stdin=stdin,
                                     stdout=stdout, stderr=subprocess.PIPE, pass_fds=pass_fds,
                                     start_new_session=True, **identity)
        if door_end is not None:
            door_end.close()
        self._out = self.proc.stdout
        self._err = self.proc.stderr
        for f in (self._out, self._err):
            if f is not None:
                os.set_blocking(f.fileno(), False)
        if self._sock is not None:
            self._sock.setblocking(False)
        if self._master is not None:
            os.set_blocking(self._master, False)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # Reading what the door writes.

    def _sources(self):
        sources = []
        if self._sock is not None and self.caller_reading:
            sources.append(self._sock)
        if self._master is not None and self.sysop_reading:
            sources.append(self._master)
        for f in (self._out, self._err):
            if f is not None:
                sources.append(f)
        return sources

    def pump(self, timeout):
        """Take in whatever the door writes within TIMEOUT seconds; True when anything came."""
        sources = self._sources()
        if not sources:
            time.sleep(timeout)
            return False
        ready, _, _ = select.select(sources, [], [], timeout)
        got = False
        for source in ready:
            try:
                if source is self._sock:
                    data = self._sock.recv(65536)
                    if not data:
                        self._sock.close()
                        self._sock = None
                    else:
                        self.caller += data
                elif source is self._master:
                    data = os.read(self._master, 65536)
                    self.sysop_bytes += data
                    self._stream.feed(data)
                else:
                    data = os.read(source.fileno(), 65536)
                    if not data:
                        if source is self._out:
                            self._out = None
                        else:
                            self._err = None
                    elif source is self._out:
                        self.stdout += data
                    else:
                        self.stderr += data
            except BlockingIOError:
                continue
            except OSError:
                # EIO on the master: the door has closed the terminal.
                if source is self._master:
                    os.close(self._master)
                    self._master = None
                continue
            got = got or bool(data)
        return got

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
        return any(text in row for row in self.screen.display)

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
        rows = "\n".join("%2d|%s|" % (n + 1, row) for n, row in enumerate(self.screen.display))
        return ("argv: %s\ncaller bytes: %r\nstderr: %r\nstdout: %r\nsysop screen:\n%s"
                % (self.argv, bytes(self.caller[-2000:]), bytes(self.stderr),
                   bytes(self.stdout[-2000:]), rows))

    def close(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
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


