/*
 * Moves pictures between device-independent bitmap memory and the surfaces that bitmaps and device
 * contexts draw on, in both directions. Each call that takes a BITMAPINFO for pixels has ParseDib
 * turn it into a DibLayout first, and everything after works from that layout. The two calls that
 * draw on a DC turn their scan line and source origins into picture rows counted from the top,
 * then share DrawDib, which copies whole rows where it can and otherwise hands BlitArea a function
 * that looks up one source pixel. The calls that work on a bitmap handle touch its surface
 * directly, so a shadowed DIB section is loaded from its bits before and stored back after a
 * change. Surface pixels are 0x00RRGGBB throughout.
 */
#include "platform/gdi/Dib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gdi/Blit.h"
#include "platform/gdi/DibFormat.h"
#include "platform/gdi/Raster.h"
#include "platform/gdi/RegionData.h"
#include "platform/gdi/Surface.h"

using namespace kn;

namespace {

// 24-bit pictures and 32-bit ones of the standard masks: their pixels are
// the surface's pixels as they are.
bool IsDirectColour(const DibLayout& l) {
    // A 32-bit picture must have exactly these masks, because the copy only clears the top byte
    // and never moves a channel.
    return l.bitCount == 24 ||
           (l.bitCount == 32 && l.masks[0] == 0xFF0000 && l.masks[1] == 0xFF00 && l.masks[2] == 0xFF);
}

// A plain copy of a picture at its own size (not mirrored across): whole
// rows of the clipped area at a time, the pixels that the general transfer
// below would give.
template <typename RowFn>
bool CopyDirect(DeviceContextObject& dc, const DibLayout& l, const RECT& dest, int sx0, int sy0, bool mirrorY,
                const RowFn& rowPtr) {
    // With nothing to draw on there is nothing to do, which counts as done and not as a failure.
    Surface* s = dc.Target();
    if (!s)
        return true;
    // Clip and destination are both in surface pixels, so every span taken from this region can be
    // written without another clip test.
    RegionData area = dc.Clip().IntersectRect(dest);
    if (area.Empty())
        return true;
    // The column edges on the next line say where the picture would lie on the surface: with
    // dest.left 100 and sx0 10, picture column 0 falls on surface column 90, so firstX is 90 and
    // endX is 90 plus the picture's width.
    const int sh = dest.bottom - dest.top;
    // Surface columns that have a picture column.
    const int firstX = dest.left - sx0, endX = dest.left - sx0 + l.width;
    // BeginDraw has to come before the first write and EndDraw after the last. The early returns
    // above lie outside the pair, so it is never left half open.
    dc.BeginDraw();
    for (const auto& band : area.Bands())
        for (int y = band.top; y < band.bottom; ++y) {
            int oy = y - dest.top;
            // Mirroring counts from the far end of the destination: with sh 10 and sy0 0, the top
            // destination row takes picture row 9.
            int sy = (mirrorY ? sh - 1 - oy : oy) + sy0;
            // A source rectangle may reach past the picture. Such rows leave the surface as it
            // was, just as the source function in DrawDib does by returning false.
            if (sy < 0 || sy >= l.height)
                continue;
            // Null here means that the row exists in the picture but is not among the scan lines
            // in the buffer.
            const uint8_t* src = rowPtr(sy);
            if (!src)
                continue;
            uint32_t* row = s->Row(y);
            // The edges come in pairs, left then right, and each pair is one visible span of the
            // band.
            for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
                int from = std::max(band.xs[i], firstX), to = std::min(band.xs[i + 1], endX);
                if (from >= to)
                    continue;
                // The distance from firstX is the picture column: surface column 95 with firstX 90
                // reads column 5, which is byte 15 at 24 bits and byte 20 at 32.
                const uint8_t* p = src + static_cast<size_t>(from - firstX) * (l.bitCount / 8);
                uint32_t* out = row + from;
                if (l.bitCount == 24) {
                    // The bytes are stored blue, green, red, so the first one becomes the low byte
                    // of the pixel.
                    for (int x = from; x < to; ++x, p += 3)
                        *out++ = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
                } else {
                    // The loops below share x, p and out: each takes up where the wider one before
                    // it stopped, and the last one handles an odd pixel.
                    int x = from;
#if defined(__SSE2__)
                    // The fourth byte of a 32-bit DIB pixel may hold anything, but surface pixels
                    // keep it zero, so each of the loops masks it off.
                    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
                    for (; x + 3 < to; x += 4, p += 16, out += 4)
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                         _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                                       colour));
#endif
                    for (; x + 1 < to; x += 2, p += 8, out += 2) {
                        uint64_t v;
                        // The copy through memcpy lets the source and the target have any
                        // alignment.
                        std::memcpy(&v, p, 8);
                        v &= 0x00FFFFFF00FFFFFFull;
                        std::memcpy(out, &v, 8);
                    }
                    for (; x < to; ++x, p += 4) {
                        uint32_t v;
                        std::memcpy(&v, p, 4);
                        *out++ = v & 0x00FFFFFFu;
                    }
                }
            }
        }
    // The box of the clipped area covers everything written above, including rows that were
    // skipped.
    dc.EndDraw(area.Box());
    return true;
}

// Draws rows of a DIB: `bits` holds `rows` rows of the picture starting at
// row `firstRow` from the top; the source rectangle is in picture pixels
// counted from the top-left.
bool DrawDib(DeviceContextObject& dc, const DibLayout& l, const uint8_t* bits, int firstRow, int rows, int xd,
             int yd, int wd, int hd, int xs, int ys, int ws, int hs, DWORD rop) {
    // Both corners go through the DC's mapping, so the rectangle can come out reversed through a
    // negative extent or through the mapping itself. The comparisons of a and b below catch both
    // cases.
    POINT a = dc.ToSurface(POINT{xd, yd}), b = dc.ToSurface(POINT{xd + wd, yd + hd});
    RECT dest{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    // A negative extent runs back from the origin pixel itself.
    if (b.x < a.x)
        OffsetRect(&dest, 1, 0);
    // For example, a height of -4 from row 10 gives corners 10 and 6, and the shift turns rows 6
    // to 9 into rows 7 to 10, so that row 10 is included.
    if (b.y < a.y)
        OffsetRect(&dest, 0, 1);
    int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    // An empty source is refused along with an empty destination. This also keeps the divisions by
    // dw and dh further down from meeting a zero.
    if (dw == 0 || dh == 0 || ws == 0 || hs == 0)
        return true;
    // A reversed destination and a reversed source cancel each other out, so the picture is
    // mirrored only when exactly one of them is reversed.
    bool mirrorX = (b.x < a.x) != (ws < 0), mirrorY = (b.y < a.y) != (hs < 0);
    // A negative source extent also starts on the origin pixel: xs 9 with ws -3 covers columns 7,
    // 8 and 9, so sx0 is 7.
    int sx0 = ws < 0 ? xs + ws + 1 : xs, sy0 = hs < 0 ? ys + hs + 1 : ys;
    int sw = std::abs(ws), sh = std::abs(hs);
    // Rows in the buffer, in picture order from the top.
    auto rowPtr = [&](int pictureRow) -> const uint8_t* {
        // The buffer may hold only a band of the picture. Picture row 72 in a band that starts at
        // row 70 is row 2 of the buffer, and rows outside the band give null.
        int r = pictureRow - firstRow;
        if (r < 0 || r >= rows)
            return nullptr;
        // The buffer's rows run bottom-up unless the DIB is top-down.
        return bits + l.stride * static_cast<size_t>(l.topDown ? r : rows - 1 - r);
    };
    bool same = dw == sw && dh == sh;
    // The quick path needs a plain copy with no conversion. Left-right mirroring rules it out
    // since its spans run forwards, while top-bottom mirroring only changes which row is fetched.
    if (same && !mirrorX && rop == SRCCOPY && !dc.Mono() && IsDirectColour(l))
        return CopyDirect(dc, l, dest, sx0, sy0, mirrorY, rowPtr);
    // Gives the picture's colour for a surface pixel, or false where the picture has none. It
    // holds references to the locals here, so it may only be used during this call.
    SourceFn source = [&](int px, int py, uint32_t& out) -> bool {
        int ox = px - dest.left, oy = py - dest.top;
        int sx, sy;
        if (same) {
            sx = mirrorX ? sw - 1 - ox : ox;
            sy = mirrorY ? sh - 1 - oy : oy;
        } else {
            // Sampling takes the centre of each destination pixel. Stretching 2 columns to 4,
            // pixel 1 gives 0.375 * 2 = 0.75 and so column 0, while pixel 2 gives 1.25 and so
            // column 1.
            double fx = (ox + 0.5) / dw, fy = (oy + 0.5) / dh;
            if (mirrorX)
                fx = 1 - fx;
            if (mirrorY)
                fy = 1 - fy;
            // The limit keeps a product that rounds up to sw from reaching one column past the
            // source rectangle.
            sx = std::min(sw - 1, static_cast<int>(fx * sw));
            sy = std::min(sh - 1, static_cast<int>(fy * sh));
        }
        sx += sx0;
        sy += sy0;
        // The source rectangle has not been clipped to the picture, so this test is what keeps the
        // reads inside the buffer's rows.
        if (sx < 0 || sx >= l.width || sy < 0 || sy >= l.height)
            return false;
        const uint8_t* row = rowPtr(sy);
        if (!row)
            return false;
        out = ReadDibPixel(l, row, sx);
        // A monochrome target gets black or white before the raster operation combines the pixel
        // with what is there.
        if (dc.Mono())
            out = TargetPixel(dc, ColorrefFromPixel(out));
        return true;
    };
    BlitArea(dc, dest, source, rop);
    return true;
}

// Callers pass the raw pointer of this temporary straight to ParseDib. It stays valid until that
// full expression ends, which is enough because ParseDib copies the colours and keeps no pointer.
std::shared_ptr<PaletteObject> DcPalette(const DeviceContextObject& dc) {
    return dc.attr.paletteObj;
}

// A colour table for bitmaps read at 8 bits or less: black and white, the
// 16 VGA colours, or the 20 static colours with a colour cube between them.
std::vector<uint32_t> DefaultTable(int bits) {
    std::vector<uint32_t> t;
    if (bits == 1)
        return {0x000000, 0xFFFFFF};
    static const uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                     0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                     0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    if (bits == 4)
        return std::vector<uint32_t>(vga, vga + 16);
    // The cube takes 216 entries, each channel in steps of 51 from 0 to 255.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                t.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51));
    // The remaining 40 entries are greys spread evenly from 0 (i = 0) to 255 (i = 39).
    for (int i = 0; t.size() < 256; ++i) {
        uint32_t v = static_cast<uint32_t>(i * 255 / 39);
        t.push_back(v << 16 | v << 8 | v);
    }
    return t;
}

} // namespace

// Draws a band of scan lines at the picture's own size. The result is the number of scan lines
// taken from the buffer, even if clipping hides them all.
int SetDIBitsToDevice(HDC handle, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
    auto dc = LookupDC(handle);
    DibLayout l;
    if (!dc || !bits || !ParseDib(info, usage, DcPalette(*dc).get(), l))
        return 0;
    // The sizes are unsigned, so a negative number from the caller arrives as a huge one and is
    // refused before the casts to int below.
    if (width > static_cast<DWORD>(kMaxBitmapSide) || height > static_cast<DWORD>(kMaxBitmapSide) ||
        startScan >= static_cast<UINT>(l.height))
        return 0;
    // Cannot wrap, since startScan is below the height. In a picture of 100 rows, startScan 20
    // with 10 lines holds rows 70 to 79 from the top, so firstRow becomes 70.
    UINT lines = std::min<UINT>(scanLines, l.height - startScan);
    // Scan lines and the source rectangle count from the bottom of the
    // picture, whichever way its rows are stored.
    int firstRow = l.height - static_cast<int>(startScan + lines);
    int top = l.height - ySrc - static_cast<int>(height);
    DrawDib(*dc, l, static_cast<const uint8_t*>(bits), firstRow, static_cast<int>(lines), x, y,
            static_cast<int>(width), static_cast<int>(height), xSrc, top, static_cast<int>(width),
            static_cast<int>(height), SRCCOPY);
    return static_cast<int>(lines);
}

// Draws a whole picture stretched to the destination rectangle. Here the buffer must hold all the
// rows, and the result is the picture's height whatever part of it was visible.
int StretchDIBits(HDC handle, int x, int y, int width, int height, int xSrc, int ySrc, int widthSrc,
                  int heightSrc, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    auto dc = LookupDC(handle);
    DibLayout l;
    if (!dc || !ParseDib(info, usage, DcPalette(*dc).get(), l))
        return 0;
    // The bits may be missing only when the raster operation does not read a source.
    if (!bits && RopUsesSource(static_cast<uint8_t>(rop >> 16)))
        return 0;
    // Widened before abs, because the most negative int has no positive counterpart.
    if (std::abs(static_cast<long long>(width)) > kMaxBitmapSide * 4ll ||
        std::abs(static_cast<long long>(height)) > kMaxBitmapSide * 4ll)
        return 0;
    // A bottom-up picture has its origin at the lower left, a top-down one
    // at the upper left.
    int top = ySrc;
    // For a height of 100, ySrc 9 and heightSrc -10 mean rows 9 down to 0 from the bottom. That
    // gives top 99, from which DrawDib works out rows 90 to 99 from the top.
    if (!l.topDown)
        top = heightSrc >= 0 ? l.height - ySrc - heightSrc : l.height - 2 - ySrc - heightSrc;
    DrawDib(*dc, l, static_cast<const uint8_t*>(bits), 0, l.height, x, y, width, height, xSrc, top, widthSrc,
            heightSrc, rop);
    return l.height;
}

// Works in three stages, each of which may be the last: a zero bit count asks for the header
// alone, null bits ask for header and colour table, and otherwise the scan lines are converted
// too.
int GetDIBits(HDC handle, HBITMAP bitmap, UINT startScan, UINT scanLines, LPVOID bits, BITMAPINFO* info,
              UINT usage) {
    auto dc = LookupDC(handle);
    auto bm = LookupGdiAs<BitmapObject>(bitmap);
    if (!dc || !bm || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount == 0) {
        // Only the header is wanted: the bitmap's own format.
        h.biWidth = bm->width;
        h.biHeight = bm->height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(bm->dib ? bm->dib->layout.bitCount : bm->bitsPixel);
        h.biCompression = BI_RGB;
        // Rows are padded to 4 bytes: a monochrome bitmap 10 wide and 5 high takes 4 * 5 = 20
        // bytes.
        h.biSizeImage = static_cast<DWORD>(((bm->width * h.biBitCount + 31) / 32) * 4 * bm->height);
        h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
        h.biClrUsed = h.biClrImportant = 0;
        return bm->height;
    }
    if (h.biWidth == 0)
        h.biWidth = bm->width;
    if (h.biHeight == 0)
        h.biHeight = bm->height;
    if (h.biPlanes == 0)
        h.biPlanes = 1;
    DibLayout l;
    // The colour table is ours to fill: parse with a blank one first.
    if (!ParseDib(info, DIB_RGB_COLORS, nullptr, l))
        return 0;
    // A section of the same depth gives its own table, so its colours come back exactly. Other
    // pictures are matched to a fixed table by WriteDibPixel.
    if (l.bitCount <= 8) {
        if (bm->dib && bm->dib->layout.bitCount == l.bitCount)
            l.colours = bm->dib->layout.colours;
        else if (l.bitCount == 1 && bm->Mono())
            l.colours = {0x000000, 0xFFFFFF};
        else
            l.colours = DefaultTable(l.bitCount);
        // The full 2, 16 or 256 entries are written to the caller's table, so the BITMAPINFO must
        // have room for that many.
        l.colours.resize(size_t(1) << l.bitCount, 0);
        if (usage == DIB_RGB_COLORS) {
            for (size_t i = 0; i < l.colours.size(); ++i) {
                uint32_t c = l.colours[i];
                info->bmiColors[i] = RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
            }
        } else {
            // For palette use the table holds 16-bit indices instead of colours, here simply 0, 1,
            // 2 and so on.
            WORD* indices = reinterpret_cast<WORD*>(info->bmiColors);
            for (size_t i = 0; i < l.colours.size(); ++i)
                indices[i] = static_cast<WORD>(i);
        }
    } else if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER)) {
        DWORD* masks = reinterpret_cast<DWORD*>(info->bmiColors);
        if (!masks[0] || !masks[1] || !masks[2]) {
            if (l.bitCount == 16) {
                masks[0] = 0xF800;
                masks[1] = 0x07E0;
                masks[2] = 0x001F;
            } else {
                masks[0] = 0xFF0000;
                masks[1] = 0xFF00;
                masks[2] = 0xFF;
            }
            SetDibMasks(l, masks[0], masks[1], masks[2]);
        }
    }
    h.biSizeImage = static_cast<DWORD>(l.ImageBytes());
    if (!bits)
        return bm->height;
    if (startScan >= static_cast<UINT>(bm->height))
        return 0;
    // The program can write to a section's bits directly, so the surface is refreshed before its
    // rows are read.
    if (bm->Shadowed())
        bm->LoadFromBits();
    UINT lines = std::min<UINT>(scanLines, bm->height - startScan);
    int rows = std::min(l.height, bm->height);
    int width = std::min(l.width, bm->width);
    uint8_t* out = static_cast<uint8_t*>(bits);
    // Scan lines count from the bottom: output row k (from the buffer start)
    // is scan line startScan + k of a bottom-up picture, or the k-th row of
    // the band from the top for a top-down one.
    for (UINT k = 0; k < lines; ++k) {
        int scan = static_cast<int>(startScan + k);
        // With 100 rows, startScan 20 and 10 lines, the first output row is picture row 70 when
        // top-down and 79 when bottom-up.
        int pictureRow =
            l.topDown ? (rows - static_cast<int>(startScan + lines) + static_cast<int>(k)) : rows - 1 - scan;
        if (pictureRow < 0 || pictureRow >= rows)
            continue;
        uint8_t* row = out + l.stride * k;
        // Clears the padding and any columns beyond the bitmap's width, which the loop below does
        // not reach.
        std::memset(row, 0, l.stride);
        const uint32_t* in = bm->surface->Row(pictureRow);
        for (int xx = 0; xx < width; ++xx)
            WriteDibPixel(l, row, xx, in[xx] & 0x00FFFFFF);
    }
    return static_cast<int>(lines);
}

// Replaces scan lines of a bitmap without going through a DC's clip or mapping. The DC serves only
// to supply a palette and may be missing.
int SetDIBits(HDC handle, HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
    auto dc = LookupDC(handle);
    auto bm = LookupGdiAs<BitmapObject>(bitmap);
    DibLayout l;
    if (!bm || !bits || !ParseDib(info, usage, dc ? DcPalette(*dc).get() : nullptr, l))
        return 0;
    if (startScan >= static_cast<UINT>(l.height))
        return 0;
    // Loading first keeps the pixels that this call does not replace, since the whole surface is
    // stored back at the end.
    if (bm->Shadowed())
        bm->LoadFromBits();
    UINT lines = std::min<UINT>(scanLines, l.height - startScan);
    int firstRow = l.height - static_cast<int>(startScan + lines);
    const uint8_t* in = static_cast<const uint8_t*>(bits);
    for (int r = 0; r < static_cast<int>(lines); ++r) {
        // Counted from the top, so a picture taller than the bitmap loses its lower rows.
        int pictureRow = firstRow + r;
        if (pictureRow >= bm->height)
            continue;
        const uint8_t* row = in + l.stride * static_cast<size_t>(l.topDown ? r : lines - 1 - r);
        uint32_t* out = bm->surface->Row(pictureRow);
        for (int x = 0; x < std::min(l.width, bm->width); ++x) {
            uint32_t p = ReadDibPixel(l, row, x);
            if (bm->Mono()) {
                // The threshold is half brightness: a grey of 128 sums to 384 and turns white,
                // while 127 sums to 381 and turns black.
                int sum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
                p = sum >= 384 ? 0xFFFFFF : 0;
            }
            out[x] = p;
        }
    }
    if (bm->Shadowed())
        bm->StoreToBits();
    return static_cast<int>(lines);
}

HBITMAP CreateDIBSection(HDC handle, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    // Cleared first, so that every failure below leaves the caller with a null pointer.
    if (bits)
        *bits = nullptr;
    auto dc = handle ? LookupDC(handle) : nullptr;
    DibLayout l;
    if (!ParseDib(info, usage, dc ? DcPalette(*dc).get() : nullptr, l))
        return nullptr;
    auto bm = std::make_shared<BitmapObject>();
    bm->width = l.width;
    bm->height = l.height;
    bm->bitsPixel = l.bitCount;
    bm->dib = std::make_unique<DibSectionData>();
    DibSectionData& d = *bm->dib;
    d.header = info->bmiHeader;
    // Only the basic header was copied, so its size must say so even when the caller's header was
    // a longer one.
    d.header.biSize = sizeof(BITMAPINFOHEADER);
    d.layout = l;
    // The caller's pointer and, for a section drawn in place, the surface both point into this
    // storage, so it must not be resized while the bitmap lives.
    d.storage.assign(l.ImageBytes(), 0);
    d.bits = d.storage.data();
    if (bm->Shadowed()) {
        bm->surface = std::make_shared<Surface>(l.width, l.height, 0);
        bm->LoadFromBits();
    } else {
        // 32-bit sections are drawn on in place.
        uint8_t* row0 = l.topDown ? d.bits : d.bits + l.stride * (l.height - 1);
        // A bottom-up picture starts at its last row in memory and steps backwards: 10 pixels by 3
        // rows has a stride of 40, so the rows lie at bytes 80, 40 and 0.
        ptrdiff_t stride = l.topDown ? static_cast<ptrdiff_t>(l.stride) : -static_cast<ptrdiff_t>(l.stride);
        bm->surface = std::make_shared<Surface>(reinterpret_cast<uint32_t*>(row0), l.width, l.height, stride);
    }
    if (bits)
        *bits = d.bits;
    return reinterpret_cast<HBITMAP>(RegisterGdiObject(bm));
}

// Takes the size from the header alone, while info describes the bits to copy in.
HBITMAP CreateDIBitmap(HDC handle, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
    if (!header)
        return nullptr;
    auto dc = handle ? LookupDC(handle) : nullptr;
    int width = header->biWidth;
    int height = std::abs(header->biHeight);
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        static_cast<long long>(width) * height > kMaxBitmapPixels)
        return nullptr;
    // The bitmap has the DC's format: monochrome for a memory DC that still
    // has its first bitmap, else 32 bits like the screen.
    auto bm = std::make_shared<BitmapObject>();
    bm->width = width;
    bm->height = height;
    bm->bitsPixel = dc && dc->Mono() ? 1 : 32;
    bm->surface = std::make_shared<Surface>(width, height, 0);
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(RegisterGdiObject(bm));
    // SetDIBits finds the bitmap by its handle, so it must be registered by now. Its result is not
    // checked: a picture it refuses still yields a bitmap, without that picture.
    if (bitmap && (init & CBM_INIT) && bits && info)
        SetDIBits(handle, bitmap, 0, static_cast<UINT>(height), bits, info, usage);
    return bitmap;
}

// Copies entries from the DIB section selected into the DC. Sections above 8 bits have an empty
// table and give 0.
UINT GetDIBColorTable(HDC handle, UINT start, UINT count, RGBQUAD* colours) {
    auto dc = LookupDC(handle);
    if (!dc || !colours || !dc->attr.bitmapObj || !dc->attr.bitmapObj->dib)
        return 0;
    const auto& table = dc->attr.bitmapObj->dib->layout.colours;
    UINT n = 0;
    // The table ends the copy early: start 250 with count 10 on 256 entries gives 6.
    for (UINT i = start; i < table.size() && n < count; ++i, ++n) {
        uint32_t c = table[i];
        colours[n] = RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
    }
    return n;
}

UINT SetDIBColorTable(HDC handle, UINT start, UINT count, const RGBQUAD* colours) {
    auto dc = LookupDC(handle);
    if (!dc || !colours || !dc->attr.bitmapObj || !dc->attr.bitmapObj->dib)
        return 0;
    auto& bm = *dc->attr.bitmapObj;
    auto& table = bm.dib->layout.colours;
    UINT n = 0;
    for (UINT i = start; i < table.size() && n < count; ++i, ++n)
        table[i] =
            uint32_t(colours[n].rgbRed) << 16 | uint32_t(colours[n].rgbGreen) << 8 | colours[n].rgbBlue;
    // A shadowed surface holds finished colours, not indices, so it has to be rebuilt from the
    // bits for the new entries to show.
    if (n && bm.Shadowed())
        bm.LoadFromBits();
    return n;
}
