"""The sysop's terminal, as an independent emulator sees it: console bytes go through the local
screen and its renderer (screen_probe), the renderer's output goes into pyte, and pyte's screen
must show the same characters, colours and cursor as the local screen's cells."""

import os
import random
import subprocess
import sys
import tempfile
import unittest

import pyte

PROBE = os.path.join(os.environ.get("CORDAVEL_BUILD_DIR", "build"), "screen_probe")

# The name pyte gives to each PC colour number 0-7 (through the ANSI colour digit).
PC_COLOUR = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]

ESC = b"\x1b"


class WatchScreen(pyte.Screen):
    """A pyte screen that counts the bells it hears and, as this pyte keeps no blink, notes which
    cells were drawn blinking."""

    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self.bells = 0
        self.blinking = False
        self.blink_cells = {}

    def bell(self, *args):
        self.bells += 1

    def select_graphic_rendition(self, *attrs):
        for attr in attrs or (0,):
            if attr in (0, 25):
                self.blinking = False
            elif attr == 5:
                self.blinking = True
        super().select_graphic_rendition(*attrs)

    def draw(self, data):
        x, y = self.cursor.x, self.cursor.y
        super().draw(data)
        for i in range(len(data)):
            self.blink_cells[(x + i, y)] = self.blinking


def run_probe(data, chunk=None, late=None, raw=False):
    """The renderer's output for DATA and the cells the probe dumped: (bytes, cursor, lines, attrs)."""
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "in.bin")
        cells = os.path.join(tmp, "cells.txt")
        with open(source, "wb") as f:
            f.write(data)
        args = [PROBE, "--cells", cells, source]
        if chunk:
            args[1:1] = ["--chunk", str(chunk)]
        if late:
            args[1:1] = ["--late", str(late)]
        if raw:
            args[1:1] = ["--raw"]
        out = subprocess.run(args, check=True, stdout=subprocess.PIPE, timeout=60).stdout
        with open(cells, encoding="utf-8") as f:
            dump = f.read().split("\n")
    col, line = (int(n) for n in dump[0].split()[1:3])
    lines = dump[1:26]
    attrs = [[int(row[i:i + 2], 16) for i in range(0, 160, 2)] for row in dump[26:51]]
    return out, (col, line), lines, attrs


def random_stream(rng, size):
    """Console bytes of every kind the door or a display file may send, and some it should not."""
    parts = []
    length = 0
    while length < size:
        kind = rng.random()
        if kind < 0.30:
            part = bytes(rng.choice(b"abcdefghij KLMNOP0123456789.,") for _ in range(rng.randint(1, 30)))
        elif kind < 0.38:
            part = bytes(rng.randint(0x80, 0xFF) for _ in range(rng.randint(1, 8)))
        elif kind < 0.48:
            part = bytes([rng.choice([0, 1, 2, 3, 7, 8, 9, 10, 12, 13, 13, 10, 26, 27, 31, 127])])
        elif kind < 0.62:
            params = ";".join(str(rng.choice([0, 1, 5, 7, 8, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41,
                                                42, 43, 44, 45, 46, 47, 4, 22, 99]))
                              for _ in range(rng.randint(0, 4)))
            part = ESC + b"[" + params.encode() + b"m"
        elif kind < 0.72:
            part = ESC + b"[%d;%dH" % (rng.randint(0, 30), rng.randint(0, 90))
        elif kind < 0.80:
            part = ESC + b"[%s%s" % (rng.choice([b"", b"1", b"3", b"40", b"0"]), bytes([rng.choice(b"ABCD")]))
        elif kind < 0.84:
            part = ESC + rng.choice([b"[2J", b"[K", b"[0K", b"[J", b"[2K"])
        elif kind < 0.88:
            part = ESC + rng.choice([b"[s", b"[u"])
        elif kind < 0.93:
            part = b"\r\n" * rng.randint(1, 6)
        else:
            part = rng.choice([ESC + b"[?7h", ESC + b"7", ESC + b"[5n", ESC + b"[1;2;3",
                               ESC + b"[" + b"9" * 60 + b"m", ESC + ESC + b"[", ESC + b"[1 q"])
        parts.append(part)
        length += len(part)
    return b"".join(parts)


# Console text such as the door writes: colours as it selects them, a screen clear, a box of
# CP437 lines, control-code glyphs, a tab, bells and a scroll past line 25.
DOOR_SCREEN = (
    b"\x1b[0;0;37;40m\x1b[2J\x1b[0;1;33;40mWelcome to the catalogue\r\n"
    b"\x1b[0;1;37;44m\xc9\xcd\xcd\xcd\xbb\x1b[0;5;36;40m blinking\r\n"
    b"\x1b[1;5;37;44m\xba \x01 \xba\x1b[0;0;37;40m\ttabbed\a\r\n"
    b"\xc8\xcd\xcd\xcd\xbc \x0c \x1b \x7f \xb0\xb1\xb2\xdb\r\n"
    + b"".join(b"\x1b[0;0;3%d;4%dmline %d\r\n" % (n % 8, (n * 3) % 8, n) for n in range(40))
    + b"\x1b[12;30H\x1b[s\x1b[1;31mX\x1b[u\x1b[B" + b"w" * 85
)


class RendererThroughPyte(unittest.TestCase):
    def check(self, data, chunk=None, late=None, columns=80, lines=25, junk=b""):
        out, cursor, want_lines, want_attrs = run_probe(data, chunk=chunk, late=late)
        screen = WatchScreen(columns, lines)
        stream = pyte.ByteStream(screen)
        stream.feed(junk)
        screen.bells = 0
        stream.feed(out)
        for y in range(lines):
            for x in range(columns):
                cell = screen.buffer[y][x]
                if y >= 25 or x >= 80:
                    self.assertEqual(cell.data, " ", "outside the screen at %d,%d" % (x + 1, y + 1))
                    continue
                attr = want_attrs[y][x]
                where = "cell %d,%d" % (x + 1, y + 1)
                self.assertEqual(cell.data, want_lines[y][x], where)
                self.assertEqual(cell.fg, PC_COLOUR[attr & 7], where)
                self.assertEqual(cell.bg, PC_COLOUR[(attr >> 4) & 7], where)
                self.assertEqual(cell.bold, bool(attr & 0x08), where)
                self.assertEqual(screen.blink_cells.get((x, y), False), bool(attr & 0x80), where)
        self.assertEqual((screen.cursor.x + 1, screen.cursor.y + 1), cursor)
        return screen, out

    def test_door_screen_in_one_frame_and_in_many(self):
        for chunk in (None, 1, 7, 64):
            with self.subTest(chunk=chunk):
                screen, _ = self.check(DOOR_SCREEN, chunk=chunk)
                self.assertEqual(screen.bells, 1)

    def test_random_console_streams(self):
        for seed in range(24):
            rng = random.Random(seed)
            data = random_stream(rng, rng.randint(200, 3000))
            for chunk in (None, rng.randint(1, 9), rng.randint(10, 200)):
                with self.subTest(seed=seed, chunk=chunk):
                    screen, _ = self.check(data, chunk=chunk)
                    self.assertEqual(screen.bells, data.count(b"\a"))

    def test_small_changes_send_little(self):
        # One character typed on a full screen: the frame for it is a move and the character.
        data = DOOR_SCREEN + b"\x1b[5;5H"
        whole, _, _, _ = run_probe(data)
        typed, _, _, _ = run_probe(data + b"Q", chunk=len(data))
        self.assertLess(len(typed) - len(whole), 12)

    def test_terminal_that_starts_watching_later(self):
        rng = random.Random(99)
        junk = b"".join(b"\x1b[%d;%dH\x1b[4%dmjunk" % (rng.randint(1, 30), rng.randint(1, 95), rng.randint(0, 7))
                        for _ in range(60))
        self.check(DOOR_SCREEN, chunk=50, late=5, columns=100, lines=30, junk=junk)

    def test_raw_output_keeps_cp437_bytes(self):
        # 80h-9Fh are C1 controls to an 8-bit terminal: the raw output gives their plain letter.
        out, _, lines, _ = run_probe(b"\xc9\xcd\xbb caf\x82 \x01")
        raw, _, _, _ = run_probe(b"\xc9\xcd\xbb caf\x82 \x01", raw=True)
        self.assertIn("╔═╗ café ☺".encode(), out)
        self.assertIn(b"\xc9\xcd\xbb cafe .", raw)
        self.assertEqual(lines[0].rstrip(), "╔═╗ café ☺")


if __name__ == "__main__":
    if not os.path.exists(PROBE):
        sys.exit("screen_probe not found at " + PROBE)
    unittest.main()
