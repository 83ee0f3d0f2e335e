"""Signals from outside end the call the ordinary way, and never leave a core file behind: the
door holds the caller's card number in memory."""

import os
import resource
import signal
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


class SignalTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_config()
        self.shop.write_door_sys()
        # A core would be written into the shop, the door's working directory.
        saved = resource.getrlimit(resource.RLIMIT_CORE)
        resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_CORE, saved)

    def cores(self):
        return [name for name in os.listdir(self.shop.path) if name.startswith("core")]

    def test_interrupt_and_quit_end_the_call_as_a_lost_carrier_without_a_core(self):
        for signo in (signal.SIGQUIT, signal.SIGINT):
            with self.subTest(signal.Signals(signo).name):
                with harness.Door(self.shop) as door:
                    door.wait_for_caller(b"Hit any key to continue.")
                    door.proc.send_signal(signo)
                    self.assertEqual(door.wait_exit(), 0, door.describe())
                self.assertTrue(door.screen_has("Carrier Lost"), door.describe())
                self.assertEqual(self.cores(), [])


if __name__ == "__main__":
    unittest.main()
