"""`cordavel check`: the sample shop is sound (nothing printed, exit 0); each broken copy prints
the expected FILE:LINE: line and exits 1; the check changes no file of the shop."""

import os
import shutil
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def replace_line(shop, name, number, text):
    """Line NUMBER (from 1) of the CR LF file NAME becomes TEXT."""
    lines = shop.read(name).split(b"\r\n")
    lines[number - 1] = text.encode("latin-1")
    shop.write(name, b"\r\n".join(lines))


def drop_line(shop, name, number):
    lines = shop.read(name).split(b"\r\n")
    del lines[number - 1]
    shop.write(name, b"\r\n".join(lines))


def keep_lines(shop, name, count):
    lines = shop.read(name).split(b"\r\n")
    shop.write(name, b"".join(line + b"\r\n" for line in lines[:count]))


def snapshot(path):
    """Every file under PATH with its bytes and mode."""
    files = {}
    for root, _, names in os.walk(path):
        for name in names:
            full = os.path.join(root, name)
            with open(full, "rb") as f:
                files[os.path.relpath(full, path)] = (f.read(), os.stat(full).st_mode)
    return files


class ShopCheckTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        sample = os.path.join(harness.SOURCE_DIR, "shop")
        for name in os.listdir(sample):
            shutil.copy(os.path.join(sample, name), self.shop.file(name))

    def check(self, config="cordavel.cfg", **kwargs):
        result = subprocess.run([harness.BIN, "check", config], cwd=self.shop.path,
                                capture_output=True, timeout=harness.DEFAULT_TIMEOUT,
                                env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, **kwargs)
        return result.returncode, result.stdout.decode("latin-1"), result.stderr.decode("latin-1")

    def test_the_sample_shop_is_sound_under_every_method_and_nothing_changes(self):
        before = snapshot(self.shop.path)
        for config in ("cordavel.cfg", "weight.cfg", "range.cfg", "peritem.cfg", "noship.cfg"):
            with self.subTest(config):
                self.assertEqual(self.check(config), (0, "", ""))
        self.assertEqual(snapshot(self.shop.path), before)

    def test_each_broken_copy_names_its_file_and_line(self):
        cases = [
            ("a price with a dollar sign",
             lambda shop: replace_line(shop, "Catalog.dat", 9, "$24.50"),
             ["Catalog.dat:9: bad numeric format"]),
            ("a tax rate with a percent sign",
             lambda shop: replace_line(shop, "cordavel.cfg", 3, "8.25%"),
             ["cordavel.cfg:3: bad numeric format"]),
            ("an empty sysop level takes the password as the number",
             lambda shop: replace_line(shop, "cordavel.cfg", 7, ""),
             ["cordavel.cfg:8: bad numeric format"]),
            ("a configuration of four lines",
             lambda shop: keep_lines(shop, "cordavel.cfg", 4),
             ["cordavel.cfg:5: lines 5-8 missing, read as empty or 0"]),
            ("no password",
             lambda shop: replace_line(shop, "cordavel.cfg", 8, ""),
             ["cordavel.cfg:8: no sysop password: the orders are never offered"]),
            ("a weight below zero",
             lambda shop: replace_line(shop, "Catalog.dat", 10, "-5.5"),
             ["Catalog.dat:10: a weight below zero"]),
            ("a zone line the format does not match",
             lambda shop: replace_line(shop, "ZONES.DAT", 22, "716-729  3"),
             ['ZONES.DAT:22: not a zone line: "PPP Z" or "LLL-HHH Z" (Z the zone)']),
            ("a zone without its rate table",
             lambda shop: os.remove(shop.file("UPS3.DAT")),
             ["ZONES.DAT:21: zone 3 has no UPS3.DAT"]),
            ("a rate that is no number",
             lambda shop: replace_line(shop, "UPS2.DAT", 4, "4,10"),
             ["UPS2.DAT:4: bad numeric format"]),
            ("a missing display file",
             lambda shop: os.remove(shop.file("MENU.ASC")),
             ["MENU.ASC: display file missing"]),
            ("no drop file",
             lambda shop: os.remove(shop.file("DOOR.SYS")),
             ["cordavel.cfg:2: no DOOR.SYS or DOOR32.SYS in the drop-file directory"]),
            ("a missing configuration",
             lambda shop: os.remove(shop.file("cordavel.cfg")),
             ["cordavel.cfg: file not found"]),
            ("LF line ends are no problem",
             lambda shop: [shop.write(name, shop.read(name).replace(b"\r\n", b"\n"))
                           for name in os.listdir(shop.path)],
             []),
        ]
        for name, breakage, want in cases:
            with self.subTest(name), harness.Shop() as shop:
                for file in os.listdir(self.shop.path):
                    shutil.copy(self.shop.file(file), shop.file(file))
                breakage(shop)
                before = snapshot(shop.path)
                self.shop, saved = shop, self.shop
                try:
                    code, out, err = self.check()
                finally:
                    self.shop = saved
                self.assertEqual((out.splitlines(), err), (want, ""))
                self.assertEqual(code, 1 if want else 0)
                self.assertEqual(snapshot(shop.path), before, "the check changes nothing")

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run the check as another user")
    def test_a_working_directory_the_door_may_not_write(self):
        for root, dirs, files in os.walk(self.shop.path):
            for name in files:
                os.chmod(os.path.join(root, name), 0o644)
        os.chmod(self.shop.path, 0o755)
        code, out, err = self.check(user=65534, group=65534, extra_groups=[])
        self.assertEqual(out.splitlines(),
                         [".: the working directory cannot be written (WORK.DAT, ORDERS.TXT)"])
        self.assertEqual(code, 1)

    def test_a_second_configuration_is_a_usage_error(self):
        result = subprocess.run([harness.BIN, "check", "a.cfg", "b.cfg"], cwd=self.shop.path,
                                capture_output=True, timeout=harness.DEFAULT_TIMEOUT)
        self.assertEqual(result.returncode, 64)
        self.assertEqual(result.stderr, b"usage: cordavel check [CONFIG]\n")


if __name__ == "__main__":
    unittest.main()
