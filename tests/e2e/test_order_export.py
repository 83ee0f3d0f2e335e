"""Orders out of the door end to end: orders placed through the real door, then `cordavel orders`
prints them as JSON and CSV with every field typed and every amount computed; card numbers are
masked unless asked for in full; a damaged ORDERS.TXT names the damaged record and still gives the
whole ones."""

import csv
import datetime
import io
import json
import os
import subprocess
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_orders  # noqa: E402

CARD = {"type": "VISA", "holder": 'JANE Q "PUB", JR.', "expiry": "04/28",
        "issuer": "FIRST STATE BANK", "number": "4111 1111 1111 1234"}


def cents(value):
    return "%.2f" % Decimal(value).quantize(Decimal("0.01"), rounding="ROUND_HALF_UP")


# The two orders as typed and as the door computes them (sample shop, tax 8.25 %).
FIRST_SUB = Decimal("64.95") * 2 + Decimal("49.95")
FIRST_TAX = Decimal("0.0825") * FIRST_SUB
FIRST_SHIPPING = Decimal("3.25") + Decimal("0.20") * 21  # 21.5 lb make 22 lb in zone 1
FIRST = {
    "name": "JANE Q. PUBLIC", "address1": "ROUTE 2, BOX 118", "address2": "", "city": "SPRINGFIELD",
    "state": "TX", "zip": "75201", "phone": "214-555-0187", "payment": "card",
    "items": [("2", "Wool Blanket, Queen Size, Forest Green", "GS-1042", "64.95", "129.90"),
              ("1", "Cast-Iron Dutch Oven, 5 Quart", "CI-0500", "49.95", "49.95")],
    "totals": (cents(FIRST_SUB), cents(FIRST_TAX), cents(FIRST_SHIPPING),
               cents(FIRST_SUB + FIRST_TAX + FIRST_SHIPPING)),
}
SECOND = {
    "name": "", "address1": "", "address2": "", "city": "", "state": "", "zip": "",
    "phone": "212-555-0100", "payment": "cheque",
    "items": [("1", "Galvanized Water Pail, 10 Quart", "HW-0910", "12.95", "12.95")],
    "totals": ("12.95", "0.00", "8.30", "21.25"),  # zone 8 (New York), 2 pounds
}


class OrderExportTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        harness.copy_sample_shop(self.shop, test_orders.SHOP_FILES)
        self.shop.write_config(text_path="", tax_rate="0.0825", method="WEIGHT")
        self.shop.write_door_sys(graphics="NG")

    def answer(self, door, prompt, keys):
        test_orders.answer(door, prompt, keys)

    def start(self, door):
        test_orders.to_the_catalogue(door)

    def place_orders(self):
        """The card order of test_orders, then in a second call a cheque order with every text
        field left empty; the times before and after."""
        before = datetime.datetime.now().replace(microsecond=0)
        with harness.Door(self.shop) as door:
            test_orders.OrderTest.browse_and_order(self, door)
            self.answer(door, "Y[es] N[o] -->", "y")
            for prompt, keys in [("MASTER CARD or VISA?: ", "visa\r"),
                                 ("NAME AS IT APPEARS ON THE CARD: ", 'Jane Q "Pub", Jr.\r'),
                                 ("EXPIRATION DATE: ", "04/28\r"),
                                 ("BANK THAT ISSUED THE CARD: ", "First State Bank\r"),
                                 ("ACCOUNT NUMBER: ", "4111 1111 1111 1234\r"),
                                 ("Hit any key to continue", " "), ("Hit any key to continue", " "),
                                 (test_orders.LEGEND_END, "q"),
                                 ("Press the letter of your choice.", "q")]:
                self.answer(door, prompt, keys)
            self.assertEqual(door.wait_exit(), 0)
        with harness.Door(self.shop) as door:
            test_orders.OrderTest.order_pail(self, door)
            self.answer(door, "Press the letter of your choice.", "q")
            self.assertEqual(door.wait_exit(), 0)
        return before, datetime.datetime.now()

    def export(self, *args):
        run = subprocess.run([harness.BIN, "orders"] + list(args), cwd=self.shop.path,
                             capture_output=True, timeout=30)
        return run.returncode, run.stdout.decode("utf-8"), run.stderr.decode("utf-8")

    def assert_placed_between(self, date, time, before, after):
        placed = datetime.datetime.fromisoformat(date + "T" + time)
        self.assertTrue(before <= placed <= after, (placed, before, after))

    def test_json_and_csv_give_back_every_field_and_amount(self):
        before, after = self.place_orders()

        code, out, err = self.export("--full-card-numbers")
        self.assertEqual((code, err), (0, ""))
        orders = json.loads(out)
        self.assertEqual(len(orders), 2)
        for order, want, card in [(orders[0], FIRST, CARD), (orders[1], SECOND, None)]:
            self.assert_placed_between(order["date"], order["time"], before, after)
            for key in ["name", "address1", "address2", "city", "state", "zip", "phone",
                        "payment"]:
                self.assertEqual(order[key], want[key], key)
            self.assertEqual(order["card"], card)
            self.assertEqual([(str(i["quantity"]), i["description"], i["catalog_number"],
                               "%.2f" % i["price"], "%.2f" % i["amount"])
                              for i in order["items"]], want["items"])
            self.assertEqual(tuple("%.2f" % order[k]
                                   for k in ["subtotal", "tax", "shipping", "total"]),
                             want["totals"])
        # The amounts are the stored texts themselves, not a float's rounding of them.
        self.assertIn('"amount": 129.90}', out)

        code, out, err = self.export("--csv", "--full-card-numbers")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.endswith("\r\n"))
        rows = list(csv.DictReader(io.StringIO(out, newline="")))
        self.assertEqual(len(rows), 3)  # one row per item line
        for row, want, card, record, item in [(rows[0], FIRST, CARD, "1", 0),
                                              (rows[1], FIRST, CARD, "1", 1),
                                              (rows[2], SECOND, None, "2", 0)]:
            self.assertEqual(row["record"], record)
            self.assert_placed_between(row["date"], row["time"], before, after)
            for key in ["name", "address1", "address2", "city", "state", "zip", "phone",
                        "payment"]:
                self.assertEqual(row[key], want[key], key)
            for key in ["type", "holder", "expiry", "issuer", "number"]:
                self.assertEqual(row["card_" + key], card[key] if card else "", key)
            self.assertEqual((row["quantity"], row["description"], row["catalog_number"],
                              row["price"], row["amount"]), want["items"][item])
            self.assertEqual((row["subtotal"], row["tax"], row["shipping"], row["total"]),
                             want["totals"])

        # --since keeps the orders from a moment on.
        tomorrow = (after + datetime.timedelta(days=1)).strftime("%Y-%m-%d")
        code, out, _ = self.export("--since", tomorrow)
        self.assertEqual((code, json.loads(out)), (0, []))
        code, out, _ = self.export("--since", before.strftime("%Y-%m-%d %H:%M:%S"))
        self.assertEqual(len(json.loads(out)), 2)

    def test_card_numbers_are_masked_unless_asked_for(self):
        self.place_orders()
        stored = self.shop.read("ORDERS.TXT")
        self.assertIn(b"Card Number: 4111 1111 1111 1234\r\n", stored)
        for args in [(), ("--json",), ("--csv",)]:
            code, out, _ = self.export(*args)
            self.assertEqual(code, 0)
            self.assertNotIn("4111", out, args)
            self.assertIn("************1234", out, args)
        for args in [("--full-card-numbers",), ("--csv", "--full-card-numbers")]:
            self.assertIn("4111 1111 1111 1234", self.export(*args)[1], args)

    def test_a_damaged_orders_file_names_the_record_and_still_gives_the_whole_ones(self):
        self.place_orders()
        whole = self.shop.read("ORDERS.TXT")
        first_end = whole.index(b"\f\r\n") + 3
        first, second = whole[:first_end], whole[first_end:]
        # A copy of the first record cut short, closed off by the next store; junk; and the
        # second record without its END OF ORDER line.
        cut = first[:first.index(b"Card Holder:")]
        damaged = (first + cut + b"*** INCOMPLETE ORDER: THE REST OF THIS RECORD COULD NOT BE "
                   b"STORED ***\r\n" + b"*" * 34 + b"END OF ORDER" + b"*" * 34 + b"\r\n\f\r\n" +
                   bytes(range(0, 256)).replace(b"\x1a", b"") + b"\r\n" + second +
                   second.replace(b"*" * 34 + b"END OF ORDER" + b"*" * 34 + b"\r\n", b""))
        self.shop.write("ORDERS.TXT", damaged)
        code, out, err = self.export("--csv")
        self.assertEqual(code, 1, err)
        lines = err.splitlines()
        self.assertEqual(len(lines), 3, err)
        self.assertRegex(lines[0], r"^cordavel orders: ORDERS.TXT: record 2 \(line 25, dated "
                         r"[\d/]+ [\d:]+, JANE Q. PUBLIC\): it was closed off as an INCOMPLETE "
                         r"ORDER: the rest of it was never stored; not exported$")
        self.assertRegex(lines[1], r"^cordavel orders: ORDERS.TXT: lines? [\d-]+: no order record "
                         r"\(no Date line\); not exported$")
        self.assertRegex(lines[2], r"^cordavel orders: ORDERS.TXT: record 4 \(line \d+, dated "
                         r"[\d/]+ [\d:]+\): it ends without its END OF ORDER line; not exported$")
        rows = list(csv.DictReader(io.StringIO(out, newline="")))
        self.assertEqual([(r["record"], r["name"], r["description"]) for r in rows],
                         [("1", "JANE Q. PUBLIC", FIRST["items"][0][1]),
                          ("1", "JANE Q. PUBLIC", FIRST["items"][1][1]),
                          ("3", "", SECOND["items"][0][1])])


if __name__ == "__main__":
    import unittest
    unittest.main()
