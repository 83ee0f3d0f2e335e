"""Two items ordered and paid by card, end to end, under each shipping method of the sample shop
and with shipping off: the whole ORDERS.TXT record is compared byte for byte."""

import os
import sys
import unittest
from decimal import Decimal

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_orders import (DASHES, HEADER, LEGEND_END, answer, order_shop,  # noqa: E402
                         dos, item_line, to_the_catalogue, totals)

BLANKET = ("Wool Blanket, Queen Size, Forest Green", "GS-1042", Decimal("64.95"))
DUTCH_OVEN = ("Cast-Iron Dutch Oven, 5 Quart", "CI-0500", Decimal("49.95"))
SUBTOTAL = 2 * BLANKET[2] + DUTCH_OVEN[2]
TAX = Decimal("0.0825") * SUBTOTAL

CUSTOMER = [("NAME: ", "jane q. public\r"), ("ADDRESS (# and Street): ", "Route 2, Box 118\r"),
            ("ADDRESS (Line 2 Apartment Number etc.): ", "Apt. 3\r"), ("CITY: ", "Springfield\r"),
            ("STATE: ", "tx\r"), ("ZIP CODE: ", "75201\r"), ("Phone Number: ", "2145550187")]
CARD = [("Y[es] N[o] -->", "y"), ("MASTER CARD or VISA?: ", "visa\r"),
        ("NAME AS IT APPEARS ON THE CARD: ", "Jane Q Public\r"),
        ("EXPIRATION DATE: ", "04/28\r"), ("BANK THAT ISSUED THE CARD: ", "First State Bank\r"),
        ("ACCOUNT NUMBER: ", "4111 1111 1111 1111\r")]
RECORD_HEAD = ["Name: JANE Q. PUBLIC", "Address1: ROUTE 2, BOX 118", "Address2: APT. 3",
               "City: SPRINGFIELD  State: TX  Zip Code: 75201", "Phone: 214-555-0187", "",
               "Credit Card: VISA", "Card Holder: JANE Q PUBLIC", "Expiration Date: 04/28",
               "Issuer: FIRST STATE BANK", "Card Number: 4111 1111 1111 1111", "",
               HEADER, DASHES, item_line(2, *BLANKET), item_line(1, *DUTCH_OVEN)]


class ShippingMethodTest(unittest.TestCase):
    def setUp(self):
        harness.require_binary()

    def test_two_items_paid_by_card_under_each_method(self):
        cases = [
            # configuration, the shipping-and-tax step's prompts and answers, shipping, tax
            ("weight.cfg",  # 21.5 lb make 22 lb; the prefix 849 is in no zone, 752 in zone 1
             [("FIRST THREE DIGITS OF YOU ZIP CODE: ", "849\r"),
              ("Zone not found. Enter Again. FIRST THREE DIGITS OF YOU ZIP CODE: ", "752\r"),
              ("Do you live in TX?[Y]es [N]o -->", "y")],
             Decimal("3.25") + Decimal("0.20") * 21, TAX),
            ("range.cfg", [("Do you live in TX?[Y]es [N]o -->", "y")], Decimal("8.95"), TAX),
            ("peritem.cfg", [("Do you live in TX?[Y]es [N]o -->", "n")],
             2 * Decimal("4.5") + Decimal("12.5"), Decimal(0)),
            ("noship.cfg", [], Decimal(0), Decimal(0)),
        ]
        for config, steps, shipping, tax in cases:
            with self.subTest(config), harness.Shop() as shop:
                order_shop(shop, config)
                with harness.Door(shop, config=config) as door:
                    to_the_catalogue(door)
                    answer(door, LEGEND_END, "o")
                    answer(door, "Quantity desired: ", "2\r")
                    answer(door, "hit any key to continue", " ")
                    answer(door, LEGEND_END, "n")
                    answer(door, LEGEND_END, "o")
                    answer(door, "Quantity desired: ", "1\r")
                    answer(door, "hit any key to continue", " ")
                    answer(door, LEGEND_END, "p")
                    for prompt, keys in steps + CUSTOMER + CARD:
                        answer(door, prompt, keys)
                    answer(door, "Hit any key to continue", " ")
                    answer(door, "Hit any key to continue", " ")
                    answer(door, LEGEND_END, "q")
                    answer(door, "Press the letter of your choice.", "q")
                    self.assertEqual(door.wait_exit(), 0)
                orders = shop.read("ORDERS.TXT")
                date_line, rest = orders.split(b"\r\n", 1)
                self.assertRegex(date_line.decode("latin-1"),
                                 r"^Date: \d{1,2}/\d{1,2}/\d{4}  Time: \d{1,2}:\d{1,2}:\d{1,2}$")
                self.assertEqual(rest, dos(RECORD_HEAD + totals(SUBTOTAL, tax, shipping,
                                                                SUBTOTAL + tax + shipping)))
                for name in ("WORK.DAT", "CURRENT.DAT"):
                    self.assertFalse(shop.exists(name), name)


if __name__ == "__main__":
    unittest.main()
