"""The sysop's review end to end: the sysop's call offers the waiting orders once; after the
password they go to the screen or, through the print command, to the printer, and the orders file
is erased only after two yes answers."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

END = "*" * 34 + "END OF ORDER" + "*" * 34
ORDERS = "".join(line + "\r\n" for line in [
    "Date: 3/7/1992  Time: 9:5:3", "Name: FIRST BUYER", "", "Paying by Check or Money Order", "",
    END, "\f",
    "Date: 3/8/1992  Time: 14:20:0", "Name: SECOND BUYER", "", "Paying by Check or Money Order",
    "", END, "\f"]).encode("latin-1")
OFFER = "You have orders waiting-would you like to view them? "


class ReviewTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        harness.copy_sample_shop(self.shop, ("MENU.ASC", "MENU.ANS"))
        self.shop.write_config(text_path="", sysop_level="100", password="OPENSESAME")
        self.shop.write_door_sys(security="100", graphics="NG")
        self.shop.write("ORDERS.TXT", ORDERS)

    def answer(self, door, prompt, keys):
        door.wait_for_caller(prompt)
        door.caller = bytearray()
        door.send_caller(keys)

    def to_the_offer(self, door):
        self.answer(door, "Hit any key to continue.", " ")
        door.wait_for_caller("Order Status:")
        self.answer(door, OFFER + "Yes or No->", "y")

    @staticmethod
    def words_of(path):
        """The words of the file PATH (none when it is missing)."""
        try:
            with open(path) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def quit_from_a_second_menu_pass(self, door):
        """The menu is drawn again without the offer; Q ends the call."""
        door.wait_for_caller("Press the letter of your choice.")
        door.send_caller("q")
        self.assertEqual(door.wait_exit(), 0)
        # An offer would stand between the menu and the goodbye that Q brings.
        self.assertNotIn(b"Order Status:", door.caller)

    def test_the_orders_are_printed_with_their_page_breaks_and_erased_after_two_yes(self):
        printed = self.shop.file("printed.txt")
        env = {"CORDAVEL_PRINTER": "dd status=none of=" + printed}
        with harness.Door(self.shop, env=env) as door:
            self.to_the_offer(door)
            self.answer(door, "Enter the password: ", "opensesame\r")
            self.answer(door, "Send file to [1] Screen [2] Printer?", "2")
            door.wait_for_caller("Printing please wait" + "." * 14 + "\r\n")
            self.answer(door, "erase the orders file?Yes or No->", "y")
            self.answer(door, "Are you sure? Yes or No->", "y")
            self.quit_from_a_second_menu_pass(door)
        with open(printed, "rb") as f:
            self.assertEqual(f.read(), ORDERS)
        self.assertFalse(self.shop.exists("ORDERS.TXT"))
        self.assertFalse(self.shop.exists("THEWORK.DAT"))

    def test_a_print_command_that_never_ends_holds_neither_the_hang_up_nor_sigterm(self):
        # The print command starts one more process and then never ends.
        pids = self.shop.file("pids")
        script = self.shop.file("stuck-printer.sh")
        with open(script, "w") as f:
            f.write('#!/bin/sh\necho $$ > "$1"\nsleep 30 &\necho $! >> "$1"\nwait\n')
        os.chmod(script, 0o755)
        env = {"CORDAVEL_PRINTER": script + " " + pids}
        for ending in ("SIGTERM", "hang-up"):
            with self.subTest(ending):
                if os.path.exists(pids):
                    os.remove(pids)
                with harness.Door(self.shop, env=env) as door:
                    self.to_the_offer(door)
                    self.answer(door, "Enter the password: ", "opensesame\r")
                    self.answer(door, "Send file to [1] Screen [2] Printer?", "2")
                    door.wait_for_caller("Printing please wait" + "." * 14)
                    door.wait_for(lambda: len(self.words_of(pids)) == 2,
                                  what="the print command's processes")
                    started = time.monotonic()
                    if ending == "SIGTERM":
                        door.proc.send_signal(signal.SIGTERM)
                    else:
                        door.hang_up()
                    while door.proc.poll() is None and time.monotonic() - started < 5:
                        door.pump(0.005)
                    took = time.monotonic() - started
                    if os.environ.get("CORDAVEL_SHOW_TIMES"):
                        print("%s: %.1f ms" % (ending, took * 1000), file=sys.stderr)
                    self.assertEqual(door.wait_exit(), 0, door.describe())
                    self.assertLess(took, 0.25, "the door took %.3f s to end" % took)
                # The command and what it started are gone (a zombie of init's at most).
                for pid in self.words_of(pids):
                    try:
                        with open("/proc/%s/stat" % pid) as f:
                            state = f.read().rsplit(")", 1)[1].split()[0]
                    except FileNotFoundError:
                        continue
                    self.assertEqual(state, "Z", "process %s of the print command runs on" % pid)
                self.assertEqual(self.shop.read("ORDERS.TXT"), ORDERS)

    def test_the_screen_shows_the_orders_without_page_breaks_and_keeps_the_file(self):
        with harness.Door(self.shop) as door:
            self.to_the_offer(door)
            self.answer(door, "Enter the password: ", "OPENSESAME\r")
            self.answer(door, "Send file to [1] Screen [2] Printer?", "1")
            door.wait_for_caller("Hit any key to continue")
            shown = bytes(door.caller)
            # The END OF ORDER lines fill their rows: their line ends are not sent.
            self.assertIn(ORDERS.replace(b"\f\r\n", b"").replace(END.encode() + b"\r\n",
                                                                  END.encode()), shown)
            self.assertNotIn(b"\f", shown)
            door.caller = bytearray()
            door.send_caller(" ")
            self.answer(door, "erase the orders file?Yes or No->", "y")
            self.answer(door, "Are you sure? Yes or No->", "n")
            self.quit_from_a_second_menu_pass(door)
        self.assertEqual(self.shop.read("ORDERS.TXT"), ORDERS)
        self.assertFalse(self.shop.exists("THEWORK.DAT"))

    def erase_after_the_screen(self, door, more=None):
        """Show the orders on the screen (answering MORE at the first "More?"), then erase; what
        the screen showed."""
        self.to_the_offer(door)
        self.answer(door, "Enter the password: ", "OPENSESAME\r")
        self.answer(door, "Send file to [1] Screen [2] Printer?", "1")
        shown = b""
        if more:
            door.wait_for_caller("More? (Y,n) ")
            shown = bytes(door.caller)
            self.answer(door, "More? (Y,n) ", more)
        door.wait_for_caller("Hit any key to continue")
        shown += bytes(door.caller)
        self.answer(door, "Hit any key to continue", " ")
        self.answer(door, "erase the orders file?Yes or No->", "y")
        self.answer(door, "Are you sure? Yes or No->", "y")
        self.quit_from_a_second_menu_pass(door)
        return shown

    def test_the_erase_keeps_what_was_not_shown_and_acts_through_a_link(self):
        def order(name):
            return "".join(line + "\r\n" for line in [
                "Date: 3/7/1992  Time: 9:5:3", "Name: " + name, "",
                "Paying by Check or Money Order", "", END, "\f"]).encode("latin-1")
        six = [order(name) for name in ("ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX")]
        # ORDERS.TXT a link to the sysop's file; the listing stopped at the first "More?", after
        # four orders of six lines each.
        target = os.path.join(self.shop.mkdir("spool"), "orders")
        with open(target, "wb") as f:
            f.write(b"".join(six))
        os.chmod(target, 0o600)
        os.remove(self.shop.file("ORDERS.TXT"))
        os.symlink(target, self.shop.file("ORDERS.TXT"))
        with harness.Door(self.shop) as door:
            shown = self.erase_after_the_screen(door, more="n")
        self.assertIn(b"Name: FOUR", shown)
        self.assertNotIn(b"Name: FIVE", shown)
        self.assertTrue(os.path.islink(self.shop.file("ORDERS.TXT")))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), six[4] + six[5])
        self.assertEqual(sorted(os.listdir(self.shop.file("spool"))), ["orders"])

        # An archived order and its end mark, with the live file joined after it.
        os.remove(self.shop.file("ORDERS.TXT"))
        live = b"".join(six[1:])
        self.shop.write("ORDERS.TXT", six[0] + b"\x1a" + live)
        with harness.Door(self.shop) as door:
            shown = self.erase_after_the_screen(door)
        self.assertIn(b"Name: ONE", shown)
        self.assertNotIn(b"Name: TWO", shown)
        self.assertEqual(self.shop.read("ORDERS.TXT"), live)

    def test_a_wrong_password_ends_the_offer_for_the_run(self):
        with harness.Door(self.shop) as door:
            self.to_the_offer(door)
            self.answer(door, "Enter the password: ", "open sesame\r")
            door.wait_for_caller("*" * 11 + "\r\nIncorrect Password\r\n")
            self.quit_from_a_second_menu_pass(door)
        self.assertEqual(self.shop.read("ORDERS.TXT"), ORDERS)
        self.assertFalse(self.shop.exists("THEWORK.DAT"))

    def test_a_level_0_caller_with_an_empty_password_is_never_offered_the_orders(self):
        # A four-line configuration: sysop level 0 and no password; a short DOOR.SYS gives every
        # caller level 0 (here a local call, typed on the sysop's terminal).
        self.shop.write_lines("cordavel.cfg", ["", "drop", "0.06", "TX"])
        self.shop.write_lines("drop/DOOR.SYS", ["JOHN SMITH", "0", "2400", "60", "N", ""])
        with harness.Door(self.shop, line=None) as door:
            door.wait_for_screen("Hit any key to continue.")
            self.assertTrue(door.screen_has("Config File has 4 of 8 lines: lines 5-8 missing"))
            self.assertTrue(door.screen_has(
                "No sysop password in the Config File: the orders are never offered"))
            door.send_local(" ")
            door.wait_for_screen("Press the letter of your choice.")
            door.drain()
            self.assertNotIn(b"Order Status:", door.sysop_bytes)
            self.assertNotIn(b"orders waiting", door.sysop_bytes)
            door.send_local("q")
            self.assertEqual(door.wait_exit(), 0)
        self.assertEqual(self.shop.read("ORDERS.TXT"), ORDERS)

if __name__ == "__main__":
    unittest.main()
