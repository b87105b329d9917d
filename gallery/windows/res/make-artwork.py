#!/usr/bin/env python3
"""Writes the gallery window's two bitmaps, 4 bits per pixel with the
standard 16 colours:
  Folders.bmp  six 16 x 15 folder glyphs (closed, open, three times over),
               magenta (255, 0, 255) is the mask colour;
  Toolbar.bmp  the tool bar's five 16 x 15 button images (menu, display
               mode, video, audio, image), light grey is the background."""
import struct

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, NAVY, GREY, DARK, RED, YELLOW, BLUE, MAGENTA, WHITE, OLIVE = 0, 4, 7, 8, 9, 11, 12, 13, 15, 3
W, H = 16, 15


def write(name, n, background, draw):
    pixels = [[background] * (W * n) for _ in range(H)]

    def rect(i, x0, y0, x1, y1, c, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge or fill is not None:
                    pixels[y][i * W + x] = c if edge else fill

    draw(rect)
    width = W * n
    row_bytes = (width * 4 + 31) // 32 * 4
    data = b''
    for y in reversed(range(H)):
        row = bytes((pixels[y][x] << 4) | pixels[y][x + 1] for x in range(0, width, 2))
        data += row + b'\0' * (row_bytes - len(row))
    colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(colours)
    header = struct.pack('<2sIHHI', b'BM', offset + len(data), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, H, 1, 4, 0, len(data), 2835, 2835, 16, 0)
    with open(__file__.replace('make-artwork.py', name), 'wb') as f:
        f.write(header + info + colours + data)


def folders(rect):
    for pair in range(3):
        closed, opened = 2 * pair, 2 * pair + 1
        colour = [YELLOW, DARK, YELLOW][pair] if pair != 1 else GREY
        rect(closed, 1, 3, 6, 5, BLACK, colour)
        rect(closed, 1, 5, 14, 12, BLACK, colour)
        rect(opened, 1, 3, 6, 5, BLACK, colour)
        rect(opened, 1, 5, 14, 12, BLACK, colour)
        rect(opened, 3, 7, 15, 12, BLACK, WHITE)


def toolbar(rect):
    for y in (3, 7, 11):                                   # menu: three lines
        rect(0, 3, y, 12, y + 1, BLACK, BLACK)
    rect(1, 2, 2, 6, 6, NAVY, BLUE)                        # display mode: four cells
    rect(1, 9, 2, 13, 6, NAVY, BLUE)
    rect(1, 2, 9, 6, 13, NAVY, BLUE)
    rect(1, 9, 9, 13, 13, NAVY, BLUE)
    rect(2, 1, 3, 14, 11, BLACK, DARK)                     # video: a film strip
    for x in (3, 7, 11):
        rect(2, x, 4, x + 1, 4, WHITE, WHITE)
        rect(2, x, 10, x + 1, 10, WHITE, WHITE)
    rect(3, 3, 5, 6, 9, BLACK, BLACK)                      # audio: a speaker
    rect(3, 7, 3, 9, 11, BLACK, BLACK)
    rect(3, 11, 4, 11, 10, NAVY)
    rect(4, 1, 2, 14, 12, BLACK, WHITE)                    # image: a picture
    rect(4, 3, 8, 12, 10, OLIVE, OLIVE)
    rect(4, 9, 3, 11, 5, RED, RED)


write('Folders.bmp', 6, MAGENTA, folders)
write('Toolbar.bmp', 5, GREY, toolbar)
