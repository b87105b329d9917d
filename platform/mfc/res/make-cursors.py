#!/usr/bin/env python3
"""Writes the class library's cursors (32 x 32, two colours) as .cur files.

Run from this folder: python3 make-cursors.py. Each cursor is drawn here as
black lines with a white outline on a transparent ground.
"""
import math
import struct

SIZE = 32


def blank():
    return [[None] * SIZE for _ in range(SIZE)]


def plot(img, x, y, colour):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        img[y][x] = colour


def line(img, x0, y0, x1, y1):
    dx, dy = abs(x1 - x0), abs(y1 - y0)
    sx, sy = (1 if x1 > x0 else -1), (1 if y1 > y0 else -1)
    err = dx - dy
    while True:
        plot(img, x0, y0, 'b')
        if (x0, y0) == (x1, y1):
            break
        e2 = 2 * err
        if e2 > -dy:
            err -= dy
            x0 += sx
        if e2 < dx:
            err += dx
            y0 += sy


def arrow(img, x0, y0, x1, y1, heads=(True, True)):
    """A double (or single) headed arrow from (x0, y0) to (x1, y1)."""
    line(img, x0, y0, x1, y1)
    for (hx, hy, ox, oy), want in (((x0, y0, x1, y1), heads[0]), ((x1, y1, x0, y0), heads[1])):
        if not want:
            continue
        vx, vy = ox - hx, oy - hy
        n = max(abs(vx), abs(vy)) or 1
        ux, uy = vx / n, vy / n
        # two barbs at 45 degrees, 4 pixels long
        for s in (1, -1):
            bx = round(hx + 4 * (ux - s * uy))
            by = round(hy + 4 * (uy + s * ux))
            line(img, hx, hy, bx, by)


def outline(img):
    """A white ring around every black pixel, so the cursor shows on dark ground."""
    out = [row[:] for row in img]
    for y in range(SIZE):
        for x in range(SIZE):
            if img[y][x] == 'b':
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        xx, yy = x + dx, y + dy
                        if 0 <= xx < SIZE and 0 <= yy < SIZE and img[yy][xx] is None:
                            out[yy][xx] = 'w'
    return out


def write_cur(path, img, hotspot):
    img = outline(img)
    stride = 4  # 32 one-bit pixels
    xor_rows, and_rows = [], []
    for y in reversed(range(SIZE)):  # bottom-up
        xor_bits = and_bits = 0
        for x in range(SIZE):
            c = img[y][x]
            bit = 1 << (31 - x)
            if c is None:
                and_bits |= bit  # transparent
            elif c == 'w':
                xor_bits |= bit
        xor_rows.append(struct.pack('>I', xor_bits))
        and_rows.append(struct.pack('>I', and_bits))
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + palette + b''.join(xor_rows) + b''.join(and_rows)
    directory = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, hotspot[0], hotspot[1], len(image), 6 + 16)
    with open(path, 'wb') as f:
        f.write(directory + entry + image)


def main():
    c = 15
    shapes = {}
    img = blank(); arrow(img, 6, 6, 24, 24); shapes['tracknwse.cur'] = (img, (c, c))
    img = blank(); arrow(img, 24, 6, 6, 24); shapes['tracknesw.cur'] = (img, (c, c))
    img = blank(); arrow(img, c, 4, c, 26); shapes['trackns.cur'] = (img, (c, c))
    img = blank(); arrow(img, 4, c, 26, c); shapes['trackwe.cur'] = (img, (c, c))
    img = blank(); arrow(img, c, 4, c, 26); arrow(img, 4, c, 26, c); shapes['track4way.cur'] = (img, (c, c))
    img = blank(); arrow(img, c, 6, c, 24); arrow(img, 6, c, 24, c); line(img, c - 1, c - 1, c + 1, c + 1)
    shapes['move4way.cur'] = (img, (c, c))
    # split bars: two parallel lines with arrows outwards
    img = blank(); line(img, 14, 6, 14, 24); line(img, 17, 6, 17, 24)
    arrow(img, 13, c, 5, c, (False, True)); arrow(img, 18, c, 26, c, (False, True))
    shapes['hsplitbar.cur'] = (img, (c, c))
    img = blank(); line(img, 6, 14, 24, 14); line(img, 6, 17, 24, 17)
    arrow(img, c, 13, c, 5, (False, True)); arrow(img, c, 18, c, 26, (False, True))
    shapes['vsplitbar.cur'] = (img, (c, c))
    img = blank(); arrow(img, c, 8, c, 22); arrow(img, 8, c, 22, c); shapes['smallarrows.cur'] = (img, (c, c))
    # context help: the arrow pointer and a question mark beside it
    img = blank()
    for y in range(0, 16):
        line(img, 0, y, min(y, 9), y)
    for x, y in ((14, 4), (15, 3), (16, 3), (17, 3), (18, 4), (18, 5), (18, 6), (17, 7), (16, 8), (16, 9),
                 (16, 12)):
        plot(img, x, y, 'b')
    shapes['contexthelp.cur'] = (img, (0, 0))
    # magnifier: a ring and a handle
    img = blank()
    for a in range(0, 360, 8):
        plot(img, round(12 + 7 * math.cos(math.radians(a))), round(12 + 7 * math.sin(math.radians(a))), 'b')
    line(img, 17, 17, 26, 26); line(img, 18, 17, 27, 26)
    shapes['magnify.cur'] = (img, (12, 12))
    # no drop: a circle with a bar
    img = blank()
    for a in range(0, 360, 6):
        plot(img, round(c + 9 * math.cos(math.radians(a))), round(c + 9 * math.sin(math.radians(a))), 'b')
    line(img, 9, 9, 21, 21)
    shapes['nodrop.cur'] = (img, (c, c))
    for name, (img, hotspot) in shapes.items():
        write_cur(name, img, hotspot)


if __name__ == '__main__':
    main()
