#!/usr/bin/env python3
"""Draws the audio editor's icons and cursors (32 x 32, 32-bit with alpha
and an AND mask) and writes them beside this script. Run it again after
changing a picture."""
import struct

SIZE = 32


def write(name, pixels, cursor=False, hotspot=(0, 0)):
    # pixels: rows from the top, each SIZE (r, g, b, a) tuples.
    xor = b''.join(struct.pack('<BBBB', b, g, r, a) for row in reversed(pixels) for (r, g, b, a) in row)
    mask = b''
    for row in reversed(pixels):
        bits = 0
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack('>I', bits)
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    planes, bits = (hotspot if cursor else (1, 32))
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, planes, bits, len(image), 22)
    with open(name, 'wb') as f:
        f.write(struct.pack('<HHH', 0, 2 if cursor else 1, 1) + entry + image)


def canvas():
    return [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]


def put(p, x, y, colour):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        p[y][x] = colour


def wave_icon(ground, line):
    import math
    p = canvas()
    for y in range(3, 29):
        for x in range(2, 30):
            put(p, x, y, ground)
    for x in range(2, 30):
        put(p, x, 3, (255, 255, 255, 255))
        put(p, x, 28, (64, 64, 64, 255))
    for y in range(3, 29):
        put(p, 2, y, (255, 255, 255, 255))
        put(p, 29, y, (64, 64, 64, 255))
    for x in range(4, 28):
        h = int(10 * math.sin((x - 4) * 0.7) * (1 - abs(x - 16) / 14.0))
        for y in range(16 - abs(h), 16 + abs(h) + 1):
            put(p, x, y, line)
    return p


BLACK, WHITE = (0, 0, 0, 255), (255, 255, 255, 255)


def outlined(p, points):
    # White strokes with a black outline, as cursors are drawn.
    for x, y in points:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if p[y + dy][x + dx][3] == 0:
                    put(p, x + dx, y + dy, BLACK)
    for x, y in points:
        put(p, x, y, WHITE)


def select_cursor():
    # A selection edge: a vertical bar with arrows to both sides.
    p = canvas()
    pts = [(15, y) for y in range(6, 26)]
    pts += [(x, 16) for x in range(7, 24)]
    pts += [(7 + d, 16 - d) for d in range(1, 4)] + [(7 + d, 16 + d) for d in range(1, 4)]
    pts += [(23 - d, 16 - d) for d in range(1, 4)] + [(23 - d, 16 + d) for d in range(1, 4)]
    outlined(p, pts)
    return p


def cue_cursor():
    # A cue flag on its pole.
    p = canvas()
    pts = [(10, y) for y in range(4, 28)]
    for i in range(8):
        pts += [(10 + i, y) for y in range(5 + i, 13)]
    outlined(p, pts)
    for i in range(1, 7):
        for y in range(6 + i, 12):
            put(p, 10 + i, y, (0, 0, 255, 255))
    return p


def move_cursor():
    # Four arrows: the view frame is moved.
    p = canvas()
    pts = [(16, y) for y in range(5, 28)] + [(x, 16) for x in range(5, 28)]
    for d in range(1, 4):
        pts += [(16 - d, 5 + d), (16 + d, 5 + d), (16 - d, 27 - d), (16 + d, 27 - d)]
        pts += [(5 + d, 16 - d), (5 + d, 16 + d), (27 - d, 16 - d), (27 - d, 16 + d)]
    outlined(p, pts)
    return p


write('app.ico', wave_icon((192, 192, 192, 255), (0, 0, 255, 255)))
write('child.ico', wave_icon((255, 255, 255, 255), (0, 128, 0, 255)))
write('select.cur', select_cursor(), cursor=True, hotspot=(15, 16))
write('cue.cur', cue_cursor(), cursor=True, hotspot=(10, 27))
write('movesel.cur', move_cursor(), cursor=True, hotspot=(16, 16))
