"""Entries planted at the names of the door's files before a caller orders: a symlink to a file
outside, a symlink to /dev/zero, a FIFO, a directory. No file outside is changed, nothing hangs,
and what cannot be used ends the call with the run-time error."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_orders  # noqa: E402

OUTSIDE = b"root's own file\r\n"


class PlantedFilesTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        test_orders.order_shop(self.shop, "cordavel.cfg")
        self.shop.write_config(text_path="", tax_rate="0.0825", method="WEIGHT")
        self.shop.write_door_sys(graphics="NG")

    def answer(self, door, prompt, keys):
        test_orders.answer(door, prompt, keys)

    def start(self, door):
        test_orders.to_the_catalogue(door)

    def plant(self, name, kind):
        path = self.shop.file(name)
        if kind == "link to a file outside":
            os.symlink(self.outside, path)
        elif kind == "link to /dev/zero":
            os.symlink("/dev/zero", path)
        elif kind == "FIFO":
            os.mkfifo(path, 0o600)
        else:
            os.mkdir(path)

    def order_and_store(self):
        """A whole order by cheque, and the door and its exit code."""
        with harness.Door(self.shop) as door:
            try:
                test_orders.OrderTest.browse_and_order(self, door)
                self.answer(door, "Y[es] N[o] -->", "n")
                self.answer(door, "Hit any key to continue", " ")
                self.answer(door, "Hit any key to continue", " ")
            except AssertionError:
                if door.proc.poll() is None:
                    raise
                return door, door.wait_exit()  # a run-time error ended the call on the way
            # Stored: the browser goes on; a run-time error has ended the call instead.
            while door.proc.poll() is None and test_orders.LEGEND_END not in door.caller:
                door.pump(0.05)
            if door.proc.poll() is None:
                self.answer(door, test_orders.LEGEND_END, "q")
                self.answer(door, "Press the letter of your choice.", "q")
            return door, door.wait_exit(timeout=10)

    def test_planted_entries_are_never_written_through_and_never_hang_the_door(self):
        # For the work files, whatever stands at the name is removed and the door's own file made
        # there (a directory cannot be removed: error 5). ORDERS.TXT may be the sysop's link to a
        # regular file, and nothing else.
        kinds = ["link to a file outside", "link to /dev/zero", "FIFO", "directory"]
        cases = []
        for kind in kinds:
            cases.append(("CURRENT.DAT", kind, 5 if kind == "directory" else None))
            cases.append(("ORDERS.TXT", kind, None if kind == "link to a file outside" else 5))
        for name, kind, error in cases:
            with self.subTest(name=name, kind=kind):
                self.outside = os.path.join(self.shop.mkdir("elsewhere"), "owned")
                with open(self.outside, "wb") as f:
                    f.write(OUTSIDE)
                # An order goes only into a file private to the door's user: the sysop's link
                # names such a file.
                sysops_link = name == "ORDERS.TXT" and error is None
                mode = 0o600 if sysops_link else 0o644
                os.chmod(self.outside, mode)
                self.plant(name, kind)
                try:
                    door, code = self.order_and_store()
                    if error is None:
                        self.assertEqual(code, 0, door.describe())
                    else:
                        self.assertEqual(code, error, door.describe())
                        self.assertIn("Exitcode = %d" % error,
                                      self.shop.read("CORDAVEL.LOG").decode("latin-1"))
                    if sysops_link:
                        self.assertIn(b"Name: JANE Q. PUBLIC", self.shop.read("elsewhere/owned"))
                    else:
                        self.assertEqual(self.shop.read("elsewhere/owned"), OUTSIDE)
                    self.assertEqual(os.stat(self.outside).st_mode & 0o7777, mode)
                finally:
                    for leftover in ("CURRENT.DAT", "ORDERS.TXT", "WORK.DAT", "CORDAVEL.LOG"):
                        path = self.shop.file(leftover)
                        if os.path.isdir(path) and not os.path.islink(path):
                            os.rmdir(path)
                        elif os.path.lexists(path):
                            os.remove(path)
                    os.remove(self.outside)

    def test_an_orders_file_others_may_read_gets_no_order(self):
        earlier = b"Date: 1/2/2026  Time: 8:0:0\r\n" + b"*" * 34 + b"END OF ORDER" + b"*" * 34 \
            + b"\r\n\f\r\n"
        cases = [("mode 0644", 0o644, None, "mode 0644 lets other users read"),
                 ("another user's", 0o600, 65534, "belongs to user 65534 (mode 0600)")]
        for name, mode, owner, note in cases:
            with self.subTest(name):
                if owner is not None and os.geteuid() != 0:
                    continue  # only root can give a file to another user
                path = self.shop.write("ORDERS.TXT", earlier)
                os.chmod(path, mode)
                if owner is not None:
                    os.chown(path, owner, -1)
                try:
                    door, code = self.order_and_store()
                    self.assertEqual(code, 5, door.describe())
                    self.assertTrue(door.screen_has("cordavel: ORDERS.TXT: file access denied: "
                                                    + note), door.describe())
                    self.assertEqual(self.shop.read("ORDERS.TXT"), earlier)
                    self.assertIn(b"Name: JANE Q. PUBLIC", self.shop.read("CURRENT.DAT"))
                finally:
                    for leftover in ("CURRENT.DAT", "ORDERS.TXT", "WORK.DAT", "CORDAVEL.LOG"):
                        if os.path.lexists(self.shop.file(leftover)):
                            os.remove(self.shop.file(leftover))


if __name__ == "__main__":
    unittest.main()
