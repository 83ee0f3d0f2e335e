"""One call to a node: a second door started on a node that a running door holds tells its caller
that the node is busy and ends with code 64, touching none of the running call's files, whose
order then goes into ORDERS.TXT whole; DOOR32.SYS node lines with blanks or tabs beside the number
name that node, and one outside 1-65535 is refused; a DOOR32.SYS handle that is a listening socket
is never taken as the caller's line."""

import os
import socket
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_orders import SHOP_FILES, LEGEND_END, answer, to_the_catalogue  # noqa: E402
from test_bbs_lines import write_door32  # noqa: E402

BUSY_CALLER = b"Node 1 is busy, returning you to the bbs\r\n"
BUSY_CONSOLE = "Node 1 is busy: a running door holds NODE1/cordavel.lock"
REFUSED = 64


def node_files(shop, node):
    """Every file of NODE<N>/ with its bytes (a socket by its inode)."""
    directory = shop.file("NODE%d" % node)
    files = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        if name.endswith(".sock"):
            files[name] = os.lstat(path).st_ino
        else:
            with open(path, "rb") as f:
                files[name] = f.read()
    return files


class NodeLockTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        harness.copy_sample_shop(self.shop, SHOP_FILES + ["noship.cfg"])
        self.shop.write_door_sys(directory=".", graphics="NG")

    def test_a_second_door_on_a_held_node_refuses_and_the_first_order_is_whole(self):
        with harness.Door(self.shop, config="noship.cfg", args=["--node", "1"]) as first:
            to_the_catalogue(first)
            answer(first, LEGEND_END, "o")
            answer(first, "Quantity desired: ", "3\r")
            first.wait_for_caller("hit any key to continue")
            before = node_files(self.shop, 1)
            self.assertIn("WORK.DAT", before)
            self.assertIn("cordavel.sock", before)
            for sysop in ("pty", None):
                with self.subTest(sysop=sysop):
                    with harness.Door(self.shop, config="noship.cfg", sysop=sysop,
                                      args=["--node", "1"]) as second:
                        self.assertEqual(second.wait_exit(), REFUSED, second.describe())
                    self.assertEqual(bytes(second.caller), BUSY_CALLER)
                    if sysop:
                        self.assertTrue(second.screen_has(BUSY_CONSOLE), second.describe())
                    else:
                        self.assertIn(b"cordavel: " + BUSY_CONSOLE.encode() + b"\n",
                                      second.stderr)
                    self.assertEqual(node_files(self.shop, 1), before)
                    self.assertFalse(self.shop.exists("ORDERS.TXT"))
                    self.assertFalse(self.shop.exists("CORDAVEL.LOG"))
            # The first call goes on with its own order.
            first.send_caller(" ")
            answer(first, LEGEND_END, "p")
            for prompt, keys in [("NAME: ", "first caller\r"),
                                 ("ADDRESS (# and Street): ", "1 Main St\r"),
                                 ("ADDRESS (Line 2 Apartment Number etc.): ", "\r"),
                                 ("CITY: ", "Springfield\r"), ("STATE: ", "tx\r"),
                                 ("ZIP CODE: ", "75201\r"), ("Phone Number: ", "2145550187"),
                                 ("Y[es] N[o] -->", "n"),
                                 ("Hit any key to continue", " "),
                                 ("Hit any key to continue", " ")]:
                answer(first, prompt, keys)
            answer(first, LEGEND_END, "q")
            answer(first, "Press the letter of your choice.", "q")
            self.assertEqual(first.wait_exit(), 0, first.describe())
        orders = self.shop.read("ORDERS.TXT")
        self.assertIn(b"Name: FIRST CALLER\r\n", orders)
        self.assertEqual(orders.count(b"Date: "), 1)
        self.assertIn(b"  3  ", orders)
        self.assertTrue(orders.endswith(b"\f\r\n"))
        # The node is free again, its directory empty.
        self.assertEqual(os.listdir(self.shop.file("NODE1")), [])

    def test_door32_node_lines_with_blanks_name_the_node_and_outside_ones_are_refused(self):
        os.remove(self.shop.file("DOOR.SYS"))
        self.shop.write_config(text_path=".", drop_path="drop")
        for node, want in [("1 ", 1), ("1\t", 1), ("\t1", 1), ("65537", None), ("-65535", None),
                           ("0", None)]:
            with self.subTest(node=node):
                write_door32(self.shop, "drop", 0, 0, node=node)
                with harness.Door(self.shop, line=None) as door:
                    if want:
                        door.wait_for_screen("[Line %d]" % want)
                        door.wait_for_screen("Hit any key to continue.")
                        door.press_alt("x")
                        self.assertEqual(door.wait_exit(), 0, door.describe())
                    else:
                        self.assertEqual(door.wait_exit(), REFUSED, door.describe())
                        self.assertTrue(door.screen_has("DOOR32.SYS line 11 names no node from 1 "
                                                        "to 65535"), door.describe())
                if want:
                    self.assertEqual(os.listdir(self.shop.file("NODE%d" % want)), [])
                self.assertFalse(self.shop.exists("NODE0"))

    def test_a_door32_handle_that_is_a_listening_socket_is_no_caller(self):
        os.remove(self.shop.file("DOOR.SYS"))
        self.shop.write_config(text_path=".", drop_path="drop")
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        handle = listener.fileno()
        write_door32(self.shop, "drop", 2, handle)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8"}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        proc = subprocess.run([harness.BIN, "cordavel.cfg"], cwd=self.shop.path, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, pass_fds=[handle],
                              timeout=harness.DEFAULT_TIMEOUT)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn(b"cordavel: DOOR32.SYS socket handle %d is a listening socket, not a "
                      b"caller's line\n" % handle, proc.stderr)
        self.assertIn(b"cordavel: Carrier Lost\n", proc.stderr)
        # Nobody was taken from the listener's queue, and nothing was written.
        caller = socket.create_connection(listener.getsockname())
        self.addCleanup(caller.close)
        accepted, _ = listener.accept()
        accepted.close()
        self.assertEqual(proc.stdout, b"")
        # Named with --line, it is a line the door cannot run with.
        proc = subprocess.run([harness.BIN, "cordavel.cfg", "--line", "fd:%d" % handle],
                              cwd=self.shop.path, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, pass_fds=[handle],
                              timeout=harness.DEFAULT_TIMEOUT)
        self.assertEqual(proc.returncode, 64, proc.stderr)
        self.assertEqual(proc.stderr, b"cordavel: --line fd:%d: a listening socket, not a "
                         b"caller's line\n" % handle)


if __name__ == "__main__":
    unittest.main()
