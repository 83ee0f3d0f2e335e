"""`cordavel check`: the sample shop is sound (one line saying what was read, ending "ready", exit
0); each broken copy prints the expected FILE:LINE: lines, then the summary, and exits 1; the
check changes no file of the shop."""

import os
import shutil
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


SAMPLE_SUMMARY = ("12 items, 8 zone tables, shipping by weight, tax 8.25% in TX; DOOR.SYS (full "
                  "form): a local call from Local Sysop, level 10, 60 minutes: ready")


def replace_line(shop, name, number, text):
    """Line NUMBER (from 1) of the CR LF file NAME becomes TEXT (bytes, or text in Latin-1)."""
    lines = shop.read(name).split(b"\r\n")
    lines[number - 1] = text if isinstance(text, bytes) else text.encode("latin-1")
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
        harness.copy_sample_shop(self.shop)

    def check(self, config="cordavel.cfg", **kwargs):
        result = subprocess.run([harness.BIN, "check", config], cwd=self.shop.path,
                                capture_output=True, timeout=harness.DEFAULT_TIMEOUT,
                                env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, **kwargs)
        return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")

    def test_the_sample_shop_is_sound_under_every_method_and_nothing_changes(self):
        before = snapshot(self.shop.path)
        drop = "; DOOR.SYS (full form): a local call from Local Sysop, level 10, 60 minutes: ready"
        for config, summary in [
                ("cordavel.cfg", SAMPLE_SUMMARY),
                ("weight.cfg", SAMPLE_SUMMARY),
                ("range.cfg", "12 items, shipping by range (5 ranges), tax 8.25% in TX" + drop),
                ("peritem.cfg", "12 items, shipping per item, tax 8.25% in TX" + drop),
                ("noship.cfg", "12 items, no shipping or tax" + drop)]:
            with self.subTest(config):
                self.assertEqual(self.check(config), (0, summary + "\n", ""))
        self.assertEqual(snapshot(self.shop.path), before)

    def test_the_summary_says_what_the_drop_file_gave(self):
        items = "12 items, 8 zone tables, shipping by weight, tax 8.25% in TX; "
        cases = [
            ("a full DOOR.SYS of a remote call",
             lambda shop: shop.write_door_sys(directory=".", port="COM2:", name="JANE Q PUBLIC",
                                              security="100", minutes="45"),
             "DOOR.SYS (full form): a call on COM2 from Jane Q Public, level 100, 45 minutes"),
            ("a short DOOR.SYS",
             lambda shop: shop.write_lines("DOOR.SYS", ["MARY SMITH", "0", "2400", "30", "GR",
                                                        "x"]),
             "DOOR.SYS (short form): a local call from Mary Smith, level 0, 30 minutes"),
            ("a DOOR32.SYS of a telnet call",
             lambda shop: [os.remove(shop.file("DOOR.SYS")),
                           shop.write_lines("DOOR32.SYS", ["2", "5", "38400", "Some BBS", "12",
                                                           "mary-ann van dyke", "MAD", "10", "45",
                                                           "1", "3"])],
             "DOOR32.SYS: a telnet call from Mary-Ann Van Dyke, level 10, 45 minutes"),
        ]
        for name, drop_file, want in cases:
            with self.subTest(name):
                for stale in ("DOOR.SYS", "DOOR32.SYS"):
                    if self.shop.exists(stale):
                        os.remove(self.shop.file(stale))
                shutil.copy(os.path.join(harness.SOURCE_DIR, "shop", "DOOR.SYS"),
                            self.shop.file("DOOR.SYS"))
                drop_file(self.shop)
                self.assertEqual(self.check(), (0, items + want + ": ready\n", ""))

    def test_a_catalogue_in_utf8_is_ready_and_named_in_the_summary(self):
        replace_line(self.shop, "Catalog.dat", 7, "Crème Brûlée Skillet".encode("utf-8"))
        self.assertEqual(self.check(), (0, SAMPLE_SUMMARY.replace(
            "in TX;", "in TX, converted from UTF-8: Catalog.dat;") + "\n", ""))

    def test_help_and_the_configuration_on_standard_input(self):
        result = subprocess.run([harness.BIN, "check", "--help"], capture_output=True,
                                timeout=harness.DEFAULT_TIMEOUT)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(result.stdout.startswith(b"usage: cordavel check [CONFIG]\n"))
        with open(self.shop.file("cordavel.cfg"), "rb") as config:
            result = subprocess.run([harness.BIN, "check"], cwd=self.shop.path, stdin=config,
                                    capture_output=True, timeout=harness.DEFAULT_TIMEOUT)
        self.assertEqual((result.returncode, result.stdout.decode(), result.stderr),
                         (0, SAMPLE_SUMMARY + "\n", b""))

    def test_each_broken_copy_names_its_file_and_line(self):
        utf8_name = "Crème Brûlée Torch — Café Edition".encode("utf-8")
        cases = [
            # What the door did with these without a word: each is named now.
            ("a gap in ZONES.DAT",
             lambda shop: shop.write("ZONES.DAT", shop.read("ZONES.DAT").replace(
                 b"386-397 4\r\n", b"")),
             ['ZONES.DAT: no zone for the zip prefixes 386-397: callers there get "Zone not '
              'found" and cannot check out']),
            ("a shipping switch of Yes",
             lambda shop: replace_line(shop, "cordavel.cfg", 5, "Yes"),
             ["cordavel.cfg:5: 'Yes' switches shipping off, and the tax question with it: only "
              "YES or yes switches shipping on"]),
            ("a method of weight",
             lambda shop: replace_line(shop, "cordavel.cfg", 6, "weight"),
             ["cordavel.cfg:6: 'weight' charges shipping per item (PERITEM), not by WEIGHT: the "
              "door takes only WEIGHT, RANGE or PERITEM, in capitals"]),
            ("a password in small letters",
             lambda shop: replace_line(shop, "cordavel.cfg", 8, "opensesame"),
             ["cordavel.cfg:8: the password has small letters, so it can never be typed: the "
              "review upper-cases what the sysop types and compares it with line 8 as written; "
              "write it in capitals"]),
            ("a blank line after the last item",
             lambda shop: shop.write("Catalog.dat", shop.read("Catalog.dat") + b"\r\n"),
             ['Catalog.dat:73: item 13 is empty: callers get a page with no name and "Price: $ '
              '0.00"; end the file right after the last item\'s sixth line']),
            ("a UTF-8 item name with a character CP437 lacks",
             lambda shop: replace_line(shop, "Catalog.dat", 7, utf8_name),
             ["Catalog.dat:7: '\u2014' (U+2014) has no CP437 form: the door shows and stores it "
              "as ?"]),
            ("a UTF-8 closing text with a character CP437 lacks",
             lambda shop: shop.write("COMPANY.DAT", "Thanks! Café prices in €\r\n".encode()),
             ["COMPANY.DAT:1: '\u20ac' (U+20AC) has no CP437 form: the door shows it as ?"]),
            ("a Latin-1 item name",
             lambda shop: replace_line(shop, "Catalog.dat", 7, b"Caf\xe9 Skillet"),
             ["Catalog.dat:7: 'Caf\u0398 Skillet' is not UTF-8, so the file reads as CP437, "
              "where byte E9h is '\u0398': is it in another character set? Save it as UTF-8 or "
              "CP437"]),
            ("a description line deleted",
             lambda shop: drop_line(shop, "Catalog.dat", 11),
             ["Catalog.dat:16: line 16 is item 3's shipping weight in pounds (method WEIGHT): "
              "'Bakes bread, braises a roast and simm...' is not a number; is a line missing "
              "above? The door stops here with run-time error 106."]),
            ("a wrong text directory",
             lambda shop: replace_line(shop, "cordavel.cfg", 1, "nosuchdir"),
             ["cordavel.cfg:1: the text directory 'nosuchdir' does not exist: the menu, the "
              "instructions and COMPANY.DAT are looked for there"]),
            ("a display file missing from a text directory",
             lambda shop: [replace_line(shop, "cordavel.cfg", 1, "Text"),
                           os.mkdir(shop.file("Text"))] +
             [shutil.move(shop.file(name), shop.file("Text/" + name))
              for name in ("MENU.ANS", "INSTRUCT.ANS", "INSTRUCT.ASC", "COMPANY.DAT")],
             ["Text/MENU.ASC: display file missing (the text directory is cordavel.cfg:1)"]),
            ("an orders file that others may read",
             lambda shop: [shop.write("ORDERS.TXT", b""), os.chmod(shop.file("ORDERS.TXT"), 0o644)],
             ["ORDERS.TXT: mode 0644 lets other users read the card numbers stored in it (chmod "
              "600 makes it private)"]),
            ("a price with a dollar sign",
             lambda shop: replace_line(shop, "Catalog.dat", 9, "$24.50"),
             ["Catalog.dat:9: line 9 is item 2's price: '$24.50' is not a number (write it like "
              "24.50: digits and a point, no $, comma or %). The door stops here with run-time "
              "error 106."]),
            ("a tax rate with a percent sign",
             lambda shop: replace_line(shop, "cordavel.cfg", 3, "8.25%"),
             ["cordavel.cfg:3: line 3 is the tax rate: '8.25%' is not a number (write it like "
              "0.0825 for 8.25 %: digits and a point, no $, comma or %). The door stops here with "
              "run-time error 106."]),
            ("an empty sysop level takes the password as the number",
             lambda shop: replace_line(shop, "cordavel.cfg", 7, ""),
             ["cordavel.cfg:8: line 7 is empty, so line 8 is read as the sysop level: 'OPENSESAME' "
              "is not a number; is a line missing above? The door stops here with run-time error "
              "106."]),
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
             ['ZONES.DAT:22: not a zone line: "PPP Z" or "LLL-HHH Z" (Z the zone)',
              'ZONES.DAT: no zone for the zip prefixes 716-729: callers there get "Zone not '
              'found" and cannot check out']),
            ("letter prefixes alone leave no digits out, and their zone needs its table",
             lambda shop: [shop.write("ZONES.DAT", b"A00-Z99 9\r\nB00 1\r\n")],
             ["ZONES.DAT:1: zone 9 has no UPS9.DAT"]),
            ("no zone line at all",
             lambda shop: shop.write("ZONES.DAT", b"; zones to come\r\n"),
             ['ZONES.DAT: no zone lines: every caller gets "Zone not found"']),
            ("a zone without its rate table",
             lambda shop: os.remove(shop.file("UPS3.DAT")),
             ["ZONES.DAT:21: zone 3 has no UPS3.DAT"]),
            ("a rate that is no number",
             lambda shop: replace_line(shop, "UPS2.DAT", 4, "4,10"),
             ["UPS2.DAT:4: line 4: '4,10' is not a number (write it like 24.50: digits and a "
              "point, no $, comma or %). The door stops at it with run-time error 106."]),
            ("a missing display file",
             lambda shop: os.remove(shop.file("MENU.ASC")),
             ["MENU.ASC: display file missing (the text directory is cordavel.cfg:1)"]),
            ("no drop file",
             lambda shop: os.remove(shop.file("DOOR.SYS")),
             ["cordavel.cfg:2: no DOOR.SYS or DOOR32.SYS in the drop-file directory '.'"]),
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
                lines = out.splitlines()
                self.assertEqual((lines[:-1], err), (want, ""))
                if want:
                    problems = "1 problem above" if len(want) == 1 else "problems above"
                    self.assertTrue(lines[-1].endswith(problems), lines[-1])
                else:
                    self.assertEqual(lines[-1], SAMPLE_SUMMARY)
                self.assertEqual(code, 1 if want else 0)
                self.assertEqual(snapshot(shop.path), before, "the check changes nothing")

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run the check as another user")
    def test_a_working_directory_the_door_may_not_write(self):
        for root, dirs, files in os.walk(self.shop.path):
            for name in files:
                os.chmod(os.path.join(root, name), 0o644)
        os.chmod(self.shop.path, 0o755)
        code, out, err = self.check(user=65534, group=65534, extra_groups=[])
        self.assertEqual(out.splitlines()[:-1],
                         [".: the working directory cannot be written (WORK.DAT, ORDERS.TXT)"])
        self.assertEqual(code, 1)

    def test_a_second_configuration_is_a_usage_error(self):
        result = subprocess.run([harness.BIN, "check", "a.cfg", "b.cfg"], cwd=self.shop.path,
                                capture_output=True, timeout=harness.DEFAULT_TIMEOUT)
        self.assertEqual(result.returncode, 64)
        self.assertTrue(result.stderr.startswith(b"usage: cordavel check [CONFIG]\n"))


if __name__ == "__main__":
    unittest.main()
