#include "platform/gdi/UserDraw.h"

#include <algorithm>

#include "platform/gdi/DeviceContextData.h"
#include "platform/gdi/Raster.h"
#include "platform/gdi/SysColors.h"

using namespace kn;

namespace {

// A brush argument: a handle, or a system colour index + 1.
std::shared_ptr<BrushObject> BrushArg(HBRUSH brush) {
    uintptr_t v = reinterpret_cast<uintptr_t>(brush);
    if (v > 0 && v <= 31)
        return LookupGdiAs<BrushObject>(GetSysColorBrush(static_cast<int>(v - 1)));
    return LookupGdiAs<BrushObject>(brush);
}

bool ValidRect(const RECT* r) {
    return r && r->right > r->left && r->bottom > r->top;
}

// Paints a region given in logical units with a brush (copying it).
void PaintLogical(DeviceContextObject& dc, const RegionData& logical, const BrushObject* brush) {
    if (!dc.Target())
        return;
    RegionData area = dc.LogicalToSurface(logical).Intersect(dc.Clip());
    if (area.Empty())
        return;
    dc.BeginDraw();
    BrushSource source(dc, brush);
    PaintBrush(*dc.Target(), area, source, R2_COPYPEN);
    dc.EndDraw(area.Box());
}

void PaintLogicalColour(DeviceContextObject& dc, const RegionData& logical, COLORREF colour) {
    BrushObject b;
    b.colour = colour;
    PaintLogical(dc, logical, &b);
}

RegionData RectFrame(const RECT& r, int thickness) {
    RegionData outer(r);
    RECT inner{r.left + thickness, r.top + thickness, r.right - thickness, r.bottom - thickness};
    return outer.Subtract(RegionData(inner));
}

} // namespace

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
    auto dc = LookupDC(handle);
    auto b = BrushArg(brush);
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
    if (!ValidRect(rect) || !dc->Target())
        return TRUE;
    RegionData area = dc->LogicalToSurface(RegionData(*rect)).Intersect(dc->Clip());
    dc->BeginDraw();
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
    light = light.Subtract(dark);
    PaintLogicalColour(dc, light, lt);
    PaintLogicalColour(dc, dark, rb);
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
    RECT r = *rect;
    UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    COLORREF olt = 0, orb = 0, ilt = 0, irb = 0;
    if (flags & BF_MONO) {
        olt = orb = ilt = irb = GetSysColor(COLOR_WINDOWFRAME);
    } else if (flags & BF_FLAT) {
        olt = orb = GetSysColor(COLOR_BTNSHADOW);
        ilt = irb = GetSysColor(COLOR_BTNFACE);
    } else {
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
