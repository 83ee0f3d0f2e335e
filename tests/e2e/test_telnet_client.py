"""A real telnet client (the system's telnet, on a pseudo-terminal) calls a door that listens for
it: character mode, line mode, the client's own telnet commands, and a 0xFF byte of a display
file."""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TELNET = shutil.which("telnet")
TITLE_PROMPT = b"Hit any key to continue."
STARTUP_PROMPT = b"STARTUP SCREEN"
MENU = b"THE MENU [\xff]\r\n"
ESCAPE = b"\x1d"  # Ctrl-], telnet's escape to its own command prompt


class TelnetClient:
    """telnet HOST PORT on a pseudo-terminal of its own; OUT holds what it wrote there."""

    def __init__(self, door, port, term="ansi", rows=25):
        self.door = door
        self.master, slave = harness.open_pty(80, rows)
        self.reader = harness.Reader(self.master)
        self.out = self.reader.data
        self.proc = subprocess.Popen([TELNET, "127.0.0.1", str(port)], stdin=slave, stdout=slave,
                                     stderr=slave, preexec_fn=harness.controlling_terminal,
                                     start_new_session=True,
                                     env={"PATH": "/usr/bin:/bin", "TERM": term})
        os.close(slave)

    def pump(self, seconds):
        """Take in what the client and the door write for SECONDS, or until the client's
        output ends."""
        end = time.monotonic() + seconds
        while time.monotonic() < end and not self.reader.closed:
            harness.pump([self.reader] + self.door.readers(), 0.02)

    def wait_for(self, text, since=0, timeout=harness.DEFAULT_TIMEOUT):
        """Wait until TEXT shows in what the client kept from offset SINCE on."""
        deadline = time.monotonic() + timeout
        while text not in self.out[since:]:
            if time.monotonic() > deadline:
                raise AssertionError("the client never showed %r\n%r\n%s"
                                     % (text, bytes(self.out[-1500:]), self.door.describe()))
            self.pump(0.05)

    def type(self, data):
        self.reader.send(data)

    def command(self, text):
        """A command at telnet's own prompt (Ctrl-] first)."""
        mark = len(self.out)
        self.type(ESCAPE)
        self.wait_for(b"telnet> ", since=mark)
        mark = len(self.out)
        self.type(text.encode("ascii") + b"\r")
        self.wait_for(b"\n", since=mark)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        os.close(self.master)


@unittest.skipUnless(TELNET, "no telnet client installed")
class TelnetClientTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_config()
        self.shop.write_door_sys(port="COM0:")
        self.shop.write("text/STARTUP.ANS", STARTUP_PROMPT + b"\r\n")
        self.shop.write("text/MENU.ANS", MENU)
        self.port = harness.free_port()
        self.door = harness.Door(self.shop, line="listen:127.0.0.1:%d" % self.port)
        self.addCleanup(self.door.close)
        self.door.wait_for_screen("Waiting for a caller on 127.0.0.1:%d" % self.port)
        self.telnet = TelnetClient(self.door, self.port)
        self.addCleanup(self.telnet.close)

    def assert_still_at(self, screen_text, not_text):
        """The door stays where it is for a while (nothing the client sent was a key)."""
        self.telnet.pump(0.8)
        self.door.drain()
        self.assertTrue(self.door.screen_has(screen_text), self.door.describe())
        self.assertFalse(self.door.screen_has(not_text), self.door.describe())

    def test_a_character_mode_call_from_title_to_goodbye(self):
        t = self.telnet
        t.wait_for(TITLE_PROMPT)
        self.assertIn(b"Cordavel Online Sales Door", t.out)
        self.assertIn(b"\xdb\xdb\xb1", t.out, "the banner's CP437 blocks")
        # The client's answers to the door's offers came in before the prompt; none was a key.
        self.assert_still_at("Hit any key to continue.", "STARTUP SCREEN")
        # Character mode: one key, no Enter, passes the prompt.
        t.type(b" ")
        t.wait_for(STARTUP_PROMPT)
        # Telnet commands typed through the client's prompt are no keys either.
        for command in ("send ayt", "send nop", "send brk", "send do 24", "send will 31"):
            t.command(command)
        self.assert_still_at("STARTUP SCREEN", "THE MENU")
        t.type(b" ")
        t.wait_for(b"THE MENU")
        t.pump(0.3)
        # The display file's 0xFF arrives as one 0xFF: the door doubled it, the client undid it.
        self.assertIn(MENU, t.out)
        self.assertNotIn(b"\xff\xff", t.out)
        t.type(b"q")
        t.wait_for(b"Now returning you to the bbs")
        self.assertIn(b"Thank you for using the Cordavel", t.out)
        self.assertEqual(self.door.wait_exit(), 0)
        self.assertTrue(self.door.screen_has("Normal Termination"), self.door.describe())

    def test_in_line_mode_a_newline_answers_one_prompt(self):
        t = self.telnet
        t.wait_for(TITLE_PROMPT)
        t.command("mode line")
        # Enter in line mode sends the line end as CR LF: the title passes, the start-up
        # screen's prompt does not.
        t.type(b"\r")
        t.wait_for(STARTUP_PROMPT)
        self.assert_still_at("STARTUP SCREEN", "THE MENU")
        t.type(b"\r")
        t.wait_for(b"THE MENU")
        self.assert_still_at("THE MENU", "Thank you for using")
        t.type(b"q\r")
        t.wait_for(b"Now returning you to the bbs")
        self.assertEqual(self.door.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
