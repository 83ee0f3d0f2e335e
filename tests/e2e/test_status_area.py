"""The sysop's status area end to end, read from the sysop's pseudo-terminal through an
independent terminal emulator."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

HELP = "[Alt-C] Chat  [Alt-X] Punt User                      Cordavel Version 1.0"


class StatusAreaTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_config()

    def test_shows_the_caller_line_and_keys_in_black_on_light_grey(self):
        self.shop.write_door_sys(baud="300", name="JOHN SMITH", location="SPRINGFIELD")
        with harness.Door(self.shop) as door:
            door.wait_for_screen("John Smith of Springfield at 300 baud")
            door.wait_for_caller("Hit any key to continue.")
            door.drain()
            self.assertEqual(door.screen_text(24, 1, 37), "John Smith of Springfield at 300 baud")
            self.assertEqual(door.screen_text(24, 70, 77), "[Line 1]")
            self.assertEqual(door.screen_line(25), " " + HELP)
            for line in (24, 25):
                for col in range(1, 81):
                    self.assertEqual(door.attr(col, line), 0x70,
                                     "column %d of line %d" % (col, line))
            harness.quit_call(door)
            door.wait_exit()
        self.assertEqual(door.returncode, 0)
        for private in (b"Springfield", b"SPRINGFIELD", b"Alt-C", b"Reading", b"Fossil"):
            self.assertNotIn(private, bytes(door.caller))

    def test_a_long_location_runs_under_the_line_marker(self):
        location = "LLANFAIRPWLLGWYNGYLLGOGERYCHWYRNDROBWLLLLANTYSILIOGOGOGOCH"
        self.shop.write_door_sys(baud="2400", location=location)
        text = "John Smith of " + location.capitalize() + " at 2400 baud"
        with harness.Door(self.shop) as door:
            door.wait_for_screen("[Line 1]")
            door.wait_for_caller("Hit any key to continue.")
            door.drain()
            self.assertEqual(door.screen_text(24, 1, 69), text[:69])
            self.assertEqual(door.screen_text(24, 70, 77), "[Line 1]")
            self.assertEqual(door.screen_text(24, 78, 80), text[77:80])
            harness.quit_call(door)
            door.wait_exit()

    def test_console_output_scrolls_above_the_status_area(self):
        # Forty numbered lines of instructions scroll lines 1 to 23 of the sysop's screen; the
        # status area on lines 24 and 25 stays where it is, in its colours.
        self.shop.write_door_sys(baud="300", graphics="NG")
        self.shop.write_lines("text/INSTRUCT.ASC", ["Instruction line %02d" % n
                                                    for n in range(1, 41)])
        with harness.Door(self.shop) as door:
            door.wait_for_caller(b"Hit any key to continue.")
            door.send_caller(b" ")
            door.wait_for_caller(b"missing file: ")
            door.send_caller(b"i")
            # The title screen's prompt is still in what the caller got and may still be on the
            # sysop's screen, so wait for the last line of the instructions themselves.
            door.wait_for(lambda: b"Hit any key to continue" in
                          bytes(door.caller).partition(b"Instruction line 40")[2],
                          what="the prompt after the instructions")
            door.wait_for_screen("Instruction line 40")
            rows = [door.screen_line(n) for n in range(1, 24)]
            self.assertIn("Instruction line 40", rows)
            self.assertNotIn("Instruction line 01", rows)
            self.assertEqual(door.screen_text(24, 1, 37), "John Smith of Springfield at 300 baud")
            self.assertEqual(door.screen_line(25), " " + HELP)
            for line in (24, 25):
                for col in range(1, 81):
                    self.assertEqual(door.attr(col, line), 0x70,
                                     "column %d of line %d" % (col, line))
            door.send_caller(b" ")
            door.wait_for_caller(b"missing file: ")
            door.send_caller(b"q")
            self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
