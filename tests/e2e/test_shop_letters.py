"""Letters beyond ASCII end to end: a caller whose terminal speaks UTF-8 types a name with
accents, which ORDERS.TXT keeps in the PC character set and `cordavel orders` gives back in
UTF-8."""

import json
import os
import shutil
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_orders  # noqa: E402

ITEM = ["Kerosene Hurricane Lantern", "HW-3310", "12.50", "3", "Burns twelve hours.", "Glass."]


class ShopLettersTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        for name in test_orders.SHOP_FILES:
            shutil.copy(os.path.join(harness.SOURCE_DIR, "shop", name), self.shop.file(name))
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

    def test_a_utf8_caller_typing_accented_letters_keeps_them(self):
        self.shop.write_lines("Catalog.dat", ITEM)
        with harness.Door(self.shop, args=["--utf8"]) as door:
            self.order_one(door, "José Núñez".encode("utf-8"))
            # The echo is the upper-cased name in UTF-8: E acute and N tilde have capitals in
            # the PC character set, u acute has none and stays small.
            self.assertTrue(self.echo.startswith("JOSÉ NúÑEZ\r\n".encode("utf-8")),
                            self.echo)
        orders = self.shop.read("ORDERS.TXT")
        self.assertIn(b"Name: JOS\x90 N\xa3\xa5EZ\r\n", orders)
        self.assertEqual(self.export()[0]["name"], "JOSÉ NúÑEZ")


if __name__ == "__main__":
    unittest.main()
