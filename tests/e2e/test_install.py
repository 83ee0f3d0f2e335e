"""cmake --install puts the door, its manual page and the sample shop where a sysop looks for them,
and the installed door runs a call on a copy of the installed shop; the .deb that CPack builds
holds the same files (checked with dpkg-deb -x) and lintian finds no error in it; the manual page
is clean roff that says what the door's own help says."""

import gzip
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
        with gzip.open(os.path.join(self.prefix, "share", "man", "man1", "cordavel.1.gz")) as f:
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


EXPECTED = ["bin/cordavel", "share/man/man1/cordavel.1.gz", "share/cordavel/shop/cordavel.cfg",
            "share/cordavel/shop/Catalog.dat", "share/cordavel/shop/MENU.ANS",
            "share/doc/cordavel/copyright", "share/doc/cordavel/changelog.gz"]


def files_under(root):
    found = set()
    for top, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(top, name), root))
    return found


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=120, check=False,
                          **kwargs)


class InstalledShopTest(unittest.TestCase):
    def setUp(self):
        harness.require_binary()
        if not harness.BUILD_DIR:
            self.skipTest("CORDAVEL_BUILD_DIR is not set")
        self.scratch = tempfile.mkdtemp(prefix="cordavel-install-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.prefix = os.path.join(self.scratch, "prefix")
        result = run(["cmake", "--install", harness.BUILD_DIR, "--prefix", self.prefix])
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_the_installed_door_runs_the_installed_sample_shop(self):
        installed = files_under(self.prefix)
        for name in EXPECTED:
            self.assertIn(name, installed)
        sample = os.path.join(harness.SOURCE_DIR, "shop")
        self.assertEqual({name for name in installed if name.startswith("share/cordavel/shop/")},
                         {"share/cordavel/shop/" + name for name in os.listdir(sample)})
        door = os.path.join(self.prefix, "bin", "cordavel")
        with harness.Shop() as shop:
            shop_dir = os.path.join(self.prefix, "share", "cordavel", "shop")
            for name in os.listdir(shop_dir):
                shutil.copy(os.path.join(shop_dir, name), shop.file(name))
            self.assertEqual(run([door, "check", "cordavel.cfg"], cwd=shop.path).returncode, 0)
            shop.write_door_sys(directory=".")
            saved = harness.BIN
            harness.BIN = door
            try:
                with harness.Door(shop) as call:
                    call.wait_for_caller("Hit any key to continue.")
                    call.send_caller(" ")
                    call.wait_for_caller("Hit any key to continue")
                    call.send_caller(" ")
                    call.wait_for_caller("Press the letter of your choice.")
                    self.assertIn(b"C O R D A V E L   G E N E R A L   S T O R E", call.caller)
                    call.send_caller("q")
                    self.assertEqual(call.wait_exit(), 0)
            finally:
                harness.BIN = saved

    def test_the_deb_installs_the_same_files_and_lintian_finds_no_error(self):
        if not (shutil.which("cpack") and shutil.which("dpkg-deb")):
            self.skipTest("cpack or dpkg-deb is not installed")
        out = os.path.join(self.scratch, "deb")
        result = run(["cpack", "-G", "DEB", "--config",
                      os.path.join(harness.BUILD_DIR, "CPackConfig.cmake"), "-B", out])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        debs = [name for name in os.listdir(out) if name.endswith(".deb")]
        self.assertEqual(len(debs), 1, os.listdir(out))
        deb = os.path.join(out, debs[0])
        root = os.path.join(self.scratch, "root")
        self.assertEqual(run(["dpkg-deb", "-x", deb, root]).returncode, 0)
        self.assertEqual(files_under(os.path.join(root, "usr")), files_under(self.prefix))
        self.assertEqual(run(["dpkg-deb", "-f", deb, "Package"]).stdout, "cordavel\n")
        if shutil.which("lintian"):
            result = run(["lintian", "--tag-display-limit", "0", deb])
            errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
            self.assertEqual(errors, [], result.stdout)


if __name__ == "__main__":
    unittest.main()
