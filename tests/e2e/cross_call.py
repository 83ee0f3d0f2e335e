"""A whole call with a door built for another processor (an ARM door run here through qemu-user),
against the native door: the caller reaches the title and the menu over a socket, orders from the
sample shop and checks out, the order is stored in ORDERS.TXT, and the caller's hang-up ends the
door. The two doors, given the same keys, store the same record byte for byte (the first line,
the order's date and time, aside).

Not one of the ordinary end-to-end tests: scripts/cross-build runs it after a cross build, with
CORDAVEL_BIN the door under test, CORDAVEL_EMULATOR the command that runs it and
CORDAVEL_NATIVE_BIN the native door."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_orders  # noqa: E402

NATIVE_BIN = os.environ.get("CORDAVEL_NATIVE_BIN", "")

# Under an emulator a door starts and answers more slowly than natively: a wider failure guard.
TIMEOUT = 60.0


class CrossCallTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        harness.require_binary(NATIVE_BIN)
        harness.copy_sample_shop(self.shop, test_orders.SHOP_FILES)
        self.shop.write_config(text_path="", tax_rate="0.0825", method="WEIGHT")
        self.shop.write_door_sys(graphics="NG")

    def answer(self, door, prompt, keys):
        door.wait_for_caller(prompt, timeout=TIMEOUT)
        door.caller = bytearray()
        door.send_caller(keys)

    def start(self, door):
        self.answer(door, "Hit any key to continue.", " ")  # the title
        self.answer(door, "Hit any key to continue", " ")  # the start-up screen
        self.answer(door, "Press the letter of your choice.", "b")  # the menu

    browse_and_order = test_orders.OrderTest.browse_and_order

    def order(self, door):
        """The call on DOOR up to the order stored and browsing going on after it."""
        door.wait_for_caller("Cordavel", timeout=TIMEOUT)
        self.browse_and_order(door)
        self.answer(door, "Y[es] N[o] -->", "n")
        self.answer(door, "Hit any key to continue", " ")  # the recap
        door.wait_for_caller("CORDAVEL GENERAL STORE", timeout=TIMEOUT)
        self.answer(door, "Hit any key to continue", " ")  # the shop's closing text
        # Browsing goes on once the order is stored.
        door.wait_for_caller("Item: Beeswax Candles, Box of 12", timeout=TIMEOUT)

    def call(self, binary, emulator):
        """One call of BINARY run through EMULATOR (a list of words): the order stored, then the
        hang-up. The record it appended to ORDERS.TXT, and the seconds from the hang-up to the
        door's end."""
        if self.shop.exists("ORDERS.TXT"):
            os.remove(self.shop.file("ORDERS.TXT"))
        with harness.Door(self.shop, binary=binary, emulator=emulator) as door:
            self.order(door)
            hung_up = time.monotonic()
            door.hang_up()
            self.assertEqual(door.wait_exit(timeout=TIMEOUT), 0)
            ended = time.monotonic() - hung_up
            door.wait_for_screen("Carrier Lost", timeout=TIMEOUT)
        return self.shop.read("ORDERS.TXT"), ended

    def test_a_whole_call_stores_the_record_the_native_door_stores(self):
        native, _ = self.call(NATIVE_BIN, [])
        emulated, ended = self.call(harness.BIN, harness.EMULATOR)
        print("%s: the door ended %.2f s after the hang-up" % (" ".join(harness.EMULATOR) or
                                                              "native", ended), file=sys.stderr)
        self.assertIsNotNone(emulated, "no ORDERS.TXT")
        date, record = emulated.split(b"\r\n", 1)
        self.assertRegex(date.decode("latin-1"),
                         r"^Date: \d{1,2}/\d{1,2}/\d{4}  Time: \d{1,2}:\d{1,2}:\d{1,2}$")
        self.assertIn(b"Name: JANE Q. PUBLIC\r\n", record)
        self.assertEqual(record, native.split(b"\r\n", 1)[1])


if __name__ == "__main__":
    unittest.main()
