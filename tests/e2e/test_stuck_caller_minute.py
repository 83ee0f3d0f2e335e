"""A caller who stops reading while the door sends is ended by the time limit at its minute's
change, within a quarter second, and the BBS gets exit code 0. The call waits for the clock's
minute to change (30 to 72 seconds), so ctest labels it slow; the other watchdogs' cases are
test_stuck_caller.py."""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_stuck_caller as stuck  # noqa: E402 (its helpers; its tests run in their own file)


class StuckCallerMinuteTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_config()
        self.shop.write("text/MENU.ASC", b"MENU\r\n")

    stuck_in_the_instructions = stuck.StuckCallerTest.stuck_in_the_instructions

    def test_the_time_limit_ends_a_caller_who_stops_reading_at_its_minute(self):
        self.shop.write("text/INSTRUCT.ASC", stuck.LONG_SCREEN)
        # Two minutes: the first is counted at start-up, the call ends at the next minute change.
        self.shop.write_door_sys(graphics="NG", minutes="2")
        if time.time() % 60 > 52:
            time.sleep(61 - time.time() % 60)
        with harness.Door(self.shop, line="tcp") as door:
            self.stuck_in_the_instructions(door)
            due = (int(time.time()) // 60 + 1) * 60
            door.time_to_exit(timeout=70)
            ended = time.time()
            self.assertEqual(door.wait_exit(), 0, door.describe())
        self.assertLess(ended - due, stuck.DUE_WITHIN)
        self.assertGreater(ended - due, -stuck.DUE_WITHIN, "ended before its minute")
        # The console line stands where the cursor was; the line after it is the caller's.
        self.assertTrue(door.screen_has("Time Expired returning you to the bbs"), door.describe())


if __name__ == "__main__":
    unittest.main()
