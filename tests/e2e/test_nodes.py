"""Many nodes in one working directory: twenty copies of the real door, each on its own socket and
node, store their orders at the same moment into one ORDERS.TXT, which then holds every record
whole, none mixed with another or lost; a sysop on a further node erases the orders it printed
while those copies store theirs, and every order it did not print stays."""

import os
import re
import stat
import sys
import threading
import unittest
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_orders import (DASHES, END, HEADER, LEGEND_END, answer, order_shop,  # noqa: E402
                         dos, item_line, to_the_catalogue, totals)

NODES = 20
SYSOP_NODE = NODES + 1
# A catalogue of enough items to make each record larger than one write of the door's file
# buffer, so that records written without the lock could interleave.
ITEMS = 50
CATALOGUE = [("Test Item %02d for Many Nodes" % n, "NT-%04d" % n, "1.25") for n in range(1, ITEMS + 1)]
DATE = re.compile(rb"^Date: \d{1,2}/\d{1,2}/\d{4}  Time: \d{1,2}:\d{1,2}:\d{1,2}\r\n")
# The orders waiting before the nodes store theirs: these are the ones the sysop prints.
EARLIER = [dos(["Date: 3/%d/1992  Time: 9:5:3" % day, "Name: EARLIER CUSTOMER %d" % day, "",
                "Paying by Check or Money Order", "", END, "\f"]) for day in (1, 2, 3)]
# A whole-call timeout: twenty doors share the machine with other test runs.
TIMEOUT = 120.0


def buyer(node):
    return "NODE %02d BUYER" % node


def expected_record(node):
    """Node NODE's record after its date line: NODE of each item of the catalogue."""
    sub = Decimal("1.25") * node * ITEMS
    return dos(["Name: " + buyer(node), "Address1: %d MAIN ST" % node, "Address2: ",
                "City: SPRINGFIELD  State: TX  Zip Code: 75201", "Phone: 214-555-0187", "",
                "Paying by Check or Money Order", "", HEADER, DASHES] +
               [item_line(node, *item) for item in CATALOGUE] + totals(sub, 0, 0, sub))


def records_of(data):
    """ORDERS.TXT cut after each record's form-feed line."""
    parts = data.split(b"\f\r\n")
    assert parts[-1] == b"", "ORDERS.TXT does not end with a record's form-feed line"
    return [part + b"\f\r\n" for part in parts[:-1]]


class NodesTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        order_shop(self.shop, "noship.cfg")
        self.shop.write_lines("Catalog.dat", [line for name, number, price in CATALOGUE
                                              for line in (name, number, price, "1",
                                                           "A line of description.", "")])
        self.shop.write_door_sys(directory="drop%d" % SYSOP_NODE, security="100", graphics="NG")
        self.shop.write("ORDERS.TXT", b"".join(EARLIER))
        os.chmod(self.shop.file("ORDERS.TXT"), 0o600)
        self.printed = self.shop.file("printed.txt")
        self.errors = []
        self.lock = threading.Lock()

    def caller(self, door, node, store):
        """Node NODE's caller orders, checks out and, at STORE, presses the key that stores."""
        to_the_catalogue(door)
        door.wait_for_caller(LEGEND_END)
        # Typed ahead: the door reads each key when it asks for it. Each order shows the next
        # item; after the last one the door asks what to do with the order.
        door.send_caller(("o%d\r " % node) * ITEMS)
        answer(door, "[P]rocess  [A]bort -->", "p")
        for prompt, keys in [("NAME: ", buyer(node) + "\r"),
                             ("ADDRESS (# and Street): ", "%d Main St\r" % node),
                             ("ADDRESS (Line 2 Apartment Number etc.): ", "\r"),
                             ("CITY: ", "Springfield\r"), ("STATE: ", "tx\r"),
                             ("ZIP CODE: ", "75201\r"), ("Phone Number: ", "2145550187"),
                             ("Y[es] N[o] -->", "n"), ("More? (Y,n) ", "n"),
                             ("Hit any key to continue", " ")]:
            answer(door, prompt, keys)
        door.wait_for_caller("Hit any key to continue", TIMEOUT)
        door.caller = bytearray()
        store.wait(TIMEOUT)
        door.send_caller(" ")
        # Stored after the last item: back at the menu.
        answer(door, "Press the letter of your choice.", "q")
        if door.wait_exit(TIMEOUT) != 0:
            raise AssertionError("node %d ended with code %s" % (node, door.returncode))

    def sysop(self, door, store):
        """The sysop prints the waiting orders, then confirms the erase once the nodes store."""
        answer(door, "Hit any key to continue.", " ")  # the title
        answer(door, "Hit any key to continue", " ")  # the start-up screen
        door.wait_for_caller("Order Status:")
        answer(door, "would you like to view them? Yes or No->", "y")
        answer(door, "Enter the password: ", "opensesame\r")
        answer(door, "Send file to [1] Screen [2] Printer?", "2")
        answer(door, "erase the orders file?Yes or No->", "y")
        door.wait_for_caller("Are you sure? Yes or No->")
        store.wait(TIMEOUT)
        # Confirmed once the first node's record has begun to arrive, so that the erase meets
        # records stored before, during and after it.
        earlier = sum(len(record) for record in EARLIER)
        door.wait_for(lambda: os.path.getsize(self.shop.file("ORDERS.TXT")) > earlier, TIMEOUT,
                      "a node's record")
        door.send_caller("y")
        door.wait_for_caller("Press the letter of your choice.", TIMEOUT)
        door.send_caller("q")
        if door.wait_exit(TIMEOUT) != 0:
            raise AssertionError("the sysop's node ended with code %s" % door.returncode)

    def run_thread(self, body, *args):
        try:
            body(*args)
        except BaseException as error:  # reported by the test's own thread
            with self.lock:
                self.errors.append(error)

    def test_twenty_nodes_store_at_once_while_the_sysop_erases_what_was_printed(self):
        store = threading.Barrier(NODES + 1)
        doors = []
        threads = []
        try:
            for node in range(1, NODES + 1):
                door = harness.Door(self.shop, config="noship.cfg", sysop=None,
                                    args=["--node", str(node)])
                doors.append(door)
                threads.append(threading.Thread(target=self.run_thread,
                                                args=(self.caller, door, node, store)))
            sysop = harness.Door(self.shop, config="noship.cfg", sysop=None,
                                 args=["--node", str(SYSOP_NODE), "--drop", "drop%d" % SYSOP_NODE],
                                 env={"CORDAVEL_PRINTER": "dd status=none of=" + self.printed})
            doors.append(sysop)
            threads.append(threading.Thread(target=self.run_thread,
                                            args=(self.sysop, sysop, store)))
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(2 * TIMEOUT)
            if any(thread.is_alive() for thread in threads):
                store.abort()
        finally:
            for door in doors:
                door.close()
        if self.errors:
            raise self.errors[0]

        # The sysop printed exactly the orders waiting before the nodes stored theirs.
        with open(self.printed, "rb") as f:
            self.assertEqual(f.read(), b"".join(EARLIER))

        # What the erase kept: every node's record, whole, each once, and nothing printed.
        orders = self.shop.read("ORDERS.TXT")
        self.assertEqual(stat.S_IMODE(os.stat(self.shop.file("ORDERS.TXT")).st_mode), 0o600)
        seen = []
        for record in records_of(orders):
            self.assertRegex(record, DATE)
            body = DATE.sub(b"", record, count=1)
            name = re.match(rb"Name: NODE (\d\d) BUYER\r\n", body)
            self.assertIsNotNone(name, record[:200])
            node = int(name.group(1))
            self.assertEqual(body, expected_record(node), "node %d's record" % node)
            seen.append(node)
        self.assertEqual(sorted(seen), list(range(1, NODES + 1)))

        # Each node's work files were its own, and are gone.
        for node in range(1, SYSOP_NODE + 1):
            self.assertEqual(os.listdir(self.shop.file("NODE%d" % node)), [], node)
        for name in ("WORK.DAT", "CURRENT.DAT", "THEWORK.DAT", "ORDERS.TXT.new", "CORDAVEL.LOG"):
            self.assertFalse(self.shop.exists(name), name)


if __name__ == "__main__":
    unittest.main()
