"""Orders end to end: a caller browses the sample shop, orders, checks out, and the order reaches
ORDERS.TXT exactly; a caller who hangs up during the checkout stores nothing, and the next caller's
order carries none of the abandoned one's lines; an order whose store a full disk cut short is
kept by the next caller's checkout."""

import os
import re
import resource
import stat
import sys
import time
import unittest
from decimal import ROUND_HALF_UP, Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SHOP_FILES = ["Catalog.dat", "ZONES.DAT", "RANGE.DAT", "COMPANY.DAT", "MENU.ANS", "MENU.ASC",
              "STARTUP.ANS", "STARTUP.ASC", "INSTRUCT.ANS", "INSTRUCT.ASC"] + \
             ["UPS%d.DAT" % zone for zone in range(1, 9)]

HEADER = "Qty  Description                              Catalog #    Price    Amount    "
DASHES = "-" * 80
END = "*" * 34 + "END OF ORDER" + "*" * 34
LEGEND_END = b"To process your order.\r\n"


def money(value, width):
    """VALUE rounded to the cent, halves away from zero, right-aligned in WIDTH."""
    cents = Decimal(value).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
    return ("%s" % cents).rjust(width)


def item_line(quantity, name, number, price):
    return ("%3d" % quantity + "  " + name[:39].ljust(39) + "  " + number[:9].ljust(9) + "  " +
            money(price, 7) + "  " + money(Decimal(quantity) * Decimal(price), 7))


def totals(sub, tax, shipping, total):
    return ["", " " * 57 + "SubTotal:  " + money(sub, 5), " " * 62 + "Tax:  " + money(tax, 5),
            " " * 57 + "Shipping:  " + money(shipping, 5),
            " " * 60 + "Total: $" + money(total, 5), END, "\f"]


def dos(lines):
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def order_shop(shop, config):
    """The sample shop's data and display files and CONFIG in SHOP, with a DOOR.SYS of a remote
    plain-text caller in the working directory, where the sample configurations look for it."""
    harness.copy_sample_shop(shop, SHOP_FILES + [config])
    shop.write_door_sys(directory=".", graphics="NG")


def to_the_catalogue(door):
    """Past the title and start-up screens, then B at the menu."""
    answer(door, "Hit any key to continue.", " ")
    answer(door, "Hit any key to continue", " ")
    answer(door, "Press the letter of your choice.", "b")


def answer(door, prompt, keys):
    """Wait for PROMPT, then type KEYS; later waits look only at what comes after it."""
    door.wait_for_caller(prompt)
    door.caller = bytearray()
    door.send_caller(keys)


class OrderTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        harness.copy_sample_shop(self.shop, SHOP_FILES)
        self.shop.write_config(text_path="", tax_rate="0.0825", method="WEIGHT")
        # A caller without ANSI, so that the caller's bytes are the plain texts.
        self.shop.write_door_sys(graphics="NG")

    def answer(self, door, prompt, keys):
        answer(door, prompt, keys)

    def start(self, door):
        """Past the title and start-up screens to the main menu; then B for the catalogue."""
        to_the_catalogue(door)

    def browse_and_order(self, door, enter="\r"):
        """Order 2 blankets and 1 Dutch oven from the sample catalogue, then process; ENTER is
        what the caller's terminal sends for the Enter key. (Called on other test classes too:
        it needs only their answer and start.)"""
        def typed(prompt, keys):
            self.answer(door, prompt, keys.replace("\r", enter))

        self.start(door)
        typed(LEGEND_END, "O")                      # the wool blanket
        typed("Quantity desired: ", "2\r")
        typed("hit any key to continue", " ")
        typed(LEGEND_END, "n")                      # the skillet
        typed(LEGEND_END, "o")                      # the Dutch oven
        typed("Quantity desired: ", "1\r")
        typed("hit any key to continue", " ")
        typed(LEGEND_END, "P")                      # processed from the percolator
        typed("FIRST THREE DIGITS OF YOU ZIP CODE: ", "849\r")
        typed("Zone not found. Enter Again. FIRST THREE DIGITS OF YOU ZIP CODE: ", "752\r")
        typed("Do you live in TX?[Y]es [N]o -->", "y")
        for prompt, keys in [("NAME: ", "jane q. public\r"),
                             ("ADDRESS (# and Street): ", "Route 2, Box 118\r"),
                             ("ADDRESS (Line 2 Apartment Number etc.): ", "\r"),
                             ("CITY: ", "Springfield\r"), ("STATE: ", "tx\r"),
                             ("ZIP CODE: ", "75201\r"), ("Phone Number: ", "2145550187")]:
            typed(prompt, keys)

    def test_an_order_reaches_the_orders_file_exactly(self):
        for enter in ("\r", "\r\n"):
            with self.subTest(enter=enter):
                self.order_exactly(enter)

    def order_exactly(self, enter):
        # A terminal that sends CR LF for Enter stores the same record: no field after the first
        # starts with the LF.
        if self.shop.exists("ORDERS.TXT"):
            os.remove(self.shop.file("ORDERS.TXT"))
        with harness.Door(self.shop) as door:
            self.browse_and_order(door, enter)
            self.answer(door, "Y[es] N[o] -->", "n")
            self.answer(door, "Hit any key to continue", " ")  # the recap
            door.wait_for_caller("CORDAVEL GENERAL STORE")
            self.answer(door, "Hit any key to continue", " ")  # the shop's closing text
            # Browsing goes on with the item after the one the order was processed from.
            door.wait_for_caller("Item: Beeswax Candles, Box of 12")
            self.answer(door, LEGEND_END, "q")
            door.wait_for_caller("Press the letter of your choice.")
            door.send_caller("q")
            self.assertEqual(door.wait_exit(), 0)

        sub = Decimal("64.95") * 2 + Decimal("49.95")
        tax = Decimal("0.0825") * sub
        shipping = Decimal("3.25") + Decimal("0.20") * 21   # 21.5 lb make 22 lb in zone 1
        expected = dos(["Name: JANE Q. PUBLIC", "Address1: ROUTE 2, BOX 118", "Address2: ",
                        "City: SPRINGFIELD  State: TX  Zip Code: 75201", "Phone: 214-555-0187",
                        "", "Paying by Check or Money Order", "", HEADER, DASHES,
                        item_line(2, "Wool Blanket, Queen Size, Forest Green", "GS-1042", "64.95"),
                        item_line(1, "Cast-Iron Dutch Oven, 5 Quart", "CI-0500", "49.95")] +
                       totals(sub, tax, shipping, sub + tax + shipping))
        orders = self.shop.read("ORDERS.TXT")
        date_line, rest = orders.split(b"\r\n", 1)
        self.assertRegex(date_line.decode("latin-1"),
                         r"^Date: \d{1,2}/\d{1,2}/\d{4}  Time: \d{1,2}:\d{1,2}:\d{1,2}$")
        self.assertEqual(rest, expected)
        self.assertEqual(stat.S_IMODE(os.stat(self.shop.file("ORDERS.TXT")).st_mode), 0o600)
        for name in ("WORK.DAT", "CURRENT.DAT"):
            self.assertFalse(self.shop.exists(name), name)

    def test_a_hang_up_in_the_checkout_stores_nothing_and_leaves_nothing_to_the_next_caller(self):
        earlier = dos(["Date: 3/6/1992  Time: 17:45:0", "Name: EARLIER CUSTOMER", END, "\f"])
        self.shop.write("ORDERS.TXT", earlier)
        os.chmod(self.shop.file("ORDERS.TXT"), 0o600)
        with harness.Door(self.shop) as door:
            self.browse_and_order(door)
            self.answer(door, "Y[es] N[o] -->", "y")
            self.answer(door, "MASTER CARD or VISA?: ", "visa\r")
            door.wait_for_caller("NAME AS IT APPEARS ON THE CARD: ")
            door.hang_up()
            self.assertEqual(door.wait_exit(), 0)
            door.wait_for_screen("Carrier Lost")
        self.assertEqual(self.shop.read("ORDERS.TXT"), earlier)
        self.assertTrue(self.shop.exists("WORK.DAT"))
        for name in ("WORK.DAT", "CURRENT.DAT"):
            self.assertEqual(stat.S_IMODE(os.stat(self.shop.file(name)).st_mode), 0o600, name)

        # The next caller orders one pail and checks out: only that line is in the record.
        with harness.Door(self.shop) as door:
            self.order_pail(door)
            self.answer(door, "Press the letter of your choice.", "q")
            self.assertEqual(door.wait_exit(), 0)
        orders = self.shop.read("ORDERS.TXT")
        self.assertTrue(orders.startswith(earlier))
        second = orders[len(earlier):]
        work = re.search(rb"\r\n(Qty .*?)\r\n\r\n", second, re.S).group(1).decode("latin-1")
        self.assertEqual(work.split("\r\n"), [
            HEADER, DASHES,
            item_line(1, "Galvanized Water Pail, 10 Quart", "HW-0910", "12.95")])
        # Zone 8 (New York), 2 pounds: the second number of UPS8.DAT.
        self.assertTrue(second.endswith(dos(totals(Decimal("12.95"), 0, Decimal("8.30"),
                                                   Decimal("21.25")))))

    def test_the_callers_cursor_and_function_keys_leave_the_order_in_progress(self):
        # Up arrow (ESC [ A), Down arrow (ESC [ B) and F1 (ESC O P) at the item's legend: none of
        # their letters aborts or processes the order, which then goes to the checkout whole.
        with harness.Door(self.shop) as door:
            self.start(door)
            self.answer(door, LEGEND_END, "O")
            self.answer(door, "Quantity desired: ", "2\r")
            self.answer(door, "hit any key to continue", " ")
            door.wait_for_caller(LEGEND_END)
            door.caller = bytearray()
            for keys in ("\x1b[A", "\x1b[B", "\x1bOP"):
                door.send_caller(keys)
                time.sleep(0.2)
                door.pump(0.1)
                self.assertEqual(bytes(door.caller), b"", keys)
            door.send_caller("p")
            door.wait_for_caller("FIRST THREE DIGITS OF YOU ZIP CODE: ")
            self.assertIn(b"Wool Blanket", self.shop.read("WORK.DAT"))
            door.hang_up()
            self.assertEqual(door.wait_exit(), 0)

    def order_pail(self, door):
        """One pail from the last item, checked out with empty answers and stored. (Called on
        other test classes too: it needs only their answer and start.)"""
        self.start(door)
        for _ in range(11):
            self.answer(door, LEGEND_END, "n")
        door.wait_for_caller("Item: Galvanized Water Pail, 10 Quart")
        self.answer(door, LEGEND_END, "o")
        self.answer(door, "Quantity desired: ", "1\r")
        self.answer(door, "hit any key to continue", " ")
        # That was the last item: the door asks what to do with the order.
        self.answer(door, "[P]rocess  [A]bort -->", "p")
        self.answer(door, "FIRST THREE DIGITS OF YOU ZIP CODE: ", "100\r")
        self.answer(door, "[Y]es [N]o -->", "n")
        for prompt in ["NAME: ", "ADDRESS (# and Street): ",
                       "ADDRESS (Line 2 Apartment Number etc.): ", "CITY: ", "STATE: ",
                       "ZIP CODE: "]:
            self.answer(door, prompt, "\r")
        self.answer(door, "Phone Number: ", "2125550100")
        self.answer(door, "Y[es] N[o] -->", "n")
        self.answer(door, "Hit any key to continue", " ")
        self.answer(door, "Hit any key to continue", " ")

    def test_a_store_cut_short_by_a_full_disk_loses_nothing_at_the_next_order(self):
        # Earlier orders fill ORDERS.TXT to just under the limit on the size of a file that the
        # first door may write: its store stops part-way into the record.
        earlier = dos(["Date: 3/6/1992  Time: 17:45:0", "Name: EARLIER CUSTOMER", END, "\f"]) * 40
        self.shop.write("ORDERS.TXT", earlier)
        os.chmod(self.shop.file("ORDERS.TXT"), 0o600)
        soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
        resource.setrlimit(resource.RLIMIT_FSIZE, (len(earlier) + 300, hard))
        try:
            door = harness.Door(self.shop)
        finally:
            resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
        with door:
            self.browse_and_order(door)
            self.answer(door, "Y[es] N[o] -->", "n")
            self.answer(door, "Hit any key to continue", " ")  # the recap
            door.wait_for_caller("CORDAVEL GENERAL STORE")
            self.answer(door, "Hit any key to continue", " ")  # the store begins
            door.wait_exit()
        orders = self.shop.read("ORDERS.TXT")
        self.assertEqual(len(orders), len(earlier) + 300, "the store was cut short")
        self.assertIn(b"JANE Q. PUBLIC", self.shop.read("CURRENT.DAT"))

        with harness.Door(self.shop) as door:
            self.order_pail(door)
            self.answer(door, "Press the letter of your choice.", "q")
            self.assertEqual(door.wait_exit(), 0)
        orders = self.shop.read("ORDERS.TXT")
        self.assertTrue(orders.startswith(earlier))
        records = orders[len(earlier):].split(b"\f\r\n")
        self.assertEqual(records[-1], b"")
        half, kept, second = records[:-1]
        incomplete = dos(["*** INCOMPLETE ORDER: THE REST OF THIS RECORD COULD NOT BE STORED ***",
                          END])
        # The half record closed off, then the first caller's whole order marked incomplete.
        self.assertTrue(half.endswith(incomplete))
        self.assertTrue(kept.endswith(incomplete))
        for line in (b"Name: JANE Q. PUBLIC",
                     item_line(2, "Wool Blanket, Queen Size, Forest Green", "GS-1042",
                               "64.95").encode("latin-1"),
                     item_line(1, "Cast-Iron Dutch Oven, 5 Quart", "CI-0500",
                               "49.95").encode("latin-1")):
            self.assertIn(line + b"\r\n", kept)
        self.assertIn(b"Total: $", kept)
        # And the second caller's order whole.
        self.assertIn(item_line(1, "Galvanized Water Pail, 10 Quart", "HW-0910",
                                "12.95").encode("latin-1"), second)
        self.assertTrue(second.endswith(dos([END])))
        self.assertFalse(self.shop.exists("CURRENT.DAT"))


class SampleConfigurationTest(unittest.TestCase):
    """Each sample configuration of shop/ runs the sample shop with its shipping method."""

    def setUp(self):
        harness.require_binary()

    def test_each_sample_configuration_takes_an_order(self):
        blanket = Decimal("64.95")
        tax = Decimal("0.0825") * blanket
        cases = [
            # configuration, steps of the shipping-and-tax step, shipping, tax
            ("weight.cfg", [("ZIP CODE: ", "752\r"), ("[N]o -->", "y")], Decimal("4.05"), tax),
            ("range.cfg", [("[N]o -->", "y")], Decimal("6.50"), tax),
            ("peritem.cfg", [("[N]o -->", "y")], Decimal("4.50"), tax),
            ("noship.cfg", [], Decimal(0), Decimal(0)),
        ]
        for config, steps, shipping, charged in cases:
            with self.subTest(config), harness.Shop() as shop:
                order_shop(shop, config)
                with harness.Door(shop, config=config) as door:
                    to_the_catalogue(door)
                    answer(door, LEGEND_END, "o")
                    answer(door, "Quantity desired: ", "1\r")
                    answer(door, "hit any key to continue", " ")
                    answer(door, LEGEND_END, "p")
                    for prompt, keys in steps:
                        answer(door, prompt, keys)
                    for prompt in ["NAME: ", "ADDRESS (# and Street): ",
                                   "ADDRESS (Line 2 Apartment Number etc.): ", "CITY: ",
                                   "STATE: ", "ZIP CODE: "]:
                        answer(door, prompt, "\r")
                    answer(door, "Phone Number: ", "2145550187")
                    answer(door, "Y[es] N[o] -->", "n")
                    answer(door, "Hit any key to continue", " ")
                    answer(door, "Hit any key to continue", " ")
                    answer(door, LEGEND_END, "q")
                    answer(door, "Press the letter of your choice.", "q")
                    self.assertEqual(door.wait_exit(), 0)
                orders = shop.read("ORDERS.TXT")
                self.assertTrue(orders.endswith(dos(totals(blanket, charged, shipping,
                                                           blanket + charged + shipping))),
                                orders)


if __name__ == "__main__":
    unittest.main()
