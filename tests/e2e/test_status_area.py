"""The sysop's status area end to end, read from the sysop's pseudo-terminal through an
independent terminal emulator."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

HELP = "[Alt-C] Chat  [Alt-X] Punt User                      Cordavel Version 1.0"


class StatusAreaTest(unittest.TestCase):
    def setUp(self):
        harness.require_binary()
        self.shop = harness.Shop()
        self.addCleanup(self.shop.cleanup)
        self.shop.write_config()

    def test_shows_the_caller_line_and_keys_in_black_on_light_grey(self):
        self.shop.write_door_sys(baud="300", name="JOHN SMITH", location="SPRINGFIELD")
        with harness.Door(self.shop) as door:
            door.wait_for_screen("John Smith of Springfield at 300 baud")
            harness.quit_call(door)
            door.wait_exit()
        self.assertEqual(door.returncode, 0)
        self.assertEqual(door.screen_text(24, 1, 37), "John Smith of Springfield at 300 baud")
        self.assertEqual(door.screen_text(24, 70, 77), "[Line 1]")
        self.assertEqual(door.screen_line(25), " " + HELP)
        for line in (24, 25):
            for col in range(1, 81):
                self.assertEqual(door.attr(col, line), 0x70, "column %d of line %d" % (col, line))
        for private in (b"Springfield", b"SPRINGFIELD", b"Alt-C", b"Reading", b"Fossil"):
            self.assertNotIn(private, bytes(door.caller))

    def test_a_long_location_runs_under_the_line_marker(self):
        location = "LLANFAIRPWLLGWYNGYLLGOGERYCHWYRNDROBWLLLLANTYSILIOGOGOGOCH"
        self.shop.write_door_sys(baud="2400", location=location)
        with harness.Door(self.shop) as door:
            door.wait_for_screen("[Line 1]")
            harness.quit_call(door)
            door.wait_exit()
        text = "John Smith of " + location.capitalize() + " at 2400 baud"
        self.assertEqual(door.screen_text(24, 1, 69), text[:69])
        self.assertEqual(door.screen_text(24, 70, 77), "[Line 1]")
        self.assertEqual(door.screen_text(24, 78, 80), text[77:80])


if __name__ == "__main__":
    unittest.main()
