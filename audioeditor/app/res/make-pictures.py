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


# ---- the ribbon's bitmaps (24-bit BMP) ---------------------------------------------
def write_bmp(name, w, h, pixels):
    # pixels: rows from the top, each w (r, g, b) tuples.
    stride = (w * 3 + 3) & ~3
    data = b''
    for row in reversed(pixels):
        line = b''.join(struct.pack('<BBB', b, g, r) for (r, g, b) in row)
        data += line + b'\0' * (stride - len(line))
    header = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(name, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 14 + 40 + len(data), 0, 0, 54) + header + data)


GREY = (192, 192, 192)
DARK = (0, 0, 0)
BLUE = (0, 0, 192)
RED = (208, 0, 0)
GREEN = (0, 128, 0)


def button(draw):
    p = [[GREY] * 24 for _ in range(22)]

    def px(x, y, c=DARK):
        if 0 <= x < 24 and 0 <= y < 22:
            p[y][x] = c
    draw(px)
    return p


def tri_right(px, x0, c=DARK, h=6):
    for d in range(h + 1):
        for y in range(11 - (h - d), 11 + (h - d) + 1):
            px(x0 + d, y, c)


def tri_left(px, x0, c=DARK, h=6):
    for d in range(h + 1):
        for y in range(11 - (h - d), 11 + (h - d) + 1):
            px(x0 - d, y, c)


def box(px, x0, y0, x1, y1, c=DARK):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            px(x, y, c)


def flag(px, x0, c=BLUE):
    for y in range(4, 19):
        px(x0, y, DARK)
    for i in range(6):
        for y in range(4 + i, 11 - i):
            px(x0 + 1 + i, y, c)


def lens(px):
    for a in range(0, 360, 10):
        import math
        px(int(10 + 5 * math.cos(math.radians(a))), int(9 + 5 * math.sin(math.radians(a))))
    for d in range(5):
        px(14 + d, 13 + d)
        px(15 + d, 13 + d)


pictures = {
    'stop': button(lambda px: box(px, 7, 6, 16, 15)),
    'play': button(lambda px: tri_right(px, 8)),
    'playsel': button(lambda px: (box(px, 4, 5, 5, 17, BLUE), tri_right(px, 9), box(px, 18, 5, 19, 17, BLUE))),
    'rec': button(lambda px: [px(x, y, RED) for y in range(22) for x in range(24) if (x - 11.5) ** 2 + (y - 10.5) ** 2 <= 30]),
    'recding': button(lambda px: [px(x, y, (255, 64, 64) if (x + y) % 4 else RED) for y in range(22) for x in range(24)
                                  if (x - 11.5) ** 2 + (y - 10.5) ** 2 <= 42]),
    'mixer': button(lambda px: [box(px, x, 3, x, 18) for x in (6, 12, 18)] + [box(px, x - 2, y, x + 2, y + 1, BLUE)
                                                                             for x, y in ((6, 12), (12, 6), (18, 10))]),
    'fitsel': button(lambda px: (lens(px), box(px, 7, 9, 13, 9, BLUE))),
    'lissel': button(lambda px: (tri_right(px, 4, DARK, 5), box(px, 13, 6, 19, 16, BLUE))),
    'prevcue': button(lambda px: (tri_left(px, 9, DARK, 5), flag(px, 12))),
    'cue': button(lambda px: flag(px, 8, RED)),
    'nextcue': button(lambda px: (flag(px, 4), tri_right(px, 14, DARK, 5))),
    'view': button(lambda px: (lens(px), tri_left(px, 9, GREEN, 2))),
    'dd': button(lambda px: (box(px, 6, 3, 15, 17, (255, 255, 255)), box(px, 6, 3, 15, 3), box(px, 6, 17, 15, 17),
                             box(px, 6, 3, 6, 17), box(px, 15, 3, 15, 17), tri_right(px, 15, BLUE, 4))),
}
for name, p in pictures.items():
    write_bmp(name + '.bmp', 24, 22, p)

# The zoom scale: a track with tick marks, a wedge from fine to coarse.
scale = [[GREY] * 156 for _ in range(27)]
for x in range(4, 152):
    scale[13][x] = DARK
    scale[14][x] = (255, 255, 255)
    h = 2 + (x - 4) * 8 // 148
    for y in range(20 - h, 21):
        scale[y][x] = (128, 128, 128)
for x in range(24, 152, 16):
    for y in range(8, 12):
        scale[y][x] = DARK
write_bmp('scale.bmp', 156, 27, scale)
thumb = [[(255, 255, 255) if x == 0 or y == 0 else (DARK if x == 5 or y == 19 else GREY) for x in range(6)]
         for y in range(20)]
write_bmp('pointer.bmp', 6, 20, thumb)
write_bmp('pointer1.bmp', 6, 20, [[GREY] * 6 for _ in range(20)])


# ---- the ribbon's cursors: a border being moved, a file that can or cannot drop -------
def border_cursor():
    p = canvas()
    pts = [(14, y) for y in range(6, 27)] + [(18, y) for y in range(6, 27)]
    pts += [(x, 16) for x in range(5, 14)] + [(x, 16) for x in range(19, 28)]
    for d in range(1, 4):
        pts += [(5 + d, 16 - d), (5 + d, 16 + d), (27 - d, 16 - d), (27 - d, 16 + d)]
    outlined(p, pts)
    return p


def file_cursor(allowed):
    p = canvas()
    pts = [(x, 2) for x in range(2, 10)] + [(x, 14) for x in range(2, 10)]
    pts += [(2, y) for y in range(2, 15)] + [(9, y) for y in range(2, 15)]
    pts += [(0 + d, 0 + d) for d in range(0, 2)]
    if not allowed:
        import math
        for a in range(0, 360, 8):
            pts.append((int(20 + 7 * math.cos(math.radians(a))), int(22 + 7 * math.sin(math.radians(a)))))
        pts += [(15 + d, 17 + d) for d in range(11)]
    else:
        pts += [(x, 22) for x in range(14, 27)] + [(20, y) for y in range(16, 29)]
    outlined(p, pts)
    return p


write('moveborder.cur', border_cursor(), cursor=True, hotspot=(16, 16))
write('dropok.cur', file_cursor(True), cursor=True, hotspot=(0, 0))
write('dropno.cur', file_cursor(False), cursor=True, hotspot=(0, 0))
