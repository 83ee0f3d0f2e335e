"""A door started in the background of an interactive shell (`cordavel cfg --line fd:N &`): its
terminal's foreground is the shell's process group, with `stty tostop` set. The door leaves the
terminal to the shell (headless: the terminal's modes untouched, no screen drawn on it), writes its
console notes to standard error there without being stopped, and serves the whole call."""

import os
import socket
import subprocess
import sys
import termios
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_bbs_lines import whole_call  # noqa: E402

# The "shell": a session leader on the terminal (fd 0) that stays its foreground process group
# and starts the door in a process group of its own, as job control does for a command with &;
# it exits with the door's code (or 128 + the signal that stopped or killed it).
SHELL = r"""
import fcntl, os, sys, termios
os.setsid()
fcntl.ioctl(0, termios.TIOCSCTTY, 0)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.execv(sys.argv[1], sys.argv[1:])
_, status = os.waitpid(pid, os.WUNTRACED)
if os.WIFSTOPPED(status):
    print("stopped by signal %d" % os.WSTOPSIG(status), file=sys.stderr, flush=True)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    sys.exit(128 + os.WSTOPSIG(status))
sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
"""


class BackgroundStartTest(harness.ShopTest):
    def test_a_door_in_the_background_of_a_terminal_runs_headless_and_is_never_stopped(self):
        harness.copy_sample_shop(self.shop)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        modes = termios.tcgetattr(slave)
        modes[3] |= termios.TOSTOP
        termios.tcsetattr(slave, termios.TCSANOW, modes)
        before = termios.tcgetattr(slave)
        caller, door_end = socket.socketpair()
        self.addCleanup(caller.close)
        argv = [sys.executable, "-c", SHELL, harness.BIN, "cordavel.cfg", "--line",
                "fd:%d" % door_end.fileno()]
        shell = subprocess.Popen(argv, cwd=self.shop.path, stdin=slave, stdout=slave,
                                 stderr=slave, pass_fds=[door_end.fileno()],
                                 env=harness.door_env())
        door_end.close()
        self.addCleanup(lambda: shell.poll() is None and shell.kill())
        terminal = harness.Reader(master)
        reader = harness.Reader(caller)
        whole_call(reader, reader.send)
        self.assertEqual(shell.wait(timeout=harness.DEFAULT_TIMEOUT), 0)
        # What reached the terminal: the console notes on standard error, and no screen.
        deadline = time.monotonic() + 1
        while b"Normal Termination" not in terminal.data and time.monotonic() < deadline:
            terminal.pump(0.05)
        self.assertIn(b"cordavel: Reading Config File", terminal.data)
        self.assertIn(b"cordavel: Normal Termination", terminal.data)
        self.assertNotIn(b"\x1b[", terminal.data)
        self.assertEqual(termios.tcgetattr(slave), before)
        os.close(slave)


if __name__ == "__main__":
    unittest.main()
