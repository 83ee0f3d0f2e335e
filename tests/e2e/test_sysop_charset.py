"""The sysop's terminal gets the local screen in UTF-8 unless the locale names another character
set (then the PC's own 8-bit characters, or ASCII look-alikes for an ASCII locale), or as
--sysop-charset says."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

FULL_BLOCK_UTF8 = "\u2588".encode("utf-8")
FULL_BLOCK_CP437 = b"\xdb"


class SysopCharacterSetTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_config()
        self.shop.write_door_sys()

    def test_the_locale_or_the_option_chooses_the_characters(self):
        cases = [
            # LC_ALL, further environment, options, what the banner's full blocks arrive as
            ("C.UTF-8", {}, [], "utf8"),
            ("en_US.utf8", {}, [], "utf8"),
            ("", {"LC_CTYPE": "de_DE.UTF-8", "LANG": "C"}, [], "utf8"),
            ("", {"LANG": "en_GB.UTF-8"}, [], "utf8"),
            # No character set named: UTF-8, what the sysop's terminal most likely speaks.
            ("C", {"LANG": "en_US.ISO-8859-1"}, [], "utf8"),  # LC_ALL rules over LANG
            ("", {"LANG": "POSIX"}, [], "utf8"),
            ("", {}, [], "utf8"),
            ("", {"LANG": "en_US.ISO-8859-1"}, [], "cp437"),
            ("", {"LC_CTYPE": "C.ASCII", "LANG": "en_US.UTF-8"}, [], "ascii"),
            ("C.UTF-8", {}, ["--sysop-charset", "cp437"], "cp437"),
            ("C.UTF-8", {}, ["--sysop-charset=ascii"], "ascii"),
            ("", {"LANG": "en_US.ISO-8859-1"}, ["--sysop-charset", "utf8"], "utf8"),
        ]
        for lc_all, env, args, charset in cases:
            with self.subTest(lc_all=lc_all, env=env, args=args):
                with harness.Door(self.shop, locale=lc_all, env=env, args=args) as door:
                    # The title screen's banner is made of full blocks.
                    door.wait_for_screen("Cordavel Online Sales Door")
                    door.wait_for_caller("Hit any key to continue.")
                    door.drain()
                    shown = bytes(door.sysop_bytes)
                    self.assertEqual(FULL_BLOCK_UTF8 in shown, charset == "utf8")
                    self.assertEqual(FULL_BLOCK_CP437 in shown, charset == "cp437")
                    if charset == "ascii":
                        self.assertTrue(all(b < 0x80 for b in shown))
                        self.assertIn(b"#####", shown)
                    harness.quit_call(door)
                    self.assertEqual(door.wait_exit(), 0)

    def test_an_unknown_charset_is_a_usage_error(self):
        with harness.Door(self.shop, args=["--sysop-charset", "latin1"]) as door:
            self.assertEqual(door.wait_exit(), 64)
        self.assertIn(b"--sysop-charset latin1: use utf8, cp437 or ascii", door.stderr)


if __name__ == "__main__":
    unittest.main()
