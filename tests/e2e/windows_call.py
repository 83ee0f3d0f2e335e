"""A whole call with the Windows door, run under wine and handed its caller as a Windows BBS hands
one over: the test BBS (tests/win32/test_bbs.cpp, cross-compiled, run under wine as well) takes
the caller's TCP connection, writes DOOR32.SYS for a telnet call with the socket's handle and
starts cordavel.exe with that handle inherited. The caller reaches the title and the menu, orders
from the sample shop and checks out; the order is stored in ORDERS.TXT byte for byte as the native
door stores it for the same keys and the same DOOR32.SYS (the first line, the order's date and
time, aside); the order hook, started with CreateProcess, is given the record whole; the caller's
hang-up ends the door within a second.

Not one of the ordinary end-to-end tests: scripts/cross-build windows --test runs it after the
Windows build, with CORDAVEL_BIN the Windows door, CORDAVEL_TEST_BBS the test BBS,
CORDAVEL_NATIVE_BIN the native door and CORDAVEL_WINE the command that runs a Windows program
(wine; WINEPREFIX as the environment gives it)."""

import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cross_call  # noqa: E402
import harness  # noqa: E402

TEST_BBS = os.environ.get("CORDAVEL_TEST_BBS", "")
WINE = os.environ.get("CORDAVEL_WINE", "wine").split()
NODE = "1"

# Under wine a program starts more slowly than natively (wine's own start-up): a wider guard.
TIMEOUT = 60.0
# The longest a hang-up may take to end the door.
HANG_UP_ENDS_WITHIN = 1.0
# The order hook of the Windows call: wine's cmd copies the record it is given to HOOK_COPY.
HOOK_COPY = "hook.txt"
HOOK = "cmd /c more > " + HOOK_COPY


def write_door32(shop, handle):
    """The DOOR32.SYS that the test BBS writes, for the caller on the socket HANDLE."""
    shop.write_lines(os.path.join("drop", "DOOR32.SYS"),
                     ["2", str(handle), "38400", "Test BBS 1.0", "12", "mary-ann van dyke", "MAD",
                      "10", "45", "0", NODE])


class BbsCall:
    """The test BBS under wine in SHOP's directory, running the Windows door with the caller on a
    TCP connection to it, EXTRA (NAME: VALUE) added to the BBS's environment, which the door
    inherits. What the door (or the BBS) writes to standard output and error is gathered in
    STDOUT and STDERR: a door without a console copies its console notes there."""

    def __init__(self, shop, extra=None):
        harness.require_binary(TEST_BBS)
        argv = WINE + [TEST_BBS, "drop", NODE, harness.BIN, "cordavel.cfg"]
        env = {key: os.environ[key] for key in ("WINEPREFIX", "WINEDEBUG", "HOME", "DISPLAY")
               if key in os.environ}
        env.setdefault("WINEDEBUG", "-all")
        env.update(extra or {})
        self.proc = harness.spawn(argv, shop.path, env=env, stdout=harness.subprocess.PIPE,
                                  stderr=harness.subprocess.PIPE)
        self._out = harness.Reader(self.proc.stdout)
        self._err = harness.Reader(self.proc.stderr)
        self._out.wait_for(b"\n", timeout=TIMEOUT, also=[self._err])
        port = int(bytes(self._out.data).split()[1])
        self._sock = socket.create_connection(("127.0.0.1", port))
        self._caller = harness.Reader(self._sock, on_close=self.hang_up)
        self.returncode = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.hang_up()
        harness.stop(self.proc)

    caller = property(lambda self: self._caller.data,
                      lambda self, data: setattr(self._caller, "data", data),
                      doc="every byte the door sent to the caller (since last set)")
    stdout = property(lambda self: bytes(self._out.data))
    stderr = property(lambda self: bytes(self._err.data))

    def readers(self):
        return [self._caller, self._out, self._err]

    def wait_for_caller(self, text, timeout=TIMEOUT):
        """Wait until the caller has received TEXT (bytes, or text taken as Latin-1)."""
        needle = text.encode("latin-1") if isinstance(text, str) else text
        deadline = time.monotonic() + timeout
        while needle not in self.caller:
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("%s %r; the caller got %r\nstderr: %r" % (
                    "the BBS ended before" if self.proc.poll() is not None else "timed out for",
                    needle, bytes(self.caller[-600:]), self.stderr))
            harness.pump(self.readers(), 0.2)

    def send_caller(self, data):
        """Bytes typed by the caller."""
        self._sock.setblocking(True)
        self._sock.sendall(data.encode("latin-1") if isinstance(data, str) else data)
        self._sock.setblocking(False)

    def hang_up(self):
        """The caller drops the connection."""
        self._caller.closed = True
        if self._sock is not None:
            self._sock.close()
            self._sock = None

    def wait_door_ended(self, timeout=TIMEOUT):
        """Wait for the BBS's word that the door has ended; the door's exit code."""
        at = self._out.wait_for(b"door ended ", since=0, timeout=timeout, also=[self._err])
        self._out.wait_for(b"\n", since=at, timeout=timeout, also=[self._err])
        self.returncode = int(bytes(self._out.data[at:]).split()[0])
        return self.returncode


class WindowsCallTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        harness.require_binary(cross_call.NATIVE_BIN)
        harness.copy_sample_shop(self.shop, cross_call.test_orders.SHOP_FILES)
        self.shop.write_config(text_path="", tax_rate="0.0825", method="WEIGHT")

    answer = cross_call.CrossCallTest.answer
    start = cross_call.CrossCallTest.start
    browse_and_order = cross_call.CrossCallTest.browse_and_order
    order = cross_call.CrossCallTest.order

    def fresh_orders(self):
        if self.shop.exists("ORDERS.TXT"):
            os.remove(self.shop.file("ORDERS.TXT"))

    def native_call(self):
        """The native door's call, handed the same DOOR32.SYS with its own socket; the record it
        stored."""
        self.fresh_orders()
        with harness.Door(self.shop, line="inherited", sysop=None, binary=cross_call.NATIVE_BIN,
                          emulator=[], on_socket=lambda fd: write_door32(self.shop, fd)) as door:
            self.order(door)
            door.hang_up()
            self.assertEqual(door.wait_exit(timeout=TIMEOUT), 0)
        return self.shop.read("ORDERS.TXT")

    def windows_call(self):
        """The Windows door's call through the test BBS; the record it stored, the seconds from
        the hang-up to the door's end, and what it told on standard error."""
        self.fresh_orders()
        with BbsCall(self.shop, {"CORDAVEL_ORDER_HOOK": HOOK}) as door:
            self.order(door)
            hung_up = time.monotonic()
            door.hang_up()
            self.assertEqual(door.wait_door_ended(), 0)
            ended = time.monotonic() - hung_up
            return self.shop.read("ORDERS.TXT"), ended, door.stderr

    def hook_copy(self, size):
        """What the order hook has copied once it holds SIZE bytes (it runs on after the door)."""
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            copy = self.shop.read(HOOK_COPY) or b""
            if len(copy) >= size:
                return copy
            time.sleep(0.05)
        return self.shop.read(HOOK_COPY)

    def test_a_whole_call_through_door32_stores_the_record_the_native_door_stores(self):
        native = self.native_call()
        windows, ended, told = self.windows_call()
        print("wine: the door ended %.3f s after the hang-up" % ended, file=sys.stderr)
        self.assertIsNotNone(windows, "no ORDERS.TXT")
        date, record = windows.split(b"\r\n", 1)
        self.assertRegex(date.decode("latin-1"),
                         r"^Date: \d{1,2}/\d{1,2}/\d{4}  Time: \d{1,2}:\d{1,2}:\d{1,2}$")
        self.assertIn(b"Name: JANE Q. PUBLIC\r\n", record)
        self.assertEqual(record, native.split(b"\r\n", 1)[1])
        # The door took the handle as the caller's socket, and its end as the carrier's loss.
        self.assertIn(b"Carrier Lost", told)
        self.assertLess(ended, HANG_UP_ENDS_WITHIN)
        # The hook is given the record as it was stored.
        self.assertEqual(self.hook_copy(len(windows)), windows)


if __name__ == "__main__":
    unittest.main()
