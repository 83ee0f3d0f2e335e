"""`--line connect:HOST:PORT` to a BBS whose listening port never takes the connection (its
backlog full): the door gives up after 10 s with exit code 64 and says why, instead of waiting for
the system's own connect time-out of two minutes and more."""

import os
import socket
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


class ConnectTimeoutTest(harness.ShopTest):
    def test_a_bbs_that_never_takes_the_connection_is_given_up_after_10_s(self):
        self.shop.write_config()
        self.shop.write_door_sys()
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(0)
        port = listener.getsockname()[1]
        # One connection fills the backlog; further ones get no answer while nobody accepts.
        filler = socket.create_connection(("127.0.0.1", port))
        self.addCleanup(filler.close)
        started = time.monotonic()
        door = harness.run_door(self.shop, line="connect:127.0.0.1:%d" % port, sysop=None)
        took = time.monotonic() - started
        self.assertEqual(door.returncode, 64, door.describe())
        self.assertEqual(bytes(door.stderr),
                         b"cordavel: --line connect:127.0.0.1:%d: no answer within 10 s\n" % port)
        self.assertGreaterEqual(took, 9.9)
        self.assertLess(took, 12)
        self.assertFalse(self.shop.exists("CORDAVEL.LOG"))


if __name__ == "__main__":
    unittest.main()
