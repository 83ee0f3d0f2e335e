"""The order hook end to end: the real door runs CORDAVEL_ORDER_HOOK after each order is stored.
A hook that copies its standard input receives each new record byte for byte, with the node
number; a hook that sleeps 30 s delays neither the caller's next screen nor the end of the call;
a hook that cannot start is one line in CORDAVEL.LOG and the call goes on."""

import os
import signal
import stat
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_orders  # noqa: E402

NEXT_ITEM = "Item: Galvanized Water Pail, 10 Quart"

# Well under the 30 s the sleeping hook takes, and still a failure guard only.
NEXT_SCREEN_TIMEOUT = 10.0


class OrderHookTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        harness.copy_sample_shop(self.shop, test_orders.SHOP_FILES)
        self.shop.write_config(text_path="", method="RANGE")
        self.shop.write_door_sys(graphics="NG")

    def script(self, name, body):
        """An executable shell script NAME in the shop; its path."""
        path = self.shop.write(name, "#!/bin/sh\n" + body)
        os.chmod(path, stat.S_IRWXU)
        return path

    def order_one(self, door, next_timeout=harness.DEFAULT_TIMEOUT):
        """From the catalogue: order the first item and check out with empty answers, paying by
        cheque; then wait for the browser's next item, which is the caller's next screen."""
        test_orders.answer(door, test_orders.LEGEND_END, "o")
        test_orders.answer(door, "Quantity desired: ", "1\r")
        test_orders.answer(door, "hit any key to continue", " ")
        test_orders.answer(door, test_orders.LEGEND_END, "p")
        test_orders.answer(door, "[Y]es [N]o -->", "n")
        for prompt in ["NAME: ", "ADDRESS (# and Street): ",
                       "ADDRESS (Line 2 Apartment Number etc.): ", "CITY: ", "STATE: ",
                       "ZIP CODE: "]:
            test_orders.answer(door, prompt, "\r")
        test_orders.answer(door, "Phone Number: ", "2125550100")
        test_orders.answer(door, "Y[es] N[o] -->", "n")
        test_orders.answer(door, "Hit any key to continue", " ")
        test_orders.answer(door, "Hit any key to continue", " ")
        door.wait_for_caller("Item: ", timeout=next_timeout)

    def quit(self, door):
        test_orders.answer(door, test_orders.LEGEND_END, "q")
        test_orders.answer(door, "Press the letter of your choice.", "q")
        self.assertEqual(door.wait_exit(), 0)

    def wait_for_file(self, name, size):
        """The hook runs on its own: wait until NAME has SIZE bytes (a failure guard only)."""
        deadline = time.monotonic() + harness.DEFAULT_TIMEOUT
        while time.monotonic() < deadline:
            data = self.shop.read(name)
            if data is not None and len(data) >= size:
                return data
            time.sleep(0.05)
        return self.shop.read(name)

    def test_a_hook_gets_each_new_record_byte_for_byte_with_the_node(self):
        earlier = test_orders.dos(["Date: 3/6/1992  Time: 17:45:0", "Name: EARLIER", test_orders.END,
                                   "\f"])
        self.shop.write("ORDERS.TXT", earlier)
        os.chmod(self.shop.file("ORDERS.TXT"), 0o600)
        hook = self.script("hook.sh", 'cat >> "%s"\necho "node $CORDAVEL_NODE" >> "%s"\n'
                           % (self.shop.file("got"), self.shop.file("nodes")))
        with harness.Door(self.shop, args=["--node", "2"],
                          env={"CORDAVEL_ORDER_HOOK": hook}) as door:
            test_orders.to_the_catalogue(door)
            self.order_one(door)
            self.order_one(door)
            self.quit(door)
        stored = self.shop.read("ORDERS.TXT")
        self.assertTrue(stored.startswith(earlier))
        new = stored[len(earlier):]
        self.assertEqual(new.count(b"\f\r\n"), 2)
        self.assertEqual(self.wait_for_file("got", len(new)), new)
        self.assertEqual(self.wait_for_file("nodes", 14), b"node 2\nnode 2\n")

    def test_a_slow_hook_delays_neither_the_next_screen_nor_the_end_of_the_call(self):
        pid_file = self.shop.file("hook.pid")
        hook = self.script("slow.sh", 'echo $$ > "%s"\nexec sleep 30\n' % pid_file)
        self.addCleanup(self.kill_hook, pid_file)
        with harness.Door(self.shop, env={"CORDAVEL_ORDER_HOOK": hook}) as door:
            test_orders.to_the_catalogue(door)
            self.order_one(door, next_timeout=NEXT_SCREEN_TIMEOUT)
            self.quit(door)
            # The door has ended and the caller's line is closed, though the hook still runs.
            door.drain()
            self.assertIsNone(door._sock, "the caller's line is still open")
        pid = int(self.wait_for_file("hook.pid", 2))
        os.kill(pid, 0)  # still sleeping
        self.assertEqual(self.shop.read("CORDAVEL.LOG"), None)

    def kill_hook(self, pid_file):
        try:
            with open(pid_file) as f:
                os.kill(int(f.read()), signal.SIGKILL)
        except (OSError, ValueError):
            pass

    def test_a_hook_that_cannot_start_is_logged_and_the_call_goes_on(self):
        with harness.Door(self.shop, env={"CORDAVEL_ORDER_HOOK": "/no/such/order-hook -v"}) as door:
            test_orders.to_the_catalogue(door)
            self.order_one(door)
            self.quit(door)
        self.assertEqual(self.shop.read("ORDERS.TXT").count(b"\f\r\n"), 1)
        log = self.shop.read("CORDAVEL.LOG").decode("latin-1")
        self.assertRegex(log, r"^Date : \d\d-\d\d-\d\d At \d\d:\d\d:\d\d Order hook could not be "
                         r"started: /no/such/order-hook -v: No such file or directory\r\n$")


if __name__ == "__main__":
    import unittest
    unittest.main()
