"""A caller whose terminal speaks UTF-8 (--utf8), read through an xterm-like emulator: every
cleared screen starts at the top left, the CP437 art arrives as UTF-8, and a character typed in
UTF-8 is one key."""

import os
import sys
import unittest

import pyte

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


class Utf8CallerTest(harness.ShopTest):
    def caller_screen(self, door):
        """The caller's screen as an xterm-like terminal shows it (pyte, like xterm, takes a
        form feed for a line feed and does not home the cursor on ESC[2J)."""
        screen = pyte.Screen(80, 25)
        pyte.ByteStream(screen).feed(bytes(door.caller))
        return screen

    def test_every_cleared_screen_starts_at_the_top_left(self):
        self.shop.write_config()
        self.shop.write_door_sys()
        # The start-up screen clears with ED 2 itself; the menu comes after the door's clear.
        self.shop.write("text/STARTUP.ANS", b"\x1b[2JSTART-UP SCREEN\r\n")
        self.shop.write("text/MENU.ANS", b"THE MENU\r\n")
        with harness.Door(self.shop, args=["--utf8"]) as door:
            door.wait_for_caller(b"Hit any key to continue.")
            title = bytes(door.caller)
            self.assertIn("\u2588".encode(), title)  # DBh, the full block
            self.assertIn("\u2592".encode(), title)  # B1h, the medium shade
            title.decode("utf-8")  # every byte is UTF-8
            self.assertNotIn(b"\xdb", title)
            for key, first_line in [(b" ", "START-UP SCREEN"), (b" ", "THE MENU")]:
                mark = len(door.caller)
                door.send_caller(key)
                door.wait_for_caller(first_line)
                door.drain()
                screen = self.caller_screen(door)
                self.assertEqual(screen.display[0].rstrip(), first_line,
                                 "\n".join(screen.display))
                rest = [row for row in screen.display[1:] if row.strip()]
                self.assertTrue(all("Cordavel Online Sales Door" not in row for row in rest))
                self.assertIn(b"\x1b[H\x1b[2J", door.caller[mark:])
            door.send_caller(b"q")
            door.wait_for_caller(b"Now returning you to the bbs")
            self.assertEqual(door.wait_exit(), 0)
        bytes(door.caller).decode("utf-8")

    def test_a_utf8_character_typed_is_one_key(self):
        # The line input of the door takes no key above 127 (the checkout stores none), so the
        # keys are counted at the title's and the start-up screen's "any key" prompts: the two
        # bytes of an e acute are one key (CP437 82h), a euro sign, with no CP437 form, none.
        self.shop.write_config()
        self.shop.write_door_sys()
        self.shop.write("text/STARTUP.ANS", b"START-UP SCREEN\r\n")
        self.shop.write("text/MENU.ANS", b"THE MENU\r\n")
        with harness.Door(self.shop, args=["--utf8"]) as door:
            door.wait_for_caller(b"Hit any key to continue.")
            door.send_caller("\u20ac".encode())
            door.send_caller(b"\xc3")  # an e acute split across two reads
            door.drain()
            door.send_caller(b"\xa9")
            door.wait_for_caller(b"START-UP SCREEN")
            door.drain(quiet=0.5)
            self.assertNotIn(b"THE MENU", door.caller, "one key passed one prompt")
            door.send_caller("\u00e9".encode())
            door.wait_for_caller(b"THE MENU")
            door.send_caller(b"q")
            door.wait_for_caller(b"Now returning you to the bbs")
            self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
