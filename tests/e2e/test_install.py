"""cmake --install puts the door, its manual page, the sysop's docs and the sample shop where a
sysop looks for them, and the installed door runs a call on a copy of the installed shop; the .deb
that CPack builds holds the same files (checked with dpkg-deb -x), its description reads whole,
and lintian finds no error in it; the manual page is clean roff with a section for each command
that names every option and environment variable; the recipes name the door where it is
installed, and the socat recipe of docs/bbs-recipes.md serves a call as written, the door found
on the PATH."""

import gzip
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_recipes import call_through  # noqa: E402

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

    def test_the_manual_page_has_a_section_for_each_command(self):
        with open(MAN_PAGE) as f:
            page = f.read()
        sections = re.findall(r"^\.SH (.*)$", page, re.M)
        for name in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "CONFIGURATION", "COMMANDS",
                     "ENVIRONMENT", "FILES", '"EXIT STATUS"', '"SEE ALSO"'):
            self.assertIn(name, sections)
        commands = [re.sub(r"\\f.", "", title).strip('"').split()[:2]
                    for title in re.findall(r"^\.SS (.*)$", page, re.M)]
        for command in ("check", "orders", "watch"):
            self.assertIn(["cordavel", command], commands)
            self.assertIn(".B cordavel %s\n" % command, page)  # in the synopsis
        # Each command's own help names options that the page must have too.
        flat = page.replace("\\-", "-")
        for command in ("orders", "check", "watch"):
            run = subprocess.run([harness.BIN, command, "--help"], capture_output=True, text=True)
            if run.returncode != 0:
                continue  # a command without a help text of its own
            for option in sorted(set(re.findall(r"--[a-z][a-z0-9-]*", run.stdout))):
                self.assertIn(option, flat, "cordavel %s %s" % (command, option))

    def test_the_manual_page_names_every_environment_variable_the_door_reads(self):
        names = {"LC_ALL", "LC_CTYPE", "LANG"}  # read in a loop, by the sysop's character set
        pattern = re.compile(r'"(CORDAVEL_[A-Z_]+)"|Get\("([A-Z_]+)"\)|getenv\("([A-Z_]+)"\)')
        for top, _, files in os.walk(os.path.join(harness.SOURCE_DIR, "src")):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    with open(os.path.join(top, name), encoding="latin-1") as f:
                        for match in pattern.finditer(f.read()):
                            names.add(next(group for group in match.groups() if group))
        self.assertIn("CORDAVEL_ORDER_HOOK", names)
        with open(MAN_PAGE) as f:
            page = f.read()
        environment = page[page.index(".SH ENVIRONMENT"):page.index(".SH FILES")]
        for name in sorted(names):
            self.assertIn(name, environment, "%s is not in the ENVIRONMENT section" % name)


EXPECTED = ["bin/cordavel", "share/man/man1/cordavel.1.gz", "share/cordavel/shop/cordavel.cfg",
            "share/cordavel/shop/Catalog.dat", "share/cordavel/shop/MENU.ANS",
            "share/doc/cordavel/copyright", "share/doc/cordavel/changelog.gz",
            "share/doc/cordavel/README.md", "share/doc/cordavel/docs/shop.md",
            "share/doc/cordavel/docs/command-line.md", "share/doc/cordavel/docs/orders.md"]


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
            harness.copy_sample_shop(shop, source=shop_dir)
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
        # The description as dpkg -s shows it: the summary, then whole sentences, never the ";"
        # of a CMake list where its parts were joined.
        description = run(["dpkg-deb", "-f", deb, "Description"]).stdout.rstrip("\n").split("\n")
        self.assertEqual(description[0],
                         "online sales catalogue door for bulletin-board systems")
        self.assertGreater(len(description), 2, description)
        for line in description[1:]:
            self.assertTrue(line.startswith(" ") and line.strip(), description)
        text = " ".join(line.strip() for line in description[1:])
        self.assertNotIn(";", text)
        self.assertTrue(text.startswith("A BBS door") and text.endswith("."), text)
        if shutil.which("lintian"):
            result = run(["lintian", "--tag-display-limit", "0", deb])
            errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
            self.assertEqual(errors, [], result.stdout)


DOCS = ["README.md", os.path.join("docs", "cordavel.1")]
DOCS += [os.path.join("docs", name) for name in sorted(os.listdir(os.path.join(
    harness.SOURCE_DIR, "docs"))) if name.endswith(".md")] if harness.SOURCE_DIR else []


def readme_block(starting):
    """The code block of the recipes (docs/bbs-recipes.md) whose first line starts with
    STARTING, its lines joined where they end in a backslash, as a shell reads it."""
    with open(os.path.join(harness.SOURCE_DIR, "docs", "bbs-recipes.md")) as f:
        blocks = re.findall(r"^```[a-z]*\n(.*?)^```", f.read(), re.M | re.S)
    for block in blocks:
        if block.startswith(starting):
            return block.replace("\\\n", " ").strip()
    raise AssertionError("docs/bbs-recipes.md has no block starting with %r" % starting)


class RecipePathTest(unittest.TestCase):
    def setUp(self):
        if not harness.SOURCE_DIR:
            self.skipTest("CORDAVEL_SOURCE_DIR is not set")

    def test_the_docs_name_the_door_where_it_is_installed(self):
        # cmake --install puts it in /usr/local/bin, the .deb in /usr/bin: a path to the door
        # names one of them (else a recipe names the bare name on the PATH), and the shop is one
        # directory throughout.
        for name in DOCS:
            with open(os.path.join(harness.SOURCE_DIR, name)) as f:
                text = f.read().replace("\\-", "-")
            for path in re.findall(r"[\w./-]*/bin/cordavel(?![\w-])", text):
                self.assertIn(path, ("/usr/bin/cordavel", "/usr/local/bin/cordavel"),
                              "%s names the door as %s" % (name, path))
            for path in re.findall(r"/srv/[\w/.-]*", text):
                self.assertTrue(path == "/srv/shop" or path.startswith("/srv/shop/"),
                                "%s has the shop at %s" % (name, path))


class SocatRecipeTest(harness.ShopTest):
    def test_the_socat_recipe_serves_a_call_with_the_door_on_the_path(self):
        if shutil.which("socat") is None:
            self.skipTest("socat is not installed")
        if not harness.BUILD_DIR:
            self.skipTest("CORDAVEL_BUILD_DIR is not set")
        recipe = readme_block("socat TCP-LISTEN:2323,")
        self.assertIn("EXEC:'cordavel ", recipe)
        port = harness.free_port()
        # The recipe's line, on a free port of the loopback only.
        command = recipe.replace("TCP-LISTEN:2323,", "TCP-LISTEN:%d,bind=127.0.0.1," % port)
        prefix = tempfile.mkdtemp(prefix="cordavel-install-")
        self.addCleanup(shutil.rmtree, prefix, True)
        self.assertEqual(run(["cmake", "--install", harness.BUILD_DIR, "--prefix", prefix])
                         .returncode, 0)
        harness.copy_sample_shop(self.shop,
                                 source=os.path.join(prefix, "share", "cordavel", "shop"))
        env = harness.door_env(path=os.path.join(prefix, "bin"))
        log = tempfile.TemporaryFile()
        self.addCleanup(log.close)
        socat = subprocess.Popen(["sh", "-c", "exec " + command], cwd=self.shop.path, env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                                 start_new_session=True)
        try:
            caller = harness.Reader(harness.connect_when_listening(port))
            try:
                call_through(caller)
                caller.wait_for("returning you to the bbs")
            finally:
                caller.close()
        finally:
            os.killpg(socat.pid, signal.SIGTERM)
            socat.wait(60)
        log.seek(0)
        errors = log.read()
        self.assertIn(b"cordavel: Normal Termination", errors)
        self.assertNotIn(b"No such file", errors)


if __name__ == "__main__":
    unittest.main()
