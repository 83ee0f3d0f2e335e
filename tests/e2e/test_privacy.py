"""Card data stays private end to end: with the door started under umask 000, every file that
holds a card number, watched while the call runs, is readable and writable by its owner alone
from the moment it holds it; and the number reaches no other file, not the error log, nor the
door's standard output or error."""

import os
import stat
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_orders  # noqa: E402

NUMBER = "4929 0000 1111 2222"
DIGITS = NUMBER.replace(" ", "")


class Watcher(threading.Thread):
    """Looks at every file under a directory, over and over until stopped, and keeps each
    sighting of a file holding the card number: its name and permission bits."""

    def __init__(self, root):
        super().__init__(daemon=True)
        self.root = root
        self.sightings = set()
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            self.look()
            time.sleep(0.0002)  # a look every fraction of a millisecond, leaving the GIL between

    def look(self):
        for folder, _, files in os.walk(self.root):
            for name in files:
                path = os.path.join(folder, name)
                try:
                    mode = stat.S_IMODE(os.lstat(path).st_mode)
                    with open(path, "rb") as f:
                        data = f.read()
                except OSError:
                    continue  # gone, or replaced, between the listing and the look
                if NUMBER.encode() in data or DIGITS.encode() in data:
                    self.sightings.add((os.path.relpath(path, self.root), mode))

    def stop(self):
        self.stopping.set()
        self.join()
        self.look()


class PrivacyTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        harness.copy_sample_shop(self.shop, test_orders.SHOP_FILES)
        self.shop.write_config(text_path="", tax_rate="0.0825", method="WEIGHT")
        self.shop.write_door_sys(graphics="NG")
        # The door inherits the umask: 000 asks every file it makes to be open to all.
        self.saved_umask = os.umask(0)
        self.addCleanup(os.umask, self.saved_umask)

    def answer(self, door, prompt, keys):
        test_orders.answer(door, prompt, keys)

    def start(self, door):
        test_orders.to_the_catalogue(door)

    def card_answers(self, door, hang_up_after_number):
        test_orders.OrderTest.browse_and_order(self, door)
        self.answer(door, "Y[es] N[o] -->", "y")
        for prompt, keys in [("MASTER CARD or VISA?: ", "visa\r"),
                             ("NAME AS IT APPEARS ON THE CARD: ", "Jane Q Public\r"),
                             ("EXPIRATION DATE: ", "04/28\r"),
                             ("BANK THAT ISSUED THE CARD: ", "First State Bank\r"),
                             ("ACCOUNT NUMBER: ", NUMBER + "\r")]:
            self.answer(door, prompt, keys)
        if hang_up_after_number:
            door.wait_for_caller("Hit any key to continue")
            door.hang_up()
            return
        self.answer(door, "Hit any key to continue", " ")
        self.answer(door, "Hit any key to continue", " ")
        self.answer(door, test_orders.LEGEND_END, "q")
        door.wait_for_caller("Press the letter of your choice.")
        door.send_caller("q")

    def test_card_data_is_never_readable_by_others_and_reaches_no_other_file(self):
        cases = [
            # name, what is in the way, hang up after the number, the files that may hold it
            ("stored", None, False, {"CURRENT.DAT", "ORDERS.TXT"}),
            ("hang-up after the number", None, True, {"CURRENT.DAT"}),
            ("the store fails", "ORDERS.TXT is a directory", False, {"CURRENT.DAT"}),
        ]
        for name, obstacle, hang_up, holders in cases:
            with self.subTest(name):
                for leftover in ("ORDERS.TXT", "CURRENT.DAT", "WORK.DAT", "CORDAVEL.LOG"):
                    path = self.shop.file(leftover)
                    if os.path.isdir(path):
                        os.rmdir(path)
                    elif os.path.exists(path):
                        os.remove(path)
                if obstacle:
                    os.mkdir(self.shop.file("ORDERS.TXT"))
                watcher = Watcher(self.shop.path)
                watcher.start()
                try:
                    with harness.Door(self.shop) as door:
                        try:
                            self.card_answers(door, hang_up)
                        except AssertionError:
                            if not obstacle:
                                raise
                        door.wait_exit()
                finally:
                    watcher.stop()
                names = {n for n, _ in watcher.sightings}
                self.assertLessEqual(names, holders)
                self.assertIn("ORDERS.TXT" if "ORDERS.TXT" in holders else "CURRENT.DAT", names)
                for file, mode in watcher.sightings:
                    self.assertEqual(mode & 0o077, 0, "%s was mode %o" % (file, mode))
                self.assertNotIn(DIGITS.encode(), door.stdout + door.stderr)
                self.assertNotIn(NUMBER.encode(), door.stdout + door.stderr)
                log = self.shop.read("CORDAVEL.LOG") or b""
                self.assertNotIn(NUMBER.encode(), log)
                if obstacle:
                    self.assertNotEqual(door.returncode, 0)
                    self.assertTrue(log, "the failed store is logged")


if __name__ == "__main__":
    unittest.main()
