"""The caller's screen as the terminals callers use show it: an xterm-like terminal (pyte, which
wraps on the character after the last column, takes a form feed for a line feed and leaves the
cursor where it is on ESC[2J) and a terminal that wraps the moment the last column is written
(the PC console, SyncTERM)."""

import os
import sys
import unittest

import pyte

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def xterm_screen(data, rows=25):
    """DATA as an xterm-like terminal of 80 x ROWS shows it (CP437 bytes read as Latin-1)."""
    screen = pyte.Screen(80, rows)
    pyte.Stream(screen).feed(bytes(data).decode("latin-1"))
    return screen


class CallerTerminalTest(harness.ShopTest):
    def test_every_screen_of_an_ansi_caller_starts_at_the_top_left_with_the_default_options(self):
        self.shop.write_config()
        self.shop.write_door_sys()  # an ANSI caller, no charset or clear option
        self.shop.write("text/STARTUP.ANS", b"\x1b[2JSTART-UP SCREEN\r\n")
        self.shop.write("text/MENU.ANS", b"THE MENU\r\n")
        self.shop.write("text/INSTRUCT.ANS", b"HOW TO ORDER\r\n")
        with harness.Door(self.shop) as door:
            door.wait_for_caller(b"Hit any key to continue.")
            screens = [(b" ", "START-UP SCREEN"), (b" ", "THE MENU"), (b"i", "HOW TO ORDER"),
                       (b" ", "THE MENU")]
            earlier = ["Cordavel Online Sales Door"]
            for key, first_line in screens:
                mark = len(door.caller)
                door.send_caller(key)
                door.wait_for(lambda: first_line.encode() in door.caller[mark:],
                              what=first_line)
                door.drain()
                screen = xterm_screen(door.caller)
                shown = "\n".join(screen.display)
                self.assertEqual(screen.display[0].rstrip(), first_line, shown)
                for text in [t for t in earlier if t != first_line]:
                    self.assertNotIn(text, shown, "the screen before was cleared")
                earlier.append(first_line)
            door.send_caller(b"q")
            door.wait_for_caller(b"Now returning you to the bbs")
            self.assertEqual(door.wait_exit(), 0)

    def test_the_clear_before_the_menu_by_the_callers_mode_and_the_clear_option(self):
        self.shop.write_config()
        self.shop.write("text/MENU.ANS", b"THE MENU\r\n")
        self.shop.write("text/MENU.ASC", b"THE MENU\r\n")
        cases = [("GR", [], b"\x1b[H\x1b[2J"), ("GR", ["--clear", "ff"], b"\x0c"),
                 ("NG", [], b"\x0c"), ("NG", ["--clear", "ansi"], b"\x1b[H\x1b[2J")]
        for graphics, args, clear in cases:
            with self.subTest(graphics=graphics, args=args):
                self.shop.write_door_sys(graphics=graphics)
                with harness.Door(self.shop, args=args) as door:
                    door.wait_for_caller(b"Hit any key to continue.")
                    door.send_caller(b" ")
                    door.wait_for_caller_end(b"THE MENU\r\n")
                    shown = bytes(door.caller)
                    menu = shown[:shown.rindex(b"THE MENU")]
                    self.assertTrue(menu.rstrip(b"\x1b[0123456789;m").endswith(clear), menu[-40:])
                    self.assertEqual(b"\x0c" in shown, clear == b"\x0c")
                    door.send_caller(b"q")
                    self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
