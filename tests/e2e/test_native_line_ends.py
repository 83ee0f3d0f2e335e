"""Files with Linux line ends: a copy of the sample shop whose configuration, catalogue, shipping
tables and display files end their lines with a lone LF gives the caller the same call, byte for
byte, as the CR LF originals; the orders file the door writes keeps CR LF."""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# The record's date line and the display files' clock codes carry the time of the call, and the
# menu's minutes left go down when a clock minute passes: the only parts that may differ from call
# to call.
STAMP = re.compile(rb"Date: \d{1,2}/\d{1,2}/\d{4}  Time: \d{1,2}:\d{1,2}:\d{1,2}|"
                   rb"\d\d:\d\d:\d\d|\d\d-\d\d-\d\d|(?<=You have )(\x1b\[[0-9;]*m)?\d+")
SGR = re.compile(rb"\x1b\[[0-9;]*m")

# The caller's keys, each sent once its prompt has arrived: the title, the start-up screen, the
# instructions, the catalogue, an order with the weight method, checkout by cheque, and goodbye.
CALL = [("Hit any key to continue.", " "), ("Hit any key to continue", " "),
        ("Press the letter of your choice.", "i"), ("Hit any key to continue", " "),
        ("Press the letter of your choice.", "b"), ("To process your order.\r\n", "o"),
        ("Quantity desired: ", "2\r"), ("hit any key to continue", " "),
        ("To process your order.\r\n", "n"), ("To process your order.\r\n", "p"),
        ("FIRST THREE DIGITS OF YOU ZIP CODE: ", "752\r"),
        ("Do you live in TX?[Y]es [N]o -->", "y"), ("NAME: ", "jane q. public\r"),
        ("ADDRESS (# and Street): ", "Route 2, Box 118\r"),
        ("ADDRESS (Line 2 Apartment Number etc.): ", "\r"), ("CITY: ", "Springfield\r"),
        ("STATE: ", "tx\r"), ("ZIP CODE: ", "75201\r"), ("Phone Number: ", "2145550187"),
        ("Y[es] N[o] -->", "n"), ("Hit any key to continue", " "),
        ("Hit any key to continue", " "), ("To process your order.\r\n", "q"),
        ("Press the letter of your choice.", "q")]


def lone_lf(data):
    return data.replace(b"\r\n", b"\n")


class NativeLineEndsTest(unittest.TestCase):
    def setUp(self):
        harness.require_binary()

    def call(self, convert, graphics):
        """The caller's bytes and the orders file of one call into the sample shop (its files
        passed through CONVERT first) by a caller with GRAPHICS ("GR" or "NG")."""
        with harness.Shop() as shop:
            harness.copy_sample_shop(shop, convert=convert)
            shop.write_door_sys(directory=".", graphics=graphics)
            with harness.Door(shop, config="weight.cfg") as door:
                mark = 0
                for prompt, keys in CALL:
                    needle = prompt.encode("latin-1")
                    door.wait_for(lambda: SGR.sub(b"", door.caller).find(needle, mark) >= 0,
                                  what="caller text %r" % prompt)
                    mark = SGR.sub(b"", door.caller).find(needle, mark) + len(needle)
                    door.send_caller(keys)
                self.assertEqual(door.wait_exit(), 0)
                caller = bytes(door.caller)
            return STAMP.sub(b"STAMP", caller), STAMP.sub(b"STAMP", shop.read("ORDERS.TXT"))

    def test_an_lf_only_shop_gives_the_same_call_as_the_cr_lf_one(self):
        for graphics in ("GR", "NG"):
            with self.subTest(graphics):
                dos_caller, dos_orders = self.call(lambda data: data, graphics)
                native_caller, native_orders = self.call(lone_lf, graphics)
                self.assertIn(b"Wool Blanket", dos_caller)
                self.assertIn(b"CORDAVEL GENERAL STORE", dos_caller)
                self.assertEqual(native_caller, dos_caller)
                self.assertEqual(native_orders, dos_orders)
                self.assertEqual(native_orders.count(b"\n"), native_orders.count(b"\r\n"))


if __name__ == "__main__":
    unittest.main()
