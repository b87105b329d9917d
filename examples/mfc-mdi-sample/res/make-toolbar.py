#!/usr/bin/env python3
"""Writes Toolbar.bmp: the sample's seven 16 x 15 button images in one
strip, 4 bits per pixel with the standard 16 colours; light grey
(192, 192, 192) is the background the tool bar leaves transparent."""
import struct

W, H, N = 16, 15, 7
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, GREY, DARK, YELLOW, NAVY, WHITE, RED, GREEN, BLUE = 0, 7, 8, 11, 4, 15, 9, 2, 12
pixels = [[GREY] * (W * N) for _ in range(H)]


def rect(i, x0, y0, x1, y1, c, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            if edge or fill is not None:
                pixels[y][i * W + x] = c if edge else fill


def line(i, pts, c):
    for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
        steps = max(abs(xb - xa), abs(yb - ya), 1)
        for s in range(steps + 1):
            pixels[ya + (yb - ya) * s // steps][i * W + xa + (xb - xa) * s // steps] = c


rect(0, 3, 1, 12, 13, BLACK, WHITE)                  # New: a page
line(0, [(9, 1), (12, 4)], BLACK)
rect(1, 1, 5, 14, 12, BLACK, YELLOW)                 # Open: a folder
rect(1, 1, 3, 6, 5, BLACK, YELLOW)
rect(2, 2, 1, 13, 13, BLACK, NAVY)                   # Save: a disk
rect(2, 4, 2, 11, 6, BLACK, WHITE)
line(3, [(3, 3), (8, 12), (13, 3)], BLUE)            # View: a V
line(4, [(3, 8), (6, 11), (12, 3)], GREEN)           # Check: a tick
line(4, [(3, 9), (6, 12), (12, 4)], GREEN)
rect(5, 2, 2, 13, 12, RED)                           # Frame: a frame
rect(5, 4, 4, 11, 10, DARK)
line(6, [(2, 2), (2, 11), (4, 9), (6, 13)], BLACK)   # Help: an arrow and '?'
line(6, [(9, 3), (11, 2), (13, 3), (13, 5), (11, 7), (11, 9)], NAVY)
pixels[11][6 * W + 11] = NAVY

width = W * N
row_bytes = (width * 4 + 31) // 32 * 4
data = b''
for y in reversed(range(H)):
    row = bytes((pixels[y][x] << 4) | pixels[y][x + 1] for x in range(0, width, 2))
    data += row + b'\0' * (row_bytes - len(row))
colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
offset = 14 + 40 + len(colours)
header = struct.pack('<2sIHHI', b'BM', offset + len(data), 0, 0, offset)
info = struct.pack('<IiiHHIIiiII', 40, width, H, 1, 4, 0, len(data), 2835, 2835, 16, 0)
with open(__file__.replace('make-toolbar.py', 'Toolbar.bmp'), 'wb') as f:
    f.write(header + info + colours + data)
