#!/usr/bin/env python3
"""Writes capdesk's artwork beside this script, 4 bits per pixel with the
standard 16 colours:
  toolbar130.bmp .. toolbar133.bmp  the standard tool bar's twelve buttons
        (Open, Save As, Playback, Preview, Overlay, Video Format, Audio
        Format, Video Display, Video Source, Frame to Clipboard, Frame to
        File, Capture Palette): 130 small colour, 131 small grey (16 x 15),
        132 large colour, 133 large grey (24 x 23); light grey background;
  nofile138.bmp  the empty playback window (160 x 120): a film strip;
  audio140.bmp   the audio-only picture (160 x 120): a loudspeaker;
  thumb264.bmp   the library's default thumbnail (80 x 60): a camera;
  capdesk.ico    the program's icon (32 x 32): a camera;
  picker.cur     the colour picker cursor (32 x 32), hot spot at the tip;
  button<id>.bmp the control bar's buttons, one vertical strip of rows per
        button and look (small 24 x 22 or large 34 x 30 a row, grey or
        colour): push buttons normal, pressed, disabled; the play button
        those three for Play, Pause, Freeze and Unfreeze; the Repeat toggle
        up, up pressed, down, down pressed, disabled.
Run it again after a change and check the files in."""
import os
import struct

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, GREY, DARK, RED, LIME, YELLOW, BLUE, MAGENTA, CYAN, WHITE = range(16)
HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    def __init__(self, w, h, background):
        self.w, self.h = w, h
        self.p = [[background] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y][x] = c

    def rect(self, x0, y0, x1, y1, edge, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                on_edge = x in (x0, x1) or y in (y0, y1)
                if on_edge:
                    self.put(x, y, edge)
                elif fill is not None:
                    self.put(x, y, fill)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def disc(self, cx, cy, r, edge, fill):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if d <= r * r:
                    self.put(x, y, edge if d > (r - 1) ** 2 else fill)

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.put(ox + x, oy + y, other.p[y][x])


def dib4(c, height_factor=1):
    """BITMAPINFOHEADER, colour table and bottom-up 4-bit rows."""
    row_bytes = (c.w * 4 + 31) // 32 * 4
    data = b''
    for y in reversed(range(c.h)):
        row = bytes((c.p[y][x] << 4) | (c.p[y][x + 1] if x + 1 < c.w else 0) for x in range(0, c.w, 2))
        data += row + b'\0' * (row_bytes - len(row))
    colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack('<IiiHHIIiiII', 40, c.w, c.h * height_factor, 1, 4, 0, len(data), 2835, 2835, 16, 0)
    return info, colours, data


def write_bmp(name, c):
    info, colours, data = dib4(c)
    offset = 14 + len(info) + len(colours)
    header = struct.pack('<2sIHHI', b'BM', offset + len(data), 0, 0, offset)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(header + info + colours + data)


def write_icon(name, c, transparent, kind=1, hotspot=(0, 0)):
    """A one-image .ico (kind 1) or .cur (kind 2): the colour image, black
    where the mask lets the screen through, and the mask."""
    mask_row = (c.w + 31) // 32 * 4
    mask = b''
    for y in reversed(range(c.h)):
        row = bytearray(mask_row)
        for x in range(c.w):
            if c.p[y][x] == transparent:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(row)
    image = Canvas(c.w, c.h, BLACK)
    for y in range(c.h):
        for x in range(c.w):
            if c.p[y][x] != transparent:
                image.p[y][x] = c.p[y][x]
    info, colours, data = dib4(image, 2)
    body = info + colours + data + mask
    a, b = (1, 4) if kind == 1 else hotspot
    entry = struct.pack('<BBBBHHII', c.w, c.h, 16, 0, a, b, len(body), 6 + 16)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(struct.pack('<HHH', 0, kind, 1) + entry + body)


def camera(c, x, y, s):
    """A video camera: body, lens and a film reel on top, s pixels a unit."""
    c.rect(x, y + 3 * s, x + 9 * s, y + 8 * s, BLACK, DARK)
    c.disc(x + 2 * s, y + 2 * s, s + s // 2, BLACK, GREY)
    c.disc(x + 6 * s, y + 2 * s, s + s // 2, BLACK, GREY)
    c.rect(x + 9 * s, y + 4 * s, x + 12 * s, y + 7 * s, BLACK, NAVY)
    c.put(x + s, y + 4 * s, RED)


def button_glyphs(size):
    """The twelve tool bar pictures of one size, in colour."""
    w, h = (16, 15) if size == 'small' else (24, 23)
    k = w / 16.0
    glyphs = []

    def g():
        return Canvas(w, h, GREY)

    def S(v):
        return int(round(v * k))

    # Open: a folder.
    c = g()
    c.rect(S(1), S(3), S(6), S(5), BLACK, YELLOW)
    c.rect(S(1), S(5), S(14), S(12), BLACK, YELLOW)
    c.line(S(9), S(2), S(13), S(2), BLACK)
    c.line(S(13), S(2), S(13), S(4), BLACK)
    glyphs.append(c)
    # Save As: a floppy disk.
    c = g()
    c.rect(S(2), S(1), S(13), S(13), BLACK, NAVY)
    c.rect(S(4), S(1), S(11), S(5), BLACK, WHITE)
    c.rect(S(5), S(8), S(10), S(13), BLACK, GREY)
    glyphs.append(c)
    # Playback: a film frame with a play triangle.
    c = g()
    c.rect(S(1), S(2), S(14), S(12), BLACK, WHITE)
    for i in range(S(4)):
        c.line(S(6), S(4) + i, S(6) + i, S(4) + i, GREEN)
        c.line(S(6), S(10) - i, S(6) + i, S(10) - i, GREEN)
    c.line(S(6), S(7), S(9), S(7), GREEN)
    glyphs.append(c)
    # Preview: a monitor with a picture.
    c = g()
    c.rect(S(1), S(1), S(14), S(10), BLACK, TEAL)
    c.disc(S(5), S(5), S(2), YELLOW, YELLOW)
    c.rect(S(6), S(11), S(9), S(12), BLACK, DARK)
    c.rect(S(3), S(13), S(12), S(13), BLACK)
    glyphs.append(c)
    # Overlay: two overlapping frames.
    c = g()
    c.rect(S(1), S(1), S(10), S(8), BLACK, BLUE)
    c.rect(S(5), S(5), S(14), S(13), BLACK, CYAN)
    glyphs.append(c)
    # Video Format: a frame with size arrows.
    c = g()
    c.rect(S(2), S(2), S(13), S(12), BLACK, WHITE)
    c.line(S(4), S(7), S(11), S(7), RED)
    c.line(S(4), S(7), S(6), S(5), RED)
    c.line(S(4), S(7), S(6), S(9), RED)
    c.line(S(11), S(7), S(9), S(5), RED)
    c.line(S(11), S(7), S(9), S(9), RED)
    glyphs.append(c)
    # Audio Format: a note.
    c = g()
    c.disc(S(5), S(11), S(2), BLACK, BLACK)
    c.line(S(7), S(2), S(7), S(11), BLACK)
    c.line(S(7), S(2), S(12), S(4), BLACK)
    c.line(S(7), S(3), S(12), S(5), BLACK)
    glyphs.append(c)
    # Video Display: a monitor with colour bars.
    c = g()
    c.rect(S(1), S(1), S(14), S(11), BLACK, BLACK)
    for i, col in enumerate([WHITE, YELLOW, CYAN, LIME, MAGENTA, RED]):
        x0 = S(2) + i * S(2)
        c.rect(x0, S(2), x0 + S(2) - 1, S(10), col, col)
    c.rect(S(5), S(12), S(10), S(13), BLACK, DARK)
    glyphs.append(c)
    # Video Source: a camera.
    c = g()
    camera(c, S(1), S(2), max(1, S(1)))
    glyphs.append(c)
    # Frame to Clipboard: a clipboard with a picture.
    c = g()
    c.rect(S(2), S(2), S(12), S(14), BLACK, OLIVE)
    c.rect(S(5), S(1), S(9), S(3), BLACK, GREY)
    c.rect(S(4), S(5), S(10), S(12), BLACK, TEAL)
    glyphs.append(c)
    # Frame to File: a page with a picture.
    c = g()
    c.rect(S(3), S(1), S(12), S(14), BLACK, WHITE)
    c.rect(S(5), S(4), S(10), S(9), BLACK, TEAL)
    c.line(S(5), S(11), S(10), S(11), DARK)
    glyphs.append(c)
    # Capture Palette: four colour squares.
    c = g()
    for i, col in enumerate([RED, LIME, BLUE, YELLOW]):
        x0, y0 = S(2) + (i % 2) * S(6), S(1) + (i // 2) * S(6)
        c.rect(x0, y0, x0 + S(5), y0 + S(5), BLACK, col)
    glyphs.append(c)
    return glyphs


GREYS = {BLACK: BLACK, WHITE: WHITE, GREY: GREY, DARK: DARK}


def to_grey(c):
    out = Canvas(c.w, c.h, GREY)
    for y in range(c.h):
        for x in range(c.w):
            v = c.p[y][x]
            if v in GREYS:
                out.p[y][x] = v
            else:
                r, g, b = PALETTE[v]
                lum = (r * 3 + g * 6 + b) / 10
                out.p[y][x] = BLACK if lum < 70 else DARK if lum < 150 else WHITE
    return out


def strip(glyphs):
    c = Canvas(glyphs[0].w * len(glyphs), glyphs[0].h, GREY)
    for i, g in enumerate(glyphs):
        c.blit(g, i * g.w, 0)
    return c


def main():
    small, large = button_glyphs('small'), button_glyphs('large')
    write_bmp('toolbar130.bmp', strip(small))
    write_bmp('toolbar131.bmp', strip([to_grey(g) for g in small]))
    write_bmp('toolbar132.bmp', strip(large))
    write_bmp('toolbar133.bmp', strip([to_grey(g) for g in large]))

    # The empty playback window: a film strip across a dark screen.
    c = Canvas(160, 120, NAVY)
    c.rect(0, 30, 159, 89, BLACK, BLACK)
    for x in range(4, 160, 16):
        c.rect(x, 34, x + 7, 39, GREY, GREY)
        c.rect(x, 80, x + 7, 85, GREY, GREY)
    for x in range(6, 160, 40):
        c.rect(x, 44, x + 33, 75, DARK, TEAL)
    write_bmp('nofile138.bmp', c)

    # The audio-only picture: a loudspeaker with its waves.
    c = Canvas(160, 120, NAVY)
    c.rect(50, 45, 65, 75, BLACK, GREY)
    for i in range(20):
        c.line(66 + i, 45 - i, 66 + i, 75 + i, GREY)
    for r in (30, 40, 50):
        for a in range(-r // 2, r // 2 + 1):
            x = 75 + int((r * r - a * a) ** 0.5) - r // 2
            c.put(x + 20, 60 + a, YELLOW)
    write_bmp('audio140.bmp', c)

    # The library's default thumbnail.
    c = Canvas(80, 60, TEAL)
    camera(c, 14, 10, 4)
    write_bmp('thumb264.bmp', c)

    # The icon: a camera on a transparent ground (magenta is the mask).
    c = Canvas(32, 32, MAGENTA)
    camera(c, 2, 6, 2)
    c.rect(2, 24, 29, 27, BLACK, RED)
    write_icon('capdesk.ico', c, MAGENTA)

    # The picker cursor: a dropper pointing down to the left.
    c = Canvas(32, 32, MAGENTA)
    c.line(1, 30, 10, 21, BLACK)
    c.line(2, 30, 11, 21, BLACK)
    for i in range(6):
        c.line(9 + i, 22 - i, 12 + i, 25 - i, BLACK)
    c.rect(15, 10, 21, 16, BLACK, DARK)
    c.disc(22, 9, 4, BLACK, RED)
    write_icon('picker.cur', c, MAGENTA, kind=2, hotspot=(1, 30))

    write_control_buttons()


# ---- the control bar's buttons --------------------------------------------------------------

BUTTON_SIZES = {'small': (24, 22), 'large': (34, 30)}


def rect_shape(u0, v0, u1, v1):
    return lambda u, v: u0 <= u <= u1 and v0 <= v <= v1


def tri_shape(x_base, x_tip, vc, half):
    """A triangle with its base at x_base (from vc - half to vc + half) and
    its tip at x_tip: pointing right when x_tip > x_base."""
    def inside(u, v):
        lo, hi = min(x_base, x_tip), max(x_base, x_tip)
        if not lo <= u <= hi:
            return False
        t = abs(u - x_tip) / float(abs(x_tip - x_base))
        return abs(v - vc) <= half * t
    return inside


def disc_shape(cu, cv, r):
    return lambda u, v: (u - cu) ** 2 + (v - cv) ** 2 <= r * r


def ring_shape(u0, v0, u1, v1, width):
    outer, inner = rect_shape(u0, v0, u1, v1), rect_shape(u0 + width, v0 + width, u1 - width, v1 - width)
    return lambda u, v: outer(u, v) and not inner(u, v)


def mirrored(shapes):
    return [(lambda f: (lambda u, v: f(15 - u, v)))(f) for f in shapes]


# Each glyph: a list of (colour, shapes) on a 16 x 14 grid.
def glyph_table():
    stop = [(BLUE, [rect_shape(4, 3, 11, 10)])]
    play = [(GREEN, [tri_shape(5, 12, 6.5, 5)])]
    pause = [(NAVY, [rect_shape(4, 3, 6.5, 10), rect_shape(9, 3, 11.5, 10)])]
    frame = (BLACK, [ring_shape(2, 2, 13, 11, 1)])
    freeze = [frame, (BLUE, [rect_shape(7, 3, 8, 10), rect_shape(3, 6, 12, 7),
                             lambda u, v: 3 <= u <= 12 and abs((u - 7.5) - (v - 6.5)) <= 0.7,
                             lambda u, v: 3 <= u <= 12 and abs((u - 7.5) + (v - 6.5)) <= 0.7])]
    unfreeze = [frame, (GREEN, [tri_shape(5.5, 10.5, 6.5, 3)])]
    record = [(RED, [disc_shape(7.5, 6.5, 4.2)])]
    rewind = [(NAVY, [tri_shape(8, 1.5, 6.5, 4.5), tri_shape(14.5, 8, 6.5, 4.5)])]
    previous = [(NAVY, [tri_shape(10, 4, 6.5, 4.5), rect_shape(11, 2, 12.5, 11)])]
    begin = [(NAVY, [rect_shape(2.5, 2, 4, 11), tri_shape(12, 5, 6.5, 4.5)])]
    repeat = [(TEAL, [ring_shape(2, 3, 12, 10, 1.3)]), (TEAL, [tri_shape(9.5, 14.5, 3.7, 3)]),
              (GREY, [rect_shape(8.5, 1, 9.4, 5)])]
    mark_in = [(MAROON, [rect_shape(1.5, 2, 3, 11), tri_shape(9, 4, 6.5, 3.5), rect_shape(8, 6, 12, 7)]),
               (BLACK, [rect_shape(13, 6, 14, 7)])]
    forward = [(c, mirrored(f)) for c, f in rewind]
    nxt = [(c, mirrored(f)) for c, f in previous]
    end = [(c, mirrored(f)) for c, f in begin]
    mark_out = [(c, mirrored(f)) for c, f in mark_in]
    return {'stop': stop, 'play': play, 'pause': pause, 'freeze': freeze, 'unfreeze': unfreeze,
            'record': record, 'rewind': rewind, 'forward': forward, 'previous': previous, 'next': nxt,
            'begin': begin, 'end': end, 'repeat': repeat, 'mark_in': mark_in, 'mark_out': mark_out}


def glyph_mask(glyph, w, h, dx, dy):
    """Colour per pixel of the glyph drawn in a w x h face, shifted by
    (dx, dy) pixels; None where it leaves the face."""
    k = min((w - 6) / 16.0, (h - 6) / 14.0)
    ox = (w - 16 * k) / 2.0 + dx
    oy = (h - 14 * k) / 2.0 + dy
    out = [[None] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            u, v = (x + 0.5 - ox) / k, (y + 0.5 - oy) / k
            for colour, shapes in glyph:
                if any(f(u, v) for f in shapes):
                    out[y][x] = colour
    return out


def bevel(c, sunken):
    w, h = c.w, c.h
    outer_tl, outer_br = (BLACK, WHITE) if sunken else (WHITE, BLACK)
    inner_tl, inner_br = (DARK, GREY) if sunken else (GREY, DARK)
    c.line(0, 0, w - 1, 0, outer_tl)
    c.line(0, 0, 0, h - 1, outer_tl)
    c.line(0, h - 1, w - 1, h - 1, outer_br)
    c.line(w - 1, 0, w - 1, h - 1, outer_br)
    c.line(1, 1, w - 2, 1, inner_tl)
    c.line(1, 1, 1, h - 2, inner_tl)
    c.line(1, h - 2, w - 2, h - 2, inner_br)
    c.line(w - 2, 1, w - 2, h - 2, inner_br)


def button_row(glyph, size, colour, state):
    """One row: state 'normal', 'pressed', 'disabled', 'down' or
    'down pressed'."""
    w, h = BUTTON_SIZES[size]
    c = Canvas(w, h, GREY)
    sunken = state in ('pressed', 'down', 'down pressed')
    if state == 'down':
        for y in range(2, h - 2):
            for x in range(2, w - 2):
                if (x + y) % 2 == 0:
                    c.put(x, y, WHITE)
    shift = 1 if state in ('pressed', 'down') else 2 if state == 'down pressed' else 0
    mask = glyph_mask(glyph, w, h, shift, shift)
    grey = {} if colour else {v: to_grey_index(v) for v in range(16)}
    if state == 'disabled':
        for y in range(h):
            for x in range(w):
                if mask[y][x] is not None and mask[y][x] != GREY:
                    c.put(x + 1, y + 1, WHITE)
        for y in range(h):
            for x in range(w):
                if mask[y][x] is not None and mask[y][x] != GREY:
                    c.put(x, y, DARK)
    else:
        for y in range(h):
            for x in range(w):
                if mask[y][x] is not None:
                    c.put(x, y, grey.get(mask[y][x], mask[y][x]))
    bevel(c, sunken)
    return c


def to_grey_index(v):
    if v in GREYS:
        return v
    r, g, b = PALETTE[v]
    lum = (r * 3 + g * 6 + b) / 10
    return BLACK if lum < 70 else DARK if lum < 150 else WHITE


def column(rows):
    c = Canvas(rows[0].w, rows[0].h * len(rows), GREY)
    for i, r in enumerate(rows):
        c.blit(r, 0, i * r.h)
    return c


# The bitmap ids of each button: small grey, small colour, large grey, large colour.
CONTROL_BUTTONS = [
    ('stop', 'push', (287, 286, 358, 357)),
    ('play', 'play', (273, 265, 283, 276)),
    ('record', 'push', (290, 289, 349, 348)),
    ('rewind', 'push', (321, 322, 355, 354)),
    ('forward', 'push', (300, 301, 330, 331)),
    ('previous', 'push', (315, 316, 346, 345)),
    ('next', 'push', (310, 309, 340, 339)),
    ('begin', 'push', (293, 292, 325, 324)),
    ('end', 'push', (295, 296, 328, 327)),
    ('repeat', 'toggle', (319, 318, 352, 351)),
    ('mark_in', 'push', (304, 303, 334, 333)),
    ('mark_out', 'push', (313, 312, 342, 343)),
]


def write_control_buttons():
    glyphs = glyph_table()
    looks = [('small', False), ('small', True), ('large', False), ('large', True)]
    for name, kind, ids in CONTROL_BUTTONS:
        for (size, colour), bitmap_id in zip(looks, ids):
            if kind == 'push':
                rows = [button_row(glyphs[name], size, colour, s) for s in ('normal', 'pressed', 'disabled')]
            elif kind == 'play':
                rows = [button_row(glyphs[g], size, colour, s) for g in ('play', 'pause', 'freeze', 'unfreeze')
                        for s in ('normal', 'pressed', 'disabled')]
            else:
                rows = [button_row(glyphs[name], size, colour, s)
                        for s in ('normal', 'pressed', 'down', 'down pressed', 'disabled')]
            write_bmp('button%d.bmp' % bitmap_id, column(rows))


if __name__ == '__main__':
    main()
