"""Letters beyond ASCII end to end: a catalogue saved in UTF-8 shows its item's name right to a
CP437 caller, a UTF-8 caller and the sysop, and ORDERS.TXT stores it in CP437; a caller whose
terminal speaks UTF-8 types a name with accents, which ORDERS.TXT keeps in the PC character set
and `cordavel orders` gives back in UTF-8."""

import json
import os
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_orders  # noqa: E402

# The name as the sysop's editor saved it, and as the door shows it: CP437 has e grave, u
# circumflex and e acute, but no em dash.
UTF8_NAME = "Crème Brûlée Torch — Café Edition"
SHOWN_NAME = "Crème Brûlée Torch ? Café Edition"
CP437_NAME = b"Cr\x8ame Br\x96l\x82e Torch ? Caf\x82 Edition"
ITEM = ["Kerosene Hurricane Lantern", "HW-3310", "12.50", "3", "Burns twelve hours.", "Glass."]


class ShopLettersTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        harness.copy_sample_shop(self.shop, test_orders.SHOP_FILES)
        # Shipping off: the checkout asks neither the zip prefix nor the tax question.
        self.shop.write_config(text_path="", shipping="NO", method="")
        self.shop.write_door_sys(graphics="NG")

    def order_one(self, door, name):
        """Order one of the catalogue's only item and check out, typing NAME (bytes) at NAME:."""
        answer = test_orders.answer
        test_orders.to_the_catalogue(door)
        answer(door, test_orders.LEGEND_END, "o")
        answer(door, "Quantity desired: ", "1\r")
        answer(door, "hit any key to continue", " ")
        answer(door, "[P]rocess  [A]bort -->", "p")
        answer(door, "NAME: ", name + b"\r")
        door.wait_for_caller("ADDRESS (# and Street): ")
        self.echo = bytes(door.caller)
        for prompt in ["ADDRESS (# and Street): ", "ADDRESS (Line 2 Apartment Number etc.): ",
                       "CITY: ", "STATE: ", "ZIP CODE: "]:
            answer(door, prompt, "\r")
        answer(door, "Phone Number: ", "2125550100")
        answer(door, "Y[es] N[o] -->", "n")
        answer(door, "Hit any key to continue", " ")
        answer(door, "Hit any key to continue", " ")
        answer(door, "Press the letter of your choice.", "q")
        self.assertEqual(door.wait_exit(), 0)

    def export(self):
        run = subprocess.run([harness.BIN, "orders"], cwd=self.shop.path, capture_output=True,
                             timeout=30)
        self.assertEqual((run.returncode, run.stderr), (0, b""))
        return json.loads(run.stdout.decode("utf-8"))

    def test_a_utf8_item_name_shows_right_everywhere_and_is_stored_in_cp437(self):
        self.shop.write("Catalog.dat", "\r\n".join([UTF8_NAME] + ITEM[1:]).encode("utf-8") +
                        b"\r\n")
        for args, want in [([], b"Item: " + CP437_NAME + b"\r\n"),
                           (["--utf8"], ("Item: " + SHOWN_NAME + "\r\n").encode("utf-8"))]:
            with self.subTest(args=args), harness.Door(self.shop, args=args) as door:
                test_orders.to_the_catalogue(door)
                door.wait_for_caller(test_orders.LEGEND_END)
                self.assertIn(want, bytes(door.caller))
                door.wait_for_screen("Item: " + SHOWN_NAME)
                self.assertTrue(door.screen_has("Item: " + SHOWN_NAME), door.describe())
                door.caller = bytearray()
                door.send_caller("q")
                test_orders.answer(door, "Press the letter of your choice.", "q")
                self.assertEqual(door.wait_exit(), 0)
        with harness.Door(self.shop) as door:
            self.order_one(door, b"Jane")
        self.assertIn(b"  1  " + CP437_NAME.ljust(39) + b"  HW-3310  ", self.shop.read("ORDERS.TXT"))
        self.assertEqual(self.export()[0]["items"][0]["description"], SHOWN_NAME)

    def test_a_caller_typing_accented_letters_keeps_them(self):
        # The same name from a UTF-8 terminal and from a CP437 one; the echo is the upper-cased
        # name in the caller's own character set: E acute and N tilde have capitals in the PC
        # character set, u acute has none and stays small.
        self.shop.write_lines("Catalog.dat", ITEM)
        for args, typed, echo in [
                (["--utf8"], "José Núñez".encode("utf-8"), "JOSÉ NúÑEZ".encode("utf-8")),
                ([], b"Jos\x82 N\xa3\xa4ez", b"JOS\x90 N\xa3\xa5EZ")]:
            with self.subTest(args=args):
                if self.shop.exists("ORDERS.TXT"):
                    os.remove(self.shop.file("ORDERS.TXT"))
                with harness.Door(self.shop, args=args) as door:
                    self.order_one(door, typed)
                self.assertTrue(self.echo.startswith(echo + b"\r\n"), self.echo)
                self.assertIn(b"Name: JOS\x90 N\xa3\xa5EZ\r\n", self.shop.read("ORDERS.TXT"))
                self.assertEqual(self.export()[0]["name"], "JOSÉ NúÑEZ")


if __name__ == "__main__":
    unittest.main()
