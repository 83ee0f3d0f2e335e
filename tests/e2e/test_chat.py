"""The sysop's chat end to end: Alt-C on the sysop's terminal, the shared chat line on both screens
with its word wrap, and the sysop's way out of it. The caller's page is in test_page.py."""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import centred  # noqa: E402

RED = b"\x1b[0;0;31;40m"
LIGHT_GREY = b"\x1b[0;0;37;40m"
CYAN = b"\x1b[0;0;36;40m"
# How the door clears an ANSI caller's screen: the cursor home, then ED 2.
CLEAR = b"\x1b[H\x1b[2J"
RUB_OUT = b"\x08 \x08"
SGR = re.compile(rb"\x1b\[[0-9;]*m")

TITLE_PROMPT = b"Hit any key to continue."
MENU = b"THE MENU\r\n"
STARTUP_MARKER = b"STARTUP SCREEN MARKER"
HINT = "Hit RETURN once then ESCAPE to end chat"

# Seventy characters of words: the next word starts in column 72 and runs past column 75.
FIRST_70 = b"the quick brown fox jumps over the lazy dog and keeps running far away"


def screen_rows(door):
    return [door.screen_line(n) for n in range(1, 24)]


def shows_rows(door, rows):
    """Whether ROWS stand on consecutive lines of the sysop's screen."""
    screen = screen_rows(door)
    return any(screen[at:at + len(rows)] == rows for at in range(len(screen)))


class ChatTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_config()
        self.shop.write_door_sys()
        self.shop.write("text/MENU.ANS", MENU)
        self.shop.write("text/STARTUP.ANS", STARTUP_MARKER + b"\r\n")

    def start_chat_at_the_title(self, door):
        """Alt-C at the title screen's prompt; returns where the caller's bytes stood then."""
        door.wait_for_caller_end(TITLE_PROMPT)
        mark = len(door.caller)
        door.press_alt("c")
        door.wait_for_screen(HINT)
        # The hint's colours, then the chat line's light grey, are the last the caller gets.
        door.wait_for_caller_end(RED + RED + LIGHT_GREY)
        return mark

    def end_chat(self, door):
        """The sysop's Enter, then Escape; the menu follows."""
        door.send_local(b"\r\x1b")
        door.wait_for_caller_end(MENU)

    def test_alt_c_at_the_title_prompt_chats_then_the_menu_follows_without_the_startup_screen(self):
        with harness.Door(self.shop) as door:
            mark = self.start_chat_at_the_title(door)
            opened = bytes(door.caller[mark:])
            head = CLEAR + RED + centred("Chat--Mode").encode() + b"\r\n"
            self.assertEqual(opened[:len(head)], head, "the prompt is left as it stood")
            # The sysop's hint reaches the caller's line only as its colour changes.
            self.assertEqual(SGR.sub(b"", opened[len(head):]), b"")
            self.assertEqual(screen_rows(door)[:2], [centred("Chat--Mode"), centred(HINT)])
            for row in (1, 2):
                self.assertEqual(door.attr(40, row), 0x04, "chat heading and hint are red")

            # Either side's typing shows on both.
            mark = len(door.caller)
            door.send_caller(b"hello sysop")
            door.wait_for_screen("hello sysop")
            door.send_caller(b"\r")
            # A local key wins over a waiting byte of the caller's: the Enter is taken first.
            door.wait_for_caller(b"hello sysop\r\n")
            door.send_local(b"hello caller")
            door.wait_for_caller_end(b"hello caller")
            self.assertEqual(bytes(door.caller[mark:]), b"hello sysop\r\nhello caller")
            door.wait_for(lambda: shows_rows(door, ["hello sysop", "hello caller"]),
                          what="both lines on the sysop's screen")

            mark = len(door.caller)
            self.end_chat(door)
            self.assertEqual(bytes(door.caller[mark:]), b"\r\n" + CLEAR + CYAN + MENU)
            door.send_caller(b"q")
            door.wait_exit()
        self.assertEqual(door.returncode, 0)
        self.assertNotIn(STARTUP_MARKER, door.caller)
        self.assertNotIn(STARTUP_MARKER, door.sysop_bytes)
        self.assertNotIn(HINT.encode(), door.caller)
        self.assertIn("Normal Termination", screen_rows(door))

    def test_a_line_past_75_characters_wraps_at_a_word_boundary_on_both_screens(self):
        cases = [
            # The partial word and the blank before it are rubbed out and start the next line.
            ("a partial word moves down", FIRST_70 + b" somewhere else entirely",
             FIRST_70 + b" some" + RUB_OUT * 5 + b"\r\n" + b"somewhere else entirely",
             [FIRST_70.decode(), "somewhere else entirely"]),
            ("a line without a blank is kept whole", b"x" * 76 + b"yz",
             b"x" * 76 + b"\r\n" + b"yz", ["x" * 76, "yz"]),
            ("a blank in the first column is no place to wrap", b" " + b"y" * 75 + b"z",
             b" " + b"y" * 75 + b"\r\n" + b"z", [" " + "y" * 75, "z"]),
        ]
        with harness.Door(self.shop) as door:
            self.start_chat_at_the_title(door)
            for name, typed, shown, rows in cases:
                with self.subTest(name):
                    mark = len(door.caller)
                    door.send_caller(typed)
                    door.wait_for(lambda: len(door.caller) - mark >= len(shown),
                                  what="the echo of %r" % name)
                    door.wait_for(lambda: shows_rows(door, rows), what="the wrapped rows")
                    self.assertEqual(bytes(door.caller[mark:]), shown)
                    door.send_caller(b"\r")
                    door.wait_for(lambda: door.caller.endswith(b"\r\n"), what="the line's end")
            self.end_chat(door)
            door.send_caller(b"q")
            door.wait_exit()
        self.assertEqual(door.returncode, 0)

    def test_only_the_sysops_enter_then_escape_ends_the_chat(self):
        with harness.Door(self.shop) as door:
            self.start_chat_at_the_title(door)
            mark = len(door.caller)
            # The caller's Escape inside a line and after the caller's own Enter is nothing;
            # the sysop's Enter followed by another key goes on, and that key is lost.
            door.send_caller(b"one\x1b two\r\x1bthree")
            door.wait_for_caller(b"three")
            door.send_local(b"\rz")
            door.send_local(b"four")
            door.wait_for_caller_end(b"four")
            self.assertEqual(bytes(door.caller[mark:]), b"one two\r\nthree\r\nfour")
            self.assertIsNone(door.proc.poll())
            door.wait_for(lambda: shows_rows(door, ["one two", "three", "four"]),
                          what="the three lines on the sysop's screen")
            mark = len(door.caller)
            self.end_chat(door)
            self.assertEqual(bytes(door.caller[mark:]), b"\r\n" + CLEAR + CYAN + MENU)
            door.send_caller(b"q")
            door.wait_exit()
        self.assertEqual(door.returncode, 0)


if __name__ == "__main__":
    unittest.main()
