#!/usr/bin/env python3
"""Processor time of the real door while it waits for the caller's key.

The door runs on a scratch shop with the caller on a socket (--line fd:N) and no sysop terminal.
Once the title screen's prompt has reached the caller, the door's own processor time
(/proc/PID/schedstat, in nanoseconds) is read, the caller types nothing for SECONDS, and the time
is read again. Usage: bench/idle_door.py BINARY [SECONDS]
"""

import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time


def cpu_ns(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


def main():
    binary = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    shop = tempfile.mkdtemp(prefix="cordavel-idle-")
    try:
        lines = ["", ".", "0.06", "TX", "YES", "WEIGHT", "100", "SECRET"]
        with open(os.path.join(shop, "cordavel.cfg"), "wb") as f:
            f.write("".join(l + "\r\n" for l in lines).encode())
        door_sys = ["COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "JOHN SMITH",
                    "SPRINGFIELD", "555-0100", "555-0101", "X", "10", "1", "12-22-26", "3600",
                    "60", "GR", "23"]
        with open(os.path.join(shop, "DOOR.SYS"), "wb") as f:
            f.write("".join(l + "\r\n" for l in door_sys).encode())
        caller, door_end = socket.socketpair()
        proc = subprocess.Popen([binary, "cordavel.cfg", "--line", "fd:%d" % door_end.fileno()],
                                cwd=shop, pass_fds=[door_end.fileno()],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        door_end.close()
        received = b""
        deadline = time.monotonic() + 10
        while b"Hit any key to continue." not in received:
            if time.monotonic() > deadline:
                raise SystemExit("the title prompt never arrived")
            ready, _, _ = select.select([caller], [], [], 0.5)
            if ready:
                received += caller.recv(65536)
        time.sleep(0.2)  # let the door settle into its wait
        before = cpu_ns(proc.pid)
        time.sleep(seconds)
        after = cpu_ns(proc.pid)
        proc.kill()
        proc.wait()
        print("real door, waiting %.0f s at the title prompt: %.6f CPU seconds"
              % (seconds, (after - before) / 1e9))
    finally:
        shutil.rmtree(shop, ignore_errors=True)


if __name__ == "__main__":
    main()
