"""The sysop's terminal at any size, read through an independent terminal emulator (pyte): at
80x24, 80x25, 100x40 and 60x20 the screen after the menu is exactly the door's screen (nothing
scrolled, no stale rows; a terminal of fewer than 25 rows shows the screen's lines, those about
the cursor when not all fit, and the status area folded into its last row); a resize mid-call
repaints it in full; after Q and after Alt-X the terminal holds "Normal Termination" with the
cursor below it and no status area. The same under tmux, where the door runs in the foreground of
its own terminal and the resize is a real SIGWINCH, and where at 80x24 every prompt of a whole
order on the sample shop, typed on the door's own terminal, stands in view on the cursor's row."""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

MENU_PROMPT = "Press the letter of your choice."


def folded_status(full, width):
    """The status area (FULL's rows 24 and 25) in one row of WIDTH: the runs of text of each line
    (a run ends at two blanks), two blanks apart, as many whole runs as fit; the first cut when it
    alone is too long."""
    runs = re.split(r" {2,}", full[23].strip()) + re.split(r" {2,}", full[24].strip())
    row = ""
    for run in runs:
        if not run:
            continue
        joined = run if not row else row + "  " + run
        if len(joined) > width:
            row = row or run[:width]
            break
        row = joined
    return row


def expected_rows(full, columns, rows, cursor_line):
    """What a COLUMNS x ROWS terminal shows of FULL, the 25 rows of the door's 80x25 screen with
    the cursor on CURSOR_LINE: at 25 rows or more the whole screen; below that the screen's top
    lines (all 23 at 24 rows, else those ending at the cursor's line when it is below them) and the
    status area folded into the last row."""
    shown_columns = min(columns, 80)
    shown_rows = min(rows, 25)
    top = 25 if shown_rows == 25 else shown_rows - 1
    first = 0 if shown_rows == 25 else max(0, min(cursor_line, 23) - top)

    def cut(text):
        return text[:shown_columns].ljust(columns)

    out = []
    for row in range(1, rows + 1):
        if row > shown_rows:
            out.append(" " * columns)
        elif row <= top:
            out.append(cut(full[first + row - 1]))
        else:
            out.append(cut(folded_status(full, shown_columns)))
    return out


class SysopTerminalSizeTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        harness.copy_sample_shop(self.shop, ("MENU.ANS", "MENU.ASC", "STARTUP.ANS", "STARTUP.ASC"))
        self.shop.write_config(text_path="")
        self.shop.write_door_sys()

    def to_the_menu(self, door):
        door.wait_for_caller("Hit any key to continue.")
        door.send_caller(" ")
        door.wait_for_caller("Hit any key to continue")
        mark = len(door.caller)
        door.send_caller(" ")
        door.wait_for(lambda: door.caller.find(MENU_PROMPT.encode(), mark) >= 0,
                      what="the menu")
        door.wait_for_screen(MENU_PROMPT)
        door.drain()

    def full_screen(self, door):
        """Resize to 80x25 and wait for the door's whole screen; it and the cursor's line."""
        door.resize(80, 25)
        door.wait_for(lambda: "Alt-C" in door.screen.display[24] and
                      "John Smith" in door.screen.display[23] and
                      "John Smith" not in door.screen.display[22], what="the 80x25 repaint")
        door.drain()
        return list(door.screen.display), door.screen.cursor.y + 1

    def test_each_size_shows_exactly_the_doors_screen_after_the_menu(self):
        for size in [(80, 24), (80, 25), (100, 40), (60, 20)]:
            with self.subTest(size=size):
                with harness.Door(self.shop, size=size) as door:
                    self.to_the_menu(door)
                    shown = list(door.screen.display)
                    full, cursor_line = self.full_screen(door)
                    self.assertIn(MENU_PROMPT, "".join(full))
                    self.assertTrue(full[23].startswith("John Smith of Springfield"))
                    self.assertEqual(shown, expected_rows(full, *size, cursor_line))
                    if size[1] < 25:
                        # The menu's prompt, the line the cursor is on, is in view.
                        self.assertIn(MENU_PROMPT, "".join(shown))
                        self.assertTrue(shown[-1].startswith(
                            "John Smith of Springfield at 2400 baud  [Line 1]"), shown[-1])
                    if size[0] >= 80 and size[1] >= 25:
                        for col in range(1, 81):
                            self.assertEqual(door.attr(col, 25), 0x70)
                    door.send_caller("q")
                    self.assertEqual(door.wait_exit(), 0)

    def test_a_resize_to_60x20_and_back_repaints_the_screen_and_the_status_area(self):
        with harness.Door(self.shop) as door:
            self.to_the_menu(door)
            full = list(door.screen.display)
            cursor_line = door.screen.cursor.y + 1
            self.assertTrue(full[24].startswith(" [Alt-C] Chat"))
            want = expected_rows(full, 60, 20, cursor_line)
            for signal_door in (True, False):
                door.resize(60, 20, signal_door=signal_door)
                if not signal_door:
                    # A terminal that is not the door's own sends no signal: the next frame,
                    # here after a key the menu ignores, is drawn at the new size.
                    door.send_caller("x")
                door.wait_for(lambda: door.screen.display[19] == want[19],
                              what="the 60x20 repaint")
                door.drain()
                self.assertEqual(door.screen.display, want)
                self.assertEqual(self.full_screen(door), (full, cursor_line))
            door.send_caller("q")
            self.assertEqual(door.wait_exit(), 0)

    def test_after_q_or_alt_x_the_terminal_holds_normal_termination_and_no_status_area(self):
        for size, ending in [((80, 25), "q"), ((80, 25), "alt-x"), ((80, 24), "q"),
                             ((60, 20), "alt-x")]:
            with self.subTest(size=size, ending=ending):
                with harness.Door(self.shop, size=size) as door:
                    self.to_the_menu(door)
                    if ending == "q":
                        door.send_caller("q")
                    else:
                        door.press_alt("x")
                    self.assertEqual(door.wait_exit(), 0)
                rows = door.screen.display
                last = max(n for n, row in enumerate(rows) if row.strip())
                self.assertEqual(rows[last].rstrip(), "Normal Termination", rows)
                self.assertNotIn("Alt-C", "".join(rows))
                self.assertNotIn("John Smith of", "".join(rows))
                self.assertEqual((door.screen.cursor.x, door.screen.cursor.y), (0, last + 1))


TMUX = shutil.which("tmux")


@unittest.skipUnless(TMUX, "tmux is not installed")
class TmuxTerminalTest(harness.ShopTest):
    """The door in a tmux pane as the sysop would start it by hand: its own terminal on standard
    input and output, a local call typed on that terminal."""

    def setUp(self):
        super().setUp()
        harness.copy_sample_shop(self.shop, ("MENU.ANS", "MENU.ASC"))
        self.shop.write_config(text_path="")
        self.shop.write_door_sys(port="COM0:")
        self.socket = "cordavel-e2e-%d" % os.getpid()
        self.addCleanup(self.tmux, "kill-server")

    def tmux(self, *args):
        return subprocess.run([TMUX, "-L", self.socket, "-f", "/dev/null"] + list(args),
                              capture_output=True, text=True, check=False)

    def pane(self):
        """The pane's rows as tmux shows them."""
        return self.tmux("capture-pane", "-p", "-t", "door").stdout.split("\n")[:-1]

    def wait_for_pane(self, condition, what):
        deadline = time.monotonic() + harness.DEFAULT_TIMEOUT
        while True:
            rows = self.pane()
            if condition(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s\n%s" % (what, "\n".join(rows)))
            time.sleep(0.05)

    def test_a_real_resize_repaints_and_q_leaves_normal_termination(self):
        env = ["env", "-i", "PATH=" + os.environ.get("PATH", "/usr/bin:/bin"), "TERM=screen"]
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if key in os.environ:
                env.append("%s=%s" % (key, os.environ[key]))
        command = " ".join(env + [harness.BIN, "cordavel.cfg"])
        self.tmux("new-session", "-d", "-s", "door", "-x", "80", "-y", "25", "-c", self.shop.path,
                  command)
        self.tmux("set-option", "-t", "door", "remain-on-exit", "on")
        self.wait_for_pane(lambda rows: any("Hit any key to continue." in r for r in rows),
                           "the title screen")
        self.tmux("send-keys", "-t", "door", " ")
        full = self.wait_for_pane(lambda rows: any(MENU_PROMPT in r for r in rows), "the menu")
        full = [row.ljust(80) for row in full]
        cursor_line = int(self.tmux("display-message", "-p", "-t", "door",
                                    "#{cursor_y}").stdout) + 1
        self.assertTrue(full[23].startswith("John Smith of Springfield"))
        self.assertTrue(full[24].startswith(" [Alt-C] Chat"))
        for columns, rows in [(60, 20), (80, 24), (80, 25)]:
            want = [row.rstrip() for row in expected_rows(full, columns, rows, cursor_line)]
            self.tmux("resize-window", "-t", "door", "-x", str(columns), "-y", str(rows))
            self.wait_for_pane(lambda shown: [row.rstrip() for row in shown] == want,
                               "the %dx%d repaint" % (columns, rows))
        self.tmux("send-keys", "-t", "door", "q")
        rows = self.wait_for_pane(lambda rows: any("Normal Termination" in r for r in rows),
                                  "the end of the call")
        self.assertFalse(any("Alt-C" in r for r in rows))
        self.assertFalse(any("John Smith of" in r for r in rows))

    def type(self, keys):
        """KEYS typed on the pane; a carriage return is the Enter key."""
        for n, piece in enumerate(keys.split("\r")):
            if n > 0:
                self.tmux("send-keys", "-t", "door", "Enter")
            if piece:
                self.tmux("send-keys", "-t", "door", "-l", piece)

    def cursor_row(self, rows):
        """The pane's row the cursor stands on, from ROWS as captured."""
        y = int(self.tmux("display-message", "-p", "-t", "door", "#{cursor_y}").stdout)
        return rows[y] if y < len(rows) else ""

    def test_at_80x24_every_prompt_of_a_whole_order_stands_in_view(self):
        # The sample shop as scripts/run-local runs it: a copy, the door started in it on its
        # configuration, the call local on the terminal's keyboard.
        shop = harness.Shop()
        self.addCleanup(shop.cleanup)
        shutil.copytree(os.path.join(harness.SOURCE_DIR, "shop"), shop.path, dirs_exist_ok=True)
        env = ["env", "-i", "PATH=" + os.environ.get("PATH", "/usr/bin:/bin"), "TERM=screen",
               "LC_ALL=C.UTF-8"]
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if key in os.environ:
                env.append("%s=%s" % (key, os.environ[key]))
        command = " ".join(env + [harness.BIN, "cordavel.cfg"])
        self.tmux("new-session", "-d", "-s", "door", "-x", "80", "-y", "24", "-c", shop.path,
                  command)
        self.tmux("set-option", "-t", "door", "remain-on-exit", "on")
        hit_any_key = "Hit any key to continue"
        steps = [(hit_any_key, " "), (hit_any_key, " "), (MENU_PROMPT, "b"),
                 ("To process your order.", "o"), ("Quantity desired: ", "2\r"),
                 ("hit any key to continue", " "), ("To process your order.", "n"),
                 ("To process your order.", "o"), ("Quantity desired: ", "1\r"),
                 ("hit any key to continue", " "), ("To process your order.", "p"),
                 ("FIRST THREE DIGITS OF YOU ZIP CODE: ", "752\r"),
                 ("Do you live in TX?[Y]es [N]o -->", "y"), ("NAME: ", "jane q. public\r"),
                 ("ADDRESS (# and Street): ", "Route 2, Box 118\r"),
                 ("ADDRESS (Line 2 Apartment Number etc.): ", "Apt. 3\r"),
                 ("CITY: ", "Springfield\r"), ("STATE: ", "tx\r"), ("ZIP CODE: ", "75201\r"),
                 ("Phone Number: ", "2145550187"), ("Y[es] N[o] -->", "y"),
                 ("MASTER CARD or VISA?: ", "visa\r"),
                 ("NAME AS IT APPEARS ON THE CARD: ", "Jane Q Public\r"),
                 ("EXPIRATION DATE: ", "04/28\r"),
                 ("BANK THAT ISSUED THE CARD: ", "First State Bank\r"),
                 ("ACCOUNT NUMBER: ", "4111 1111 1111 1111\r"),
                 (hit_any_key, " "), (hit_any_key, " "), ("To process your order.", "q"),
                 (MENU_PROMPT, "q")]
        for n, (prompt, keys) in enumerate(steps):
            if prompt.lower() == hit_any_key.lower():
                # The prompt on the row being typed on, in view, with the status area below.
                rows = self.wait_for_pane(
                    lambda rows: prompt in self.cursor_row(rows),
                    "step %d: %r on the cursor's row" % (n, prompt))
                self.assertIn("[Line 1]", rows[23])
            else:
                self.wait_for_pane(lambda rows: any(prompt.rstrip() in r for r in rows),
                                   "step %d: %r" % (n, prompt))
            self.type(keys)
        rows = self.wait_for_pane(lambda rows: any("Normal Termination" in r for r in rows),
                                  "the end of the call")
        self.assertTrue(any(name.startswith("ORDERS") for name in os.listdir(shop.path)))
        self.assertIn(b"Card Number: 4111 1111 1111 1111", shop.read("ORDERS.TXT"))


if __name__ == "__main__":
    unittest.main()
