"""What the long-run scripts (kill-test, fault-test, load) share: the door built or named, the
sample shop set up in a temporary directory, a scripted call that orders one pail with a card,
the orders read back with cordavel orders, and the bench harness's readings of a process's
processor time and memory."""

import json
import os
import re
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import side_by_side  # noqa: E402

cpu_ns = side_by_side.cpu_ns  # a process's processor time so far
status_kb = side_by_side.status_kb  # a kB field of its /proc status
harness = None


def use_door(binary):
    """The door binary to run: BINARY, or build/cordavel built first when BINARY is empty. Loads
    the end-to-end harness for it."""
    global harness
    if not binary:
        subprocess.run(["cmake", "-S", ROOT, "-B", os.path.join(ROOT, "build")], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", os.path.join(ROOT, "build"), "--target", "cordavel",
                        "-j4"], check=True, stdout=subprocess.DEVNULL)
        binary = os.path.join(ROOT, "build", "cordavel")
    os.environ["CORDAVEL_BIN"] = os.path.abspath(binary)
    os.environ["CORDAVEL_SOURCE_DIR"] = ROOT
    import harness as loaded  # noqa: E402
    # The harness reads these when first imported, which may have been before (side_by_side).
    loaded.BIN = os.environ["CORDAVEL_BIN"]
    loaded.SOURCE_DIR = loaded.TREE = ROOT
    harness = loaded
    return harness


def sample_shop(shop):
    """The sample shop's data in SHOP, a weight-shipping configuration and a plain-text caller."""
    harness.copy_sample_shop(shop, SHOP_FILES)
    shop.write_config(text_path="", tax_rate="0.0825", method="WEIGHT")
    shop.write_door_sys(graphics="NG")


SHOP_FILES = ["Catalog.dat", "ZONES.DAT", "RANGE.DAT", "COMPANY.DAT", "MENU.ASC", "STARTUP.ASC",
              "INSTRUCT.ASC"] + ["UPS%d.DAT" % zone for zone in range(1, 9)]
LEGEND_END = b"To process your order.\r\n"


def steps(name):
    """The prompts and answers of a call that orders one pail (the last item) and checks out with
    a card; the steps from index CHECKOUT on are the checkout."""
    s = [(b"Hit any key to continue.", b" "), (b"Hit any key to continue", b" "),
         (b"Press the letter of your choice.", b"b")]
    s += [(LEGEND_END, b"n")] * 11
    s += [(LEGEND_END, b"o"), (b"Quantity desired: ", b"1\r"), (b"hit any key to continue", b" "),
          (b"[P]rocess  [A]bort -->", b"p"), (b"FIRST THREE DIGITS OF YOU ZIP CODE: ", b"100\r"),
          (b"[Y]es [N]o -->", b"n"), (b"NAME: ", name.encode() + b"\r"),
          (b"ADDRESS (# and Street): ", b"1 Main St\r"),
          (b"ADDRESS (Line 2 Apartment Number etc.): ", b"\r"), (b"CITY: ", b"Albany\r"),
          (b"STATE: ", b"ny\r"), (b"ZIP CODE: ", b"10001\r"), (b"Phone Number: ", b"2125550100"),
          (b"Y[es] N[o] -->", b"y"), (b"MASTER CARD or VISA?: ", b"visa\r"),
          (b"NAME AS IT APPEARS ON THE CARD: ", name.encode() + b"\r"),
          (b"EXPIRATION DATE: ", b"04/28\r"), (b"BANK THAT ISSUED THE CARD: ", b"First Bank\r"),
          (b"ACCOUNT NUMBER: ", b"4111 1111 1111 1111\r"),
          (b"Hit any key to continue", b" "), (b"Hit any key to continue", b" ")]
    return s


CHECKOUT = 17  # the index of the [P]rocess answer


def call(shop, name, kill_at=None, delay=0.0, binary=None, args=(), started=None):
    """One call; with KILL_AT, SIGKILL DELAY seconds after the answer of step KILL_AT. The exit
    code, or None when killed. BINARY runs in place of the door (a wrapper that starts it); ARGS
    are added to its command line; STARTED is called with the door once it runs."""
    kept = harness.BIN
    if binary:
        harness.BIN = binary
    try:
        door = harness.Door(shop, sysop=None, args=args)
    finally:
        harness.BIN = kept
    if started:
        started(door)
    with door:
        try:
            for n, (prompt, keys) in enumerate(steps(name)):
                door.wait_for_caller(prompt)
                door.caller = bytearray()
                door.send_caller(keys)
                if n == kill_at:
                    time.sleep(delay)
                    door.proc.send_signal(signal.SIGKILL)
                    door.proc.wait()
                    return None
            door.wait_for_caller(b"Press the letter of your choice.")
            door.send_caller(b"q")
        except (BrokenPipeError, ConnectionResetError):
            pass  # the door ended the call: its code tells how
        except AssertionError as error:
            if "the door ended" not in str(error):
                raise
        return door.wait_exit()


def orders(shop):
    """The orders that read back whole (their names) and the damaged records' messages."""
    run = subprocess.run([harness.BIN, "orders", "--json"], cwd=shop.path, capture_output=True)
    if run.returncode not in (0, 1):
        raise AssertionError("cordavel orders ended with %d: %r" % (run.returncode, run.stderr))
    names = [o["name"] for o in json.loads(run.stdout.decode("utf-8"))]
    problems = [line for line in run.stderr.decode("utf-8", "replace").splitlines() if line]
    return names, problems


def closed_junk(stored, problem):
    """Whether PROBLEM names lines without a Date line (a record torn inside its first line)
    that end with the closing INCOMPLETE ORDER line of the next append."""
    m = re.search(r": lines? (\d+)(?:-(\d+))?: no order record", problem)
    if not m:
        return False
    lines = stored.split(b"\r\n")
    first, last = int(m.group(1)), int(m.group(2) or m.group(1))
    return any(b"*** INCOMPLETE ORDER" in line for line in lines[first - 1:last])


