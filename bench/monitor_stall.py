"""A watcher that never reads must not slow the caller: the menu's paint to the caller, timed from
the key that leaves the instructions to the menu's last byte, in four calls of the real door on the
sample shop (the caller on a socket pair, no sysop terminal):

  no monitor        --no-monitor
  monitor, alone    --monitor, nobody watching
  reading watcher   --monitor, one watcher that takes every frame
  stalled watcher   --monitor, one watcher that connects and never reads a byte

The stalled watcher's passes are the ones made before the door drops it (it takes nothing for five
seconds); afterwards the script checks that the door did drop it. Run through
bench/monitor_stall.sh, which builds the release binary first.
"""

import argparse
import os
import socket
import statistics
import sys
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import menu_call  # noqa: E402

WARM_UP = 50  # passes first, not counted
STALL_WINDOW = 4.0  # seconds: the door drops a watcher that has taken nothing for five


def start(binary, args):
    """The door with ARGS added to its command line, at the menu, warmed up."""
    call = menu_call.start_call(binary, "headless", "C.UTF-8", peak=False, args=args)
    for _ in range(WARM_UP):
        menu_call.one_pass(call)
    return call


def connect(call):
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(os.path.join(call.dir, "door.sock"))
    return sock


def drain(sock, stop):
    """Take every byte the door sends until STOP is set (a watcher that keeps up)."""
    sock.settimeout(0.1)
    while not stop.is_set():
        try:
            if not sock.recv(1 << 16):
                return
        except socket.timeout:
            continue


def passes(call, count, window=None):
    times = []
    started = time.monotonic()
    while len(times) < count and (window is None or time.monotonic() - started < window):
        seconds, _ = menu_call.one_pass(call)
        times.append(seconds * 1e6)
    return times


def dropped(sock):
    """Whether the door has closed on SOCK, and how many bytes it had sent there: everything is
    read, then the end of file looked for."""
    sock.settimeout(2.0)
    waiting = 0
    try:
        while True:
            chunk = sock.recv(1 << 16)
            if not chunk:
                return True, waiting
            waiting += len(chunk)
    except socket.timeout:
        return False, waiting


def report(name, times):
    times = sorted(times)
    p90 = times[int(len(times) * 0.9) - 1]
    print("%-18s %6d %10.0f %10.0f %10.0f %10.0f"
          % (name, len(times), statistics.median(times), statistics.mean(times), p90, times[-1]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--passes", type=int, default=300)
    options = parser.parse_args()
    for round_number in (1, 2):
        print("round %d: menu paint to the caller, microseconds" % round_number)
        print("%-18s %6s %10s %10s %10s %10s" % ("", "passes", "median", "mean", "p90", "max"))
        one_round(options)


def one_round(options):

    call = start(options.binary, ["--no-monitor"])
    report("no monitor", passes(call, options.passes))
    call.finish()

    call = start(options.binary, ["--monitor", "door.sock"])
    report("monitor, alone", passes(call, options.passes))
    call.finish()

    call = start(options.binary, ["--monitor", "door.sock"])
    watcher = connect(call)
    stop = threading.Event()
    reader = threading.Thread(target=drain, args=(watcher, stop))
    reader.start()
    report("reading watcher", passes(call, options.passes))
    stop.set()
    reader.join()
    watcher.close()
    call.finish()

    call = start(options.binary, ["--monitor", "door.sock"])
    stalled = connect(call)
    attached = time.monotonic()
    # The watcher attaches after the warm-up: its passes all fall before the door's limit.
    report("stalled watcher", passes(call, options.passes, STALL_WINDOW))
    # Past the door's limit, with one more paint for the door to notice it.
    time.sleep(max(0.0, attached + 5.5 - time.monotonic()))
    menu_call.one_pass(call)
    gone, waiting = dropped(stalled)
    print("the stalled watcher had %d KiB unread in its socket and was %s"
          % (waiting // 1024, "dropped" if gone else "NOT dropped"))
    stalled.close()
    call.finish()


if __name__ == "__main__":
    main()
