#!/usr/bin/env python3
"""Processor time the real door spends on a flood of caller input at a prompt.

The door runs on a scratch shop with the caller on a TCP connection (--line fd:N, an accepted
socket on 127.0.0.1) and no sysop terminal. At the main menu's key prompt the caller sends SIZE
bytes (1 MiB by default) of "x", which the menu ignores, and then "i"; once the instructions'
missing-file line arrives every byte of the flood has been taken. The door's own processor time
(/proc/PID/schedstat, in nanoseconds) is read before the flood and at that point.
Usage: bench/flood_cpu.py BINARY [SIZE]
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


def tcp_pair():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    caller = socket.create_connection(listener.getsockname())
    door_end, _ = listener.accept()
    listener.close()
    return caller, door_end


def wait_for(caller, received, text, deadline):
    while text not in received:
        if time.monotonic() > deadline:
            raise SystemExit("%r never arrived" % text)
        ready, _, _ = select.select([caller], [], [], 0.5)
        if ready:
            received += caller.recv(65536)
    return received


def main():
    binary = os.path.abspath(sys.argv[1])
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 1 << 20
    shop = tempfile.mkdtemp(prefix="cordavel-flood-")
    try:
        lines = ["", ".", "0.06", "TX", "YES", "WEIGHT", "100", "SECRET"]
        with open(os.path.join(shop, "cordavel.cfg"), "wb") as f:
            f.write("".join(l + "\r\n" for l in lines).encode())
        door_sys = ["COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "JOHN SMITH",
                    "SPRINGFIELD", "555-0100", "555-0101", "X", "10", "1", "12-22-26", "3600",
                    "60", "GR", "23"]
        with open(os.path.join(shop, "DOOR.SYS"), "wb") as f:
            f.write("".join(l + "\r\n" for l in door_sys).encode())
        caller, door_end = tcp_pair()
        proc = subprocess.Popen([binary, "cordavel.cfg", "--line", "fd:%d" % door_end.fileno()],
                                cwd=shop, pass_fds=[door_end.fileno()],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        door_end.close()
        deadline = time.monotonic() + 10
        received = wait_for(caller, b"", b"Hit any key to continue.", deadline)
        caller.sendall(b" ")
        received = wait_for(caller, received, b"MENU.ANS", deadline)
        time.sleep(0.2)  # let the door settle into its key wait
        before = cpu_ns(proc.pid)
        start = time.monotonic()
        caller.sendall(b"x" * size + b"i")
        received = wait_for(caller, received, b"INSTRUCT.ANS", time.monotonic() + 120)
        after = cpu_ns(proc.pid)
        took = time.monotonic() - start
        proc.kill()
        proc.wait()
        print("real door, %d bytes at the menu prompt: %.3f CPU seconds (%.3f s wall)"
              % (size, (after - before) / 1e9, took))
    finally:
        shutil.rmtree(shop, ignore_errors=True)


if __name__ == "__main__":
    main()
