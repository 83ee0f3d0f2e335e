"""Whole calls end to end: the title screen, the menu file as the caller receives it, the menu's
keys, the instructions, the goodbye, the sysop's punt, the time limit, a hang-up, and a call into
the sample shop."""

import os
import re
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import centred, console_lines  # noqa: E402


# The colour sequences a caller with ANSI graphics receives (background black throughout).
LIGHT_GREY = b"\x1b[0;0;37;40m"
CYAN = b"\x1b[0;0;36;40m"
LIGHT_BLUE = b"\x1b[0;1;34;40m"
LIGHT_CYAN = b"\x1b[0;1;36;40m"
LIGHT_GREEN = b"\x1b[0;1;32;40m"
YELLOW = b"\x1b[0;1;33;40m"
WHITE = b"\x1b[0;1;37;40m"
BLUE = b"\x1b[0;0;34;40m"
MAGENTA = b"\x1b[0;0;35;40m"

FF = b"\x0c"
ANSI_CLEAR = b"\x1b[2J"
# How the door clears an ANSI caller's screen: the cursor home, then ED 2.
CLEAR = b"\x1b[H\x1b[2J"
RUB_OUT = b"\x08 \x08"
TITLE_PROMPT = b"Hit any key to continue."
PROMPT = b"Hit any key to continue"
SGR = re.compile(rb"\x1b\[[0-9;]*m")


GOODBYE_LINES = [centred(b"Thank you for using the Cordavel"),
                 centred(b"Now returning you to the bbs")]


def goodbye(ansi):
    """What the caller receives after Q: the two centred lines in yellow, then light grey."""
    body = b"".join(line + b"\r\n" for line in GOODBYE_LINES)
    return YELLOW + body + LIGHT_GREY if ansi else body


def after(door, mark):
    """The caller's bytes after the first MARK."""
    data = bytes(door.caller)
    return data[data.index(mark) + len(mark):]


def leave_title(door):
    """Answer the title screen's prompt; returns where the caller's bytes stood then."""
    door.wait_for_caller_end(TITLE_PROMPT)
    mark = len(door.caller)
    door.send_caller(b" ")
    return mark


def sample_shop(shop):
    """Copy the sample shop into SHOP and make the call a remote one on the caller's line."""
    harness.copy_sample_shop(shop)
    shop.write_door_sys(directory=".", name="JOHN SMITH")


def file_lines(data):
    """The lines of a display file that has CR LF line ends."""
    return data.split(b"\r\n")[:-1]


class CallTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_config()

    def check_title(self, title, ansi):
        """The title screen as the caller received it, up to its prompt."""
        text = SGR.sub(b"", title)
        if not ansi:
            self.assertEqual(text, title, "a plain caller gets no colour sequence")
        lines = text.split(b"\r\n")
        self.assertEqual(lines[0], b"", "the title starts with an empty line")
        for banner in lines[1:6]:
            self.assertEqual(len(banner), 7 + 66, banner)
            self.assertEqual(banner[:7], b" " * 7)
            self.assertTrue(set(banner) <= {0x20, 0xDB, 0xB1}, banner)
            self.assertTrue({0xDB, 0xB1} <= set(banner), banner)
        self.assertEqual(lines[6:12], [b"", centred(b"Cordavel Online Sales Door"), b"",
                                       centred(b"Version 1.00"), b"", centred(b"Written by:")])
        for credit in lines[12:15] + [lines[16]]:
            self.assertTrue(credit.strip(), lines)
            self.assertEqual(credit, centred(credit.strip()))
        self.assertEqual([lines[15], lines[17]], [b"", b""])
        self.assertEqual(lines[18:], [TITLE_PROMPT])
        if ansi:
            colours = [(LIGHT_BLUE, lines[1]), (LIGHT_BLUE, centred(b"Cordavel Online Sales Door")),
                       (LIGHT_CYAN, centred(b"Version 1.00")), (YELLOW, centred(b"Written by:")),
                       (LIGHT_GREEN, lines[16]), (LIGHT_GREEN, TITLE_PROMPT)]
            for colour, shown in colours:
                before = title[:title.index(shown)]
                self.assertEqual(SGR.findall(before)[-1], colour, shown)

    def test_the_caller_gets_the_title_then_the_menu_file_exactly(self):
        # The welcome's two clears (there is no start-up screen) and the menu pass's own clear
        # come after the title prompt has been rubbed out.
        def lead(graphics):
            return RUB_OUT * len(TITLE_PROMPT) + (CLEAR if graphics == "GR" else FF) * 3

        cases = [
            ("ANSI caller, CR LF lines", "GR", "MENU.ANS",
             ANSI_CLEAR + b"\x1b[0;1;33mTODAY'S MENU\r\n\r\n  [B] Browse\r\n  [Q] Quit\r\n",
             CYAN + CLEAR + b"\x1b[0;1;33mTODAY'S MENU\r\n\r\n  [B] Browse\r\n  [Q] Quit\r\n",
             "TODAY'S MENU"),
            ("ANSI caller, CR line ends and an unended last line", "GR", "MENU.ANS",
             b"First\rSecond\r\rLast", CYAN + b"First\r\nSecond\r\n\r\nLast\r\n", "First"),
            ("plain caller", "NG", "MENU.ASC", b"Plain menu\r\n  B)rowse\r\n",
             b"Plain menu\r\n  B)rowse\r\n", "Plain menu"),
        ]
        for name, graphics, menu, data, expected, first_line in cases:
            with self.subTest(name):
                self.shop.write_door_sys(graphics=graphics)
                for kind in ("MENU.ANS", "MENU.ASC"):
                    self.shop.write("text/" + kind, data if kind == menu else b"OTHER KIND\r\n")
                with harness.Door(self.shop) as door:
                    mark = leave_title(door)
                    door.wait_for_caller_end(expected[-12:])
                    self.check_title(bytes(door.caller[:mark]), graphics == "GR")
                    self.assertEqual(bytes(door.caller[mark:]), lead(graphics) + expected)
                    door.wait_for_screen(first_line)
                    door.send_caller(b"q")
                    door.wait_exit()
                self.assertEqual(door.returncode, 0)
                self.assertNotIn(b"OTHER KIND", door.caller)

    def test_menu_ignores_keys_other_than_b_i_p_q(self):
        self.shop.write_door_sys()
        self.shop.write("text/MENU.ANS", b"THE MENU\r\n")
        caller_keys = [b"x", b"Z", b"1", b" ", b"\r", b"\x1b", b"\x08", b"\x7f", b"\xff", b"\x00",
                       b"\x1bx", b"\x1bc", b"\x00-", b"\x00.", b"\x1b[A"]
        # Local keys that are not the menu's letters: plain ones, F1 (scan code 3Bh, ";") and
        # the cursor-up key (48h, "H").
        local_keys = [b"x", b"Z", b"5", b"\x1bOP", b"\x1b[A"]
        with harness.Door(self.shop) as door:
            mark = leave_title(door)
            door.wait_for_caller_end(b"THE MENU\r\n")
            door.wait_for_screen("THE MENU")
            menu_end = len(door.caller)
            screen = [door.screen_line(n) for n in range(1, 24)]
            for key in local_keys:
                door.send_local(key)
                door.drain()
            for key in caller_keys:
                door.send_caller(key)
            door.drain(0.3)
            self.assertEqual(bytes(door.caller[menu_end:]), b"", "no echo, message or redraw")
            self.assertEqual([door.screen_line(n) for n in range(1, 24)], screen)
            self.assertIsNone(door.proc.poll())
            # Keys are taken in order, so anything the ignored keys produced would come before
            # the goodbye.
            door.send_caller(b"Q")
            door.wait_exit()
        self.assertEqual(door.returncode, 0)
        self.assertEqual(bytes(door.caller[menu_end:]), goodbye(ansi=True))
        self.assertTrue(bytes(door.caller[mark:]).startswith(RUB_OUT * len(TITLE_PROMPT)))
        lines = console_lines(door)
        self.assertEqual(lines[-3:], [GOODBYE_LINES[0].decode(), GOODBYE_LINES[1].decode(),
                                      "Normal Termination"])
        row = [door.screen_line(n) for n in range(1, 24)].index(GOODBYE_LINES[0].decode()) + 1
        first = len(GOODBYE_LINES[0]) - len(GOODBYE_LINES[0].lstrip()) + 1
        self.assertEqual(door.attr(first, row), 0x0E, "the goodbye is yellow on the sysop's side")

    def test_quit_in_either_case_says_goodbye_in_the_callers_kind(self):
        cases = [("q", "GR"), ("Q", "NG")]
        for key, graphics in cases:
            with self.subTest(key=key, graphics=graphics):
                self.shop.write_door_sys(graphics=graphics)
                self.shop.write("text/MENU.ANS", b"ANSI MENU\r\n")
                self.shop.write("text/MENU.ASC", b"PLAIN MENU\r\n")
                with harness.Door(self.shop) as door:
                    leave_title(door)
                    door.wait_for_caller_end(b"MENU\r\n")
                    mark = len(door.caller)
                    door.send_caller(key)
                    door.wait_exit()
                self.assertEqual(door.returncode, 0)
                self.assertEqual(bytes(door.caller[mark:]), goodbye(ansi=graphics == "GR"))
                self.assertEqual(console_lines(door)[-1], "Normal Termination")
                self.assertFalse(self.shop.exists("CORDAVEL.LOG"))

    def test_instructions_then_hit_any_key_then_the_next_menu_pass(self):
        menu = {"GR": b"ANSI MENU\r\n", "NG": b"PLAIN MENU\r\n"}
        cases = [
            ("I, ANSI instructions", b"I", "GR", b"\x1b[0;1;32mHOW TO ORDER\r\n\r\nPress B.\r\n",
             b"\x1b[0;1;32mHOW TO ORDER\r\n\r\nPress B.\r\n" + LIGHT_GREY, "HOW TO ORDER"),
            ("i, plain instructions", b"i", "NG", b"How to order\r\nPress B.\r\n",
             b"How to order\r\nPress B.\r\n", "How to order"),
            ("missing instructions", b"i", "GR", None,
             BLUE + b"ShowFile Error: missing file: " + MAGENTA + b"TEXT\\INSTRUCT.ANS\r\n"
             + LIGHT_GREY, "ShowFile Error: missing file: TEXT\\INSTRUCT.ANS"),
        ]
        for name, key, graphics, data, shown, on_screen in cases:
            with self.subTest(name):
                self.shop.write_door_sys(graphics=graphics)
                self.shop.write("text/MENU.ANS", menu["GR"])
                self.shop.write("text/MENU.ASC", menu["NG"])
                for kind in ("INSTRUCT.ANS", "INSTRUCT.ASC"):
                    if os.path.exists(self.shop.file("text/" + kind)):
                        os.remove(self.shop.file("text/" + kind))
                if data is not None:
                    kind = "INSTRUCT.ANS" if graphics == "GR" else "INSTRUCT.ASC"
                    self.shop.write("text/" + kind, data)
                with harness.Door(self.shop) as door:
                    leave_title(door)
                    door.wait_for_caller_end(menu[graphics])
                    mark = len(door.caller)
                    door.send_caller(key)
                    door.wait_for_caller_end(PROMPT)
                    clear = CLEAR if graphics == "GR" else FF
                    self.assertEqual(bytes(door.caller[mark:]), clear + shown + PROMPT)
                    door.wait_for_screen(PROMPT.decode())
                    self.assertTrue(door.screen_has(on_screen), door.describe())
                    mark = len(door.caller)
                    door.send_caller(b"x")
                    door.wait_for_caller_end(menu[graphics])
                    colour = CYAN if graphics == "GR" else b""
                    self.assertEqual(bytes(door.caller[mark:]),
                                     RUB_OUT * len(PROMPT) + clear + clear + colour + menu[graphics])
                    door.send_caller(b"q")
                    door.wait_exit()
                self.assertEqual(door.returncode, 0)

    def test_alt_x_on_the_sysops_keyboard_clears_the_callers_screen_twice_and_ends(self):
        cases = [
            # With the status area off the second clear is the caller's own kind of clear,
            # sent in bright white.
            ("ANSI caller at the menu", "GR", None, CLEAR + WHITE + CLEAR),
            ("plain caller at the menu", "NG", None, FF + FF),
            ("ANSI caller at the instructions' prompt", "GR", b"i", CLEAR + WHITE + CLEAR),
        ]
        for name, graphics, key, expected in cases:
            with self.subTest(name):
                self.shop.write_door_sys(graphics=graphics)
                self.shop.write("text/MENU.ANS", b"ANSI MENU\r\n")
                self.shop.write("text/MENU.ASC", b"PLAIN MENU\r\n")
                self.shop.write("text/INSTRUCT.ANS", b"INSTRUCTIONS\r\n")
                with harness.Door(self.shop) as door:
                    leave_title(door)
                    door.wait_for_caller_end(b"MENU\r\n")
                    if key:
                        door.send_caller(key)
                        door.wait_for_caller_end(PROMPT)
                    mark = len(door.caller)
                    door.press_alt("x")
                    door.wait_exit()
                self.assertEqual(door.returncode, 0)
                self.assertEqual(bytes(door.caller[mark:]), expected)
                self.assertTrue(console_lines(door)[-1].endswith("Normal Termination"))
                self.assertFalse(self.shop.exists("CORDAVEL.LOG"))
                if graphics == "GR":
                    # The ANSI clear wipes the whole local screen, status area and all, and it
                    # is not drawn again.
                    self.assertEqual(console_lines(door), ["Normal Termination"])
                    self.assertEqual([door.screen_line(24), door.screen_line(25)], ["", ""])

    def test_alt_key_bytes_typed_by_the_caller_do_nothing_special(self):
        self.shop.write_door_sys()
        self.shop.write("text/MENU.ANS", b"ANSI MENU\r\n")
        with harness.Door(self.shop) as door:
            leave_title(door)
            door.wait_for_caller_end(b"ANSI MENU\r\n")
            mark = len(door.caller)
            # Alt-X and Alt-C as a terminal sends them, and as the PC's keyboard reports them.
            door.send_caller(b"\x1bx\x00-\x1bX\x1bc\x00.")
            door.drain(0.3)
            self.assertIsNone(door.proc.poll(), "the caller cannot punt himself")
            door.send_caller(b"q")
            door.wait_exit()
        self.assertEqual(door.returncode, 0)
        self.assertEqual(bytes(door.caller[mark:]), goodbye(ansi=True))
        self.assertNotIn("Chat--Mode", "\n".join(console_lines(door)))

    def test_a_drop_file_with_one_minute_left_ends_at_once_with_the_time_limit(self):
        self.shop.write_door_sys(minutes="1")
        # The first session check counts a minute unless the clock reads 00:00; then the first
        # minute change does.
        now = time.localtime()
        guard = 90 if (now.tm_hour, now.tm_min) in ((0, 0), (23, 59)) else harness.DEFAULT_TIMEOUT
        with harness.Door(self.shop) as door:
            door.wait_exit(timeout=guard)
        self.assertEqual(door.returncode, 0)
        self.assertIn("Time Limit Exceeded", console_lines(door))
        self.assertTrue(door.caller.endswith(LIGHT_GREY + b"Time Expired returning you to the bbs"
                                             b"\r\n"), door.describe())
        self.assertNotIn(b"Time Limit Exceeded", door.caller)
        self.assertFalse(self.shop.exists("CORDAVEL.LOG"))

    def test_a_caller_hanging_up_ends_the_call_with_carrier_lost(self):
        self.shop.write("text/MENU.ANS", b"ANSI MENU\r\n")
        self.shop.write("text/INSTRUCT.ANS", b"INSTRUCTIONS\r\n")
        self.shop.write_door_sys()
        cases = [("at the title's prompt", []), ("at the menu", [b" "]),
                 ("at the instructions' prompt", [b" ", b"i"])]
        waits = {b" ": b"ANSI MENU\r\n", b"i": PROMPT}
        for name, keys in cases:
            with self.subTest(name):
                with harness.Door(self.shop) as door:
                    door.wait_for_caller(TITLE_PROMPT)
                    for key in keys:
                        door.send_caller(key)
                        door.wait_for_caller(waits[key])
                    door.hang_up()
                    door.wait_exit()
                self.assertEqual(door.returncode, 0)
                # The reason is written where the cursor stands, after a prompt on its line.
                self.assertTrue(console_lines(door)[-1].endswith("Carrier Lost"), door.describe())
                self.assertFalse(self.shop.exists("CORDAVEL.LOG"))

    def test_a_call_into_the_sample_shop_reaches_its_menu(self):
        sample_shop(self.shop)
        menu = self.shop.read("MENU.ANS")
        instructions = self.shop.read("INSTRUCT.ANS")
        with harness.Door(self.shop) as door:
            mark = leave_title(door)
            # The sample's start-up screen greets the caller by first name.
            door.wait_for_caller_end(PROMPT)
            startup = bytes(door.caller[mark:])
            self.assertIn(b"Hello John,", startup)
            self.assertRegex(startup, rb"Today is \d\d-\d\d-\d\d, the time is \d\d:\d\d:\d\d\.")
            mark = len(door.caller)
            door.send_caller(b" ")
            door.wait_for_caller_end(file_lines(menu)[-1] + b"\r\n")
            shown = bytes(door.caller[mark:])
            for line in file_lines(menu):
                if not re.search(rb"[\x06\x0b]", line):
                    self.assertIn(line.replace(ANSI_CLEAR, CLEAR) + b"\r\n", shown)
            self.assertIn(b"Welcome, " + YELLOW + b"John", shown)
            self.assertRegex(shown, rb"You have \x1b\[0;1;33;40m\d+")
            door.wait_for_screen("Press the letter of your choice.")
            mark = len(door.caller)
            door.send_caller(b"i")
            door.wait_for_caller_end(PROMPT)
            self.assertEqual(bytes(door.caller[mark:]), CLEAR + instructions + LIGHT_GREY + PROMPT)
            door.send_caller(b" ")
            door.wait_for_caller_end(file_lines(menu)[-1] + b"\r\n")
            mark = len(door.caller)
            door.send_caller(b"Q")
            door.wait_exit()
        self.assertEqual(door.returncode, 0)
        self.assertEqual(bytes(door.caller[mark:]), goodbye(ansi=True))
        self.assertEqual(console_lines(door)[-1], "Normal Termination")


if __name__ == "__main__":
    unittest.main()
