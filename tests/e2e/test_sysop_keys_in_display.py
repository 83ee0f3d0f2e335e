"""The sysop's Alt-X while a long display file goes out: the door looks at the sysop's terminal
once a line without asking the kernel each time, and still ends the call as soon as the key is
typed, whether the file goes out at full speed or is held up by its own pauses."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

END_MARK = b"END OF THE FILE"
# Far more than the socket buffers on both ends hold: the file is still going out at the key.
FULL_SPEED = (b"y" * 78 + b"\r\n") * 200000 + END_MARK + b"\r\n"
# Every line waits a second (^W) after it: the keyboard is never waited on during the file.
PAUSED = b"".join(b"paused line %02d\x17\r\n" % n for n in range(30)) + END_MARK + b"\r\n"


class SysopKeysInDisplayTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_config()
        self.shop.write_door_sys(graphics="NG", minutes="60")
        self.shop.write("text/MENU.ASC", b"MENU\r\n")

    def test_alt_x_during_a_long_display_file_ends_the_call_at_once(self):
        cases = [
            # name, file, the bytes after which Alt-X is typed, how soon the call must end
            ("sent at full speed", FULL_SPEED, b"y" * 78, 0.25),
            # The pause under way is finished first; the next line's look sees the key.
            ("held up by pauses", PAUSED, b"paused line 01", 1.25),
        ]
        for name, text, typed_after, within in cases:
            with self.subTest(name):
                self.shop.write("text/INSTRUCT.ASC", text)
                with harness.Door(self.shop, line="tcp") as door:
                    door.wait_for_caller(b"Hit any key to continue.")
                    door.send_caller(b" ")
                    door.wait_for_caller(b"MENU\r\n")
                    door.send_caller(b"i")
                    door.wait_for_caller(typed_after)
                    door.press_alt("x")
                    took = door.time_to_exit()
                    self.assertEqual(door.wait_exit(), 0, door.describe())
                self.assertLess(took, within, name)
                self.assertNotIn(END_MARK, door.caller, "the file was cut short")
                self.assertTrue(door.screen_has("Normal Termination"), door.describe())


if __name__ == "__main__":
    unittest.main()
