"""A caller who stops reading, or hangs up, while the door sends: the door never waits on the
caller's line beyond the watchdogs. Over TCP, each ending comes within a quarter second of being
due, and the BBS gets exit code 0. (The time limit, which waits for the clock's minute to change,
is test_stuck_caller_minute.py.)"""

import os
import signal
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

DUE_WITHIN = 0.25
# Far more than the socket buffers on both ends hold.
LONG_SCREEN = (b"x" * 78 + b"\r\n") * 200000


class StuckCallerTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_config()
        self.shop.write_door_sys(graphics="NG", minutes="60")
        self.shop.write("text/MENU.ASC", b"MENU\r\n")

    def stuck_in_the_instructions(self, door):
        """To the menu, I for the long instructions, and the caller stops reading at once; back
        when the door has been held up for a while."""
        door.wait_for_caller(b"Hit any key to continue.")
        door.send_caller(b" ")
        door.wait_for_caller(b"MENU\r\n")
        door.send_caller(b"i")
        door.wait_for_caller(b"xxxxxxxx")
        door.caller_reading = False
        time.sleep(1.0)
        self.assertIsNone(door.proc.poll(), "the door should still be sending")

    def test_a_caller_who_stops_reading_is_ended_by_each_watchdog_in_time(self):
        self.shop.write("text/INSTRUCT.ASC", LONG_SCREEN)
        cases = [
            ("SIGTERM", lambda door: door.proc.send_signal(signal.SIGTERM), "Carrier Lost"),
            ("SIGHUP", lambda door: door.proc.send_signal(signal.SIGHUP), "Carrier Lost"),
            ("Alt-X", lambda door: door.press_alt("x"), "Normal Termination"),
            ("the caller hangs up", lambda door: door.hang_up(), "Carrier Lost"),
        ]
        for name, act, console in cases:
            with self.subTest(name):
                with harness.Door(self.shop, line="tcp") as door:
                    self.stuck_in_the_instructions(door)
                    act(door)
                    took = door.time_to_exit()
                    self.assertEqual(door.wait_exit(), 0, door.describe())
                self.assertLess(took, DUE_WITHIN, name)
                self.assertTrue(door.screen_has(console), door.describe())

    def test_a_hang_up_during_a_pause_of_a_display_file_ends_the_call_in_time(self):
        # Every line pauses a second (Ctrl-W): the caller reads, and hangs up during a pause.
        self.shop.write("text/INSTRUCT.ASC", b"PAUSING\x17\r\n" * 1000)
        with harness.Door(self.shop, line="tcp") as door:
            door.wait_for_caller(b"Hit any key to continue.")
            door.send_caller(b" ")
            door.wait_for_caller(b"MENU\r\n")
            door.send_caller(b"i")
            door.wait_for_caller(b"PAUSING")
            time.sleep(0.3)
            door.hang_up()
            took = door.time_to_exit()
            self.assertEqual(door.wait_exit(), 0, door.describe())
        self.assertLess(took, DUE_WITHIN)
        self.assertTrue(door.screen_has("Carrier Lost"), door.describe())


if __name__ == "__main__":
    unittest.main()
