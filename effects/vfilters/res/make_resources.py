#!/usr/bin/env python3
"""Draws the video filters' dialog pictures (run from this folder).

icons.bmp: the strip of five 16 x 15 button pictures of the options dialog
(play, stop, unlocked, locked, playback speed) on the button face grey.
pick.cur: the cursor over the emboss filter's colour cell (an arrow with a
colour swatch). dropper.cur: the cursor that picks a colour from the
original picture (a dropper, its tip the hot spot).
"""
import struct

FACE = (192, 192, 192)
BLACK = (0, 0, 0)
DARK = (64, 64, 64)
GOLD = (200, 160, 40)


def icons():
    w, h = 80, 15
    px = [[FACE] * w for _ in range(h)]

    def put(x, y, c):
        if 0 <= x < w and 0 <= y < h:
            px[y][x] = c

    # 0: play, a triangle pointing right.
    for y in range(3, 12):
        for x in range(5, 5 + 1 + min(y - 3, 11 - y)):
            put(x, y, BLACK)
    # 1: stop, a square.
    for y in range(4, 11):
        for x in range(16 + 4, 16 + 11):
            put(x, y, BLACK)

    def padlock(ox, closed):
        for y in range(7, 13):
            for x in range(ox + 4, ox + 12):
                put(x, y, GOLD)
        for x in range(ox + 4, ox + 12):
            put(x, 7, DARK)
            put(x, 12, DARK)
        for y in range(7, 13):
            put(ox + 4, y, DARK)
            put(ox + 11, y, DARK)
        put(ox + 7, 9, BLACK)
        put(ox + 8, 9, BLACK)
        put(ox + 7, 10, BLACK)
        left = ox + 5 if closed else ox + 9
        for y in range(3, 7):
            put(left, y, DARK)
            put(left + 5, y, DARK if closed or y < 5 else FACE)
        for x in range(left + 1, left + 5):
            put(x, 2, DARK)
        if not closed:
            for y in range(5, 7):
                put(left + 5, y, FACE)

    padlock(32, False)
    padlock(48, True)
    # 4: speed, two triangles (fast forward).
    for y in range(4, 11):
        d = min(y - 4, 10 - y)
        for x in range(64 + 3, 64 + 4 + d):
            put(x, y, BLACK)
        for x in range(64 + 9, 64 + 10 + d):
            put(x, y, BLACK)
    stride = (w * 3 + 3) & ~3
    rows = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b = px[y][x]
            row += bytes((b, g, r))
        rows += row + bytes(stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open("icons.bmp", "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54) + header + rows)


def cursor(path, art, hot):
    """art: 32 strings of 32 characters: '#' black, 'o' white, '.' clear."""
    xor = bytearray()
    mask = bytearray()
    for line in reversed(art):  # bottom-up
        xb = mb = 0
        xrow = bytearray()
        mrow = bytearray()
        for i, ch in enumerate(line.ljust(32, ".")[:32]):
            xb = (xb << 1) | (1 if ch == "o" else 0)
            mb = (mb << 1) | (1 if ch == "." else 0)
            if i % 8 == 7:
                xrow.append(xb)
                mrow.append(mb)
                xb = mb = 0
        xor += xrow
        mask += mrow
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    colours = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    image = header + colours + xor + mask
    directory = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, hot[0], hot[1], len(image), 22)
    with open(path, "wb") as f:
        f.write(directory + image)


ARROW = [
    "#",
    "##",
    "#o#",
    "#oo#",
    "#ooo#",
    "#oooo#",
    "#ooooo#",
    "#oooooo#",
    "#ooooooo#",
    "#oooooooo#",
    "#ooooo#####",
    "#oo#oo#",
    "#o#.#oo#",
    "##..#oo#",
    "#....#oo#",
    ".....#oo#.#########",
    "......##..#ooooooo#",
    "..........#o#####o#",
    "..........#o#####o#",
    "..........#o#####o#",
    "..........#o#####o#",
    "..........#o#####o#",
    "..........#ooooooo#",
    "..........#########",
]
DROPPER = [
    "........................###",
    ".......................#ooo#",
    "......................#ooooo#",
    ".....................#oooooo#",
    "...................#.#ooooo#",
    "..................#o#.#ooo#",
    ".................#ooo#.###",
    "................#ooo#",
    "...............#ooo#o#",
    "..............#ooo#.#o#",
    ".............#ooo#...#",
    "............#ooo#",
    "...........#ooo#",
    "..........#ooo#",
    ".........#ooo#",
    "........#ooo#",
    ".......#ooo#",
    "......#ooo#",
    ".....#ooo#",
    "....#ooo#",
    "...#ooo#",
    "..#ooo#",
    ".#ooo#",
    ".#oo#",
    "#oo#",
    "##",
]

icons()
cursor("pick.cur", ARROW + [""] * (32 - len(ARROW)), (0, 0))
cursor("dropper.cur", DROPPER + [""] * (32 - len(DROPPER)), (0, 25))
