"""The configuration on standard input, as start scripts give it: through a pipe
(`cat cordavel.cfg | cordavel check`) and a here-document (`cordavel <<EOF`), read as it is."""

import os
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


class ConfigOnStandardInputTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        harness.copy_sample_shop(self.shop)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8",
                    "CORDAVEL": harness.BIN}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if key in os.environ:
                self.env[key] = os.environ[key]

    def sh(self, script):
        """SCRIPT run by /bin/sh in the shop, headless; its code, output and error output."""
        result = subprocess.run(["/bin/sh", "-c", script], cwd=self.shop.path, env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=harness.DEFAULT_TIMEOUT)
        return result.returncode, result.stdout, result.stderr

    def test_the_check_reads_a_piped_configuration(self):
        code, out, err = self.sh('cat cordavel.cfg | "$CORDAVEL" check')
        self.assertEqual(code, 0, out + err)
        self.assertNotIn(b"access denied", out + err)
        # A bad line is still told by its number.
        code, out, _ = self.sh('printf ".\\r\\n.\\r\\nlots\\r\\n" | "$CORDAVEL" check')
        self.assertEqual(code, 1)
        self.assertIn(b"standard input:3: ", out)

    def test_the_door_reads_its_configuration_from_a_pipe_and_a_here_document(self):
        # The drop-file directory is missing: the call ends there, once the configuration has
        # been read whole.
        lines = ["text", "nowhere", "0.06", "TX", "NO", "", "100", "SECRET"]
        here = "\n".join(lines)
        for name, script in [
                ("a pipe", "printf '%s\\r\\n' " + " ".join("'%s'" % line for line in lines) +
                 ' | "$CORDAVEL"'),
                ("a here-document", '"$CORDAVEL" <<EOF\n' + here + "\nEOF\n")]:
            with self.subTest(name):
                code, out, err = self.sh(script)
                self.assertEqual(code, 0, err)
                self.assertNotIn(b"file access denied", err)
                self.assertIn(b"cordavel: Reading Door.sys\ncordavel: Directory read\\change error\n",
                              err)
                self.assertFalse(self.shop.exists("CORDAVEL.LOG"))


if __name__ == "__main__":
    unittest.main()
