#!/usr/bin/env python3
# Draws the sample frames and the built-in mask of the transition library:
# sample A is a warm gradient with a diagonal band, sample B a cool one with
# rings; the mask is a grey wipe from the centre outwards. Computed from each
# pixel's position, so every run makes the same bytes.
import math
import struct


def bmp(path, width, height, bits, pixel, palette=None):
    stride = (width * bits // 8 + 3) & ~3
    colours = 256 if bits == 8 else 0
    rows = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(width):
            row += pixel(x, y)
        row += b"\0" * (stride - len(row))
        rows += row
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 2835, 2835, colours, 0)
    table = b"".join(struct.pack("BBBB", i, i, i, 0) for i in range(colours))
    offset = 14 + len(header) + len(table)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset))
        f.write(header + table + rows)


def sample_a(w, h):
    def pixel(x, y):
        u, v = x / w, y / h
        band = 60 if abs(u - v) < 0.12 else 0
        return bytes((int(40 + 60 * v), int(90 + 100 * u) % 256, min(255, int(180 + 60 * u) + band)))
    return pixel


def sample_b(w, h):
    def pixel(x, y):
        d = math.hypot(x - w / 2, y - h / 2) / (w / 2)
        ring = 50 if int(d * 6) % 2 else 0
        return bytes((min(255, int(200 - 60 * d) + ring), int(120 + 80 * (y / h)), int(40 + 40 * (x / w))))
    return pixel


for size, (a, b) in {(80, 60): ("sampleA80", "sampleB80"), (320, 240): ("sampleA320", "sampleB320"),
                     (60, 45): ("sampleA60", "sampleB60")}.items():
    bmp(a + ".bmp", size[0], size[1], 24, sample_a(*size))
    bmp(b + ".bmp", size[0], size[1], 24, sample_b(*size))


def mask(x, y):
    d = math.hypot(x - 80, y - 60) / math.hypot(80, 60)
    return bytes((min(255, int(d * 255)),))


bmp("mask160.bmp", 160, 120, 8, mask)
