"""The long-run scripts in short: a few kills in the checkout and the store, and a few nodes at
once with idle ones after, so that the scripts keep working and what they check stays true.
The full runs and their results are in docs/reliability.md."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SCRIPTS = os.path.join(harness.SOURCE_DIR, "scripts")


class ShortRunsTest(unittest.TestCase):
    def run_script(self, *argv):
        harness.require_binary()
        run = subprocess.run([sys.executable, os.path.join(SCRIPTS, argv[0])] + list(argv[1:]) +
                             ["--bin", harness.BIN], capture_output=True, timeout=240)
        self.assertEqual(run.returncode, 0, run.stdout.decode() + run.stderr.decode()[-3000:])
        return run.stdout.decode()

    def test_ten_kills_lose_no_order(self):
        out = self.run_script("kill-test", "10", "--seed", "14")
        self.assertIn("10 whole orders read back", out)
        self.assertIn("0 failures", out)

    def test_six_calls_at_once_store_six_orders_and_idle_doors_end(self):
        out = self.run_script("load", "6", "--idle", "10", "--seconds", "1")
        self.assertIn("6 calls, 6 of them running at once", out)
        self.assertIn("6 of 6 orders read back whole, 0 failures", out)
        self.assertIn("idle: 10 doors", out)


if __name__ == "__main__":
    unittest.main()
