"""Ordinary endings end to end: the start-up's console lines and the exit reason on the sysop's
screen, the caller's side, and exit code 0."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import console_lines  # noqa: E402

LIGHT_GREY = b"\x1b[0;0;37;40m"


class ExitReasonTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_config()
        self.shop.write_door_sys()

    def test_a_remote_call_starts_up_and_ends_normally(self):
        with harness.Door(self.shop) as door:
            door.wait_for_caller(b"Hit any key to continue.")
            door.wait_for_screen("Hit any key to continue.")
            self.assertEqual(console_lines(door)[:3], ["Reading Config File", "Reading Door.sys",
                                                       "Fossil Detected"])
            harness.quit_call(door)
            door.wait_exit()
        self.assertEqual(door.returncode, 0)
        self.assertIn("Normal Termination", console_lines(door))
        self.assertTrue(door.caller.startswith(LIGHT_GREY + b"\r\n"))
        self.assertNotIn(b"Reading", door.caller, "the console lines are the sysop's only")
        self.assertFalse(self.shop.exists("CORDAVEL.LOG"))

    def test_a_local_call_without_a_line_has_no_driver(self):
        self.shop.write_door_sys(port="COM0:")
        with harness.Door(self.shop, line=None) as door:
            door.wait_for_screen("Hit any key to continue.")
            self.assertEqual(console_lines(door)[:3], ["Reading Config File", "Reading Door.sys",
                                                       "Fossil Driver Not Detected"])
            harness.quit_call(door, local=True)
            door.wait_exit()
        self.assertEqual(door.returncode, 0)
        self.assertIn("Normal Termination", console_lines(door))

    def test_a_missing_drop_file_or_directory_ends_with_its_reason(self):
        cases = [
            ("no DOOR.SYS", "drop", True, "Dorinfo1.def file not found"),
            ("no drop directory", "nowhere", False, "Directory read\\change error"),
        ]
        for name, drop, remove, console in cases:
            with self.subTest(name):
                self.shop.write_config(drop_path=drop)
                if remove and self.shop.exists("drop/DOOR.SYS"):
                    os.remove(self.shop.file("drop/DOOR.SYS"))
                door = harness.run_door(self.shop)
                self.assertEqual(door.returncode, 0)
                # The drop file never said the call is remote, so the caller's line of the
                # reason shows on the local screen, where a local caller sits.
                self.assertEqual(console_lines(door),
                                 ["Reading Config File", "Reading Door.sys", console,
                                  "Fatal Error-report error to sysop"])
                self.assertEqual(door.caller, b"")
                self.assertFalse(self.shop.exists("CORDAVEL.LOG"))

    def test_a_drop_file_with_lf_line_ends_reads_like_one_with_cr_lf(self):
        self.shop.write_door_sys(end="\n", graphics="NG")
        with harness.Door(self.shop) as door:
            door.wait_for_screen("Hit any key to continue.")
            self.assertIn("Fossil Detected", console_lines(door))
            door.wait_for_screen("John Smith of Springfield")
            self.assertTrue(door.screen_line(24).startswith("John Smith of Springfield"))
            harness.quit_call(door)
            door.wait_exit()
        self.assertEqual(door.returncode, 0)
        self.assertNotIn(b"\x1b", door.caller, "a plain-text caller gets no colour sequence")

    def test_configuration_from_standard_input(self):
        data = self.shop.read("cordavel.cfg")
        door = harness.run_door(self.shop, quit=True, config=None, stdin_data=data)
        self.assertEqual(door.returncode, 0)
        self.assertIn("Normal Termination", console_lines(door))

    def test_headless_door_copies_its_console_lines_to_standard_error(self):
        door = harness.run_door(self.shop, quit=True, sysop=None)
        self.assertEqual(door.returncode, 0)
        self.assertEqual(door.stderr.decode("latin-1").splitlines(),
                         ["cordavel: Reading Config File", "cordavel: Reading Door.sys",
                          "cordavel: Fossil Detected", "cordavel: Normal Termination"])
        self.assertEqual(door.stdout, b"")
        self.assertNotIn(b"Reading", door.caller)

    def test_caller_on_standard_input_and_output_hears_nothing_of_the_sysop(self):
        door = harness.run_door(self.shop, quit=True, line="stdio", sysop=None)
        self.assertEqual(door.returncode, 0)
        self.assertTrue(door.caller.startswith(LIGHT_GREY + b"\r\n"))
        self.assertNotIn(b"Reading", door.caller)
        self.assertEqual(door.stderr, b"")

    def test_caller_on_standard_input_and_output_with_a_sysop_terminal(self):
        door = harness.run_door(self.shop, quit=True, line="stdio")
        self.assertEqual(door.returncode, 0)
        self.assertNotIn(b"Reading", door.caller)
        self.assertEqual(door.stderr, b"")
        self.assertIn("Normal Termination", console_lines(door))


class CommandLineTest(harness.ShopTest):
    def test_help_version_and_bad_options(self):
        cases = [
            (["--help"], 0, b"usage: cordavel [CONFIG] [options]", b""),
            (["--version"], 0, b"cordavel 1.0\n", b""),
            (["--frobnicate"], 64, b"", b"unknown option --frobnicate"),
            (["--line", "serial"], 64, b"", b"--line serial"),
            (["--line"], 64, b"", b"--line needs a value"),
            (["--line", "fd:97"], 64, b"", b"not an open descriptor"),
            (["--sysop-tty", "/nonexistent/tty"], 64, b"", b"/nonexistent/tty"),
            (["--node", "0"], 64, b"", b"--node 0: needs a node number from 1 to 65535"),
            (["--node=70000"], 64, b"", b"--node 70000: needs a node number"),
            (["--charset", "latin1"], 64, b"", b"--charset latin1: use cp437 or utf8"),
            (["--clear", "vt52"], 64, b"", b"--clear vt52: use ansi or ff"),
            (["--telnet=yes"], 64, b"", b"unknown option --telnet=yes"),
            (["--line", "listen:0"], 64, b"", b"--line listen:0: use listen:[ADDR:]PORT"),
            (["--line", "listen:bbs.example:2323"], 64, b"", b"not a numeric address"),
            (["--line", "connect:127.0.0.1:1"], 64, b"",
             b"--line connect:127.0.0.1:1: Connection refused"),
        ]
        for args, code, out, err in cases:
            with self.subTest(args):
                door = harness.run_door(self.shop, config=None, line=None, sysop=None, args=args)
                self.assertEqual(door.returncode, code, door.describe())
                self.assertIn(out, bytes(door.stdout))
                self.assertIn(err, bytes(door.stderr))
                self.assertFalse(self.shop.exists("CORDAVEL.LOG"))


if __name__ == "__main__":
    unittest.main()
