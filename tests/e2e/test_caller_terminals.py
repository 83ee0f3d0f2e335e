"""The caller's screen as the terminals callers use show it: an xterm-like terminal (pyte, which
wraps on the character after the last column, takes a form feed for a line feed and leaves the
cursor where it is on ESC[2J) and a terminal that wraps the moment the last column is written
(the PC console, SyncTERM)."""

import os
import re
import socket
import sys
import time
import unittest

import pyte

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_call import sample_shop  # noqa: E402
from test_telnet_client import TELNET, TelnetClient  # noqa: E402

IAC, SB, SE, WILL, WONT, DO = 255, 250, 240, 251, 252, 253
TTYPE, NAWS = 24, 31


class WrapsAtOnce(pyte.Screen):
    """A terminal that wraps the moment the last column is written, as the PC console and
    SyncTERM do (pyte itself wraps on the next character, as xterm does)."""

    def draw(self, data):
        for char in data:
            super().draw(char)
            if self.cursor.x >= self.columns:
                self.carriage_return()
                self.linefeed()


def wraps_at_once_screen(data, rows=25):
    """DATA as a terminal of 80 x ROWS that wraps at once shows it (CP437 read as Latin-1)."""
    screen = WrapsAtOnce(80, rows)
    pyte.Stream(screen).feed(bytes(data).decode("latin-1"))
    return screen


HEADER = "Qty  Description                              Catalog #    Price    Amount"
DASHES = "-" * 80
END = "*" * 34 + "END OF ORDER" + "*" * 34
LEGEND_END = b"To process your order."


def card_order_of_three_items(wait, type_keys):
    """A caller in the sample shop (shipping by weight) orders three items and pays by card, up to
    the recap's first "More?"; WAIT(text) waits for TEXT after what was seen before, TYPE_KEYS
    types."""
    steps = [("Hit any key to continue.", " "), ("Hit any key to continue", " "),
             ("Press the letter of your choice.", "b"),
             (LEGEND_END, "o"), ("Quantity desired: ", "2\r"), ("hit any key to continue", " "),
             (LEGEND_END, "n"),
             (LEGEND_END, "o"), ("Quantity desired: ", "1\r"), ("hit any key to continue", " "),
             (LEGEND_END, "o"), ("Quantity desired: ", "3\r"), ("hit any key to continue", " "),
             (LEGEND_END, "p"), ("FIRST THREE DIGITS OF YOU ZIP CODE: ", "752\r"),
             ("Do you live in TX?[Y]es [N]o -->", "y"),
             ("NAME: ", "jane q. public\r"), ("ADDRESS (# and Street): ", "Route 2, Box 118\r"),
             ("ADDRESS (Line 2 Apartment Number etc.): ", "Apt. 3\r"),
             ("CITY: ", "Springfield\r"), ("STATE: ", "tx\r"), ("ZIP CODE: ", "75201\r"),
             ("Phone Number: ", "2145550187"), ("Y[es] N[o] -->", "y"),
             ("MASTER CARD or VISA?: ", "visa\r"),
             ("NAME AS IT APPEARS ON THE CARD: ", "Jane Q Public\r"),
             ("EXPIRATION DATE: ", "04/28\r"),
             ("BANK THAT ISSUED THE CARD: ", "First State Bank\r"),
             ("ACCOUNT NUMBER: ", "4111 1111 1111 1111\r")]
    for prompt, keys in steps:
        wait(prompt if isinstance(prompt, bytes) else prompt.encode())
        type_keys(keys.encode())
    wait(b"More? (Y,n) ")


def uncoloured(data):
    """DATA without its colour sequences (a prompt's lead-in and label differ in colour)."""
    return re.sub(rb"\x1b\[[0-9;]*m", b"", bytes(data))


def recap_rows(screen):
    """The rows of SCREEN, trailing blanks cut."""
    return [row.rstrip() for row in screen.display]


def xterm_screen(data, rows=25):
    """DATA as an xterm-like terminal of 80 x ROWS shows it (CP437 bytes read as Latin-1)."""
    screen = pyte.Screen(80, rows)
    pyte.Stream(screen).feed(bytes(data).decode("latin-1"))
    return screen


class ScriptedTelnetClient(TelnetClient):
    """A telnet client of a few lines: it answers the door's DO TERMINAL-TYPE and DO NAWS as
    TERM and ROWS say (None: it refuses), and keeps the data bytes the door sends in OUT."""

    def __init__(self, door, port, term, rows=None):
        self.door = door
        self.term = term
        self.rows = rows
        self.asked = set()
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setblocking(False)
        self._pending = bytearray()
        self.reader = harness.Reader(self.sock, take=self._take)
        self.out = self.reader.data

    def _answer(self, command, option):
        if command == DO and option == TTYPE:
            self.asked.add(TTYPE)
            self.sock.sendall(bytes([IAC, WILL if self.term else WONT, TTYPE]))
        elif command == DO and option == NAWS:
            self.asked.add(NAWS)
            if self.rows is None:
                self.sock.sendall(bytes([IAC, WONT, NAWS]))
            else:
                self.sock.sendall(bytes([IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, self.rows,
                                         IAC, SE]))

    def _take(self, data):
        """The data bytes of DATA, the telnet commands in it answered."""
        kept = bytearray()
        self._pending += data
        while self._pending:
            if self._pending[0] != IAC:
                at = self._pending.find(bytes([IAC]))
                at = len(self._pending) if at < 0 else at
                kept += self._pending[:at]
                del self._pending[:at]
                continue
            if len(self._pending) < 2:
                return kept
            if self._pending[1] == IAC:
                kept.append(IAC)
                del self._pending[:2]
            elif self._pending[1] == SB:
                end = self._pending.find(bytes([IAC, SE]))
                if end < 0:
                    return kept
                if bytes(self._pending[2:4]) == bytes([TTYPE, 1]) and self.term:
                    self.sock.sendall(bytes([IAC, SB, TTYPE, 0]) + self.term.encode() +
                                      bytes([IAC, SE]))
                del self._pending[:end + 2]
            elif self._pending[1] >= WILL:
                if len(self._pending) < 3:
                    return kept
                self._answer(self._pending[1], self._pending[2])
                del self._pending[:3]
            else:
                del self._pending[:2]
        return kept

    def close(self):
        self.sock.close()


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


class FullLinesTest(harness.ShopTest):
    """Lines of exactly 80 columns (the recap's header, dashes and END OF ORDER line) on a
    terminal that wraps at once."""

    def check_first_page(self, rows, screen):
        """The recap's first page fills ROWS rows: the heading above it, no blank rows but the
        record's own empty lines, and "More?" on the last row."""
        shown = recap_rows(screen)
        text = "\n".join(shown)
        self.assertEqual(shown[0], "Here is a recap of your order.", text)
        self.assertRegex(shown[1], r"^Date: ", text)
        self.assertEqual(shown[2:7], ["Name: JANE Q. PUBLIC", "Address1: ROUTE 2, BOX 118",
                                      "Address2: APT. 3",
                                      "City: SPRINGFIELD  State: TX  Zip Code: 75201",
                                      "Phone: 214-555-0187"], text)
        self.assertEqual(shown[7], "")
        self.assertEqual(shown[12:16], ["Card Number: 4111 1111 1111 1111", "", HEADER, DASHES])
        self.assertTrue(shown[16].strip().startswith("2  Wool Blanket"), text)
        self.assertTrue(shown[17].strip().startswith("1  Cast-Iron Dutch Oven"), text)
        self.assertTrue(shown[18].strip().startswith("3  Enamel Coffee Percolator"), text)
        self.assertEqual(shown[rows - 1], "More? (Y,n)", text)
        self.assertNotIn("", shown[1:7] + shown[8:13] + shown[14:19] + shown[20:rows - 1], text)

    def test_the_recap_of_a_card_order_on_a_terminal_that_wraps_at_once(self):
        sample_shop(self.shop)
        with harness.Door(self.shop) as door:
            marks = [0]

            def wait(text):
                door.wait_for(lambda: text in uncoloured(door.caller[marks[0]:]), what=repr(text))
                marks[0] = len(door.caller)

            card_order_of_three_items(wait, door.send_caller)
            self.check_first_page(25, wraps_at_once_screen(door.caller))
            mark = len(door.caller)
            door.send_caller(b"\r")
            door.wait_for_caller_end(b"Hit any key to continue")
            self.assertIn(END.encode(), door.caller[mark:])
            shown = recap_rows(wraps_at_once_screen(door.caller))
            at = shown.index(END)
            self.assertEqual(shown[at + 1], "Hit any key to continue", "\n".join(shown))
            mark = len(door.caller)
            door.send_caller(b" ")
            door.wait_for(lambda: b"Hit any key to continue" in door.caller[mark:],
                          what="the shop's closing text")
            mark = len(door.caller)
            door.send_caller(b" ")
            door.wait_for(lambda: LEGEND_END in uncoloured(door.caller[mark:]),
                          what="the catalogue again")
            door.hang_up()
            door.wait_exit()
        self.assertIn(END.encode() + b"\r\n", self.shop.read("ORDERS.TXT"),
                      "the stored record keeps its line ends")


class TelnetTerminalTypeTest(harness.ShopTest):
    """A door that listens for its telnet caller, with no charset option: the client's terminal
    type decides the charset before the first screen."""

    def setUp(self):
        super().setUp()
        sample_shop(self.shop)
        self.port = harness.free_port()
        self.door = harness.Door(self.shop, line="listen:127.0.0.1:%d" % self.port)
        self.addCleanup(self.door.close)
        self.door.wait_for_screen("Waiting for a caller on 127.0.0.1:%d" % self.port)

    @unittest.skipUnless(TELNET, "no telnet client installed")
    def test_debians_telnet_in_an_xterm_gets_utf8_boxes_and_clears(self):
        t = TelnetClient(self.door, self.port, term="xterm")
        self.addCleanup(t.close)
        t.wait_for(b"Hit any key to continue.")
        title = bytes(t.out)
        self.assertIn("\u2588".encode(), title, "the banner's full blocks, in UTF-8")
        self.assertNotIn(b"\xdb", title)
        for key, first_line in [(b" ", "Hello John,"), (b" ", "\u2554\u2550\u2550")]:
            mark = len(t.out)
            t.type(key)
            t.wait_for(first_line.encode(), since=mark)
            t.pump(0.3)
            screen = pyte.Screen(80, 25)
            pyte.ByteStream(screen).feed(bytes(t.out))
            shown = "\n".join(screen.display)
            self.assertNotIn("Cordavel Online Sales Door", shown, "the title was cleared")
            top = [row for row in screen.display if row.strip()][0]
            self.assertEqual(screen.display.index(top), 0, shown)
            self.assertIn(first_line, shown)
        # The menu's box: corners and lines drawn whole.
        self.assertIn("\u2554" + "\u2550" * 58 + "\u2557", shown)
        self.assertIn("\u255a" + "\u2550" * 58 + "\u255d", shown)
        bytes(t.out).decode("utf-8")
        t.type(b"q")
        t.wait_for(b"Now returning you to the bbs")
        self.assertEqual(self.door.wait_exit(), 0)

    def test_a_client_answering_ansi_bbs_gets_cp437(self):
        t = ScriptedTelnetClient(self.door, self.port, "ansi-bbs")
        self.addCleanup(t.close)
        t.wait_for(b"Hit any key to continue.")
        self.assertEqual(t.asked, {TTYPE, NAWS})
        self.assertIn(b"\xdb\xdb\xb1", t.out, "the banner's CP437 blocks")
        t.type(b" ")
        t.wait_for(b"Hello John,")
        t.type(b" ")
        t.wait_for(b"\xc9\xcd\xcd")
        self.assertIn(b"\x1b[H\x1b[2J", t.out)
        t.type(b"q")
        t.wait_for(b"Now returning you to the bbs")
        self.assertEqual(self.door.wait_exit(), 0)

    def test_a_client_that_never_answers_is_served_soon_in_cp437(self):
        # A raw connection that ignores telnet: the title comes after a short wait.
        sock = socket.create_connection(("127.0.0.1", self.port))
        self.addCleanup(sock.close)
        start = time.monotonic()
        reader = harness.Reader(sock)
        got = reader.data
        while b"Hit any key to continue." not in got:
            self.assertLess(time.monotonic() - start, harness.DEFAULT_TIMEOUT)
            harness.pump([reader] + self.door.readers(), 0.05)
        self.assertLess(time.monotonic() - start, 3.0)
        self.assertIn(b"\xdb\xdb\xb1", got)

    def test_a_client_reporting_24_rows_is_paged_at_its_24_rows(self):
        t = ScriptedTelnetClient(self.door, self.port, "ansi-bbs", rows=24)
        self.addCleanup(t.close)
        marks = [0]

        def wait(text):
            deadline = time.monotonic() + harness.DEFAULT_TIMEOUT
            while text not in uncoloured(t.out[marks[0]:]):
                self.assertLess(time.monotonic(), deadline, "no %r" % text)
                t.pump(0.05)
            marks[0] = len(t.out)

        card_order_of_three_items(wait, t.type)
        t.pump(0.2)
        FullLinesTest.check_first_page(self, 24, wraps_at_once_screen(t.out, rows=24))
        t.type(b"n")
        t.wait_for(b"Hit any key to continue", since=marks[0])


if __name__ == "__main__":
    unittest.main()
