"""cmake --install puts the door and its manual page where a sysop looks for them, and the manual
page is clean roff that says what the door's own help says."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

MAN_PAGE = os.path.join(harness.SOURCE_DIR, "docs", "cordavel.1")


class InstallTest(unittest.TestCase):
    def setUp(self):
        harness.require_binary()
        if not harness.BUILD_DIR:
            self.skipTest("CORDAVEL_BUILD_DIR is not set")
        self.prefix = tempfile.mkdtemp(prefix="cordavel-install-")
        self.addCleanup(shutil.rmtree, self.prefix, True)

    def test_the_door_and_its_manual_page_are_installed(self):
        subprocess.run(["cmake", "--install", harness.BUILD_DIR, "--prefix", self.prefix],
                       check=True, stdout=subprocess.DEVNULL)
        door = os.path.join(self.prefix, "bin", "cordavel")
        self.assertTrue(os.access(door, os.X_OK))
        version = subprocess.run([door, "--version"], capture_output=True, check=True).stdout
        self.assertTrue(version.startswith(b"cordavel "), version)
        with open(os.path.join(self.prefix, "share", "man", "man1", "cordavel.1"), "rb") as f:
            installed = f.read()
        with open(MAN_PAGE, "rb") as f:
            self.assertEqual(installed, f.read())

    def test_the_manual_page_is_clean_roff(self):
        checked = False
        if shutil.which("mandoc"):
            lint = subprocess.run(["mandoc", "-T", "lint", "-W", "style", MAN_PAGE],
                                  capture_output=True, text=True)
            self.assertEqual(lint.stdout + lint.stderr, "")
            self.assertEqual(lint.returncode, 0)
            checked = True
        if shutil.which("groff"):
            run = subprocess.run(["groff", "-wall", "-man", "-z", MAN_PAGE], capture_output=True,
                                 text=True)
            self.assertEqual(run.stderr, "")
            checked = True
        if not checked:
            self.skipTest("neither mandoc nor groff is installed")

    def test_the_manual_page_names_every_option_of_the_help(self):
        help_text = subprocess.run([harness.BIN, "--help"], capture_output=True, text=True,
                                   check=True).stdout
        options = set(re.findall(r"--[a-z][a-z0-9-]*", help_text))
        with open(MAN_PAGE) as f:
            page = f.read().replace("\\-", "-")
        for option in sorted(options):
            self.assertTrue(option in page, "%s is not in the manual page" % option)


if __name__ == "__main__":
    unittest.main()
