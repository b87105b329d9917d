/*
 * Implements the region calls on handles: each looks up its objects, checks its arguments and
 * leaves the set arithmetic to RegionData. Painting calls meet in PaintArea, which maps a logical
 * region to surface pixels, clips it and draws it. Clip calls change the application clip in
 * device units and then call ClipChanged before they report the kind of the DC's resulting clip.
 * An application clip that is not set differs from one that is empty: the first adds no limit, the
 * second hides everything.
 */
#include "platform/gdi/Regions.h"

#include <algorithm>

#include "platform/gdi/DeviceContextData.h"
#include "platform/gdi/Raster.h"
#include "platform/gdi/Scan.h"

using namespace kn;

namespace {

// The registry receives a shared pointer to the new object, and the caller gets the handle it
// returns.
HRGN NewRegion(RegionData data) {
    auto r = std::make_shared<RegionObject>();
    r->data = std::move(data);
    return reinterpret_cast<HRGN>(RegisterGdiObject(r));
}

RECT Normalised(int left, int top, int right, int bottom) {
    return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// Reports the clip that drawing uses, not just the application's own clip region, so the kind can
// differ from that of the region passed in.
int EffectiveKind(DeviceContextObject& dc) {
    return dc.Clip().Kind();
}

// Fails only when the DC or its target is missing. An area that is clipped away completely counts
// as success, and drawing is not even begun.
bool PaintArea(HDC handle, const RegionData& logical, const BrushObject* brush, bool invert, bool useRop2) {
    auto dc = LookupDC(handle);
    if (!dc || !dc->Target())
        return false;
    RegionData area = dc->LogicalToSurface(logical).Intersect(dc->Clip());
    if (area.Empty())
        return true;
    // The pixel writes must stay between BeginDraw and EndDraw, which is given the bounding box of
    // the painted area.
    dc->BeginDraw();
    Surface& s = *dc->Target();
    if (invert) {
        // R2_NOT reads only the destination, so the pixel value 0 has no effect.
        PaintSolid(s, area, 0, R2_NOT);
    } else {
        BrushSource source(*dc, brush);
        PaintBrush(s, area, source, useRop2 ? dc->attr.rop2 : R2_COPYPEN);
    }
    dc->EndDraw(area.Box());
    return true;
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return NewRegion(RegionData(Normalised(left, top, right, bottom)));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect)
        return nullptr;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    RECT r = Normalised(left, top, right, bottom);
    return NewRegion(EllipseRegion(r.left, r.top, r.right, r.bottom));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
    if (!rect)
        return nullptr;
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int w, int h) {
    return NewRegion(RoundRectRegion(left, top, right, bottom, w, h));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    // A count of zero is accepted; only null points, a negative count or an unknown fill mode
    // fail.
    if (!points || count < 0 || (fillMode != ALTERNATE && fillMode != WINDING))
        return nullptr;
    return NewRegion(PolygonRegion(std::vector<POINT>(points, points + count), fillMode));
}

HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode) {
    if (!points || !counts || polygons < 0 || (fillMode != ALTERNATE && fillMode != WINDING))
        return nullptr;
    std::vector<PointD> p;
    std::vector<int> c;
    size_t total = 0;
    // All counts are checked and added up before any point is read, because the total decides how
    // far the points array is read.
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 0)
            return nullptr;
        c.push_back(counts[i]);
        total += counts[i];
    }
    for (size_t i = 0; i < total; ++i)
        p.push_back(PointD{static_cast<double>(points[i].x), static_cast<double>(points[i].y)});
    return NewRegion(PolygonRegion(p, c, fillMode));
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
    auto d = LookupRegion(dest);
    auto a = LookupRegion(src1);
    if (!d || !a || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    // A copy needs only the first source, so src2 is looked up later and may be null in this mode.
    if (mode == RGN_COPY) {
        d->data = a->data;
        return d->data.Kind();
    }
    auto b = LookupRegion(src2);
    if (!b)
        return ERROR;
    // The result is built apart from its operands and assigned afterwards, so dest may be the same
    // region as src1 or src2.
    d->data = RegionData::Combine(a->data, b->data, mode);
    return d->data.Kind();
}

int OffsetRgn(HRGN region, int dx, int dy) {
    auto r = LookupRegion(region);
    if (!r)
        return ERROR;
    r->data.Offset(dx, dy);
    return r->data.Kind();
}

int GetRgnBox(HRGN region, RECT* box) {
    auto r = LookupRegion(region);
    if (!r || !box)
        return ERROR;
    *box = r->data.Box();
    return r->data.Kind();
}

BOOL PtInRegion(HRGN region, int x, int y) {
    auto r = LookupRegion(region);
    return r && r->data.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
    auto r = LookupRegion(region);
    if (!r || !rect)
        return FALSE;
    // Intersects treats swapped edges as empty, so the corners are put in order first.
    RECT n = Normalised(rect->left, rect->top, rect->right, rect->bottom);
    return r->data.Intersects(n) ? TRUE : FALSE;
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    auto r = LookupRegion(region);
    if (!r)
        return FALSE;
    r->data.SetRect(Normalised(left, top, right, bottom));
    return TRUE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto ra = LookupRegion(a);
    auto rb = LookupRegion(b);
    if (!ra || !rb)
        return ERROR;
    return ra->data == rb->data ? TRUE : FALSE;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    auto r = LookupRegion(region);
    auto b = LookupGdiAs<BrushObject>(brush);
    if (!r || !b)
        return FALSE;
    // Filling always copies the brush and ignores the DC's ROP2, unlike PaintRgn.
    return PaintArea(dc, r->data, b.get(), false, false) ? TRUE : FALSE;
}

BOOL PaintRgn(HDC handle, HRGN region) {
    auto r = LookupRegion(region);
    auto dc = LookupDC(handle);
    if (!r || !dc)
        return FALSE;
    // The brush is the one selected in the DC, and its ROP2 applies.
    return PaintArea(handle, r->data, dc->attr.brushObj.get(), false, true) ? TRUE : FALSE;
}

BOOL InvertRgn(HDC dc, HRGN region) {
    auto r = LookupRegion(region);
    if (!r)
        return FALSE;
    return PaintArea(dc, r->data, nullptr, true, false) ? TRUE : FALSE;
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
    auto r = LookupRegion(region);
    auto b = LookupGdiAs<BrushObject>(brush);
    if (!r || !b || width <= 0 || height <= 0)
        return FALSE;
    // The frame is what erosion by the frame's width and height removes.
    RegionData inner = r->data;
    // A pixel stays in inner only if its neighbours at every distance up to width, on both sides,
    // are in the region. Shifting by the full width alone would jump over narrower gaps. For
    // columns [0, 10) and width 2, inner shrinks to [1, 9) and then [2, 8), so the frame is
    // columns 0, 1, 8 and 9.
    for (int d = 1; d <= width; ++d) {
        RegionData left = r->data, right = r->data;
        left.Offset(-d, 0);
        right.Offset(d, 0);
        inner = inner.Intersect(left).Intersect(right);
    }
    for (int d = 1; d <= height; ++d) {
        RegionData up = r->data, down = r->data;
        up.Offset(0, -d);
        down.Offset(0, d);
        inner = inner.Intersect(up).Intersect(down);
    }
    // The region is still in logical units here, so width and height are logical too and scale
    // with the mapping.
    return PaintArea(dc, r->data.Subtract(inner), b.get(), false, false) ? TRUE : FALSE;
}

int SelectClipRgn(HDC dc, HRGN region) {
    // A null region is allowed here and removes the application clip.
    return ExtSelectClipRgn(dc, region, RGN_COPY);
}

int ExtSelectClipRgn(HDC handle, HRGN region, int mode) {
    auto dc = LookupDC(handle);
    if (!dc || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    if (!region) {
        // Without a region there is nothing to combine, so null is accepted for RGN_COPY alone.
        if (mode != RGN_COPY)
            return ERROR;
        dc->attr.clip.reset();
        dc->ClipChanged();
        return EffectiveKind(*dc);
    }
    auto r = LookupRegion(region);
    if (!r)
        return ERROR;
    if (mode == RGN_COPY) {
        // The DC keeps its own copy, so later changes to the region object do not reach the clip.
        dc->attr.clip = r->data;
    } else {
        // With no clip set, the whole device area is the starting point, so RGN_DIFF can cut a
        // hole into it.
        RegionData current = dc->attr.clip ? *dc->attr.clip : dc->DeviceArea();
        dc->attr.clip = RegionData::Combine(current, r->data, mode);
    }
    dc->ClipChanged();
    return EffectiveKind(*dc);
}

namespace {
int ClipWithRect(HDC handle, int left, int top, int right, int bottom, int mode) {
    auto dc = LookupDC(handle);
    if (!dc)
        return ERROR;
    POINT a = dc->ToDevice(POINT{left, top}), b = dc->ToDevice(POINT{right, bottom});
    // The mapping may flip an axis, so the corners are ordered after conversion and not before.
    RegionData rect(Normalised(a.x, a.y, b.x, b.y));
    RegionData current = dc->attr.clip ? *dc->attr.clip : dc->DeviceArea();
    dc->attr.clip = RegionData::Combine(current, rect, mode);
    dc->ClipChanged();
    return EffectiveKind(*dc);
}
} // namespace

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    return ClipWithRect(dc, left, top, right, bottom, RGN_AND);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    return ClipWithRect(dc, left, top, right, bottom, RGN_DIFF);
}

int OffsetClipRgn(HDC handle, int dx, int dy) {
    auto dc = LookupDC(handle);
    if (!dc)
        return ERROR;
    if (dc->attr.clip) {
        // Subtracting the mapped origin leaves only the scaled distance. If x maps to 2x + 10,
        // then dx = 5 gives 20 - 10 = 10 device pixels.
        POINT a = dc->ToDevice(POINT{0, 0}), b = dc->ToDevice(POINT{dx, dy});
        dc->attr.clip->Offset(b.x - a.x, b.y - a.y);
        dc->ClipChanged();
    }
    return EffectiveKind(*dc);
}

int GetClipBox(HDC handle, RECT* rect) {
    auto dc = LookupDC(handle);
    if (!dc || !rect)
        return ERROR;
    const RegionData& clip = dc->Clip();
    RECT box = clip.Box();
    if (clip.Empty()) {
        *rect = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    // The clip is in surface pixels, so the DC's origin is taken off before the conversion to
    // logical units. A left edge of 110 with an origin of 100 is device pixel 10.
    POINT a = dc->ToLogical(POINT{box.left - dc->origin.x, box.top - dc->origin.y});
    POINT b = dc->ToLogical(POINT{box.right - dc->origin.x, box.bottom - dc->origin.y});
    *rect = Normalised(a.x, a.y, b.x, b.y);
    return clip.Kind();
}

int GetClipRgn(HDC handle, HRGN region) {
    auto dc = LookupDC(handle);
    auto r = LookupRegion(region);
    if (!dc || !r)
        return -1;
    if (!dc->attr.clip)
        return 0;
    // The copy is in device units and leaves out the other limits that apply to drawing;
    // GetClipBox covers those.
    r->data = *dc->attr.clip;
    return 1;
}

BOOL PtVisible(HDC handle, int x, int y) {
    auto dc = LookupDC(handle);
    if (!dc)
        return -1;
    POINT p = dc->ToSurface(POINT{x, y});
    return dc->Clip().Contains(p.x, p.y) ? TRUE : FALSE;
}

BOOL RectVisible(HDC handle, const RECT* rect) {
    auto dc = LookupDC(handle);
    if (!dc || !rect)
        return FALSE;
    // One shared pixel is enough; the rectangle need not lie wholly inside the clip.
    return dc->Clip().Intersects(dc->RectToSurface(rect->left, rect->top, rect->right, rect->bottom)) ? TRUE
                                                                                                      : FALSE;
}
