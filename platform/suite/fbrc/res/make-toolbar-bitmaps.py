#!/usr/bin/env python3
"""Writes the bitmaps of the paint program's tool bar.

Twenty button pictures side by side, in the order of the tool bar's buttons
(separators take none): New, Open Work File, Open Video, Save, Save as Video,
Print, Undo, Redo, Cut, Copy, Paste, Select All, Invert Selection, Zoom In,
Zoom Out, First Frame, Previous Frame, Play, Next Frame, Last Frame.

  toolbig.bmp    (151) 24 x 22 pictures, full colour
  toolsmall.bmp  (152) 16 x 15 pictures, full colour
  toolbig16.bmp  (153) 24 x 22 pictures, the sixteen standard colours only
  toolsmall16.bmp(154) 16 x 15 pictures, the sixteen standard colours only

Every picture is drawn from shapes given on a 16 x 15 grid and scaled; the
background is light grey (192, 192, 192), which the tool bar shows as the
button face. All 24-bit, bottom-up rows.

Run from this folder: python3 make-toolbar-bitmaps.py
"""
import math
import struct

FACE = (192, 192, 192)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
DARK = (64, 64, 64)
GREY = (128, 128, 128)
YELLOW = (240, 200, 40)
BLUE = (40, 80, 200)
RED = (210, 30, 30)
GREEN = (30, 150, 40)
BROWN = (150, 100, 40)

# The sixteen standard colours, for the pictures of few-colour displays.
STANDARD = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
            (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
            (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def nearest_standard(c):
    return min(STANDARD, key=lambda s: sum((a - b) ** 2 for a, b in zip(s, c)))


# Shapes, in grid units (x 0..16, y 0..15), tested at pixel centres.
def rect(x0, y0, x1, y1, colour):
    return lambda x, y: colour if x0 <= x < x1 and y0 <= y < y1 else None


def frame(x0, y0, x1, y1, colour, width=1.0):
    def f(x, y):
        inside = x0 <= x < x1 and y0 <= y < y1
        inner = x0 + width <= x < x1 - width and y0 + width <= y < y1 - width
        return colour if inside and not inner else None
    return f


def disc(cx, cy, r, colour):
    return lambda x, y: colour if (x - cx) ** 2 + (y - cy) ** 2 <= r * r else None


def ring(cx, cy, r, width, colour):
    return lambda x, y: colour if (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r else None


def line(x0, y0, x1, y1, width, colour):
    def f(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        px, py = x0 + t * dx, y0 + t * dy
        return colour if (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2 else None
    return f


def polygon(points, colour):
    def f(x, y):
        inside = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return colour if inside else None
    return f


def dashed(x0, y0, x1, y1, colour):
    def f(x, y):
        on_edge = (x0 <= x < x1 and (y0 <= y < y0 + 1 or y1 - 1 <= y < y1)) or \
                  (y0 <= y < y1 and (x0 <= x < x0 + 1 or x1 - 1 <= x < x1))
        return colour if on_edge and int(x + y) % 4 < 2 else None
    return f


def page(x0, y0, x1, y1):
    fold = 4
    return [polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], WHITE),
            polygon([(x1 - fold, y0), (x1, y0 + fold), (x1 - fold, y0 + fold)], GREY),
            line(x0, y0, x1 - fold, y0, 1, DARK), line(x1 - fold, y0, x1, y0 + fold, 1, DARK),
            line(x1, y0 + fold, x1, y1, 1, DARK), line(x0, y1, x1, y1, 1, DARK), line(x0, y0, x0, y1, 1, DARK)]


def film(x0, y0, x1, y1):
    shapes = [rect(x0, y0, x1, y1, DARK)]
    x = x0 + 1
    while x + 1 < x1:
        shapes += [rect(x, y0 + 1, x + 1, y0 + 2, WHITE), rect(x, y1 - 2, x + 1, y1 - 1, WHITE)]
        x += 2
    shapes.append(rect(x0 + 2, y0 + 3, x1 - 2, y1 - 3, (120, 170, 230)))
    return shapes


def arrow(mirror):
    # A curved arrow: an arc over the top, the head on the left (undo) or
    # the right (redo).
    def m(p):
        return (16 - p[0], p[1]) if mirror else p
    shapes = []
    cx, cy, r = 9, 9, 5
    for a in range(180, 361, 12):
        t = math.radians(a)
        shapes.append(disc(*m((cx + r * math.cos(t), cy + r * math.sin(t))), 1.2, BLUE))
    shapes.append(polygon([m((1, 9)), m((7, 9)), m((4, 13))], BLUE))
    return shapes


def magnifier(sign):
    shapes = [line(9, 9, 14, 14, 2.5, BROWN), disc(6.5, 6.5, 5, DARK), disc(6.5, 6.5, 4, WHITE),
              line(4, 6.5, 9, 6.5, 1.2, BLACK)]
    if sign > 0:
        shapes.append(line(6.5, 4, 6.5, 9, 1.2, BLACK))
    return shapes


def triangle(left, colour=BLACK, x0=5, x1=11):
    return polygon([(x1, 3), (x0, 7.5), (x1, 12)] if left else [(x0, 3), (x1, 7.5), (x0, 12)], colour)


ICONS = [
    page(3, 1, 13, 14),                                                     # New
    [polygon([(1, 4), (6, 4), (7, 5), (14, 5), (14, 13), (1, 13)], YELLOW),  # Open
     frame(1, 4, 15, 14, BROWN), rect(2, 7, 14, 8, BROWN)],
    film(1, 2, 15, 13),                                                     # Open Video
    [rect(2, 1, 14, 14, BLUE), rect(4, 1, 12, 6, WHITE), rect(5, 9, 11, 14, GREY),  # Save
     rect(9, 10, 10, 13, DARK)],
    film(1, 2, 12, 13) + [disc(12, 11, 3, RED)],                            # Save as Video
    [rect(4, 1, 12, 6, WHITE), frame(4, 1, 12, 6, DARK), rect(1, 6, 15, 11, GREY),  # Print
     frame(1, 6, 15, 11, DARK), rect(4, 10, 12, 14, WHITE), frame(4, 10, 12, 14, DARK), rect(12, 7, 14, 8, GREEN)],
    arrow(False),                                                           # Undo
    arrow(True),                                                            # Redo
    [ring(4.5, 11, 2.5, 1.2, DARK), ring(11.5, 11, 2.5, 1.2, DARK),         # Cut
     line(5.5, 9, 11, 1, 1.2, GREY), line(10.5, 9, 5, 1, 1.2, GREY)],
    page(1, 1, 10, 11) + page(6, 4, 15, 14),                                # Copy
    [rect(2, 2, 13, 14, BROWN), rect(5, 1, 10, 3, GREY),                    # Paste
     rect(4, 4, 11, 12, WHITE), frame(4, 4, 11, 12, DARK)],
    [dashed(1, 2, 15, 13, BLACK)],                                          # Select All
    [rect(1, 2, 8, 13, GREY), dashed(1, 2, 15, 13, BLACK)],                 # Invert Selection
    magnifier(+1),                                                          # Zoom In
    magnifier(-1),                                                          # Zoom Out
    [rect(3, 3, 5, 12, BLACK), triangle(True, x0=5, x1=12)],                # First Frame
    [triangle(True)],                                                       # Previous Frame
    [triangle(False, GREEN, 4, 12)],                                        # Play
    [triangle(False)],                                                      # Next Frame
    [triangle(False, x0=4, x1=11), rect(11, 3, 13, 12, BLACK)],             # Last Frame
]


def draw(shapes, w, h):
    sx, sy = 16.0 / w, 15.0 / h
    pixels = []
    for py in range(h):
        row = []
        for px in range(w):
            x, y = (px + 0.5) * sx, (py + 0.5) * sy
            colour = FACE
            for s in shapes:
                c = s(x, y)
                if c is not None:
                    colour = c
            row.append(colour)
        pixels.append(row)
    return pixels


def write_strip(path, w, h, standard):
    pictures = [draw(icon, w, h) for icon in ICONS]
    width = w * len(pictures)
    stride = (width * 3 + 3) & ~3
    out = bytearray()
    out += b"BM" + struct.pack("<IHHI", 54 + stride * h, 0, 0, 54)
    out += struct.pack("<IiiHHIIiiII", 40, width, h, 1, 24, 0, stride * h, 2835, 2835, 0, 0)
    for y in reversed(range(h)):
        row = bytearray()
        for p in pictures:
            for c in p[y]:
                if standard:
                    c = nearest_standard(c)
                row += bytes((c[2], c[1], c[0]))
        out += row + b"\0" * (stride - len(row))
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write_strip("toolbig.bmp", 24, 22, False)
    write_strip("toolsmall.bmp", 16, 15, False)
    write_strip("toolbig16.bmp", 24, 22, True)
    write_strip("toolsmall16.bmp", 16, 15, True)
