#!/usr/bin/env python3
"""Writes the frame dialogs' bitmaps of the paint program's resource library.

  ramp.bmp      (162) 320 x 240, 8 bits, a grey palette: a diagonal ramp,
                pixel (x, y) = round(255 * (x + y) / (319 + 239)), so 0 at the
                top left and 255 at the bottom right. It is the built-in
                transition pattern of Paste over Frames.
  markred.bmp   (171), markgreen.bmp (172), markblue.bmp (173): 9 x 9,
                24 bits, a filled square of pure red, green or blue with a
                dark grey border; they mark the colour edits of the fill
                dialog.
  rotatedir.bmp (175) 32 x 16, 24 bits: two 16 x 16 pictures, a clockwise
                and a counter-clockwise arc with an arrow head.
  openfile.bmp  (176) 16 x 15, 24 bits: a folder, the pattern file button.

Run from this folder: python3 make-frame-bitmaps.py
"""
import math
import struct


def write_bmp(path, width, height, bpp, rows, palette=None):
    """rows: top-down list of rows; each row a bytes object of packed pixels."""
    stride = (width * bpp // 8 + 3) & ~3
    colours = len(palette) if palette else 0
    offset = 14 + 40 + 4 * colours
    size = offset + stride * height
    out = bytearray()
    out += b"BM" + struct.pack("<IHHI", size, 0, 0, offset)
    out += struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, stride * height, 2835, 2835, colours, 0)
    for (r, g, b) in palette or []:
        out += bytes((b, g, r, 0))
    for row in reversed(rows):  # bottom-up
        out += row + b"\0" * (stride - len(row))
    with open(path, "wb") as f:
        f.write(out)


def rgb_rows(width, height, pixel):
    return [bytes(c for x in range(width) for c in reversed(pixel(x, y))) for y in range(height)]


def ramp():
    w, h = 320, 240
    rows = [bytes(round(255 * (x + y) / (w - 1 + h - 1)) for x in range(w)) for y in range(h)]
    write_bmp("ramp.bmp", w, h, 8, rows, [(i, i, i) for i in range(256)])


def marks():
    for name, colour in (("markred", (255, 0, 0)), ("markgreen", (0, 255, 0)), ("markblue", (0, 0, 255))):
        def pixel(x, y, colour=colour):
            return (64, 64, 64) if x in (0, 8) or y in (0, 8) else colour
        write_bmp(name + ".bmp", 9, 9, 24, rgb_rows(9, 9, pixel))


def rotate_pictures():
    face = (192, 192, 192)
    ink = (0, 0, 0)

    def arc_pixel(x, y, clockwise):
        cx, cy = 7.5, 8.0
        d = math.hypot(x - cx, y - cy)
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        # An arc from the left over the top to the right, its head on the
        # right for clockwise and on the left for counter-clockwise.
        if 4.5 <= d <= 6.0 and (angle <= 180 or angle >= 350):
            return ink
        hx = 13 if clockwise else 2
        if 9 <= y <= 12 and abs(x - hx) <= 12 - y:
            return ink
        return face

    def pixel(x, y):
        return arc_pixel(x % 16, y, x < 16)

    write_bmp("rotatedir.bmp", 32, 16, 24, rgb_rows(32, 16, pixel))


def folder():
    face, body, line = (192, 192, 192), (255, 208, 64), (96, 64, 0)

    def pixel(x, y):
        if 3 <= y <= 4 and 1 <= x <= 6:
            return line if y == 3 or x in (1, 6) else body
        if 5 <= y <= 13 and 1 <= x <= 14:
            return line if y in (5, 13) or x in (1, 14) else body
        return face

    write_bmp("openfile.bmp", 16, 15, 24, rgb_rows(16, 15, pixel))


if __name__ == "__main__":
    ramp()
    marks()
    rotate_pictures()
    folder()
