"""The door behind the BBS packages as they hand a caller over, each run as docs/bbs-recipes.md
writes its door entry: ENiGMA (stdio and socket, DOOR.SYS and door32.sys), WWIV 5.9 (STDIO,
none with the inherited socket, SOCK_PORT), Synchronet (Intercept I/O and socket mode), and
Mystic and Talisman (their drop file and hand-over only). The packages were not at hand: each
one's side is played here as it was seen running, its drop files byte for byte, its
pseudo-terminal and its pump, its connect-back port or its inherited socket. Every call takes
a whole order from the sample shop and stores it; the caller receives the door's last screen;
the sysop's status line names the caller and the node, and the menu the minutes, as the drop
file gives them."""

import os
import re
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TIMEOUT = harness.DEFAULT_TIMEOUT
GOODBYE = b"Now returning you to the bbs"
END_OF_ORDER = b"*" * 34 + b"END OF ORDER" + b"*" * 34
# What only the sysop's screen shows: the status area and the start-up's console lines.
SYSOP_ONLY = [b"[Line", b"Alt-C", b"Punt User", b"Reading Config File", b"Reading Door.sys",
              b"Fossil"]
IAC = 0xFF
# What WWIV's pump spends on each byte it relays (a select, a look at the door, a read, a send).
BYTE_PUMP_S = 0.0001


def lines(text, end):
    """The drop file of the lines in TEXT (separated by |) with END after each, as bytes."""
    return b"".join(line + end for line in text.split(b"|"))


# ENiGMA's DOOR.SYS (52 lines, CR LF; COM1: always; line 4 the node, 15 the level, 18 the
# seconds and 19 the minutes, which ENiGMA writes as 15360 and 256 for every caller).
ENIGMA_DOOR_SYS = lines(
    b"COM1:|57600|8|{node}|57600|Y|Y|Y|Y|Sam Shopper|Austin, TX|123-456-7890|123-456-7890|NOPE|"
    b"30|3|12/30/26|15360|256|GR|25|N|1,2,3,4,5,6,7|1|01/01/00|2|Y|0|0|0|999999|01/01/70|"
    b"X:\\MAIN\\|X:\\GEN\\|sysop|sam|00:05|Y|Y|Y|7|256|07/07/90|12:00|11:00|9999|0|0|0|None|"
    b"0|0", b"\r\n")
# ENiGMA's door32.sys: comm type 2 with no socket (-1), minutes on line 9, node on line 11.
ENIGMA_DOOR32_SYS = lines(b"2|-1|115200|New ENiGMA\xab BBS|2|Bea Second|buyer2|30|546|1|{node}",
                          b"\r\n")
# WWIV 5.9's door.sys (52 lines, LF; COM1 without the colon; level 10, 480 seconds, 8 minutes)
# and door32.sys (comm type 0 whatever the mode, line 2 the caller's socket, line 9 seconds).
WWIV_DOOR_SYS = lines(
    b"COM1|38400|8|{node}|38400|Y|N|N|N|Bea Buyer|Austin, TX|512-555-0100|512-555-0100||10|3|"
    b"12/30/26|480|8|GR|25|N||1|12/31/99|2|Y|0|0|0|0|01/01/70|C:\\WWIV\\DATA\\|"
    b"C:\\WWIV\\GFILES\\|Sysop|Bea|00:00|Y|N|N|7|0|12/30/26|12:00|11:00|0|0|0|0||0|0", b"\n")
WWIV_DOOR32_SYS = lines(b"0|{handle}|38400|WWIV 5.9.0|2|Bea Buyer|BUYER|10|480|1|{node}", b"\n")
# Synchronet's DOOR.SYS type 3 for a native door (52 lines, LF) and its DOOR32.SYS.
SYNCHRONET_DOOR_SYS = lines(
    b"COM1:|115200|8|{node}|115200|Y|N|Y|Y|Cal Caller|Denver, CO|303-555-0100|303-555-0100||"
    b"50|12|12/30/26|2700|45|GR|24|N|ABCDEFG|1|00/00/00|7|Z|0|0|0|0|00/00/00|/sbbs/data/|"
    b"/sbbs/data/|Sysop|cal|00:00|Y|Y|Y|14|0|12/30/26|12:00|11:00|0|0|0|0||0|0", b"\n")
SYNCHRONET_DOOR32_SYS = lines(b"{comm}|{handle}|115200|Synchronet 3.20|7|Cal Caller|cal|50|45|1|"
                              b"{node}", b"\n")
# Mystic's and Talisman's DOOR32.SYS: the caller's telnet socket, comm type 2 (CR LF).
MYSTIC_DOOR32_SYS = lines(b"2|{handle}|38400|Mystic BBS v1.12 A48|3|Myra Stic|myra|20|30|1|"
                          b"{node}", b"\r\n")
TALISMAN_DOOR32_SYS = lines(b"2|{handle}|38400|Talisman|4|Tal Isman|tal|10|25|1|{node}",
                            b"\r\n")


def fill(template, **values):
    out = template
    for key, value in values.items():
        out = out.replace(b"{%s}" % key.encode(), str(value).encode())
    return out


class Caller(harness.Reader):
    """The caller's end as the package passes it on: bytes from the door (GOT), keys to it."""

    def __init__(self, source, read_one_byte=False, stop_when=None, rate=None, filt=None):
        super().__init__(source, take=self._take,
                         size=1 if read_one_byte else (rate[0] if rate else 65536))
        self.read_one_byte = read_one_byte
        self.stop_when = stop_when  # a pump that stops reading once this says the door exited
        self.rate = rate  # (bytes, seconds): a relay that passes at most so many bytes so often
        self.filt = filt
        self.got = self.data
        self.telnet_client = False
        self._next = 0.0
        self._skip = 0

    def pump(self, timeout):
        if self.closed:
            time.sleep(timeout)
            return False
        if self.stop_when is not None and self.stop_when():
            self.closed = True  # the pump looks at the door's exit before it reads
            return False
        wait = max(0.0, min(timeout, self._next - time.monotonic())) if self.rate else 0
        if wait:
            time.sleep(wait)
            return False
        return super().pump(timeout)

    def _take(self, data):
        """What the package passes on of DATA, read from the door."""
        if self.rate:
            self._next = time.monotonic() + self.rate[1]
        if self.read_one_byte:
            time.sleep(BYTE_PUMP_S)
        if self.telnet_client:
            # The client refuses what the door asks for (its window size, its terminal type).
            for option in re.findall(rb"\xff\xfd(.)", bytes(data), re.S):
                self.send(bytes([IAC, 0xFC]) + option)
        return self.filt(self, data) if self.filt else data


def wwiv_pump(caller, data):
    """WWIV's STDIO pump on the door's output: IAC and the two bytes after it, and ^C, are
    dropped; LF becomes CR LF."""
    out = bytearray()
    for byte in data:
        if caller._skip:
            caller._skip -= 1
        elif byte == IAC:
            caller._skip = 2
        elif byte == 3:
            pass
        elif byte == 10:
            out += b"\r\n"
        else:
            out.append(byte)
    return bytes(out)


class Call:
    """One call of the door: its process, the caller's end and the sysop's terminal (a
    pseudo-terminal given with --sysop-tty, read through pyte), unless SYSOP is False."""

    def __init__(self, test, argv, sysop=True, **popen):
        self.test = test
        self.sysop = None
        self.sysop_reader = harness.ScreenReader(None)
        if sysop:
            self.sysop, slave = harness.open_pty()
            if argv[0] in ("/bin/sh", "/bin/bash"):  # a package's command line for a shell
                argv = argv[:2] + [argv[2] + " --sysop-tty " + os.ttyname(slave)]
            else:
                argv = argv + ["--sysop-tty", os.ttyname(slave)]
            test.addCleanup(os.close, self.sysop)
            self.sysop_reader = harness.ScreenReader(self.sysop)
        self.screen = self.sysop_reader.screen
        self.proc = harness.spawn(argv, test.shop.path, env=popen.pop("env", {}), **popen)
        if sysop:
            # Held open until the end: the master reads as hung up (EIO) while no slave is open,
            # as between now and the door's opening of the terminal.
            test.addCleanup(os.close, slave)
        test.addCleanup(harness.stop, self.proc)
        self.caller = None
        self.at = 0

    def pump(self, timeout):
        while harness.pump([self.sysop_reader], 0):
            pass
        self.caller.pump(timeout)

    def wait_for(self, text):
        """Wait until the caller has received TEXT after what the last wait found; the bytes up
        to it."""
        needle = text.encode("latin-1") if isinstance(text, str) else text
        deadline = time.monotonic() + TIMEOUT
        while needle not in self.caller.got[self.at:]:
            if self.caller.closed or time.monotonic() > deadline:
                raise AssertionError("waited for %r; the caller got %r" % (
                    needle, bytes(self.caller.got[-600:])))
            self.pump(0.05)
        start = self.at
        self.at = self.caller.got.index(needle, self.at) + len(needle)
        return bytes(self.caller.got[start:self.at])

    def answer(self, prompt, keys):
        self.wait_for(prompt)
        self.caller.send(keys)

    def screen_has(self, text):
        return self.sysop_reader.has(text)

    def wait_exit(self):
        deadline = time.monotonic() + TIMEOUT
        while self.proc.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError("the door did not end: %s" % (self.proc.args,))
            self.pump(0.05)
        # What the package still passes on once the door has gone (a pump that stops at the
        # exit passes nothing more).
        end = time.monotonic() + 0.3
        while not self.caller.closed and time.monotonic() < end:
            self.pump(0.05)
        return self.proc.returncode


class PackagesTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        harness.copy_sample_shop(self.shop)
        os.remove(self.shop.file("DOOR.SYS"))
        self.config = self.shop.file("cordavel.cfg")

    def drop(self, directory, **files):
        """The package's drop files (name=bytes) in DIRECTORY, made afresh; its path."""
        path = self.shop.mkdir(directory)
        for name in os.listdir(path):
            os.remove(os.path.join(path, name))
        for name, data in files.items():
            self.shop.write(os.path.join(directory, name.replace("_", ".")), data)
        return path

    # The hand-overs.

    def on_pty(self, argv, rows=25, stderr_on_pty=True, one_byte_pump=False, env=None,
               sysop=True):
        """A package that runs the door on a pseudo-terminal (its standard input, output and,
        with STDERR_ON_PTY, error; its controlling terminal). ONE_BYTE_PUMP is WWIV's pump."""
        master, slave = harness.open_pty(80, rows)
        call = Call(self, argv, sysop=sysop, stdin=slave, stdout=slave,
                    stderr=slave if stderr_on_pty else subprocess.PIPE,
                    preexec_fn=harness.controlling_terminal, env=env or {})
        os.close(slave)
        if call.proc.stderr is not None:
            self.addCleanup(call.proc.stderr.close)
        self.addCleanup(os.close, master)
        if one_byte_pump:
            call.caller = Caller(master, read_one_byte=True,
                                 stop_when=lambda: call.proc.poll() is not None, filt=wwiv_pump)
        else:
            call.caller = Caller(master)
        return call

    def connecting_back(self, argv_for_port, rate=None, kill_at_end=False, telnet_caller=False):
        """A package that listens on every interface for the door to connect back (ARGV_FOR_PORT
        gives the door's command line for the port)."""
        listener = socket.create_server(("0.0.0.0", 0))
        port = listener.getsockname()[1]
        call = Call(self, argv_for_port(port))
        listener.settimeout(TIMEOUT)
        bbs, _ = listener.accept()
        listener.close()
        self.addCleanup(bbs.close)
        call.caller = Caller(bbs.fileno(), rate=rate)
        call.caller.telnet_client = telnet_caller
        if kill_at_end:
            # WWIV ends the relay when the door's connection closes, and kills the door.
            pump = call.caller.pump

            def pump_then_kill(timeout):
                pump(timeout)
                if call.caller.closed and call.proc.poll() is None:
                    call.proc.send_signal(signal.SIGKILL)

            call.caller.pump = pump_then_kill
        return call

    def on_socket(self, argv, handle, telnet_caller=True, stdio=subprocess.DEVNULL):
        """A package that leaves the door a socket on descriptor HANDLE: the caller's telnet
        connection (TELNET_CALLER), or a loopback connection of its own carrying clean bytes."""
        caller, bbs = harness.tcp_pair()
        self.addCleanup(caller.close)
        call = Call(self, argv, stdin=stdio, stdout=stdio, pass_fds=[handle],
                    preexec_fn=lambda: os.dup2(bbs.fileno(), handle))
        bbs.close()
        call.caller = Caller(caller.fileno())
        call.caller.telnet_client = telnet_caller
        return call

    # The call.

    def whole_order(self, call, name, node, minutes, customer):
        """Title, start-up screen, menu, one blanket ordered and paid by cheque, the recap, the
        shop's closing text, the menu again and the goodbye; then the door's exit. Checks what
        the sysop's screen shows on the way and that the order is stored whole."""
        before = self.shop.read("ORDERS.TXT") or b""
        call.answer("Hit any key to continue.", " ")
        call.answer("Hit any key to continue", " ")
        call.wait_for("Press the letter of your choice.")
        if call.sysop is not None:
            # The first look at the clock takes the call's first minute.
            shown = ["You have %d minutes left today." % (minutes - n) for n in (1, 2)]
            deadline = time.monotonic() + TIMEOUT
            while not any(call.screen_has(text) for text in shown):
                self.assertLess(time.monotonic(), deadline, "\n".join(call.screen.display))
                call.pump(0.05)
            status = call.screen.display[23]
            self.assertTrue(status.startswith(name + " of "), status)
            self.assertIn("[Line %d]" % node, status)
        call.caller.send("b")
        call.answer("To process your order.", "o")
        call.answer("desired: ", "1\r")
        call.answer("hit any key to continue", " ")
        call.answer("To process your order.", "p")
        call.answer("FIRST THREE DIGITS OF YOU ZIP CODE: ", "752\r")
        call.answer("[Y]es [N]o -->", "y")
        for prompt, keys in [("NAME: ", customer + "\r"),
                             ("ADDRESS (# and Street): ", "1 Main St\r"),
                             ("ADDRESS (Line 2 Apartment Number etc.): ", "\r"),
                             ("CITY: ", "Austin\r"), ("STATE: ", "tx\r"),
                             ("ZIP CODE: ", "75201\r"), ("Phone Number: ", "5125550100"),
                             ("Y[es] N[o] -->", "n")]:
            call.answer(prompt, keys)
        call.answer("Hit any key to continue", " ")  # the recap
        call.answer("Hit any key to continue", " ")  # the shop's closing text
        call.answer("To process your order.", "q")
        call.answer("Press the letter of your choice.", "q")
        call.wait_for(GOODBYE)
        code = call.wait_exit()
        orders = self.shop.read("ORDERS.TXT")
        self.assertTrue(orders.startswith(before))
        record = orders[len(before):]
        self.assertIn(b"Name: " + customer.upper().encode(), record)
        self.assertIn(b"Wool Blanket, Queen Size, Forest Green", record)
        self.assertTrue(record.endswith(END_OF_ORDER + b"\r\n\f\r\n"), record[-200:])
        for name in ("WORK.DAT", "CURRENT.DAT"):
            self.assertFalse(self.shop.exists(os.path.join("NODE%d" % node, name)), name)
        return code

    # ENiGMA: cordavel.cfg --drop {dropFileDir} --node {node} [--line stdio | connect:...]

    def test_enigma_stdio_with_door_sys_and_no_line(self):
        # The sysop's screen never reaches the caller, with or without a sysop's terminal.
        drop = self.drop("enigma2", DOOR_SYS=fill(ENIGMA_DOOR_SYS, node=2))
        for sysop in (True, False):
            with self.subTest(sysop=sysop):
                call = self.on_pty([harness.BIN, self.config, "--drop", drop, "--node", "2"],
                                   sysop=sysop)
                self.assertEqual(self.whole_order(call, "Sam Shopper", 2, 256, "sam shopper"), 0)
                for text in SYSOP_ONLY:
                    self.assertNotIn(text, call.caller.got)

    def test_enigma_stdio_with_door32_sys(self):
        drop = self.drop("enigma2", door32_sys=fill(ENIGMA_DOOR32_SYS, node=2))
        call = self.on_pty([harness.BIN, self.config, "--drop", drop, "--line", "stdio"])
        self.assertEqual(self.whole_order(call, "Bea Second", 2, 546, "bea second"), 0)

    def test_enigma_socket_with_door_sys_and_door32_sys(self):
        for name, files, who, minutes in [
                ("DOOR", {"DOOR_SYS": fill(ENIGMA_DOOR_SYS, node=3)}, "Sam Shopper", 256),
                ("DOOR32", {"door32_sys": fill(ENIGMA_DOOR32_SYS, node=3)}, "Bea Second", 546)]:
            with self.subTest(name):
                drop = self.drop("enigma3", **files)
                call = self.connecting_back(lambda port: [
                    harness.BIN, self.config, "--drop", drop, "--node", "3", "--line",
                    "connect:127.0.0.1:%d" % port])
                self.assertEqual(self.whole_order(call, who, 3, minutes, who), 0)

    # WWIV: cd SHOP && exec cordavel cordavel.cfg --drop %I --node %N ...

    def wwiv_drop(self, node, handle=-1):
        return self.drop("e%d/temp" % node, door_sys=fill(WWIV_DOOR_SYS, node=node),
                         door32_sys=fill(WWIV_DOOR32_SYS, node=node, handle=handle))

    def test_wwiv_stdio(self):
        # ... --line stdio --telnet, behind the pump that stops reading when the door exits.
        drop = self.wwiv_drop(4)
        call = self.on_pty(["/bin/bash", "-c", "cd %s && exec %s cordavel.cfg --drop %s "
                            "--node 4 --line stdio --telnet" % (self.shop.path, harness.BIN,
                                                                drop)],
                           one_byte_pump=True)
        self.assertEqual(self.whole_order(call, "Bea Buyer", 4, 8, "bea buyer"), 0)

    def test_wwiv_none_with_the_inherited_socket(self):
        # ... --line fd:%H --telnet: the caller's telnet connection on descriptor %H.
        drop = self.wwiv_drop(5, handle=4)
        call = self.on_socket(["/bin/bash", "-c", "cd %s && exec %s cordavel.cfg --drop %s "
                               "--node 5 --line fd:4 --telnet" % (self.shop.path, harness.BIN,
                                                                  drop)], 4)
        self.assertEqual(self.whole_order(call, "Bea Buyer", 5, 8, "bea buyer"), 0)

    def test_wwiv_sock_port(self):
        # ... --line connect:127.0.0.1:%Z --telnet, relayed 1 KiB per 100 ms, killed at the end.
        drop = self.wwiv_drop(6)
        call = self.connecting_back(lambda port: [
            "/bin/bash", "-c", "cd %s && exec %s cordavel.cfg --drop %s --node 6 --line "
            "connect:127.0.0.1:%d --telnet" % (self.shop.path, harness.BIN, drop, port)],
            rate=(1024, 0.1), kill_at_end=True, telnet_caller=True)
        self.assertIn(self.whole_order(call, "Bea Buyer", 6, 8, "bea buyer"), (0, -9))

    def test_a_door32_sys_alone_that_calls_its_socket_local(self):
        # WWIV's door32.sys without its door.sys, and no --line: comm type 0 with the caller's
        # telnet socket on line 2 is served as a telnet call.
        drop = self.drop("e7/temp", door32_sys=fill(WWIV_DOOR32_SYS, node=7, handle=4))
        call = self.on_socket([harness.BIN, self.config, "--drop", drop], 4)
        self.assertEqual(self.whole_order(call, "Bea Buyer", 7, 480, "bea buyer"), 0)
        self.assertIn(bytes([IAC]), call.caller.got)  # the telnet filter's negotiation

    def test_a_door32_sys_comm_type_0_naming_a_listening_socket_stays_local(self):
        # No caller is connected on a listening socket (a BBS's port, the door's own monitor).
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        handle = 5
        drop = self.drop("e7/temp", door32_sys=fill(WWIV_DOOR32_SYS, node=7, handle=handle))
        call = Call(self, [harness.BIN, self.config, "--drop", drop], pass_fds=[handle],
                    preexec_fn=lambda: os.dup2(listener.fileno(), handle))
        call.caller = Caller(None)  # a local call: the sysop's screen and keys alone

        def answer(prompt, key):
            deadline = time.monotonic() + TIMEOUT
            while not call.screen_has(prompt):
                self.assertLess(time.monotonic(), deadline, "\n".join(call.screen.display))
                call.pump(0.05)
            os.write(call.sysop, key)

        answer("Hit any key to continue.", b" ")
        answer("Today at the store", b" ")
        answer("Press the letter of your choice.", b"q")
        self.assertEqual(call.wait_exit(), 0)
        call.pump(0)
        self.assertTrue(call.screen_has("Now returning you to the bbs"))
        self.assertFalse(call.screen_has("a telnet caller"))
        listener.setblocking(False)
        with self.assertRaises(BlockingIOError):
            listener.accept()

    # Synchronet: native, start-up directory SHOP.

    def test_synchronet_intercept_io(self):
        # cordavel /srv/shop/cordavel.cfg --drop %n --node %# --line stdio, on its 80x24
        # pseudo-terminal, standard error to its log.
        node_dir = self.drop("sbbs/node8", DOOR_SYS=fill(SYNCHRONET_DOOR_SYS, node=8),
                             DOOR32_SYS=fill(SYNCHRONET_DOOR32_SYS, comm=0, handle=-1, node=8))
        env = {"SBBSNODE": node_dir + "/", "SBBSNNUM": "8", "SBBSCTRL": "/sbbs/ctrl/",
               "SBBSDATA": "/sbbs/data/", "TERM": "pc3"}
        call = self.on_pty([harness.BIN, self.config, "--drop", node_dir + "/", "--node", "8",
                            "--line", "stdio"], rows=24, stderr_on_pty=False, env=env)
        self.assertEqual(self.whole_order(call, "Cal Caller", 8, 45, "cal caller"), 0)

    def test_synchronet_socket_mode(self):
        # cordavel /srv/shop/cordavel.cfg --drop %n: its own loopback connection as %H, clean
        # bytes, standard input and output /dev/null.
        node_dir = self.shop.file("sbbs/node9")
        call = None
        handle = 5
        self.drop("sbbs/node9", DOOR32_SYS=fill(SYNCHRONET_DOOR32_SYS, comm=2, handle=handle,
                                                 node=9))
        call = self.on_socket([harness.BIN, self.config, "--drop", node_dir + "/"], handle,
                              telnet_caller=False)
        self.assertEqual(self.whole_order(call, "Cal Caller", 9, 45, "cal caller"), 0)
        self.assertNotIn(bytes([IAC]), call.caller.got)

    # Mystic and Talisman: their drop file and hand-over only.

    def test_mystic_and_talisman_hand_over_the_callers_socket(self):
        # Mystic: cordavel-shop --drop %P --telnet (the wrapper in the shop's directory);
        # Talisman: cordavel-talisman NODE SOCKET, which gives --node and --line fd:SOCKET.
        handle = 6
        for name, door32, who, minutes, node, options in [
                ("Mystic", MYSTIC_DOOR32_SYS, "Myra Stic", 30, 10, "--telnet"),
                ("Talisman", TALISMAN_DOOR32_SYS, "Tal Isman", 25, 11,
                 "--node 11 --line fd:%d --telnet" % handle)]:
            with self.subTest(name):
                drop = self.drop("node%d" % node,
                                 door32_sys=fill(door32, handle=handle, node=node))
                call = self.on_socket(["/bin/sh", "-c", "cd %s && exec %s cordavel.cfg --drop "
                                       "%s %s" % (self.shop.path, harness.BIN, drop, options)],
                                      handle)
                self.assertEqual(self.whole_order(call, who, node, minutes, who), 0)


if __name__ == "__main__":
    unittest.main()
