"""The ways a BBS hands a caller to the door, end to end: socat in front of the sample shop, a
pseudo-terminal with a per-node drop directory and its hang-up, and DOOR32.SYS's inherited
socket, local call and bad handle."""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SOCAT = shutil.which("socat")
TITLE_PROMPT = b"Hit any key to continue."
PROMPT = b"Hit any key to continue"
GOODBYE = b"Now returning you to the bbs"


def write_door32(shop, directory, comm_type, handle, node="3", name="mary-ann van dyke"):
    return shop.write_lines(os.path.join(directory, "DOOR32.SYS"),
                            [str(comm_type), str(handle), "38400", "Some BBS 1.0", "12", name,
                             "MAD", "10", "45", "1", node])


def whole_call(reader, send):
    """Title, start-up screen, menu, instructions, menu again and the goodbye, as the caller."""
    at = reader.wait_for(TITLE_PROMPT)
    send(b" ")
    at = reader.wait_for(b"Hello ", at)
    at = reader.wait_for(PROMPT, at)
    send(b" ")
    at = reader.wait_for(b"Press the letter of your choice.", at)
    send(b"i")
    at = reader.wait_for(PROMPT, at)
    send(b" ")
    at = reader.wait_for(b"Press the letter of your choice.", at)
    send(b"q")
    reader.wait_for(GOODBYE, at)


class BbsLinesTest(harness.ShopTest):
    @unittest.skipUnless(SOCAT, "socat is not installed")
    def test_socat_in_front_of_the_sample_shop_gives_the_whole_call(self):
        harness.copy_sample_shop(self.shop)
        self.assertTrue(self.shop.read("DOOR.SYS").startswith(b"COM0:"))
        port = harness.free_port()
        socat = subprocess.Popen(
            [SOCAT, "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr" % port,
             "EXEC:%s cordavel.cfg --line stdio" % harness.BIN],
            cwd=self.shop.path, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"})
        self.addCleanup(socat.stderr.close)
        self.addCleanup(harness.stop, socat)
        caller = harness.connect_when_listening(port)
        self.addCleanup(caller.close)
        reader = harness.Reader(caller)
        whole_call(reader, reader.send)
        self.assertTrue(reader.wait_closed(), "the door hangs up after the goodbye")
        self.assertEqual(socat.wait(timeout=harness.DEFAULT_TIMEOUT), 0)
        # With --line stdio nothing goes to standard error, which a BBS may show the caller.
        self.assertEqual(socat.stderr.read(), b"")

    def start_on_pty(self, drop="node5", node="5", sysop=True):
        """The door as a BBS starts it: standard input, output and error on a pseudo-terminal
        that is its controlling terminal, with the per-node drop directory and node given."""
        master, slave = os.openpty()
        argv = [harness.BIN, "cordavel.cfg", "--drop", drop, "--node", node, "--line", "stdio"]
        sysop_master = None
        if sysop:
            sysop_master, sysop_slave = os.openpty()
            argv += ["--sysop-tty", os.ttyname(sysop_slave)]
        proc = harness.spawn(argv, self.shop.path, stdin=slave, stdout=slave, stderr=slave,
                             preexec_fn=harness.controlling_terminal)
        os.close(slave)
        if sysop:
            os.close(sysop_slave)
            self.addCleanup(os.close, sysop_master)
        self.addCleanup(harness.stop, proc)
        return proc, master, sysop_master

    def pty_shop(self):
        harness.copy_sample_shop(self.shop)
        os.remove(self.shop.file("DOOR.SYS"))
        # The configuration's drop directory does not exist: --drop stands in for it.
        self.shop.write_config(text_path=".", drop_path="nowhere")
        path = self.shop.write_door_sys(directory="node5", port="COM1:")
        with open(path, "ab") as f:
            f.write(b"".join(b"line %d\r\n" % n for n in range(22, 53)))

    def test_a_pty_start_with_a_per_node_drop_directory_gives_the_whole_call(self):
        self.pty_shop()
        proc, master, sysop_master = self.start_on_pty()
        reader = harness.Reader(master)
        whole_call(reader, reader.send)
        self.assertEqual(proc.wait(timeout=harness.DEFAULT_TIMEOUT), 0)
        os.close(master)
        # The sysop's status area names node 5.
        sysop = harness.Reader(sysop_master)
        while sysop.pump(0.05):
            pass
        self.assertIn(b"[Line 5]", sysop.data)

    def test_a_hang_up_of_the_pty_ends_the_door_within_50_ms(self):
        self.pty_shop()
        proc, master, _ = self.start_on_pty(sysop=False)
        reader = harness.Reader(master)
        reader.wait_for(TITLE_PROMPT)
        time.sleep(0.2)  # the door is waiting for a key now
        hung_up = time.monotonic()
        os.close(master)  # the BBS's side goes: the door's terminal hangs up (and SIGHUP)
        while proc.poll() is None and time.monotonic() - hung_up < 5:
            time.sleep(0.001)
        took = time.monotonic() - hung_up
        self.assertEqual(proc.poll(), 0)
        self.assertLess(took, 0.050, "the door took %.0f ms to end" % (took * 1000))

    def test_door32_hands_over_an_inherited_socket(self):
        self.shop.write_config()
        self.shop.write("text/MENU.ANS", b"THE MENU\r\n")

        def door32(fd):
            write_door32(self.shop, "drop", 2, fd)

        with harness.Door(self.shop, line="inherited", on_socket=door32) as door:
            door.wait_for_caller(TITLE_PROMPT)
            door.wait_for_screen("[Line 3]")
            self.assertEqual(door.screen_line(24)[:40], "Mary-Ann Van Dyke of Unknown at 38400 ba")
            door.send_caller(b" ")
            door.wait_for_caller(b"THE MENU")
            door.send_caller(b"q")
            door.wait_for_caller(GOODBYE)
            self.assertEqual(door.wait_exit(), 0)
        self.assertTrue(door.screen_has("Normal Termination"), door.describe())

    def test_door32_comm_type_0_is_a_local_call(self):
        self.shop.write_config()
        write_door32(self.shop, "drop", 0, 0)
        with harness.Door(self.shop, line=None) as door:
            harness.quit_call(door, local=True)
            door.wait_for_screen("Now returning you to the bbs")
            self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(door.stdout, b"")

    def test_door32_with_a_bad_handle_says_so_and_ends_as_a_lost_carrier(self):
        self.shop.write_config()
        # Descriptor 1 is the door's standard output, a pipe here; 57 is not open at all.
        cases = [("1", "DOOR32.SYS socket handle 1 is not an open socket"),
                 ("57", "DOOR32.SYS socket handle 57 is not an open socket"),
                 ("-1", "DOOR32.SYS names no socket handle: give the caller's line with --line")]
        for handle, message in cases:
            for sysop in ("pty", None):
                with self.subTest(handle=handle, sysop=sysop):
                    write_door32(self.shop, "drop", 2, handle)
                    with harness.Door(self.shop, line=None, sysop=sysop) as door:
                        self.assertEqual(door.wait_exit(), 0)
                    self.assertEqual(door.stdout, b"", "nothing was written to the handle")
                    if sysop:
                        self.assertTrue(door.screen_has(message), door.describe())
                        self.assertTrue(door.screen_has("Carrier Lost"), door.describe())
                    else:
                        self.assertIn(b"cordavel: " + message.encode() + b"\n", door.stderr)
                        self.assertIn(b"cordavel: Carrier Lost\n", door.stderr)


if __name__ == "__main__":
    unittest.main()
