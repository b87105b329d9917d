/*
 * Draws filled, framed and inverted rectangles, 3-D edges and the standard control images on a DC.
 * Nearly all of it builds a shape as a RegionData in logical units and passes it to PaintLogical,
 * which maps it to the surface, clips it and paints it; InvertRect and DrawFocusRect do those
 * steps themselves because their result depends on the pixels already there. DrawFrameControl
 * picks a helper by control type, and the helpers paint back to front, so a face has to be laid
 * down before its glyph. Edges and frames shrink a working rectangle as they go, and that
 * rectangle then places the content.
 */
#include "platform/gdi/UserDraw.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/DeviceContextData.h"
#include "platform/gdi/PenStroke.h"
#include "platform/gdi/Raster.h"
#include "platform/gdi/Scan.h"
#include "platform/gdi/SysColors.h"

using namespace kn;

namespace {

// A brush argument: a handle, or a system colour index + 1.
std::shared_ptr<BrushObject> BrushArg(HBRUSH brush) {
    uintptr_t v = reinterpret_cast<uintptr_t>(brush);
    // Values 1 to 31 are read as a system colour index plus one, so 1 means index 0 and 31 means
    // index 30. Larger values are looked up as real handles.
    if (v > 0 && v <= 31)
        return LookupGdiAs<BrushObject>(GetSysColorBrush(static_cast<int>(v - 1)));
    return LookupGdiAs<BrushObject>(brush);
}

// Stricter than a null test: empty and inverted rectangles fail too. The public calls treat those
// as success with nothing to draw, and a null pointer as failure.
bool ValidRect(const RECT* r) {
    return r && r->right > r->left && r->bottom > r->top;
}

// Paints a region given in logical units with a brush (copying it).
void PaintLogical(DeviceContextObject& dc, const RegionData& logical, const BrushObject* brush) {
    if (!dc.Target())
        return;
    // Clipping is done in surface coordinates, after the mapping, because that is the space
    // dc.Clip() is combined in elsewhere too. An empty result leaves before BeginDraw, so the
    // Begin/End pair is not entered for nothing.
    RegionData area = dc.LogicalToSurface(logical).Intersect(dc.Clip());
    if (area.Empty())
        return;
    dc.BeginDraw();
    BrushSource source(dc, brush);
    PaintBrush(*dc.Target(), area, source, R2_COPYPEN);
    dc.EndDraw(area.Box());
}

void PaintLogicalColour(DeviceContextObject& dc, const RegionData& logical, COLORREF colour) {
    // The brush lives on the stack and is passed by pointer, so it is valid just until
    // PaintLogical returns.
    BrushObject b;
    b.colour = colour;
    PaintLogical(dc, logical, &b);
}

RegionData EllipseShapeOf(const RECT& r) {
    return EllipseRegion(r.left, r.top, r.right, r.bottom);
}

// The frame lies wholly inside r: its outer border is r itself and the hole is r shrunk by
// `thickness` on all four sides. A 10 by 10 rectangle with thickness 1 leaves an 8 by 8 hole. The
// units are those of r, so a scaled DC scales the frame's width as well.
RegionData RectFrame(const RECT& r, int thickness) {
    RegionData outer(r);
    RECT inner{r.left + thickness, r.top + thickness, r.right - thickness, r.bottom - thickness};
    return outer.Subtract(RegionData(inner));
}

} // namespace

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
    auto dc = LookupDC(handle);
    auto b = BrushArg(brush);
    // A brush that does not resolve fails the call even when the rectangle is empty, because this
    // test comes before ValidRect.
    if (!dc || !rect || !b)
        return FALSE;
    if (ValidRect(rect))
        PaintLogical(*dc, RegionData(*rect), b.get());
    return TRUE;
}

int FrameRect(HDC handle, const RECT* rect, HBRUSH brush) {
    auto dc = LookupDC(handle);
    auto b = BrushArg(brush);
    if (!dc || !rect || !b)
        return FALSE;
    if (ValidRect(rect))
        PaintLogical(*dc, RectFrame(*rect, 1), b.get());
    return TRUE;
}

BOOL InvertRect(HDC handle, const RECT* rect) {
    auto dc = LookupDC(handle);
    if (!dc || !rect)
        return FALSE;
    // With valid arguments, a DC without a target surface counts as success, just like an empty
    // rectangle.
    if (!ValidRect(rect) || !dc->Target())
        return TRUE;
    RegionData area = dc->LogicalToSurface(RegionData(*rect)).Intersect(dc->Clip());
    dc->BeginDraw();
    // R2_NOT inverts the destination and ignores the source, so the colour 0 has no effect.
    PaintSolid(*dc->Target(), area, 0, R2_NOT);
    dc->EndDraw(area.Box());
    return TRUE;
}

BOOL DrawFocusRect(HDC handle, const RECT* rect) {
    auto dc = LookupDC(handle);
    if (!dc || !rect)
        return FALSE;
    if (!ValidRect(rect) || !dc->Target())
        return TRUE;
    // Every other pixel of the one-pixel frame is inverted; each pixel of
    // the frame is visited once, so a second call restores the first.
    RegionData frame = dc->LogicalToSurface(RectFrame(*rect, 1)).Intersect(dc->Clip());
    dc->BeginDraw();
    Surface& s = *dc->Target();
    for (const auto& band : frame.Bands())
        for (int y = band.top; y < band.bottom; ++y) {
            uint32_t* row = s.Row(y);
            for (size_t i = 0; i + 1 < band.xs.size(); i += 2)
                for (int x = band.xs[i]; x < band.xs[i + 1]; ++x)
                    if (((x - dc->origin.x + y - dc->origin.y) & 1) == 0)
                        row[x] = ~row[x] & 0x00FFFFFFu;
        }
    dc->EndDraw(frame.Box());
    return TRUE;
}

namespace {

// One ring of an edge: the top-left colour on the top row and left column,
// the bottom-right colour on the bottom row and right column (which own the
// two far corners).
void EdgeRing(DeviceContextObject& dc, RECT& r, UINT flags, COLORREF lt, COLORREF rb) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    RegionData light, dark;
    if (flags & BF_TOP)
        light = light.Unite(RegionData(RECT{r.left, r.top, r.right - 1, r.top + 1}));
    if (flags & BF_LEFT)
        light = light.Unite(RegionData(RECT{r.left, r.top, r.left + 1, r.bottom - 1}));
    if (flags & BF_BOTTOM)
        dark = dark.Unite(RegionData(RECT{r.left, r.bottom - 1, r.right, r.bottom}));
    if (flags & BF_RIGHT)
        dark = dark.Unite(RegionData(RECT{r.right - 1, r.top, r.right, r.bottom}));
    // Where the two colours meet, the dark one keeps the pixel. Removing it from the light region
    // makes the regions disjoint, so the result does not depend on which is painted first.
    light = light.Subtract(dark);
    PaintLogicalColour(dc, light, lt);
    PaintLogicalColour(dc, dark, rb);
    // The caller's rectangle shrinks by one on the sides that were drawn, which places the next
    // ring, or the middle fill, directly inside this one.
    if (flags & BF_LEFT)
        ++r.left;
    if (flags & BF_TOP)
        ++r.top;
    if (flags & BF_RIGHT)
        --r.right;
    if (flags & BF_BOTTOM)
        --r.bottom;
}

} // namespace

BOOL DrawEdge(HDC handle, RECT* rect, UINT edge, UINT flags) {
    auto dc = LookupDC(handle);
    if (!dc || !rect)
        return FALSE;
    // All drawing works on a copy; the caller's rectangle changes only under BF_ADJUST, at the
    // end.
    RECT r = *rect;
    UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    COLORREF olt = 0, orb = 0, ilt = 0, irb = 0;
    // BF_MONO wins when BF_FLAT is set as well, and both make the two colours of a ring equal, so
    // raised and sunken look the same.
    if (flags & BF_MONO) {
        olt = orb = ilt = irb = GetSysColor(COLOR_WINDOWFRAME);
    } else if (flags & BF_FLAT) {
        olt = orb = GetSysColor(COLOR_BTNSHADOW);
        ilt = irb = GetSysColor(COLOR_BTNFACE);
    } else {
        // BF_SOFT swaps the top-left colours of the outer and inner rings. A raised edge normally
        // has 3DLIGHT outside and BTNHIGHLIGHT inside, and soft reverses them; the bottom-right
        // colours stay the same.
        bool soft = (flags & BF_SOFT) != 0;
        if (outer == BDR_RAISEDOUTER) {
            olt = GetSysColor(soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
            orb = GetSysColor(COLOR_3DDKSHADOW);
        } else if (outer == BDR_SUNKENOUTER) {
            olt = GetSysColor(soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
            orb = GetSysColor(COLOR_BTNHIGHLIGHT);
        }
        if (inner == BDR_RAISEDINNER) {
            ilt = GetSysColor(soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT);
            irb = GetSysColor(COLOR_BTNSHADOW);
        } else if (inner == BDR_SUNKENINNER) {
            ilt = GetSysColor(soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
            irb = GetSysColor(COLOR_3DLIGHT);
        }
    }
    // A ring is drawn just when exactly one of its raised and sunken bits is set; with neither or
    // both, no ring is drawn and r does not shrink for it.
    if (outer == BDR_RAISEDOUTER || outer == BDR_SUNKENOUTER)
        EdgeRing(*dc, r, flags, olt, orb);
    if (inner == BDR_RAISEDINNER || inner == BDR_SUNKENINNER)
        EdgeRing(*dc, r, flags, ilt, irb);
    if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top)
        PaintLogicalColour(*dc, RegionData(r), GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
    if (flags & BF_ADJUST)
        *rect = r;
    return TRUE;
}

namespace {

// A filled triangle pointing `dir` (0 up, 1 down, 2 left, 3 right) with
// its point at the centre's side: `size` rows of 1, 3, 5... pixels.
RegionData Arrow(int cx, int cy, int size, int dir) {
    RegionData::Builder b;
    std::vector<RegionData::Span> spans;
    for (int i = 0; i < size; ++i) {
        // Centres the triangle along its direction. Size 3 pointing up gives rows cy - 1, cy and
        // cy + 1 with widths 1, 3 and 5; an even size sits one pixel further toward the point, as
        // size 4 starts at cy - 2 and ends at cy + 1.
        int along = i - size / 2;
        for (int k = -i; k <= i; ++k) {
            int x, y;
            switch (dir) {
            case 0:
                x = cx + k, y = cy + along;
                break;
            case 1:
                x = cx + k, y = cy - along;
                break;
            case 2:
                x = cx + along, y = cy + k;
                break;
            default:
                x = cx - along, y = cy + k;
                break;
            }
            // One-pixel spans let the same loop serve all four directions. For left and right they
            // come out column by column, so they are not in row order when FromSpans gets them.
            spans.push_back(RegionData::Span{y, x, x + 1});
        }
    }
    return RegionData::FromSpans(std::move(spans));
}

// A thick stroke through the points, each point a square of `w` pixels.
RegionData Stroke(const std::vector<POINT>& points, int w) {
    std::vector<RegionData::Span> spans;
    RECT everything{-1 << 20, -1 << 20, 1 << 20, 1 << 20};
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // The square extends right and down from the point instead of being centred on it, so
        // callers pull their end points back by the width to stay inside a box. With w above 1,
        // neighbouring squares overlap.
        auto add = [&](int x, int y, int64_t) {
            for (int d = 0; d < w; ++d)
                spans.push_back(RegionData::Span{y + d, x, x + w});
        };
        ForEachLinePixel(points[i], points[i + 1], everything, add);
        // Adds the segment's end point explicitly, so the last pixel is covered whatever the line
        // walk yields there. A list of fewer than two points gives an empty region.
        add(points[i + 1].x, points[i + 1].y, 0);
    }
    return RegionData::FromSpans(std::move(spans));
}

// The square a check box or radio button is drawn in: the rectangle's
// smaller side, centred.
RECT Square(const RECT& r) {
    // For a 20 by 13 rectangle at the origin the side is 13 and the spare 7 is halved to 3, giving
    // 3, 0, 16, 13.
    int side = std::min(r.right - r.left, r.bottom - r.top);
    int x = r.left + (r.right - r.left - side) / 2, y = r.top + (r.bottom - r.top - side) / 2;
    return RECT{x, y, x + side, y + side};
}

// Scales a two-segment check mark to the box. For a 9 pixel interior the width w is 11 / 5 = 2 and
// the points, relative to the corner, are (1, 3), (2, 5) and (5, 1). The final intersection trims
// strokes that would leave a very small box.
RegionData Tick(const RECT& inner) {
    int n = inner.right - inner.left;
    int w = std::max(1, (n + 2) / 5);
    int x = inner.left, y = inner.top;
    std::vector<POINT> pts{{x + n * 2 / 10, y + n * 4 / 10},
                           {x + n * 4 / 10 - w / 2, y + n * 6 / 10},
                           {x + n * 8 / 10 - w, y + n * 2 / 10 - w / 2 + 1}};
    return Stroke(pts, w).IntersectRect(inner);
}

void DrawCheckBox(DeviceContextObject& dc, HDC handle, const RECT& rect, UINT state) {
    RECT box = Square(rect);
    RECT inner = box;
    if (state & (DFCS_FLAT | DFCS_MONO)) {
        PaintLogicalColour(dc, RectFrame(box, 1),
                           GetSysColor((state & DFCS_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW));
        InflateRect(&inner, -1, -1);
    } else {
        // BF_ADJUST shrinks `inner` past both rings of the sunken edge, so a 13 pixel box keeps 9
        // inside. The flat branch above loses one pixel per side instead.
        DrawEdge(handle, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    }
    bool dim = state & (DFCS_INACTIVE | DFCS_PUSHED);
    // The third state needs both bits; DFCS_BUTTON3STATE without DFCS_CHECKED draws an ordinary
    // empty box. Pushing greys the background but not the tick, which turns grey just for the
    // third state or an inactive control.
    bool third = (state & DFCS_BUTTON3STATE) && (state & DFCS_CHECKED);
    PaintLogicalColour(dc, RegionData(inner), GetSysColor(dim || third ? COLOR_BTNFACE : COLOR_WINDOW));
    if (state & DFCS_CHECKED)
        PaintLogicalColour(
            dc, Tick(inner),
            GetSysColor(third || (state & DFCS_INACTIVE) ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
}

void DrawRadio(DeviceContextObject& dc, const RECT& rect, UINT state) {
    RECT box = Square(rect);
    RegionData outer = EllipseShapeOf(box);
    // The mask form is pure black and white, with the disc black and the corners around it white,
    // and ignores the other state bits. The image form gets no special case and is drawn like a
    // normal radio button.
    if ((state & 0xFF) == DFCS_BUTTONRADIOMASK) {
        PaintLogicalColour(dc, RegionData(box).Subtract(outer), RGB(255, 255, 255));
        PaintLogicalColour(dc, outer, RGB(0, 0, 0));
        return;
    }
    RECT b1{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    RECT b2{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
    RegionData ring1 = outer.Subtract(EllipseShapeOf(b1));
    RegionData ring2 = EllipseShapeOf(b1).Subtract(EllipseShapeOf(b2));
    // The upper left half of each ring is in shadow, the lower right lit.
    int diag = box.left + box.top + (box.right - box.left) - 1;
    // The slanted side of this triangle follows x + y = diag. For a 13 pixel box at the origin
    // diag is 12 and the corners are (-1, -1), (13, -1) and (-1, 13), so the line runs from the
    // box's top-right pixel to its bottom-left one. Starting one unit outside the box keeps the
    // triangle's straight sides clear of the rings.
    RegionData upperLeft = PolygonRegion(std::vector<POINT>{{box.left - 1, box.top - 1},
                                                            {diag - box.top + 1, box.top - 1},
                                                            {box.left - 1, diag - box.left + 1}},
                                         ALTERNATE);
    bool flat = state & (DFCS_FLAT | DFCS_MONO);
    if (flat) {
        PaintLogicalColour(dc, ring1, GetSysColor((state & DFCS_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW));
    } else {
        PaintLogicalColour(dc, ring1.Intersect(upperLeft), GetSysColor(COLOR_BTNSHADOW));
        PaintLogicalColour(dc, ring1.Subtract(upperLeft), GetSysColor(COLOR_BTNHIGHLIGHT));
        PaintLogicalColour(dc, ring2.Intersect(upperLeft), GetSysColor(COLOR_3DDKSHADOW));
        PaintLogicalColour(dc, ring2.Subtract(upperLeft), GetSysColor(COLOR_3DLIGHT));
    }
    bool dim = state & (DFCS_INACTIVE | DFCS_PUSHED);
    // The interior has to match the rings painted above: flat draws one, leaving b1, and the 3-D
    // look draws two, leaving b2.
    RegionData inside = flat ? EllipseShapeOf(b1) : EllipseShapeOf(b2);
    PaintLogicalColour(dc, inside, GetSysColor(dim ? COLOR_BTNFACE : COLOR_WINDOW));
    if (state & DFCS_CHECKED) {
        // The dot is a third of the side but at least 2, so a 13 pixel button gets a 4 pixel dot
        // starting 4 pixels in.
        int side = box.right - box.left, dot = std::max(2, side / 3);
        int x = box.left + (side - dot) / 2, y = box.top + (side - dot) / 2;
        PaintLogicalColour(dc, EllipseShapeOf(RECT{x, y, x + dot, y + dot}),
                           GetSysColor((state & DFCS_INACTIVE) ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
    }
}

// A push-style button face: raised, or sunken (and its content moved
// down-right by one) when pushed; the content rectangle is returned.
RECT ButtonFace(HDC handle, DeviceContextObject& dc, const RECT& rect, UINT state) {
    RECT r = rect;
    // Here DFCS_FLAT wins over DFCS_MONO, whereas the check box and radio button use the mono
    // frame colour when both are set.
    if (state & DFCS_FLAT) {
        PaintLogicalColour(dc, RectFrame(r, 1), GetSysColor(COLOR_BTNSHADOW));
        InflateRect(&r, -1, -1);
        PaintLogicalColour(dc, RegionData(r), GetSysColor(COLOR_BTNFACE));
    } else if (state & DFCS_MONO) {
        PaintLogicalColour(dc, RectFrame(r, 1), GetSysColor(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
        PaintLogicalColour(dc, RegionData(r), GetSysColor(COLOR_BTNFACE));
    } else {
        DrawEdge(handle, &r, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED,
                 BF_RECT | BF_MIDDLE | BF_ADJUST | ((state & DFCS_PUSHED) ? 0 : BF_SOFT));
    }
    // The shift applies to the flat and mono looks too. A 16 pixel 3-D button has its content at 2
    // to 14, or 3 to 15 when pushed.
    if (state & DFCS_PUSHED)
        OffsetRect(&r, 1, 1);
    return r;
}

// A glyph in the button's text colour, greyed with a lit shadow when inactive.
void Glyph(DeviceContextObject& dc, const RegionData& shape, UINT state, int textColour = COLOR_BTNTEXT) {
    if (state & DFCS_INACTIVE) {
        RegionData lit = shape;
        lit.Offset(1, 1);
        // The highlight copy, one unit down and right, goes first so the shadow-coloured shape
        // covers it where they overlap and just a lit rim remains.
        PaintLogicalColour(dc, lit, GetSysColor(COLOR_BTNHIGHLIGHT));
        PaintLogicalColour(dc, shape, GetSysColor(COLOR_BTNSHADOW));
    } else {
        PaintLogicalColour(dc, shape, GetSysColor(textColour));
    }
}

void DrawScroll(HDC handle, DeviceContextObject& dc, const RECT& rect, UINT state) {
    UINT kind = state & 0xFF;
    if (kind == DFCS_SCROLLSIZEGRIP || kind == DFCS_SCROLLSIZEGRIPRIGHT) {
        PaintLogicalColour(dc, RegionData(rect), GetSysColor(COLOR_BTNFACE));
        int side = std::min(rect.right - rect.left, rect.bottom - rect.top);
        // Three pairs of diagonal lines toward the bottom-right corner.
        for (int k = 0; k < 3; ++k) {
            // A 16 pixel grip has its pairs 12, 8 and 4 pixels from the corner. With a side of 10
            // the third offset would be -2, so the loop stops after two pairs. In a pair, the
            // highlight runs one pixel further from the corner than the shadow.
            int off = side - 4 * k - 4;
            if (off < 0)
                break;
            for (int line = 0; line < 2; ++line) {
                int o = off + line;
                std::vector<POINT> pts{{rect.right - 1 - o, rect.bottom - 1},
                                       {rect.right - 1, rect.bottom - 1 - o}};
                PaintLogicalColour(dc, Stroke(pts, 1).IntersectRect(rect),
                                   GetSysColor(line ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
            }
        }
        return;
    }
    RECT r = ButtonFace(handle, dc, rect, state);
    int w = r.right - r.left, h = r.bottom - r.top;
    int size = std::max(1, (std::min(w, h) + 1) / 3);
    int cx = r.left + w / 2, cy = r.top + h / 2;
    // Any kind other than up, left or right gets the down arrow, which covers the combo box button
    // as well as scroll down.
    int dir = kind == DFCS_SCROLLUP ? 0 : kind == DFCS_SCROLLLEFT ? 2 : kind == DFCS_SCROLLRIGHT ? 3 : 1;
    Glyph(dc, Arrow(cx, cy, size, dir), state);
}

void DrawCaption(HDC handle, DeviceContextObject& dc, const RECT& rect, UINT state) {
    RECT r = ButtonFace(handle, dc, rect, state);
    int w = r.right - r.left, h = r.bottom - r.top;
    // The glyph takes two thirds of the content's smaller side but not less than 4, so on a tiny
    // button it can be larger than the content. A 12 by 10 content area gives 6.
    int side = std::max(4, std::min(w, h) * 2 / 3);
    RECT g{r.left + (w - side) / 2, r.top + (h - side) / 2, 0, 0};
    g.right = g.left + side;
    g.bottom = g.top + side;
    RegionData shape;
    switch (state & 0xFF) {
    case DFCS_CAPTIONCLOSE: {
        int t = std::max(1, side / 6);
        // The end points stop t short of the right and bottom edges because Stroke draws from a
        // point rightward and downward. With side 12, t is 2 and the last square covers 10 to 12.
        shape = Stroke({{g.left, g.top}, {g.right - t, g.bottom - t}}, t)
                    .Unite(Stroke({{g.right - t, g.top}, {g.left, g.bottom - t}}, t));
        break;
    }
    case DFCS_CAPTIONMIN:
        shape = RegionData(RECT{g.left, g.bottom - 2, g.left + side * 2 / 3, g.bottom});
        break;
    case DFCS_CAPTIONMAX:
        shape = RectFrame(g, 1).Unite(RegionData(RECT{g.left, g.top, g.right, g.top + 2}));
        break;
    case DFCS_CAPTIONRESTORE: {
        // Two overlapping windows, each two thirds of the glyph. With side 9, s is 6: the back one
        // spans x 3 to 9 and y 0 to 6, the front one x 0 to 6 and y 3 to 9.
        int s = side * 2 / 3;
        RECT back{g.right - s, g.top, g.right, g.top + s}, front{g.left, g.bottom - s, g.left + s, g.bottom};
        RegionData b =
            RectFrame(back, 1).Unite(RegionData(RECT{back.left, back.top, back.right, back.top + 2}));
        RegionData f =
            RectFrame(front, 1).Unite(RegionData(RECT{front.left, front.top, front.right, front.top + 2}));
        // The whole front rectangle is cut from the back window, not just its frame, so the back's
        // lines do not show through the front's interior.
        shape = b.Subtract(RegionData(front)).Unite(f);
        break;
    }
    default: {
        // Help: a question mark made of strokes.
        int t = std::max(1, side / 8);
        // With side 8 and t 1 the strokes run (2, 1), (4, 0), (6, 1), (4, 4), (4, 5) and the dot
        // sits on row 7, leaving row 6 as the gap.
        int x0 = g.left + side / 4, x1 = g.right - side / 4, xm = (x0 + x1) / 2;
        shape = Stroke({{x0, g.top + side / 5},
                        {xm, g.top},
                        {x1, g.top + side / 5},
                        {xm, g.top + side / 2},
                        {xm, g.top + side * 2 / 3}},
                       t)
                    .Unite(RegionData(RECT{xm, g.bottom - t, xm + t, g.bottom}));
        break;
    }
    }
    Glyph(dc, shape, state);
}

// Menu images are drawn black on white, as masks.
void DrawMenuImage(DeviceContextObject& dc, const RECT& rect, UINT state) {
    // White covers the whole rectangle, while the image uses just the centred square. State bits
    // above the low byte are not looked at, so an inactive item gives the same mask.
    PaintLogicalColour(dc, RegionData(rect), RGB(255, 255, 255));
    RECT box = Square(rect);
    int side = box.right - box.left;
    RegionData shape;
    switch (state & 0xFF) {
    case DFCS_MENUCHECK:
        shape = Tick(box);
        break;
    case DFCS_MENUBULLET: {
        int d = std::max(2, side / 3), x = box.left + (side - d) / 2, y = box.top + (side - d) / 2;
        shape = EllipseShapeOf(RECT{x, y, x + d, y + d});
        break;
    }
    default:
        // DFCS_MENUARROWRIGHT points left, as it serves right-to-left menus. The remaining kinds
        // get the arrow pointing right.
        shape = Arrow(box.left + side / 2, box.top + side / 2, std::max(1, side / 3),
                      (state & 0xFF) == DFCS_MENUARROWRIGHT ? 2 : 3);
        break;
    }
    PaintLogicalColour(dc, shape, RGB(0, 0, 0));
}

} // namespace

BOOL DrawFrameControl(HDC handle, RECT* rect, UINT type, UINT state) {
    auto dc = LookupDC(handle);
    if (!dc || !rect)
        return FALSE;
    // This runs before the type is examined, so an empty rectangle returns TRUE even with an
    // unknown type.
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return TRUE;
    UINT kind = state & 0xFF;
    switch (type) {
    case DFC_BUTTON:
        // The push bit is tested first, then the radio bits. DFCS_BUTTONCHECK is zero and cannot
        // be tested as a bit, so check boxes are what remains, including the three-state kind.
        if (kind & DFCS_BUTTONPUSH) {
            RECT inner = ButtonFace(handle, *dc, *rect, state);
            // DFCS_ADJUSTRECT is honoured for push buttons alone, and the caller then gets the
            // content rectangle with the pushed shift included.
            if (state & DFCS_ADJUSTRECT)
                *rect = inner;
        } else if (kind & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK)) {
            DrawRadio(*dc, *rect, state);
        } else {
            DrawCheckBox(*dc, handle, *rect, state);
        }
        return TRUE;
    case DFC_SCROLL:
        DrawScroll(handle, *dc, *rect, state);
        return TRUE;
    case DFC_CAPTION:
        DrawCaption(handle, *dc, *rect, state);
        return TRUE;
    case DFC_MENU:
    case DFC_POPUPMENU:
        DrawMenuImage(*dc, *rect, state);
        return TRUE;
    default:
        return FALSE;
    }
}
