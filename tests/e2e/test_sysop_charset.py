"""The sysop's terminal gets the local screen in UTF-8 when the locale says so, and in the PC's
own 8-bit characters otherwise."""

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

    def test_the_locale_chooses_utf8_or_the_pc_characters(self):
        cases = [
            # LC_ALL, further environment, whether the banner's full blocks arrive in UTF-8
            ("C.UTF-8", {}, True),
            ("en_US.utf8", {}, True),
            ("C", {"LANG": "en_US.UTF-8"}, False),  # LC_ALL rules over LANG
            ("", {"LC_CTYPE": "de_DE.UTF-8", "LANG": "C"}, True),
            ("", {"LANG": "en_GB.UTF-8"}, True),
            ("", {"LANG": "POSIX"}, False),
            ("", {}, False),
        ]
        for lc_all, env, utf8 in cases:
            with self.subTest(lc_all=lc_all, env=env):
                with harness.Door(self.shop, locale=lc_all, env=env) as door:
                    # The title screen's banner is made of full blocks.
                    door.wait_for(lambda: FULL_BLOCK_UTF8 in door.sysop_bytes or
                                  FULL_BLOCK_CP437 in door.sysop_bytes,
                                  what="the banner on the sysop's terminal")
                    door.drain()
                    self.assertEqual(FULL_BLOCK_UTF8 in door.sysop_bytes, utf8)
                    self.assertEqual(FULL_BLOCK_CP437 in door.sysop_bytes, not utf8)
                    harness.quit_call(door)
                    self.assertEqual(door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
