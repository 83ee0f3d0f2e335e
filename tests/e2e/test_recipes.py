"""The recipes by kind of line of docs/bbs-recipes.md, each run as the page writes it with
the sample shop: a caller goes from the title screen to the menu and quits, and the door ends with
code 0. The BBS's side is played here: a pseudo-terminal, a socket handle in DOOR32.SYS, a raw
telnet socket, a port the door connects to, socat, an inetd that gives each connection to a
wrapper picking a free node, and a null-modem line made of two pseudo-terminals."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TIMEOUT = harness.DEFAULT_TIMEOUT
# The wrapper of docs/bbs-recipes.md, for two nodes.
WRAPPER = """#!/bin/sh
cd {shop} || exit 1
for node in 1 2; do
  exec 9>>"node$node.lock"
  if flock -n 9; then
    exec {door} cordavel.cfg --node "$node" --line stdio --telnet
  fi
done
printf 'All lines are busy. Please call again later.\\r\\n'
"""


def call_through(peer):
    """Title, start-up screen, menu, quit: everything the caller receives."""
    peer.wait_for("Hit any key to continue.")
    peer.send(" ")
    peer.wait_for("Hit any key to continue")
    peer.send(" ")
    peer.wait_for("letter of your choice")
    peer.send("q")
    return bytes(peer.data[:peer.mark])


def wait_exit(proc, timeout=TIMEOUT):
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        raise AssertionError("the door did not end: %s" % (proc.args,))


class RecipeTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        harness.copy_sample_shop(self.shop)

    def start(self, argv, **popen):
        proc = harness.spawn(argv, self.shop.path, **popen)
        self.addCleanup(harness.stop, proc)
        return proc

    def call_through_to_the_end(self, proc, peer):
        """call_through() on PEER, then the door PROC ends with code 0; PEER is closed after. What
        the caller received."""
        try:
            seen = call_through(peer)
            self.assertEqual(wait_exit(proc), 0)
        finally:
            peer.close()
        return seen

    def door_sys(self, directory, port="COM1:"):
        """The 52-line DOOR.SYS of a BBS that writes a drop directory per node."""
        lines = [port, "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JOHN SMITH",
                 "SPRINGFIELD, TX", "555-555-0100", "555-555-0101", "SECRET", "10", "1",
                 "12-22-26", "3600", "60", "GR", "23"] + [""] * 31
        self.shop.write_lines(os.path.join(directory, "DOOR.SYS"), lines)

    def door32_sys(self, directory, comm_type, handle, node):
        lines = [str(comm_type), str(handle), "38400", "Some BBS 1.0", "1", "John Smith",
                 "jsmith", "10", "60", "1", str(node)]
        self.shop.write_lines(os.path.join(directory, "DOOR32.SYS"), lines)

    def test_a_bbs_that_runs_the_door_on_a_pseudo_terminal(self):
        # cordavel /srv/shop/cordavel.cfg --drop NODEDIR --node N --line stdio
        self.door_sys("node3")
        master, slave = os.openpty()
        proc = self.start([harness.BIN, self.shop.file("cordavel.cfg"), "--drop",
                           self.shop.file("node3"), "--node", "3", "--line", "stdio"],
                          stdin=slave, stdout=slave, stderr=slave)
        os.close(slave)
        seen = self.call_through_to_the_end(proc, harness.Reader(master))
        self.assertNotIn(b"cordavel:", seen)  # nothing on standard error, the caller's screen

    def test_a_bbs_that_passes_the_socket_handle_in_door32_sys(self):
        # cordavel /srv/shop/cordavel.cfg --drop NODEDIR --telnet
        caller, bbs = harness.tcp_pair()
        self.door32_sys("node5", 2, bbs.fileno(), 5)
        proc = self.start([harness.BIN, self.shop.file("cordavel.cfg"), "--drop",
                           self.shop.file("node5"), "--telnet"], pass_fds=[bbs.fileno()])
        bbs.close()
        self.call_through_to_the_end(proc, harness.Reader(caller))

    def test_a_bbs_that_passes_the_raw_telnet_socket(self):
        # cordavel /srv/shop/cordavel.cfg --line fd:3 --telnet, and --line stdio --telnet
        for how in ("fd:3", "stdio"):
            with self.subTest(how):
                caller, bbs = harness.tcp_pair()
                if how == "fd:3":
                    proc = self.start([harness.BIN, self.shop.file("cordavel.cfg"), "--line",
                                       "fd:3", "--telnet"],
                                      pass_fds=[3], preexec_fn=lambda: os.dup2(bbs.fileno(), 3))
                else:
                    proc = self.start([harness.BIN, self.shop.file("cordavel.cfg"), "--line",
                                       "stdio", "--telnet"], stdin=bbs, stdout=bbs)
                bbs.close()
                self.call_through_to_the_end(proc, harness.Reader(caller))

    def test_a_bbs_that_listens_for_its_door(self):
        # cordavel /srv/shop/cordavel.cfg --line connect:127.0.0.1:PORT
        listener = socket.create_server(("127.0.0.1", 0))
        port = listener.getsockname()[1]
        proc = self.start([harness.BIN, self.shop.file("cordavel.cfg"), "--line",
                           "connect:127.0.0.1:%d" % port])
        listener.settimeout(TIMEOUT)
        bbs, _ = listener.accept()
        listener.close()
        self.call_through_to_the_end(proc, harness.Reader(bbs))

    def test_socat_serves_telnet_callers_one_at_a_time(self):
        if shutil.which("socat") is None:
            self.skipTest("socat is not installed")
        for line in ("fd\\:3", "stdio"):
            with self.subTest(line):
                port = harness.free_port()
                command = "%s cordavel.cfg --line %s --telnet" % (harness.BIN, line)
                address = "EXEC:'%s'" % command
                if line.startswith("fd"):
                    address += ",fdin=3,fdout=3"
                # As the recipe starts it, through a shell, from the shop's directory.
                log = tempfile.TemporaryFile()
                self.addCleanup(log.close)
                socat = self.start(["sh", "-c", "exec socat TCP-LISTEN:%d,bind=127.0.0.1,"
                                    "reuseaddr,fork,max-children=1 %s" % (port, address)],
                                   stderr=log)
                first = harness.connect_when_listening(port)
                second = socket.create_connection(("127.0.0.1", port))
                one = harness.Reader(first)
                two = harness.Reader(second)
                try:
                    one.wait_for("Hit any key to continue.")
                    # The second caller waits until the first call has ended.
                    two.pump(0.5)
                    self.assertEqual(bytes(two.data), b"")
                    one.send(" ")
                    one.wait_for("Hit any key to continue")
                    one.send(" ")
                    one.wait_for("letter of your choice")
                    one.send("q")
                    one.wait_for("returning you to the bbs")
                    call_through(two)
                    two.wait_for("returning you to the bbs")
                finally:
                    one.close()
                    two.close()
                    os.killpg(socat.pid, signal.SIGTERM)
                    socat.wait(TIMEOUT)
                log.seek(0)
                errors = log.read()
                if line.startswith("fd"):
                    # The door's console lines reach socat's standard error: the sysop's log.
                    self.assertEqual(errors.count(b"cordavel: Normal Termination"), 2, errors)
                else:
                    self.assertNotIn(b"cordavel:", errors)

    def test_an_inetd_wrapper_gives_each_caller_a_free_node(self):
        if shutil.which("flock") is None:
            self.skipTest("flock is not installed")
        wrapper = self.shop.write("cordavel-telnet",
                                  WRAPPER.format(shop=self.shop.path, door=harness.BIN))
        os.chmod(wrapper, 0o755)
        peers = []
        procs = []
        try:
            # inetd: each connection becomes the wrapper's standard input, output and error.
            for _ in range(3):
                caller, bbs = harness.tcp_pair()
                procs.append(self.start([wrapper], stdin=bbs, stdout=bbs, stderr=bbs))
                bbs.close()
                peers.append(harness.Reader(caller))
                if len(peers) <= 2:
                    peers[-1].wait_for("Hit any key to continue.")
            # Both nodes are busy: the third caller is told so.
            peers[2].wait_for("All lines are busy. Please call again later.\r\n")
            self.assertEqual(wait_exit(procs[2]), 0)
            nodes = [open("/proc/%d/cmdline" % proc.pid, "rb").read().split(b"\0")
                     for proc in procs[:2]]
            self.assertEqual([argv[argv.index(b"--node") + 1] for argv in nodes], [b"1", b"2"])
            for peer, proc in zip(peers[:2], procs[:2]):
                peer.send(" ")
                peer.wait_for("Hit any key to continue")
                peer.send(" ")
                peer.wait_for("letter of your choice")
                peer.send("q")
                self.assertEqual(wait_exit(proc), 0)
            # The first node is free again.
            caller, bbs = harness.tcp_pair()
            again = self.start([wrapper], stdin=bbs, stdout=bbs, stderr=bbs)
            bbs.close()
            peers.append(harness.Reader(caller))
            call_through(peers[-1])
            self.assertEqual(wait_exit(again), 0)
        finally:
            for peer in peers:
                peer.close()

    def test_a_null_modem_line_made_of_two_pseudo_terminals(self):
        # cordavel /srv/shop/cordavel.cfg --line tty:/dev/ttyS0, with socat's pty pair in place
        # of the serial port and its cable.
        if shutil.which("socat") is None:
            self.skipTest("socat is not installed")
        door_end = self.shop.file("door-tty")
        caller_end = self.shop.file("caller-tty")
        cable = self.start(["socat", "pty,raw,echo=0,link=" + door_end,
                            "pty,raw,echo=0,link=" + caller_end])
        deadline = time.monotonic() + TIMEOUT
        while not (os.path.exists(door_end) and os.path.exists(caller_end)):
            if time.monotonic() > deadline:
                raise AssertionError("socat made no pseudo-terminals")
            time.sleep(0.05)
        fd = os.open(caller_end, os.O_RDWR | os.O_NOCTTY)
        peer = harness.Reader(fd)
        proc = self.start([harness.BIN, self.shop.file("cordavel.cfg"), "--line",
                           "tty:" + door_end])
        try:
            call_through(peer)
            self.assertEqual(wait_exit(proc), 0)
        finally:
            peer.close()
            os.killpg(cable.pid, signal.SIGTERM)
            cable.wait(TIMEOUT)

    def test_a_telnet_client_tries_the_door_on_a_listening_port(self):
        # cordavel cordavel.cfg --line listen:PORT
        port = harness.free_port()
        proc = self.start([harness.BIN, "cordavel.cfg", "--line", "listen:%d" % port])
        self.call_through_to_the_end(proc, harness.Reader(harness.connect_when_listening(port)))



if __name__ == "__main__":
    unittest.main()
