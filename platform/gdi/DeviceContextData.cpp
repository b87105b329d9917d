/*
 * Finds the surface a device context draws on, maps points between logical, device and surface
 * coordinates, and supplies the clip and pixel values for drawing. A memory context draws on its
 * selected bitmap's surface and other kinds on their own, so size, clip and device area all start
 * from Target(). Points pass through the world transform, the window and viewport mapping, then
 * the playback transform; ToLogical() undoes these in reverse. BeginDraw() and EndDraw() bracket
 * drawing on bitmaps whose pixels are shadowed in separate bits.
 */
#include "platform/gdi/DeviceContextData.h"

#include <cmath>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/SurfaceDC.h"
#include "platform/gdi/SysColors.h"

namespace kn {

Surface* DeviceContextObject::Target() const {
    if (kind == DCKind::Memory)
        return attr.bitmapObj ? attr.bitmapObj->surface.get() : nullptr;
    return surface.get();
}

// Same choice as Target(), but the caller shares ownership, so the surface outlives a later change
// of bitmap.
std::shared_ptr<Surface> DeviceContextObject::TargetShared() const {
    if (kind == DCKind::Memory)
        return attr.bitmapObj ? attr.bitmapObj->surface : nullptr;
    return surface;
}

int DeviceContextObject::Width() const {
    Surface* s = Target();
    return s ? s->Width() : 0;
}

int DeviceContextObject::Height() const {
    Surface* s = Target();
    return s ? s->Height() : 0;
}

// Returns a reference to the cached region, so a later rebuild changes what the caller holds. The
// cache test compares only the surface size; a change to baseClip, attr.clip or origin needs
// clipValid_ cleared to take effect. With no surface the bounds are empty and the region is
// rebuilt on every call.
const RegionData& DeviceContextObject::Clip() {
    Surface* s = Target();
    // A surface resized under the DC (a window that changed size) makes the
    // clip stale.
    if (clipValid_ && s && s->Width() == clipWidth_ && s->Height() == clipHeight_)
        return clip_;
    clipWidth_ = s ? s->Width() : 0;
    clipHeight_ = s ? s->Height() : 0;
    RECT bounds{0, 0, s ? s->Width() : 0, s ? s->Height() : 0};
    clip_ = baseClip ? baseClip->IntersectRect(bounds) : RegionData(bounds);
    if (attr.clip) {
        // The application clip is held relative to the DC's origin, so a copy is shifted into
        // surface coordinates and attr.clip stays as it was.
        RegionData app = *attr.clip;
        app.Offset(origin.x, origin.y);
        clip_ = clip_.Intersect(app);
    }
    clipValid_ = true;
    return clip_;
}

namespace {
// Halves round towards positive infinity: 2.5 gives 3 and -2.5 gives -2. A bare cast would
// truncate towards zero and shift negative coordinates differently from positive ones.
long Round(double v) {
    return static_cast<long>(std::floor(v + 0.5));
}
} // namespace

// Exact comparison is deliberate: any departure from identity must leave the integer-only paths in
// ToDevice(), ToLogical() and LogicalToSurface().
bool DCAttributes::Transformed() const {
    auto identity = [](const XFORM& x) {
        return x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1 && x.eDx == 0 && x.eDy == 0;
    };
    return !identity(world) || !identity(playback);
}

// Horizontal factor for lengths, taken from the diagonal terms only. It keeps its sign, so a
// mirrored axis gives a negative result.
double DeviceContextObject::ScaleX() const {
    double s = 1.0;
    if (attr.mapMode != MM_TEXT && attr.windowExt.cx != 0)
        s = static_cast<double>(attr.viewportExt.cx) / attr.windowExt.cx;
    return s * attr.world.eM11 * attr.playback.eM11;
}

double DeviceContextObject::ScaleY() const {
    double s = 1.0;
    if (attr.mapMode != MM_TEXT && attr.windowExt.cy != 0)
        s = static_cast<double>(attr.viewportExt.cy) / attr.windowExt.cy;
    return s * attr.world.eM22 * attr.playback.eM22;
}

namespace {
double PageScale(LONG viewport, LONG window, int mapMode) {
    // A zero window extent counts as unscaled, which avoids dividing by zero.
    if (mapMode == MM_TEXT || window == 0)
        return 1.0;
    return static_cast<double>(viewport) / window;
}
} // namespace

POINT DeviceContextObject::ToDevice(POINT p) const {
    if (attr.mapMode == MM_TEXT && !attr.Transformed())
        return POINT{p.x - attr.windowOrg.x + attr.viewportOrg.x,
                     p.y - attr.windowOrg.y + attr.viewportOrg.y};
    return ToDevice(static_cast<double>(p.x), static_cast<double>(p.y));
}

// With identity transforms, a scaling map mode, window origin 10, viewport origin 5, window extent
// 100 and viewport extent 200, x = 30 becomes (30 - 10) * 2 + 5 = 45. Rounding happens once, at
// the end, so the stages don't accumulate error.
POINT DeviceContextObject::ToDevice(double x, double y) const {
    const XFORM& w = attr.world;
    double wx = x * w.eM11 + y * w.eM21 + w.eDx;
    double wy = x * w.eM12 + y * w.eM22 + w.eDy;
    double dx = (wx - attr.windowOrg.x) * PageScale(attr.viewportExt.cx, attr.windowExt.cx, attr.mapMode) +
                attr.viewportOrg.x;
    double dy = (wy - attr.windowOrg.y) * PageScale(attr.viewportExt.cy, attr.windowExt.cy, attr.mapMode) +
                attr.viewportOrg.y;
    const XFORM& p = attr.playback;
    double px = dx * p.eM11 + dy * p.eM21 + p.eDx;
    double py = dx * p.eM12 + dy * p.eM22 + p.eDy;
    return POINT{static_cast<LONG>(Round(px)), static_cast<LONG>(Round(py))};
}

POINT DeviceContextObject::ToLogical(POINT p) const {
    if (attr.mapMode == MM_TEXT && !attr.Transformed())
        return POINT{p.x - attr.viewportOrg.x + attr.windowOrg.x,
                     p.y - attr.viewportOrg.y + attr.windowOrg.y};
    auto invert = [](const XFORM& m, double& x, double& y) {
        double det = static_cast<double>(m.eM11) * m.eM22 - static_cast<double>(m.eM12) * m.eM21;
        // A singular matrix has no inverse, so that stage leaves the point unchanged.
        if (det == 0)
            return;
        double ux = x - m.eDx, uy = y - m.eDy;
        x = (ux * m.eM22 - uy * m.eM21) / det;
        y = (uy * m.eM11 - ux * m.eM12) / det;
    };
    double x = p.x, y = p.y;
    // Playback was applied last going forward, so it is undone first.
    invert(attr.playback, x, y);
    double sx = PageScale(attr.viewportExt.cx, attr.windowExt.cx, attr.mapMode);
    double sy = PageScale(attr.viewportExt.cy, attr.windowExt.cy, attr.mapMode);
    x = (x - attr.viewportOrg.x) / sx + attr.windowOrg.x;
    y = (y - attr.viewportOrg.y) / sy + attr.windowOrg.y;
    invert(attr.world, x, y);
    return POINT{static_cast<LONG>(Round(x)), static_cast<LONG>(Round(y))};
}

RECT DeviceContextObject::RectToSurface(int left, int top, int right, int bottom) const {
    POINT a = ToSurface(POINT{left, top});
    POINT b = ToSurface(POINT{right, bottom});
    // A negative scale can swap the corners, so the edges are sorted to keep left <= right and top
    // <= bottom.
    RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return r;
}

RegionData DeviceContextObject::LogicalToSurface(const RegionData& logical) const {
    // A pure translation moves the whole region by where the logical origin lands; otherwise the
    // rectangles are mapped one by one and united.
    if (attr.mapMode == MM_TEXT && !attr.Transformed()) {
        RegionData r = logical;
        POINT o = ToSurface(POINT{0, 0});
        r.Offset(o.x, o.y);
        return r;
    }
    RegionData out;
    for (const RECT& rc : logical.Rects())
        out = out.Unite(RegionData(RectToSurface(rc.left, rc.top, rc.right, rc.bottom)));
    return out;
}

// The whole surface seen from the DC's origin: a 100 x 50 surface with origin (10, 20) gives (-10,
// -20, 90, 30).
RegionData DeviceContextObject::DeviceArea() const {
    return RegionData(RECT{-origin.x, -origin.y, Width() - origin.x, Height() - origin.y});
}

// Refreshes the surface from the shadow bits before drawing; EndDraw() then writes the changed
// area back to them.
void DeviceContextObject::BeginDraw() {
    if (kind == DCKind::Memory && attr.bitmapObj && attr.bitmapObj->Shadowed())
        attr.bitmapObj->LoadFromBits();
}

void DeviceContextObject::EndDraw(const RECT& area) {
    if (kind == DCKind::Memory && attr.bitmapObj && attr.bitmapObj->Shadowed())
        attr.bitmapObj->StoreToBits(&area);
}

std::shared_ptr<DeviceContextObject> LookupDC(HDC dc) {
    return LookupGdiAs<DeviceContextObject>(dc);
}

// Sets each handle together with its looked-up object, since the two must stay in step. No bitmap
// is selected here.
void InitDCDefaults(DeviceContextObject& dc) {
    dc.attr.pen = GetStockObject(BLACK_PEN);
    dc.attr.penObj = LookupGdiAs<PenObject>(dc.attr.pen);
    dc.attr.brush = GetStockObject(WHITE_BRUSH);
    dc.attr.brushObj = LookupGdiAs<BrushObject>(dc.attr.brush);
    dc.attr.font = GetStockObject(SYSTEM_FONT);
    dc.attr.fontObj = LookupGdiAs<FontObject>(dc.attr.font);
    dc.attr.palette = GetStockObject(DEFAULT_PALETTE);
    dc.attr.paletteObj = LookupGdiAs<PaletteObject>(dc.attr.palette);
}

COLORREF ResolveColour(COLORREF colour) {
    // PALETTEINDEX and PALETTERGB forms: the device has no palette, so an
    // index reads the default palette's first entries and PALETTERGB the
    // colour itself.
    if ((colour >> 24) == 0x01) {
        static const COLORREF vga[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                         0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0,
                                         0x808080, 0x0000FF, 0x00FF00, 0x00FFFF};
        // The index wraps at 16, so 0x01000011 reads entry 1, 0x000080.
        return vga[(colour & 0xFFFF) % 16];
    }
    return colour & 0x00FFFFFF;
}

uint32_t TargetPixel(const DeviceContextObject& dc, COLORREF colour) {
    colour = ResolveColour(colour);
    if (dc.Mono()) {
        // On a monochrome bitmap a colour becomes the nearer of black and white.
        int sum = GetRValue(colour) + GetGValue(colour) + GetBValue(colour);
        // The threshold is 3 * 128: grey 128 sums to 384 and turns white, grey 127 sums to 381 and
        // turns black.
        return sum >= 384 ? 0xFFFFFFu : 0u;
    }
    return PixelFromColorref(colour);
}

} // namespace kn
