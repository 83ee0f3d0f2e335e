"""The monitor end to end: a headless door on a socket line listens with --monitor (or on its
node's default socket), and `cordavel watch` runs in a pseudo-terminal read through an independent
terminal emulator (pyte): the mirror of the caller's screen with the status area, the sysop's chat
and punt from the watcher, detach and re-attach, the paths the door refuses, another user turned
away, and the watcher's terminal restored on every way out."""

import fcntl
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import termios
import time
import unittest

import pyte

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TITLE_PROMPT = b"Hit any key to continue."
MENU = b"THE MENU\r\n"
STATUS = "John Smith of Springfield at 2400 baud"
CHAT = "Chat--Mode"


# A program of another user's that listens on the sockets named by its arguments as a door would
# and greets each watcher with a fake screen; what each connection sends it is kept in got.N
# beside the first socket. It writes "ready" there once every socket listens.
PLANTED_DOOR = r"""
import os, socket, sys, threading
here = os.path.dirname(sys.argv[1])
hello = b"H\x00\x11CORDAVEL-MONITOR\x01"
cells = bytearray(b" \x07" * 2000)
for i, c in enumerate(b"Enter the sysop password:"):
    cells[2 * i] = c
frame = b"F" + (4004).to_bytes(2, "big") + bytes(cells) + bytes([27, 1, 0, 0])
def serve(n, path):
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(8)
    started.release()
    while True:
        conn, _ = listener.accept()
        try:
            conn.sendall(hello + frame)
        except OSError:
            pass
        with open(os.path.join(here, "got.%d" % n), "ab") as got:
            while True:
                try:
                    data = conn.recv(4096)
                except OSError:
                    break
                if not data:
                    break
                got.write(data)
        conn.close()
started = threading.Semaphore(0)
for n, path in enumerate(sys.argv[1:]):
    threading.Thread(target=serve, args=(n, path), daemon=True).start()
for _ in sys.argv[1:]:
    started.acquire()
open(os.path.join(here, "ready"), "w").close()
threading.Event().wait()
"""


class Watcher:
    """`cordavel watch ARGS` in the shop's directory on a pseudo-terminal of COLUMNS x LINES,
    shown through pyte. USER runs it as another user (through setpriv)."""

    def __init__(self, shop, args=(), columns=80, lines=25, user=None):
        self.master, self.slave = harness.open_pty(columns, lines)
        self.modes_before = termios.tcgetattr(self.slave)
        self.reader = harness.ScreenReader(self.master, columns, lines)
        self.screen = self.reader.screen
        self.bytes = self.reader.data
        argv = [harness.BIN, "watch"] + list(args)
        if user is not None:
            argv = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + argv
        self.proc = harness.spawn(argv, shop.path, stdin=self.slave, stdout=self.slave,
                                  stderr=self.slave)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def pump(self, timeout, door=None):
        """Take in what the watcher (and DOOR, when given) write within TIMEOUT seconds."""
        return harness.pump([self.reader] + (door.readers() if door else []), timeout)

    def wait_for(self, condition, what, door=None, timeout=harness.DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s\n%s" % (what, self.describe()))
            self.pump(0.05, door)

    def wait_for_screen(self, text, door=None):
        self.wait_for(lambda: self.has(text), "watcher screen text %r" % text, door)

    def has(self, text):
        return self.reader.has(text)

    def line(self, n):
        return self.reader.line(n)

    def type(self, data):
        os.write(self.master, data)

    def wait_exit(self, door=None, timeout=harness.DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError("the watcher did not end\n%s" % self.describe())
            self.pump(0.05, door)
        while self.reader.pump(0.1):
            pass
        return self.proc.returncode

    def modes_restored(self):
        return termios.tcgetattr(self.slave) == self.modes_before

    def describe(self):
        return "watcher screen:\n%s" % self.reader.describe()

    def close(self):
        harness.stop(self.proc)
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


class MonitorTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_config()
        self.shop.write_door_sys()
        self.shop.write("text/MENU.ANS", MENU)

    def door(self, *args):
        return harness.Door(self.shop, sysop=None, args=list(args))

    def assert_mirror(self, watcher, door, rows):
        """The watcher's lines ROWS come to hold what the caller's screen shows there (pyte, fed
        the caller's bytes since the last form feed, which clears a BBS caller's screen). A paint
        may reach the watcher's terminal in pieces, so the check waits for the whole of it."""
        caller = pyte.Screen(80, 25)
        sent = bytes(door.caller)
        pyte.ByteStream(caller).feed(sent[sent.rfind(b"\x0c") + 1:])
        want = [caller.display[n - 1].rstrip() for n in rows]
        try:
            watcher.wait_for(lambda: [watcher.line(n) for n in rows] == want, "the mirror", door)
        except AssertionError:
            self.assertEqual([watcher.line(n) for n in rows], want)

    def test_the_watcher_mirrors_the_call_chats_and_throws_the_caller_out(self):
        with self.door("--monitor", "door.sock", "--node", "3") as door:
            door.wait_for_caller_end(TITLE_PROMPT)
            with Watcher(self.shop, ["door.sock"]) as watcher:
                watcher.wait_for_screen(TITLE_PROMPT.decode(), door)
                # The first paint may reach the watcher in pieces: the status rows come last.
                status = STATUS + " " * 31 + "[Line 3]"
                try:
                    watcher.wait_for(lambda: watcher.line(24) == status, "the status line", door)
                except AssertionError:
                    self.assertEqual(watcher.line(24), status)
                self.assertIn("[Alt-C] Chat  [Alt-X] Punt User", watcher.line(25))
                self.assertFalse(watcher.modes_restored(), "the watcher's terminal is raw")

                door.send_caller(b" ")
                door.wait_for_caller_end(MENU)
                watcher.wait_for_screen("THE MENU", door)
                self.assert_mirror(watcher, door, range(1, 24))

                # Alt-C from the watcher: the chat opens on both sides.
                mark = len(door.caller)
                watcher.type(b"\x1bc")
                door.wait_for_caller(CHAT.encode())
                watcher.wait_for_screen(CHAT, door)
                watcher.type(b"hello from the watcher")
                door.wait_for_caller(b"hello from the watcher")
                watcher.wait_for_screen("hello from the watcher", door)
                # Enter, then Escape (alone, so it stands as a key of its own): the menu again.
                watcher.type(b"\r")
                door.wait_for_caller(b"hello from the watcher\r\n")
                watcher.type(b"\x1b")
                door.wait_for(lambda: door.caller[mark:].endswith(MENU), what="the menu again")
                watcher.wait_for(lambda: not watcher.has(CHAT), "the chat's end", door)
                self.assert_mirror(watcher, door, range(1, 24))

                # Alt-X from the watcher ends the call.
                watcher.type(b"\x1bx")
                self.assertEqual(door.wait_exit(), 0)
                self.assertEqual(watcher.wait_exit(door), 0)
                self.assertTrue(watcher.has("Normal Termination"), watcher.describe())
                self.assertTrue(watcher.has("cordavel watch: the call has ended"))
                self.assertTrue(watcher.modes_restored())
        self.assertFalse(self.shop.exists("door.sock"), "the socket goes with the door")

    def test_detach_leaves_the_call_running_and_a_second_attach_paints_in_full(self):
        with self.door("--node", "2") as door:
            door.wait_for_caller_end(TITLE_PROMPT)
            sock = self.shop.file("NODE2/cordavel.sock")
            door.wait_for(lambda: os.path.exists(sock), what="the node's socket")
            self.assertEqual(stat.S_IMODE(os.lstat(sock).st_mode), 0o600)
            with Watcher(self.shop) as first:  # no path: the only socket under the directory
                first.wait_for_screen(TITLE_PROMPT.decode(), door)
                first.type(b"\x1d")
                self.assertEqual(first.wait_exit(door), 0)
                self.assertTrue(first.has("cordavel watch: detached; the call goes on"))
                self.assertTrue(first.modes_restored())
            self.assertIsNone(door.proc.poll(), "the call goes on")

            door.send_caller(b" ")
            door.wait_for_caller_end(MENU)
            with Watcher(self.shop, ["NODE2/cordavel.sock"]) as second:
                second.wait_for_screen("THE MENU", door)
                second.wait_for(lambda: second.line(24).startswith(STATUS), "the status area",
                                door)
                # The first paint clears the terminal and draws every cell: nothing is left out.
                self.assertTrue(bytes(second.bytes).startswith(b"\x1b[0m\x1b[H\x1b[2J"))
                self.assert_mirror(second, door, range(1, 24))
                self.assertIn("[Line 2]", second.line(24))
                door.send_caller(b"q")
                self.assertEqual(door.wait_exit(), 0)
                self.assertEqual(second.wait_exit(door), 0)
                self.assertTrue(second.has("Normal Termination"))

    def test_a_small_terminal_shows_the_prompt_and_the_status_area_and_a_resize_repaints(self):
        with self.door("--monitor", "door.sock") as door:
            door.wait_for_caller_end(TITLE_PROMPT)
            with Watcher(self.shop, ["door.sock"], columns=60, lines=12) as watcher:
                # The status area folded into the last row, and the prompt typed at in view.
                watcher.wait_for(lambda: watcher.line(12).startswith(STATUS + "  [Line 1]"),
                                 "the status area", door)
                watcher.wait_for_screen(TITLE_PROMPT.decode(), door)
                # The window grows; the watcher is told as a terminal tells its foreground job.
                fcntl.ioctl(watcher.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                watcher.screen.resize(25, 80)
                watcher.proc.send_signal(signal.SIGWINCH)
                watcher.wait_for(lambda: watcher.line(24).startswith(STATUS),
                                 "the status area on line 24", door)
                watcher.wait_for_screen(TITLE_PROMPT.decode(), door)
                self.assertTrue(watcher.line(25).startswith(" [Alt-C] Chat"))
                watcher.type(b"\x1d")
                self.assertEqual(watcher.wait_exit(door), 0)
            door.hang_up()
            door.wait_exit()

    def test_a_door_ended_by_a_signal_shows_its_reason_and_removes_its_socket(self):
        with self.door("--monitor", "door.sock") as door:
            door.wait_for_caller_end(TITLE_PROMPT)
            with Watcher(self.shop, ["door.sock"]) as watcher:
                watcher.wait_for_screen(TITLE_PROMPT.decode(), door)
                door.proc.send_signal(signal.SIGTERM)
                self.assertEqual(watcher.wait_exit(door), 0)
                self.assertTrue(watcher.has("Carrier Lost"), watcher.describe())
                self.assertTrue(watcher.has("cordavel watch: the call has ended"))
            self.assertEqual(door.wait_exit(), 0)
        self.assertFalse(self.shop.exists("door.sock"))

    def test_another_user_is_turned_away_and_the_doors_user_still_watches(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root and setpriv to run the watcher as another user")
        with self.door("--monitor", "door.sock") as door:
            door.wait_for_caller_end(TITLE_PROMPT)
            # Even with the way opened by hand, the door's check of the credentials refuses.
            os.chmod(self.shop.path, 0o755)
            os.chmod(self.shop.file("door.sock"), 0o666)
            with Watcher(self.shop, ["door.sock"], user=65534) as stranger:
                self.assertEqual(stranger.wait_exit(door), 1)
                self.assertTrue(stranger.has("the door closed the connection"), stranger.describe())
                self.assertFalse(stranger.has("Hit any key"), "not a byte of the screen")
                self.assertTrue(stranger.modes_restored())
            with Watcher(self.shop, ["door.sock"]) as own:
                own.wait_for_screen(TITLE_PROMPT.decode(), door)
                own.type(b"\x1d")
                self.assertEqual(own.wait_exit(door), 0)
            self.assertIsNone(door.proc.poll())
            door.hang_up()
            self.assertEqual(door.wait_exit(), 0)  # the carrier lost, an ordinary ending

    def test_the_watchers_terminal_is_restored_on_a_signal_and_when_the_door_dies(self):
        with self.door("--monitor", "door.sock") as door:
            door.wait_for_caller_end(TITLE_PROMPT)
            for signo in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
                with self.subTest(signal=signo), Watcher(self.shop, ["door.sock"]) as watcher:
                    watcher.wait_for_screen(TITLE_PROMPT.decode(), door)
                    watcher.proc.send_signal(signo)
                    self.assertEqual(watcher.wait_exit(door), 1)
                    self.assertTrue(watcher.has("interrupted; the call goes on"))
                    self.assertTrue(watcher.modes_restored())
            self.assertIsNone(door.proc.poll())
            with Watcher(self.shop, ["door.sock"]) as watcher:
                watcher.wait_for_screen(TITLE_PROMPT.decode(), door)
                os.killpg(door.proc.pid, signal.SIGKILL)
                self.assertEqual(watcher.wait_exit(), 1)
                self.assertTrue(watcher.has("the door has gone without ending the call"))
                self.assertTrue(watcher.modes_restored())
            door.wait_exit()
        # The dead door's socket is left behind; the next door on the path replaces it.
        self.assertTrue(stat.S_ISSOCK(os.lstat(self.shop.file("door.sock")).st_mode))
        with Watcher(self.shop, ["door.sock"]) as late:
            self.assertEqual(late.wait_exit(), 1)
            self.assertTrue(late.has("no door listens there"), late.describe())
        with self.door("--monitor", "door.sock") as door:
            door.wait_for_caller_end(TITLE_PROMPT)
            with Watcher(self.shop, ["door.sock"]) as watcher:
                watcher.wait_for_screen(TITLE_PROMPT.decode(), door)
                watcher.type(b"\x1bx")
                self.assertEqual(door.wait_exit(), 0)
                self.assertEqual(watcher.wait_exit(door), 0)

    def test_paths_the_door_will_not_listen_on(self):
        self.shop.write("ORDERS.TXT", b"an order\r\n")
        cases = [
            ("ORDERS.TXT", "--monitor ORDERS.TXT: exists and is not a socket"),
            ("missing/door.sock", "--monitor missing/door.sock: No such file or directory"),
        ]
        for path, message in cases:
            with self.subTest(path):
                door = harness.run_door(self.shop, sysop=None, args=["--monitor", path])
                self.assertEqual(door.returncode, 64)
                self.assertIn(message.encode(), door.stderr)
                self.assertEqual(door.caller, b"", "nothing of the call has run")
        self.assertEqual(self.shop.read("ORDERS.TXT"), b"an order\r\n")

    def test_a_socket_planted_by_another_user_is_shown_nothing_and_sent_nothing(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root and setpriv to plant a socket as another user")
        # A directory anyone may write in, and a node directory made there by another user.
        os.chmod(self.shop.path, 0o755)
        for name in ("shared", "NODE7"):
            self.shop.mkdir(name)
            os.chmod(self.shop.file(name), 0o777)
        planter = subprocess.Popen(
            ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
             "/usr/bin/python3", "-c", PLANTED_DOOR, "shared/cordavel.sock",
             "NODE7/cordavel.sock"],
            cwd=self.shop.path, stdin=subprocess.DEVNULL)
        self.addCleanup(planter.wait)
        self.addCleanup(planter.kill)
        deadline = time.monotonic() + harness.DEFAULT_TIMEOUT
        while not self.shop.exists("shared/ready"):
            self.assertLess(time.monotonic(), deadline, "the planted sockets")
            time.sleep(0.01)
        self.assertEqual(os.lstat(self.shop.file("shared/cordavel.sock")).st_uid, 65534)
        for args in (["shared/cordavel.sock"], []):
            with self.subTest(args=args), Watcher(self.shop, args) as watcher:
                watcher.type(b"opensesame\r")
                self.assertEqual(watcher.wait_exit(), 1)
                self.assertFalse(watcher.has("Enter the sysop password"), watcher.describe())
                if args:
                    self.assertIn("listened on by another user (uid 65534), not a door of yours",
                                  "".join(watcher.screen.display), watcher.describe())
                else:
                    self.assertTrue(watcher.has("no door's monitor listens in NODE*/"),
                                    watcher.describe())
                self.assertTrue(watcher.modes_restored())
        planter.kill()
        planter.wait()
        received = b"".join(self.shop.read(name) for name in ("shared/got.0", "shared/got.1")
                            if self.shop.exists(name))
        self.assertEqual(received, b"", "not a key reaches the planted socket")

    def test_watch_without_a_path_looks_only_in_the_node_directories(self):
        self.shop.mkdir("elsewhere")
        with self.door("--node", "1") as one, self.door(
                "--node", "2", "--drop", "drop", "--monitor", "elsewhere/cordavel.sock") as two:
            for door in (one, two):
                door.wait_for_caller_end(TITLE_PROMPT)
            for path in ("NODE1/cordavel.sock", "elsewhere/cordavel.sock"):
                one.wait_for(lambda: self.shop.exists(path), what=path)
            # The door in another directory is not taken for the node's: node 1 is watched.
            with Watcher(self.shop) as watcher:
                watcher.wait_for(lambda: "[Line 1]" in watcher.line(24), "node 1's screen", one)
                watcher.type(b"\x1d")
                self.assertEqual(watcher.wait_exit(one), 0)
            for door in (one, two):
                door.hang_up()
                door.wait_exit()

    def test_watch_without_a_path_names_the_sockets_it_finds(self):
        with Watcher(self.shop) as nothing:
            self.assertEqual(nothing.wait_exit(), 1)
            self.assertTrue(nothing.has("no door's monitor listens in NODE*/"))
        with self.door("--node", "1") as one, self.door("--node", "2",
                                                        "--drop", "drop") as two:
            for door in (one, two):
                door.wait_for_caller_end(TITLE_PROMPT)
            for n in (1, 2):
                path = self.shop.file("NODE%d/cordavel.sock" % n)
                one.wait_for(lambda: os.path.exists(path), what="node %d's socket" % n)
            with Watcher(self.shop) as several:
                self.assertEqual(several.wait_exit(), 1)
                self.assertTrue(several.has("doors listen on these sockets; name one:"))
                self.assertTrue(several.has("  NODE1/cordavel.sock"))
                self.assertTrue(several.has("  NODE2/cordavel.sock"))
            for door in (one, two):
                door.hang_up()
                door.wait_exit()


if __name__ == "__main__":
    unittest.main()
