#!/usr/bin/env python3
"""Time from a BBS closing the door's pseudo-terminal (the caller hung up: the door gets end of
file and SIGHUP) until the door has ended, with the door waiting at its title prompt.
Usage: bench/hangup.py BUILD/cordavel [runs]"""

import fcntl
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import termios
import time

door = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 50
shop = tempfile.mkdtemp(prefix="cordavel-hangup-")
try:
    os.makedirs(os.path.join(shop, "node1"))
    with open(os.path.join(shop, "cordavel.cfg"), "wb") as f:
        f.write(b"\r\n".join([b".", b"nowhere", b"0", b"TX", b"NO", b"WEIGHT", b"100", b"X"]) +
                b"\r\n")
    with open(os.path.join(shop, "node1", "DOOR.SYS"), "wb") as f:
        f.write(b"COM1:\r\n2400\r\n8\r\n1\r\n2400\r\nY\r\nY\r\nY\r\nY\r\nJOHN SMITH\r\nSPRINGFIELD\r\n"
                b"1\r\n2\r\nX\r\n10\r\n1\r\n12-22-26\r\n3600\r\n60\r\nGR\r\n23\r\n")

    def controlling_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    took = []
    for _ in range(runs):
        master, slave = os.openpty()
        proc = subprocess.Popen([door, "cordavel.cfg", "--drop", "node1", "--node", "1", "--line",
                                 "stdio"], cwd=shop, stdin=slave, stdout=slave, stderr=slave,
                                preexec_fn=controlling_terminal,
                                env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"})
        os.close(slave)
        seen = b""
        while b"Hit any key to continue." not in seen:
            select.select([master], [], [], 5)
            seen += os.read(master, 65536)
        time.sleep(0.05)  # the door is in its key wait now
        start = time.monotonic()
        os.close(master)
        os.waitpid(proc.pid, 0)
        took.append((time.monotonic() - start) * 1000)
        proc.returncode = 0
    took.sort()
    print("hang-up to exit, %d runs: median %.2f ms, p90 %.2f ms, max %.2f ms"
          % (runs, statistics.median(took), took[int(runs * 0.9) - 1], took[-1]))
finally:
    shutil.rmtree(shop, ignore_errors=True)
