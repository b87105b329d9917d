#!/usr/bin/env python3
"""Writes the vector program's own artwork. Run from this folder:
python3 make-artwork.py.

  std-large.bmp, std-small.bmp          bitmaps 4 and 5: the standard
  std-large-grey.bmp, std-small-grey.bmp toolbar's 18 images (24 x 22 and
                                         16 x 15), 6 and 7 in grey
  tools-large.bmp, tools-small.bmp      bitmaps 12 and 13: the ten tools in
  tools-large-grey.bmp, ...-grey.bmp    cells of 24 x 22 (16 x 15), then the
                                         zoom in, zoom out and actual size
                                         images (20 x 18 at x 240, 264, 288;
                                         14 x 13 at 160, 177, 194); 14 and 15
                                         in grey
  object-large.bmp, object-small.bmp    bitmaps 20 and 21: the Object
  object-large-grey.bmp, ...-grey.bmp   tool's option bar, 12 images of
                                         24 x 22 every 24 pixels (16 x 15
                                         every 17): the five modes, the
                                         position, width and height labels,
                                         keep aspect, the angle label and
                                         the rotation centre reset; 22 and
                                         23 in grey
  shape-large.bmp, shape-small.bmp      bitmaps 24 and 25, laid out the
  shape-large-grey.bmp, ...-grey.bmp    same way: the Shape tool's four
                                         kinds and three options, then the
                                         Freehand tool's Open Path and Close
                                         Path; 26 and 27 in grey
  node-large.bmp, node-small.bmp        bitmaps 28 and 29, laid out the
  node-large-grey.bmp, ...-grey.bmp     same way: the Adjust tool's three
                                         modes, two segment types, three
                                         node types, Open Path and Close
                                         Path, then the Path tool's Add
                                         Curve and Add Line; 30 and 31 in
                                         grey
  viewer-buttons.bmp                    bitmap 61: the frame viewers' four
                                         buttons (24 x 22): back to the mark,
                                         previous frame, next frame, on to
                                         the mark
  pipette.cur                           cursor 204, an eyedropper
  overview.cur                          cursor 201, the corner box's and the
                                         Global Viewer's: a frame with a cross
                                         of arrows
  cell.cur                              cursor 215, over the style pages'
                                         colour and image cells: an arrow
                                         with a small swatch
  zoom-in.cur, zoom-out.cur             cursors 605 and 606 of the Zoom tool:
                                         a magnifier with a plus or a minus
  attr-large.bmp, attr-small.bmp        bitmaps 44 and 45: the Text and Zoom
  attr-large-grey.bmp, ...-grey.bmp     option bars' icon buttons (24 x 22,
                                         or 16 x 15 at a pitch of 17): bold,
                                         italic, underline, strikethrough,
                                         align left, centre and right, actual
                                         view, fit in window; 46 and 47 in
                                         grey
  move.cur, guide.cur, node.cur,         cursors 210 to 214 and 217 of the
  segment.cur, rotate.cur, cross.cur     drawing tools: for now copies of
                                         cell.cur, to be drawn

Images are drawn on a 24 x 22 grid and scaled for the small ones; 4 bits
per pixel with the standard 16 colours; light grey (192, 192, 192) is the
ground the bars leave transparent.
"""
import struct

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
K, MAROON, DGREEN, OLIVE, NAVY, PURPLE, TEAL, GROUND, DARK, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE = range(16)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[GROUND] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c


class Cell:
    """Draws one image at (ox, oy) of a canvas, in 24 x 22 units scaled by s."""

    def __init__(self, canvas, ox, oy, sx, sy):
        self.c, self.ox, self.oy, self.sx, self.sy = canvas, ox, oy, sx, sy

    def X(self, x):
        return self.ox + int(round(x * self.sx))

    def Y(self, y):
        return self.oy + int(round(y * self.sy))

    def rect(self, x0, y0, x1, y1, edge, fill=None):
        X0, Y0, X1, Y1 = self.X(x0), self.Y(y0), self.X(x1), self.Y(y1)
        for y in range(Y0, Y1 + 1):
            for x in range(X0, X1 + 1):
                on_edge = x in (X0, X1) or y in (Y0, Y1)
                if on_edge:
                    self.c.put(x, y, edge)
                elif fill is not None:
                    self.c.put(x, y, fill)

    def line(self, pts, colour):
        pts = [(self.X(x), self.Y(y)) for x, y in pts]
        for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
            steps = max(abs(xb - xa), abs(yb - ya), 1)
            for s in range(steps + 1):
                self.c.put(xa + (xb - xa) * s // steps, ya + (yb - ya) * s // steps, colour)

    def ellipse(self, cx, cy, rx, ry, edge, fill=None):
        CX, CY, RX, RY = self.X(cx), self.Y(cy), max(1, int(rx * self.sx)), max(1, int(ry * self.sy))
        for y in range(CY - RY, CY + RY + 1):
            for x in range(CX - RX, CX + RX + 1):
                d = ((x - CX) / RX) ** 2 + ((y - CY) / RY) ** 2
                if d <= 1.0:
                    inner = ((x - CX) / max(RX - 1, 1)) ** 2 + ((y - CY) / max(RY - 1, 1)) ** 2
                    if inner > 1.0:
                        self.c.put(x, y, edge)
                    elif fill is not None:
                        self.c.put(x, y, fill)


def arrow_up(d, x, y0, y1, colour):
    d.line([(x, y1), (x, y0)], colour)
    d.line([(x - 3, y0 + 3), (x, y0), (x + 3, y0 + 3)], colour)


def arrow_down(d, x, y0, y1, colour):
    d.line([(x, y0), (x, y1)], colour)
    d.line([(x - 3, y1 - 3), (x, y1), (x + 3, y1 - 3)], colour)


def page(d, x0=6, y0=2, x1=17, y1=19):
    d.rect(x0, y0, x1, y1, K, WHITE)
    d.line([(x1 - 4, y0), (x1, y0 + 4)], K)


def stack(d, top):
    """Three overlapping squares; `top` says which one is in front (0 back .. 2 front)."""
    boxes = [(3, 3, 12, 11), (7, 7, 16, 15), (11, 11, 20, 19)]
    colours = [DARK, WHITE, WHITE]
    for i, b in enumerate(boxes):
        if i != top:
            d.rect(*b, K, colours[i])
    d.rect(*boxes[top], K, BLUE)


def draw_std(d, i):
    if i == 0:    # New
        page(d)
    elif i == 1:  # Open
        d.rect(3, 7, 20, 18, K, YELLOW)
        d.rect(3, 5, 9, 7, K, YELLOW)
    elif i == 2:  # Save
        d.rect(4, 3, 19, 18, K, NAVY)
        d.rect(7, 4, 16, 9, K, WHITE)
    elif i == 3:  # Cut
        d.ellipse(8, 16, 3, 3, K)
        d.ellipse(16, 16, 3, 3, K)
        d.line([(9, 13), (15, 3)], K)
        d.line([(15, 13), (9, 3)], K)
    elif i == 4:  # Copy
        page(d, 3, 2, 13, 15)
        page(d, 9, 6, 20, 20)
    elif i == 5:  # Paste object
        d.rect(4, 4, 16, 19, K, OLIVE)
        d.rect(8, 2, 12, 5, K, DARK)
        d.ellipse(16, 14, 5, 5, K, RED)
    elif i == 6:  # Undo
        d.line([(18, 16), (18, 9), (7, 9)], BLUE)
        d.line([(10, 6), (7, 9), (10, 12)], BLUE)
    elif i == 7:  # Redo
        d.line([(5, 16), (5, 9), (16, 9)], BLUE)
        d.line([(13, 6), (16, 9), (13, 12)], BLUE)
    elif i == 8:  # Wireframe
        d.ellipse(12, 11, 8, 7, K)
        d.rect(5, 5, 13, 12, K)
    elif i == 9:  # Bring to front
        stack(d, 2)
        arrow_up(d, 20, 2, 9, RED)
    elif i == 10:  # Bring forward
        stack(d, 1)
        arrow_up(d, 20, 2, 9, GREEN)
    elif i == 11:  # Send backward
        stack(d, 1)
        arrow_down(d, 20, 12, 19, GREEN)
    elif i == 12:  # Send to back
        stack(d, 0)
        arrow_down(d, 20, 12, 19, RED)
    elif i == 13:  # Production library: books
        for n, colour in enumerate((RED, GREEN, BLUE, YELLOW)):
            d.rect(3 + 4 * n, 4 + (n % 2), 6 + 4 * n, 19, K, colour)
    elif i == 14:  # Object style panel: a palette
        d.ellipse(12, 11, 9, 8, K, WHITE)
        d.ellipse(8, 8, 2, 2, RED, RED)
        d.ellipse(14, 7, 2, 2, BLUE, BLUE)
        d.ellipse(16, 13, 2, 2, GREEN, GREEN)
    elif i == 15:  # Time control panel: a clock
        d.ellipse(12, 11, 8, 8, K, WHITE)
        d.line([(12, 11), (12, 5)], K)
        d.line([(12, 11), (16, 13)], RED)
    elif i == 16:  # Context help: arrow and question mark
        d.line([(3, 3), (3, 16), (6, 13), (9, 19)], K)
        d.line([(3, 3), (11, 11), (7, 12)], K)
        d.line([(14, 6), (16, 4), (19, 4), (20, 6), (17, 10), (17, 13)], NAVY)
        d.line([(17, 16), (17, 17)], NAVY)
    elif i == 17:  # Preview
        d.ellipse(12, 11, 8, 7, K, RED)
        d.rect(5, 5, 13, 12, K, BLUE)


def draw_tool(d, i):
    if i == 0:    # Object: the arrow
        d.line([(7, 3), (7, 17), (10, 14), (13, 20), (15, 19), (12, 13), (16, 13), (7, 3)], K)
    elif i == 1:  # Shape
        d.rect(3, 3, 12, 11, K, BLUE)
        d.ellipse(15, 14, 6, 5, K, RED)
    elif i == 2:  # Freehand
        d.line([(3, 16), (6, 10), (9, 13), (12, 6), (15, 12), (18, 5), (20, 8)], K)
    elif i == 3:  # Envelope
        d.line([(4, 5), (12, 3), (20, 5), (19, 17), (12, 19), (5, 17), (4, 5)], NAVY)
        d.rect(3, 4, 5, 6, K, WHITE)
        d.rect(18, 16, 20, 18, K, WHITE)
    elif i == 4:  # Eyedropper
        d.line([(4, 19), (13, 10)], K)
        d.line([(5, 19), (14, 10)], K)
        d.rect(14, 4, 19, 9, K, DARK)
    elif i == 5:  # Adjust: nodes on a curve
        d.line([(3, 16), (8, 8), (14, 6), (20, 14)], K)
        for x, y in ((3, 16), (8, 8), (14, 6), (20, 14)):
            d.rect(x - 1, y - 1, x + 1, y + 1, K, WHITE)
    elif i == 6:  # Path: a pen nib
        d.line([(12, 3), (17, 12), (12, 19), (7, 12), (12, 3)], K)
        d.line([(12, 8), (12, 13)], K)
    elif i == 7:  # Moving path: a dotted route with an object
        for x in range(3, 17, 3):
            d.rect(x, 15 - x // 2, x, 15 - x // 2, K)
        d.rect(15, 3, 20, 8, K, RED)
    elif i == 8:  # Text: an A
        d.line([(5, 19), (12, 3), (19, 19)], K)
        d.line([(8, 13), (16, 13)], K)
    elif i == 9:  # Zoom: a magnifier
        d.ellipse(10, 9, 6, 6, K, WHITE)
        d.line([(14, 13), (20, 19)], K)
        d.line([(15, 13), (20, 18)], K)


def draw_zoom(d, which):
    d.ellipse(9, 8, 6, 6, K, WHITE)
    d.line([(13, 12), (18, 17)], K)
    if which in (0, 1):
        d.line([(6, 8), (12, 8)], K)
    if which == 0:
        d.line([(9, 5), (9, 11)], K)
    if which == 2:
        d.line([(8, 5), (9, 5), (9, 11)], K)


def triangle(d, tip_x, base_x, colour):
    """A filled triangle pointing left (tip_x < base_x) or right, centred on y 11."""
    step = 1 if base_x > tip_x else -1
    for i, x in enumerate(range(tip_x, base_x + step, step)):
        d.line([(x, 11 - i * 0.7), (x, 11 + i * 0.7)], colour)


def draw_viewer(d, i):
    if i == 0:
        d.rect(6, 5, 7, 17, K, K)
        triangle(d, 9, 17, K)
    elif i == 1:
        triangle(d, 8, 16, K)
    elif i == 2:
        triangle(d, 15, 7, K)
    else:
        triangle(d, 14, 6, K)
        d.rect(16, 5, 17, 17, K, K)


def frame(d, x0, y0, x1, y1, colour=K):
    d.rect(x0, y0, x1, y1, colour)


def draw_object_bar(d, i):
    if i == 0:    # Resize: a small box grown into a large one
        d.rect(3, 9, 11, 18, DARK, WHITE)
        frame(d, 3, 3, 19, 18)
        d.line([(10, 10), (17, 5)], BLUE)
        d.line([(14, 5), (17, 5), (17, 8)], BLUE)
    elif i == 1:  # Rotate: a turning arrow
        d.ellipse(12, 11, 7, 7, BLUE)
        d.rect(4, 9, 8, 13, GROUND, GROUND)
        d.line([(3, 9), (5, 13), (8, 10)], BLUE)
    elif i == 2:  # Slant
        d.line([(8, 4), (20, 4), (15, 18), (3, 18), (8, 4)], K)
    elif i == 3:  # Perspective
        d.line([(8, 5), (15, 5), (20, 18), (3, 18), (8, 5)], K)
    elif i == 4:  # Distort
        d.line([(4, 3), (17, 6), (20, 19), (6, 15), (4, 3)], K)
    elif i == 5:  # Horizontal position: X with a left-right arrow
        d.line([(3, 11), (20, 11)], K)
        d.line([(6, 8), (3, 11), (6, 14)], K)
        d.line([(17, 8), (20, 11), (17, 14)], K)
    elif i == 6:  # Vertical position: an up-down arrow
        d.line([(12, 2), (12, 19)], K)
        d.line([(9, 5), (12, 2), (15, 5)], K)
        d.line([(9, 16), (12, 19), (15, 16)], K)
    elif i == 7:  # Width: a bar between two stops
        d.line([(3, 6), (3, 16)], K)
        d.line([(20, 6), (20, 16)], K)
        d.line([(4, 11), (19, 11)], BLUE)
    elif i == 8:  # Height
        d.line([(6, 2), (17, 2)], K)
        d.line([(6, 19), (17, 19)], K)
        d.line([(12, 3), (12, 18)], BLUE)
    elif i == 9:  # Keep aspect: a chain of two links
        d.rect(3, 8, 11, 14, K)
        d.rect(12, 8, 20, 14, K)
        d.line([(9, 11), (14, 11)], K)
    elif i == 10:  # Rotation angle: two rays and an arc
        d.line([(4, 18), (20, 18)], K)
        d.line([(4, 18), (16, 5)], K)
        d.line([(12, 18), (12, 14), (10, 12)], RED)
    elif i == 11:  # Reset rotation centre: a target
        d.ellipse(12, 11, 7, 7, K)
        d.line([(12, 2), (12, 20)], RED)
        d.line([(3, 11), (21, 11)], RED)


def draw_shape_bar(d, i):
    if i == 0:    # Ellipse
        d.ellipse(12, 11, 9, 7, K, RED)
    elif i == 1:  # Rectangle
        d.rect(3, 4, 20, 18, K, BLUE)
    elif i == 2:  # Polygon: a pentagon
        d.line([(12, 2), (21, 9), (17, 19), (7, 19), (3, 9), (12, 2)], K)
    elif i == 3:  # Star
        d.line([(12, 2), (14, 8), (21, 8), (15, 12), (18, 19), (12, 15), (6, 19), (9, 12), (3, 8), (10, 8),
                (12, 2)], K)
    elif i == 4:  # From the centre: arrows out of a dot
        d.rect(11, 10, 13, 12, K, K)
        d.line([(10, 9), (4, 3)], K)
        d.line([(14, 13), (20, 19)], K)
        d.line([(4, 6), (4, 3), (7, 3)], K)
        d.line([(17, 19), (20, 19), (20, 16)], K)
    elif i == 5:  # Equal sides: a square with ticks
        frame(d, 4, 3, 19, 18)
        for x, y in ((11, 2), (11, 19), (3, 10), (20, 10)):
            d.line([(x, y), (x + 1, y)] if y in (2, 19) else [(x, y), (x, y + 1)], RED)
    elif i == 6:  # Fixed size: a box with a measure below
        frame(d, 5, 3, 18, 13)
        d.line([(5, 17), (18, 17)], BLUE)
        d.line([(5, 15), (5, 19)], BLUE)
        d.line([(18, 15), (18, 19)], BLUE)
    elif i == 7:  # Open Path: a curve with two end nodes
        d.line([(3, 16), (7, 8), (12, 12), (17, 5), (20, 9)], K)
        d.rect(2, 15, 4, 17, K, WHITE)
        d.rect(19, 8, 21, 10, K, WHITE)
    elif i == 8:  # Close Path: the curve joined back to its start
        d.line([(3, 16), (7, 8), (12, 12), (17, 5), (20, 9), (14, 18), (3, 16)], K)
        d.rect(2, 15, 4, 17, K, WHITE)


def node(d, x, y, filled=False):
    d.rect(x - 1, y - 1, x + 1, y + 1, K, K if filled else WHITE)


def draw_node_bar(d, i):
    if i == 0:    # Adjust Path: an arrow on a node
        d.line([(3, 17), (9, 7), (20, 12)], K)
        node(d, 9, 7, True)
        d.line([(12, 9), (12, 19), (14, 17), (16, 21)], BLUE)
        d.line([(12, 9), (18, 15), (15, 16)], BLUE)
    elif i == 1:  # Add Node: a plus over a segment
        d.line([(2, 16), (21, 16)], K)
        node(d, 11, 16, True)
        d.line([(11, 3), (11, 11)], RED)
        d.line([(7, 7), (15, 7)], RED)
    elif i == 2:  # Remove Node: a minus over a node
        d.line([(2, 16), (21, 16)], K)
        node(d, 11, 16)
        d.line([(7, 7), (15, 7)], RED)
    elif i == 3:  # Curve Segment
        d.line([(3, 17), (6, 10), (11, 6), (16, 8), (20, 15)], K)
        node(d, 3, 17)
        node(d, 20, 15)
    elif i == 4:  # Line Segment
        d.line([(3, 17), (20, 6)], K)
        node(d, 3, 17)
        node(d, 20, 6)
    elif i == 5:  # Symmetric Node: equal arms
        d.line([(3, 11), (20, 11)], DARK)
        node(d, 11, 11, True)
        node(d, 3, 11)
        node(d, 20, 11)
    elif i == 6:  # Smooth Node: unequal arms in line
        d.line([(6, 11), (21, 11)], DARK)
        node(d, 11, 11, True)
        node(d, 6, 11)
        node(d, 21, 11)
    elif i == 7:  # Cusp Node: arms at an angle
        d.line([(4, 4), (11, 15), (19, 5)], DARK)
        node(d, 11, 15, True)
    elif i == 8:  # Open Path
        d.line([(3, 16), (7, 8), (12, 12), (17, 5), (20, 9)], K)
        node(d, 3, 16)
        node(d, 20, 9)
    elif i == 9:  # Close Path
        d.line([(3, 16), (7, 8), (12, 12), (17, 5), (20, 9), (14, 18), (3, 16)], K)
        node(d, 3, 16)
    elif i == 10:  # Add Curve: a curve with a dotted control
        d.line([(3, 18), (8, 9), (15, 8), (20, 13)], K)
        node(d, 15, 8, True)
        for x in range(9, 22, 2):
            d.c.put(d.X(x), d.Y(8 - (x - 15) // 3), RED)
    elif i == 11:  # Add Line: straight sides with corner nodes
        d.line([(3, 18), (9, 6), (20, 14)], K)
        node(d, 9, 6, True)
        node(d, 20, 14, True)


def bar(step, cell_w, cell_h, count, draw):
    canvas = Canvas(step * count, cell_h)
    for i in range(count):
        draw(Cell(canvas, i * step, 0, (cell_w - 1) / 23.0, (cell_h - 1) / 21.0), i)
    return canvas


def write_bmp(path, canvas):
    w, h = canvas.w, canvas.h
    stride = ((w * 4 + 31) // 32) * 4
    rows = b''
    for y in reversed(range(h)):
        row = bytearray(stride)
        for x in range(w):
            c = canvas.px[y][x]
            row[x // 2] |= c << (4 if x % 2 == 0 else 0)
        rows += bytes(row)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 4, 0, len(rows), 2835, 2835, 16, 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(rows), 0, 0, offset)
    with open(path, 'wb') as f:
        f.write(header + info + palette + rows)


GREYS = [K, DARK, GROUND, WHITE]


def grey(canvas):
    """The same picture in the four greys of the palette (the ground stays)."""
    out = Canvas(canvas.w, canvas.h)
    for y in range(canvas.h):
        for x in range(canvas.w):
            c = canvas.px[y][x]
            if c == GROUND:
                continue
            r, g, b = PALETTE[c]
            level = (r * 30 + g * 59 + b * 11) // 100
            out.px[y][x] = min(GREYS, key=lambda n: abs(PALETTE[n][0] - level))
    return out


def strip(cell_w, cell_h, count, draw):
    canvas = Canvas(cell_w * count, cell_h)
    for i in range(count):
        draw(Cell(canvas, i * cell_w, 0, (cell_w - 1) / 23.0, (cell_h - 1) / 21.0), i)
    return canvas


def tools(cell_w, cell_h, zoom_x, zoom_w, zoom_h, width):
    canvas = Canvas(width, cell_h)
    for i in range(10):
        draw_tool(Cell(canvas, i * cell_w, 0, (cell_w - 1) / 23.0, (cell_h - 1) / 21.0), i)
    for n, x in enumerate(zoom_x):
        draw_zoom(Cell(canvas, x, 0, (zoom_w - 1) / 19.0, (zoom_h - 1) / 17.0), n)
    return canvas


def draw_pipette(plot):
    # An eyedropper from the hot spot at the bottom left up to its bulb.
    for s in range(14):
        plot(1 + s, 30 - s, 'k')
        plot(2 + s, 30 - s, 'k')
        plot(1 + s, 29 - s, 'k')
    for y in range(6, 16):
        for x in range(16, 26):
            if (x - 21) ** 2 + (y - 11) ** 2 <= 20:
                plot(x, y, 'k')


def draw_overview(plot):
    # A small frame with a cross of four arrows through its middle: the
    # part of the canvas the view shows, moved over the overview.
    for i in range(5, 27):
        plot(i, 5, 'k')
        plot(i, 26, 'k')
        plot(5, i, 'k')
        plot(26, i, 'k')
    for i in range(9, 23):
        plot(i, 15, 'k')
        plot(15, i, 'k')
    for d in range(1, 4):
        for a in range(-d, d + 1):
            plot(8 + d, 15 + a, 'k')
            plot(22 - d, 15 + a, 'k')
            plot(15 + a, 8 + d, 'k')
            plot(15 + a, 22 - d, 'k')


def draw_cell(plot):
    # An arrow from the hot spot at the top left, and a swatch below right
    # of it: the cell under the cursor is chosen with a click.
    for y in range(0, 16):
        for x in range(0, y // 2 + 2 if y < 12 else 0):
            if x <= y:
                plot(x, y, 'k')
    for y in range(14, 24):
        plot(4 + (y - 14) // 3, y, 'k')
    for y in range(18, 28):
        for x in range(14, 26):
            plot(x, y, 'k')


def draw_magnifier(sign):
    def draw(plot):
        # A lens with its handle to the bottom right; the hot spot is the
        # lens centre.
        for y in range(0, 24):
            for x in range(0, 24):
                r2 = (x - 10) ** 2 + (y - 10) ** 2
                if 64 <= r2 <= 90:
                    plot(x, y, 'k')
        for s in range(8):
            for t in range(3):
                plot(16 + s + t - 1, 16 + s, 'k')
        for i in range(6, 15):
            plot(i, 10, 'k')
            if sign > 0:
                plot(10, i, 'k')
    return draw


def letter_lines(d, rows):
    for y, x0, x1 in rows:
        d.line([(x0, y), (x1, y)], K)


def draw_attr(d, i):
    if i == 0:
        # Bold: a heavy B.
        for x in (7, 8):
            d.line([(x, 4), (x, 17)], K)
        d.line([(8, 4), (13, 4), (15, 6), (15, 8), (13, 10), (8, 10)], K)
        d.line([(8, 10), (14, 10), (16, 12), (16, 15), (14, 17), (8, 17)], K)
    elif i == 1:
        # Italic: a slanted I.
        d.line([(12, 4), (17, 4)], K)
        d.line([(6, 17), (11, 17)], K)
        d.line([(14, 4), (9, 17)], K)
    elif i == 2:
        # Underline: a U over a line.
        d.line([(7, 4), (7, 13), (9, 15), (14, 15), (16, 13), (16, 4)], K)
        d.line([(5, 18), (18, 18)], K)
    elif i == 3:
        # Strikethrough: an S crossed.
        d.line([(16, 5), (14, 4), (9, 4), (7, 6), (7, 8), (9, 10), (14, 11), (16, 13), (16, 15), (14, 17),
                (9, 17), (7, 16)], K)
        d.line([(4, 11), (19, 11)], RED)
    elif i in (4, 5, 6):
        # Alignment: lines flush left, centred or flush right.
        widths = [14, 9, 14, 9, 14]
        for n, w in enumerate(widths):
            y = 5 + 3 * n
            if i == 4:
                x0 = 4
            elif i == 5:
                x0 = 4 + (14 - w) // 2
            else:
                x0 = 18 - w
            d.line([(x0, y), (x0 + w, y)], K)
    elif i == 7:
        # Actual view: a magnifier showing "1".
        d.ellipse(9, 8, 6, 6, K, WHITE)
        d.line([(13, 12), (18, 17)], K)
        d.line([(8, 5), (9, 5), (9, 11)], K)
    else:
        # Fit in window: a frame with arrows to its corners.
        d.rect(3, 3, 20, 18, K, WHITE)
        d.line([(6, 6), (10, 10)], NAVY)
        d.line([(17, 15), (13, 11)], NAVY)
        d.line([(6, 6), (9, 6)], NAVY)
        d.line([(6, 6), (6, 9)], NAVY)
        d.line([(17, 15), (14, 15)], NAVY)
        d.line([(17, 15), (17, 12)], NAVY)


def write_cur(path, draw, hot):
    size = 32
    img = [[None] * size for _ in range(size)]

    def plot(x, y, c):
        if 0 <= x < size and 0 <= y < size:
            img[y][x] = c

    draw(plot)
    # A white outline keeps it visible on dark ground.
    out = [row[:] for row in img]
    for y in range(size):
        for x in range(size):
            if img[y][x] is None and any(
                    0 <= x + dx < size and 0 <= y + dy < size and img[y + dy][x + dx] == 'k'
                    for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                out[y][x] = 'w'
    xor_rows, and_rows = [], []
    for y in reversed(range(size)):
        xor_bits = and_bits = 0
        for x in range(size):
            bit = 1 << (31 - x)
            if out[y][x] is None:
                and_bits |= bit
            elif out[y][x] == 'w':
                xor_bits |= bit
        xor_rows.append(struct.pack('>I', xor_bits))
        and_rows.append(struct.pack('>I', and_bits))
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + palette + b''.join(xor_rows) + b''.join(and_rows)
    directory = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', size, size, 0, 0, hot[0], hot[1], len(image), 6 + 16)
    with open(path, 'wb') as f:
        f.write(directory + entry + image)


def main():
    large = strip(24, 22, 18, draw_std)
    small = strip(16, 15, 18, draw_std)
    write_bmp('std-large.bmp', large)
    write_bmp('std-small.bmp', small)
    write_bmp('std-large-grey.bmp', grey(large))
    write_bmp('std-small-grey.bmp', grey(small))
    big_tools = tools(24, 22, (240, 264, 288), 20, 18, 312)
    small_tools = tools(16, 15, (160, 177, 194), 14, 13, 208)
    write_bmp('tools-large.bmp', big_tools)
    write_bmp('tools-small.bmp', small_tools)
    write_bmp('tools-large-grey.bmp', grey(big_tools))
    write_bmp('tools-small-grey.bmp', grey(small_tools))
    for name, count, draw in (('object', 12, draw_object_bar), ('shape', 9, draw_shape_bar),
                              ('node', 12, draw_node_bar)):
        big, little = bar(24, 24, 22, count, draw), bar(17, 16, 15, count, draw)
        write_bmp(name + '-large.bmp', big)
        write_bmp(name + '-small.bmp', little)
        write_bmp(name + '-large-grey.bmp', grey(big))
        write_bmp(name + '-small-grey.bmp', grey(little))
    write_bmp('viewer-buttons.bmp', strip(24, 22, 4, draw_viewer))
    write_cur('pipette.cur', draw_pipette, (1, 30))
    write_cur('overview.cur', draw_overview, (15, 15))
    write_cur('cell.cur', draw_cell, (0, 0))
    write_cur('zoom-in.cur', draw_magnifier(1), (10, 10))
    write_cur('zoom-out.cur', draw_magnifier(-1), (10, 10))
    attr_large = strip(24, 22, 9, draw_attr)
    attr_small = Canvas(17 * 9, 15)
    for i in range(9):
        draw_attr(Cell(attr_small, i * 17, 0, 15 / 23.0, 14 / 21.0), i)
    write_bmp('attr-large.bmp', attr_large)
    write_bmp('attr-small.bmp', attr_small)
    write_bmp('attr-large-grey.bmp', grey(attr_large))
    write_bmp('attr-small-grey.bmp', grey(attr_small))


if __name__ == '__main__':
    main()
