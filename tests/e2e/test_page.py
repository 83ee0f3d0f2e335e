"""The caller's page end to end: P at the menu beeps on the sysop's terminal for half a minute
while the caller watches a row of dots, then the menu follows and the sysop's chat key works.
The page takes 31 seconds of real time, so it runs once and ctest labels it slow."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

CYAN = b"\x1b[0;0;36;40m"
YELLOW = b"\x1b[0;1;33;40m"
# An ANSI caller's clear: home, then erase the screen.
CLEAR = b"\x1b[H\x1b[2J"
BELL = b"\x07"

TITLE_PROMPT = b"Hit any key to continue."
MENU = b"THE MENU\r\n"
HINT = "Hit RETURN once then ESCAPE to end chat"


class PageTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_config()
        self.shop.write_door_sys()
        self.shop.write("text/MENU.ANS", MENU)

    def test_p_pages_the_sysop_with_thirty_dots_and_the_chat_key_works_after(self):
        with harness.Door(self.shop) as door:
            door.wait_for_caller(TITLE_PROMPT)
            door.send_caller(b" ")
            door.wait_for_caller_end(MENU)
            mark = len(door.caller)
            bells = door.sysop_bytes.count(BELL)
            door.send_caller(b"p")
            door.wait_for_screen("Paging Sysop .")
            door.wait_for(lambda: door.caller.count(MENU) == 2 and door.caller.endswith(MENU),
                          timeout=90, what="the menu after the page")
            self.assertEqual(bytes(door.caller[mark:]),
                             YELLOW + b"Paging Sysop " + b"." * 30 + CLEAR + CLEAR + CYAN + MENU)
            # Each beep goes out before its dot, so all of them are on their way by now.
            door.wait_for(lambda: door.sysop_bytes.count(BELL) - bells >= 30,
                          what="thirty beeps on the sysop's terminal")
            self.assertEqual(door.sysop_bytes.count(BELL) - bells, 30,
                             "one beep on the sysop's terminal for each dot")
            self.assertNotIn(BELL, door.caller)

            door.press_alt("c")
            door.wait_for_caller(b"Chat--Mode")
            door.wait_for_screen(HINT)
            door.send_local(b"\r\x1b")
            door.wait_for(lambda: door.caller.count(MENU) == 3, what="the menu after the chat")
            door.send_caller(b"q")
            door.wait_exit()
        self.assertEqual(door.returncode, 0)


if __name__ == "__main__":
    unittest.main()
