"""A sysop's terminal that stops reading (a stalled ssh session, a suspended terminal window):
the door never waits for it. Its pseudo-terminal is never read from, so it fills; the caller
still gets every screen, SIGTERM and the caller's hang-up end the door within a quarter second
with exit code 0, and the terminal's modes are restored."""

import os
import select
import signal
import sys
import termios
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

DUE_WITHIN = 0.25
MENU = b"THE MENU\r\n"
PROMPT = b"Hit any key to continue"
# Lines that differ from the menu's, so that every screen is a large frame for the sysop.
INSTRUCTIONS = b"".join(b"%02d " % n + bytes([65 + n]) * 76 + b"\r\n" for n in range(22))


def terminal_full(door):
    """Whether the sysop's terminal has no room left for the door's output (it is never read,
    so once full it takes no more than the odd few bytes the kernel frees)."""
    _, writable, _ = select.select([], [door._slave], [], 0)
    return not writable


class StuckSysopTest(harness.ShopTest):
    def setUp(self):
        super().setUp()
        self.shop.write_config()
        self.shop.write_door_sys(graphics="NG", minutes="60")
        self.shop.write("text/MENU.ASC", MENU)
        self.shop.write("text/INSTRUCT.ASC", INSTRUCTIONS)

    def one_round(self, door):
        """The instructions and back to the menu; each screen reaches the caller."""
        mark = len(door.caller)
        door.send_caller(b"i")
        door.wait_for(lambda: door.caller.find(PROMPT, mark) >= 0, what="the instructions")
        self.assertIn(INSTRUCTIONS, bytes(door.caller[mark:]))
        mark = len(door.caller)
        door.send_caller(b" ")
        door.wait_for(lambda: door.caller.find(MENU, mark) >= 0, what="the menu")

    def a_stuck_terminal(self, door):
        """To the menu with the sysop's terminal never read, then rounds until it is full and a
        few more on a full terminal."""
        door.wait_for_caller(b"Hit any key to continue.")
        door.send_caller(b" ")
        door.wait_for_caller(MENU)
        rounds = 0
        while not terminal_full(door):
            rounds += 1
            self.assertLess(rounds, 100, "the sysop's terminal never filled")
            self.one_round(door)
        for _ in range(3):
            self.one_round(door)

    def test_the_call_goes_on_and_each_ending_comes_in_time(self):
        cases = [
            ("SIGTERM", lambda door: door.proc.send_signal(signal.SIGTERM)),
            ("the caller hangs up", lambda door: door.hang_up()),
        ]
        for name, act in cases:
            with self.subTest(name):
                with harness.Door(self.shop) as door:
                    door.sysop_reading = False
                    self.a_stuck_terminal(door)
                    act(door)
                    took = door.time_to_exit()
                    self.assertEqual(door.wait_exit(), 0, door.describe())
                    self.assertLess(took, DUE_WITHIN, name)
                    # The raw modes taken for the sysop's keys are given back.
                    self.assertEqual(termios.tcgetattr(door._slave)[3] & (termios.ICANON |
                                                                          termios.ECHO),
                                     termios.ICANON | termios.ECHO)


if __name__ == "__main__":
    unittest.main()
