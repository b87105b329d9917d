/*
 * Carries out the block transfers PatBlt, BitBlt, StretchBlt and MaskBlt, which all go through
 * Transfer. Transfer maps both rectangles to surface pixels, prepares a view of the source and
 * then takes one of two ways. A plain copy of equal size between colour surfaces goes row by row
 * through FastCopy. The rest goes through BlitArea, which asks a callback for the source pixel of
 * each destination pixel and combines it with brush and destination by the raster operation. Both
 * ways clip to the DC and draw between BeginDraw and EndDraw.
 */
#include "platform/gdi/Blit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gdi/Drawing.h"
#include "platform/gdi/Raster.h"

namespace kn {

void BlitArea(DeviceContextObject& dc, const RECT& dest, const SourceFn& source, DWORD rop,
              const BlitMask* mask) {
    Surface* s = dc.Target();
    if (!s)
        return;
    RegionData area = dc.Clip().IntersectRect(dest);
    if (area.Empty())
        return;
    // Bits 16 to 23 of the operation hold the ternary code: SRCCOPY, 0x00CC0020, gives 0xCC. With
    // a mask, the top byte is a second code for the pixels where the mask is not set.
    uint8_t fore = static_cast<uint8_t>(rop >> 16);
    uint8_t back = mask ? static_cast<uint8_t>(rop >> 24) : fore;
    bool needSource = RopUsesSource(fore) || RopUsesSource(back);
    BrushSource brush(dc, dc.attr.brushObj.get());
    dc.BeginDraw();
    for (const auto& band : area.Bands())
        for (int y = band.top; y < band.bottom; ++y) {
            uint32_t* row = s->Row(y);
            // The xs of a band are pairs of start and end, the end not included.
            for (size_t i = 0; i + 1 < band.xs.size(); i += 2)
                for (int x = band.xs[i]; x < band.xs[i + 1]; ++x) {
                    uint8_t code = fore;
                    if (mask && mask->mask) {
                        int mx = x + mask->dx, my = y + mask->dy;
                        // A position outside the mask bitmap counts as not set and takes the
                        // background code.
                        bool set = mask->mask->Contains(mx, my) && (mask->mask->Pixel(mx, my) & 0xFFFFFF);
                        code = set ? fore : back;
                    }
                    uint32_t src = 0, pat = 0;
                    // The source is asked just for codes that read it, so a pixel whose code
                    // ignores the source is drawn even where the source has none.
                    if (needSource && RopUsesSource(code) && !source(x, y, src))
                        continue;
                    // A null brush does not skip the pixel: the operation then runs with a pattern
                    // of 0.
                    if (RopUsesPattern(code) && !brush.Null() && !brush.Pixel(x, y, pat))
                        continue;
                    row[x] = Rop3(code, pat, src, row[x]);
                }
        }
    dc.EndDraw(area.Box());
}

} // namespace kn

using namespace kn;

namespace {

// The destination rectangle of a transfer, in surface pixels; width and
// height keep their signs (a negative one mirrors).
struct DestBox {
    RECT rect; // normalised
    // True where the mapped second corner lies before the first; Transfer compares these with the
    // flips of the source.
    bool flipX, flipY;
};

// A rectangle of surface pixels from an origin and signed extents: a
// negative extent runs back from the origin pixel itself, so (x, -w) covers
// x - w + 1 ... x, the way a mirrored transfer is given.
RECT SignedRect(POINT a, POINT b, bool& flipX, bool& flipY) {
    // With a.x = 10 and b.x = 7, a width of -3, the sorted range 7 to 10 is moved by one to 8 to
    // 11 and covers the pixels 8, 9 and 10.
    flipX = b.x < a.x;
    flipY = b.y < a.y;
    RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (flipX)
        OffsetRect(&r, 1, 0);
    if (flipY)
        OffsetRect(&r, 0, 1);
    return r;
}

// Maps the two corners, not the extents, so a mapping that turns an axis round flips the box even
// when w and h are positive.
DestBox MapDest(const DeviceContextObject& dc, int x, int y, int w, int h) {
    DestBox d;
    d.rect = SignedRect(dc.ToSurface(POINT{x, y}), dc.ToSurface(POINT{x + w, y + h}), d.flipX, d.flipY);
    return d;
}

// Pixels of a source DC, converted for the destination: a monochrome source
// on a colour destination takes the destination's text colour for 0 and
// background colour for 1; a colour source on a monochrome destination
// gives 1 where it matches the source's background colour.
struct SourceView {
    // Not owned; Transfer holds the source DC for as long as it uses the view.
    const Surface* surface = nullptr;
    std::vector<uint32_t> copy; // a snapshot when source and destination share pixels
    int width = 0, height = 0;
    bool fromMono = false, toMono = false;
    uint32_t fg = 0, bg = 0xFFFFFF, srcBk = 0xFFFFFF;

    // Does no bounds check, so callers keep x and y inside width and height. The top byte is
    // cleared first, as it would upset the comparison with srcBk.
    uint32_t At(int x, int y) const {
        uint32_t p = copy.empty() ? surface->Pixel(x, y) : copy[size_t(y) * width + x];
        p &= 0x00FFFFFF;
        if (fromMono && !toMono)
            return p ? bg : fg;
        if (!fromMono && toMono)
            return p == srcBk ? 0xFFFFFFu : 0u;
        return p;
    }
};

bool PrepareSource(DeviceContextObject& dest, DeviceContextObject& src, SourceView& view) {
    Surface* s = src.Target();
    if (!s)
        return false;
    src.BeginDraw();
    view.surface = s;
    view.width = s->Width();
    view.height = s->Height();
    view.fromMono = src.Mono();
    view.toMono = dest.Mono();
    view.fg = PixelFromColorref(ResolveColour(dest.attr.textColour));
    view.bg = PixelFromColorref(ResolveColour(dest.attr.bkColour));
    view.srcBk = PixelFromColorref(ResolveColour(src.attr.bkColour));
    // On a shared surface, an overlapping move would read pixels it has already overwritten, so
    // the source is copied whole beforehand.
    if (s == dest.Target()) {
        view.copy.resize(size_t(view.width) * view.height);
        for (int y = 0; y < view.height; ++y)
            std::copy_n(s->Row(y), view.width, view.copy.data() + size_t(y) * view.width);
    }
    return true;
}

// The source pixels [a, b) under destination pixel p of n, for a source
// interval starting at s0 of length sn.
void SourceSpan(int p, int n, double s0, double sn, bool mirror, int& a, int& b) {
    // Shrinking 10 pixels to 4, destination pixel 1 covers the fractions 0.25 to 0.5, so 2.5 to 5
    // and the pixels [2, 5). Mirrored, it covers 0.5 to 0.75 and gets [5, 8).
    double f0 = double(p) / n, f1 = double(p + 1) / n;
    if (mirror) {
        double t = 1 - f1;
        f1 = 1 - f0;
        f0 = t;
    }
    a = static_cast<int>(std::floor(s0 + f0 * sn));
    // The small subtraction keeps a rounding error just above a whole number from adding a pixel;
    // the max gives at least one pixel when this axis is enlarged.
    b = std::max(a + 1, static_cast<int>(std::ceil(s0 + f1 * sn - 1e-9)));
}

// Copies `n` pixels without their top byte; the runs do not overlap (a
// source that shares the destination's pixels was copied first). Four at a
// time where the processor has 128-bit integer vectors.
void CopyPixels(uint32_t* out, const uint32_t* in, int n) {
    int k = 0;
#if defined(__SSE2__)
    // Loads and stores are the unaligned kind, since a run can start at any x. Of 10 pixels, 8 go
    // in two steps here and 2 in the loop below.
    const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
    for (; k + 4 <= n; k += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)), mask));
#endif
    for (; k < n; ++k)
        out[k] = in[k] & 0x00FFFFFFu;
}

// Straight copies of the same size between colour surfaces.
bool FastCopy(DeviceContextObject& dest, const RECT& d, const SourceView& view, int sx, int sy) {
    Surface* s = dest.Target();
    RegionData area = dest.Clip().IntersectRect(d);
    dest.BeginDraw();
    for (const auto& band : area.Bands())
        for (int y = band.top; y < band.bottom; ++y) {
            // Destination rows whose source row does not exist are left as they are.
            int syy = y - d.top + sy;
            if (syy < 0 || syy >= view.height)
                continue;
            uint32_t* row = s->Row(y);
            const uint32_t* from =
                view.copy.empty() ? view.surface->Row(syy) : view.copy.data() + size_t(syy) * view.width;
            for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
                // Limits the run to pixels that have a source: with d.left = 100, sx = -5 and a
                // source 50 wide, x goes from 105 up to 155. An empty run gives a count of zero or
                // less, which CopyPixels ignores.
                int x0 = std::max<int>(band.xs[i], d.left - sx);
                int x1 = std::min<int>(band.xs[i + 1], d.left - sx + view.width);
                CopyPixels(row + x0, from + (x0 - d.left + sx), x1 - x0);
            }
        }
    dest.EndDraw(area.Box());
    return true;
}

bool Transfer(HDC hdest, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int ws, int hs, DWORD rop,
              HBITMAP maskBitmap, int xm, int ym) {
    auto dest = LookupDC(hdest);
    if (!dest)
        return false;
    uint8_t fore = static_cast<uint8_t>(rop >> 16);
    uint8_t back = maskBitmap ? static_cast<uint8_t>(rop >> 24) : fore;
    bool needSource = RopUsesSource(fore) || RopUsesSource(back);
    std::shared_ptr<DeviceContextObject> src;
    SourceView view;
    // The source handle is looked up just when a code reads the source, which lets PatBlt pass
    // none.
    if (needSource) {
        src = LookupDC(hsrc);
        if (!src || !PrepareSource(*dest, *src, view))
            return false;
    }
    DestBox d = MapDest(*dest, x, y, w, h);
    // An empty destination is a success with nothing drawn.
    if (d.rect.right <= d.rect.left || d.rect.bottom <= d.rect.top)
        return true;
    // The source rectangle in source surface pixels.
    double sx0 = 0, sy0 = 0, sw = 0, sh = 0;
    bool sFlipX = false, sFlipY = false;
    if (src) {
        RECT sr = SignedRect(src->ToSurface(POINT{xs, ys}), src->ToSurface(POINT{xs + ws, ys + hs}), sFlipX,
                             sFlipY);
        sx0 = sr.left;
        sy0 = sr.top;
        sw = sr.right - sr.left;
        sh = sr.bottom - sr.top;
    }
    // When both sides are flipped, the two cancel out.
    bool mirrorX = d.flipX != sFlipX, mirrorY = d.flipY != sFlipY;
    int dw = d.rect.right - d.rect.left, dh = d.rect.bottom - d.rect.top;
    // 0xCC is the code that takes the source unchanged; with no mask, conversion, mirroring or
    // scaling, whole runs can be copied.
    if (src && !maskBitmap && fore == 0xCC && !view.fromMono && !view.toMono && !mirrorX && !mirrorY &&
        sw == dw && sh == dh)
        return FastCopy(*dest, d.rect, view, static_cast<int>(sx0), static_cast<int>(sy0));
    // Averaging pays when at least one axis shrinks; otherwise the nearest pixel is taken in
    // HALFTONE mode too.
    bool halftone = dest->attr.stretchMode == HALFTONE && (sw > dw || sh > dh);
    SourceFn source = [&](int px, int py, uint32_t& out) -> bool {
        // Nearest source pixel of the destination pixel's centre.
        double fx = (px - d.rect.left + 0.5) / dw, fy = (py - d.rect.top + 0.5) / dh;
        if (mirrorX)
            fx = 1 - fx;
        if (mirrorY)
            fy = 1 - fy;
        if (halftone) {
            // The average of the source pixels under the destination pixel.
            int x0, x1, y0, y1;
            SourceSpan(px - d.rect.left, dw, sx0, sw, mirrorX, x0, x1);
            SourceSpan(py - d.rect.top, dh, sy0, sh, mirrorY, y0, y1);
            unsigned long r = 0, g = 0, b = 0, n = 0;
            // Source positions outside the surface are left out of both the sums and the count, so
            // they do not darken the edges.
            for (int yy = std::max(y0, 0); yy < std::min(y1, view.height); ++yy)
                for (int xx = std::max(x0, 0); xx < std::min(x1, view.width); ++xx) {
                    uint32_t p = view.At(xx, yy);
                    r += (p >> 16) & 0xFF;
                    g += (p >> 8) & 0xFF;
                    b += p & 0xFF;
                    ++n;
                }
            if (!n)
                return false;
            out = uint32_t((r / n) << 16 | (g / n) << 8 | (b / n));
            return true;
        }
        // Drawing 4 source pixels on 2, the centres 0.25 and 0.75 pick the source pixels 1 and 3.
        int sxp = static_cast<int>(std::floor(sx0 + fx * sw));
        int syp = static_cast<int>(std::floor(sy0 + fy * sh));
        if (sxp < 0 || syp < 0 || sxp >= view.width || syp >= view.height)
            return false;
        out = view.At(sxp, syp);
        return true;
    };
    std::shared_ptr<BitmapObject> mask;
    BlitMask m;
    if (maskBitmap) {
        mask = LookupGdiAs<BitmapObject>(maskBitmap);
        if (!mask || !mask->Mono())
            return false;
        // A plain pointer: the shared pointer declared outside this block keeps the bitmap alive
        // until BlitArea is done.
        m.mask = mask->surface.get();
        // Puts mask pixel (xm, ym) on the top left pixel of the destination; the mask is neither
        // scaled nor mirrored.
        m.dx = xm - d.rect.left;
        m.dy = ym - d.rect.top;
    }
    BlitArea(*dest, d.rect, source, rop, maskBitmap ? &m : nullptr);
    return true;
}

} // namespace

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    // There is no source DC here, so a code that reads one is refused before Transfer.
    if (RopUsesSource(static_cast<uint8_t>(rop >> 16)))
        return FALSE;
    return Transfer(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop, nullptr, 0, 0) ? TRUE : FALSE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    // The same extents serve both sides, yet the sizes in pixels can differ when the two DCs map
    // units differently; Transfer then scales.
    return Transfer(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop, nullptr, 0, 0) ? TRUE
                                                                                                   : FALSE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int widthSrc,
                int heightSrc, DWORD rop) {
    return Transfer(dest, x, y, width, height, src, xSrc, ySrc, widthSrc, heightSrc, rop, nullptr, 0, 0)
               ? TRUE
               : FALSE;
}

BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, HBITMAP mask,
             int xMask, int yMask, DWORD rop) {
    // Without a mask the operation has no background part, so its top byte is dropped.
    if (!mask)
        rop = (rop & 0x00FFFFFF);
    return Transfer(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop, mask, xMask, yMask)
               ? TRUE
               : FALSE;
}
