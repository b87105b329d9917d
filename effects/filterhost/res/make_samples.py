#!/usr/bin/env python3
"""Draws the filter support library's sample pictures (run from this folder).

sample80.bmp (80 x 60) and sample160.bmp (160 x 120) are the same scene: a
sky fading to the horizon, a sun, two rows of hills, a field of furrows and
a tree. Everything is computed from the pixel position, so the two sizes
match and the files are reproducible byte for byte.
"""
import math
import struct


def colour(u, v):
    """The scene's colour (r, g, b) at u, v in 0 ... 1 (v = 0 at the top)."""
    # The tree: a trunk and a round crown on the left.
    if 0.17 < u < 0.21 and 0.55 < v < 0.80:
        return (96, 64, 32)
    if (u - 0.19) ** 2 + ((v - 0.47) * 0.75) ** 2 < 0.011:
        shade = int(30 * math.sin(u * 90) * math.sin(v * 70))
        return (40 + shade, 120 + shade, 40 + shade)
    far = 0.52 + 0.06 * math.sin(u * 7.0 + 1.0)
    near = 0.62 + 0.05 * math.sin(u * 11.0 + 2.5)
    if v > near:
        # Furrows running towards the horizon.
        stripe = math.sin((u - 0.5) / (v + 0.05) * 40.0)
        g = int(150 + 40 * stripe - 60 * (v - near))
        return (90 + int(30 * stripe), max(0, g), 40)
    if v > far:
        return (60, 110 + int(40 * (v - far) / 0.1), 70)
    # The sun, then the sky.
    if (u - 0.75) ** 2 + ((v - 0.2) * 0.75) ** 2 < 0.006:
        return (255, 230, 120)
    t = v / far
    return (int(70 + 150 * t), int(130 + 100 * t), int(230 - 20 * t))


def write_bmp(path, width, height):
    stride = (width * 3 + 3) & ~3
    rows = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(width):
            r, g, b = colour((x + 0.5) / width, (y + 0.5) / height)
            row += bytes((max(0, min(255, b)), max(0, min(255, g)), max(0, min(255, r))))
        row += bytes(stride - len(row))
        rows += row
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(rows), 0, 0, 14 + len(header))
    with open(path, "wb") as f:
        f.write(file_header + header + rows)


write_bmp("sample80.bmp", 80, 60)
write_bmp("sample160.bmp", 160, 120)
