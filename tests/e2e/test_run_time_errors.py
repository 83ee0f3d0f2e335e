"""Run-time errors end to end: the seven-line report on the sysop's screen and appended to
CORDAVEL.LOG, and the error number as the exit code the BBS receives."""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

DATE_LINE = re.compile(r"^Date : \d\d-\d\d-\d\d At \d\d:\d\d:\d\d$")
HEX_LINE = {"Segment": re.compile(r"^  Segment: [0-9A-F]{4}$"),
            "Offset": re.compile(r"^  Offset:  [0-9A-F]{4}$")}


def report_on_screen(door):
    """The seven report lines as the sysop's screen shows them."""
    rows = [door.screen_line(n) for n in range(1, 26)]
    at = rows.index("Run-time error occurred")
    return rows[at - 1:at + 6]


def check_report(test, lines, number, error_text):
    test.assertEqual(len(lines), 7, lines)
    test.assertRegex(lines[0], DATE_LINE)
    test.assertEqual(lines[1:5], ["Run-time error occurred", "Exitcode = %d" % number,
                                  error_text, "Address of error:"])
    test.assertRegex(lines[5], HEX_LINE["Segment"])
    test.assertRegex(lines[6], HEX_LINE["Offset"])
    test.assertNotEqual(lines[6], "  Offset:  0000", "the error names the line of its check")


def log_lines(shop):
    data = shop.read("CORDAVEL.LOG")
    assert data is not None, "CORDAVEL.LOG was not written"
    assert data.endswith(b"\r\n"), data
    return data[:-2].decode("latin-1").split("\r\n")


class RunTimeErrorTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_door_sys()

    def run_door(self, **kwargs):
        door = harness.run_door(self.shop, **kwargs)
        self.assertEqual(door.caller, b"", "the caller hears nothing of a configuration error")
        return door

    def test_missing_configuration_is_reported_logged_and_appended_on_each_run(self):
        first = self.run_door(config="nowhere.cfg")
        self.assertEqual(first.returncode, 2)
        screen = report_on_screen(first)
        check_report(self, screen, 2, "DOS ERROR      :File not found")
        logged = log_lines(self.shop)
        self.assertEqual(len(logged), 7)
        check_report(self, logged, 2, "DOS ERROR      :File not found")
        self.assertEqual(logged[1:], screen[1:], "the log holds the console's report")

        second = self.run_door(config="nowhere.cfg")
        self.assertEqual(second.returncode, 2)
        logged = log_lines(self.shop)
        self.assertEqual(len(logged), 14, "a second report is appended, seven lines")
        check_report(self, logged[:7], 2, "DOS ERROR      :File not found")
        check_report(self, logged[7:], 2, "DOS ERROR      :File not found")

    def test_configuration_errors_give_their_numbers(self):
        cases = [
            ("tax rate 6%", {"tax_rate": "6%"}, "cordavel.cfg", 106,
             "I/O ERROR      :Bad numeric format",
             "cordavel: cordavel.cfg line 3: bad numeric format"),
            ("sysop level out of range", {"sysop_level": "40000"}, "cordavel.cfg", 106,
             "I/O ERROR      :Bad numeric format",
             "cordavel: cordavel.cfg line 7: bad numeric format"),
            ("directory of the path missing", {}, "missing/cordavel.cfg", 3,
             "DOS ERROR      :Path not found", "cordavel: missing/cordavel.cfg: path not found"),
        ]
        for name, fields, config, number, text, note in cases:
            with self.subTest(name):
                log = self.shop.file("CORDAVEL.LOG")
                if os.path.exists(log):
                    os.remove(log)
                self.shop.write_config(**fields)
                door = self.run_door(config=config)
                self.assertEqual(door.returncode, number)
                check_report(self, report_on_screen(door), number, text)
                rows = [door.screen_line(n) for n in range(1, 26)]
                self.assertEqual(rows[rows.index("Run-time error occurred") + 6], note)
                check_report(self, log_lines(self.shop), number, text)
                self.assertFalse(door.screen_has("Reading Door.sys"),
                                 "nothing after the configuration runs")

    def test_configuration_from_standard_input(self):
        self.shop.write_config(name="unused.cfg", tax_rate="6%")
        data = self.shop.read("unused.cfg")
        door = self.run_door(config=None, stdin_data=data)
        self.assertEqual(door.returncode, 106)
        check_report(self, report_on_screen(door), 106, "I/O ERROR      :Bad numeric format")

    def test_headless_door_writes_the_report_to_standard_error(self):
        door = self.run_door(config="nowhere.cfg", sysop=None)
        self.assertEqual(door.returncode, 2)
        err = door.stderr.decode("latin-1").splitlines()
        self.assertIn("cordavel: Reading Config File", err)
        report = [line[len("cordavel: "):] for line in err[err.index("cordavel: Reading Config File") + 1:]]
        check_report(self, report[:7], 2, "DOS ERROR      :File not found")
        # One line more says where: the file as the door was told it.
        self.assertEqual(report[7:], ["nowhere.cfg: file not found"])
        self.assertEqual(door.stdout, b"")
        check_report(self, log_lines(self.shop), 2, "DOS ERROR      :File not found")

    def test_caller_on_standard_input_and_output_gets_nothing_and_standard_error_stays_empty(self):
        door = self.run_door(config="nowhere.cfg", line="stdio", sysop=None)
        self.assertEqual(door.returncode, 2)
        self.assertEqual(door.stderr, b"")
        check_report(self, log_lines(self.shop), 2, "DOS ERROR      :File not found")

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run the door as another user")
    def test_a_working_directory_the_door_may_not_write_still_shows_the_report(self):
        # The door runs as user nobody in a directory it may read but not write: the first
        # order cannot make its work file, and CORDAVEL.LOG cannot be made either.
        harness.copy_sample_shop(self.shop, ("Catalog.dat",))
        self.shop.write_config(text_path="")
        for root, dirs, files in os.walk(self.shop.path):
            for name in dirs:
                os.chmod(os.path.join(root, name), 0o755)
            for name in files:
                os.chmod(os.path.join(root, name), 0o644)
        os.chmod(self.shop.path, 0o755)
        nobody = 65534
        for sysop in ("pty", None):
            with self.subTest(sysop=sysop):
                with harness.Door(self.shop, sysop=sysop, user=nobody) as door:
                    door.wait_for_caller("Hit any key to continue.")
                    door.send_caller(" ")
                    door.wait_for_caller("missing file: ")
                    door.send_caller("b")
                    door.wait_for_caller("To process your order.")
                    door.send_caller("o")
                    door.wait_for_caller("desired: ")
                    door.send_caller("1\r")
                    self.assertEqual(door.wait_exit(), 5)
                if sysop:
                    rows = [door.screen_line(n) for n in range(1, 26)]
                    at = rows.index("Run-time error occurred")
                    check_report(self, rows[at - 1:at + 6], 5, "DOS ERROR      :File access denied")
                    self.assertEqual(rows[at + 6], "cordavel: WORK.DAT: file access denied")
                    self.assertEqual(rows[at + 7], "cordavel: CORDAVEL.LOG: file access denied, "
                                                   "the report above is not logged")
                else:
                    err = door.stderr.decode("latin-1").splitlines()
                    at = err.index("cordavel: Run-time error occurred")
                    report = [line[len("cordavel: "):] for line in err[at - 1:at + 6]]
                    check_report(self, report, 5, "DOS ERROR      :File access denied")
                    self.assertEqual(err[at + 6:], [
                        "cordavel: WORK.DAT: file access denied",
                        "cordavel: CORDAVEL.LOG: file access denied, the report above is not "
                        "logged"])
                self.assertFalse(self.shop.exists("CORDAVEL.LOG"))


if __name__ == "__main__":
    unittest.main()
