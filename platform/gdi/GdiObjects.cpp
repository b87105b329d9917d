/*
 * Creates pens, brushes, bitmaps and palettes, and reads or changes the contents of bitmaps and
 * palettes. A creator checks its arguments, fills a shared object and passes it to the handle
 * table; later calls look the handle up by type, so an unknown handle and one of another type fail
 * alike. Bitmap pixels are held as 32-bit values whatever the outside format, and are converted on
 * the way in and out. For a DIB section with a shadow surface the caller's bits are the master
 * copy, so they are loaded before a read and stored after a change.
 */
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cstring>

#include "platform/base/Macros.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/DeviceContextData.h"
#include "platform/gdi/DibFormat.h"

namespace kn {

// Refreshes the whole surface from the section's bits. Both Row calls count from the top of the
// picture, so a bottom-up section needs no special case here.
void BitmapObject::LoadFromBits() {
    if (!dib || !surface)
        return;
    const DibLayout& l = dib->layout;
    for (int y = 0; y < l.height; ++y) {
        const uint8_t* row = l.Row(dib->bits, y);
        uint32_t* out = surface->Row(y);
        for (int x = 0; x < l.width; ++x)
            out[x] = ReadDibPixel(l, row, x);
    }
}

// Converts surface pixels back into the section's bits. A null area means the whole picture;
// limiting it to what was drawn saves converting the rest.
void BitmapObject::StoreToBits(const RECT* area) {
    if (!dib || !surface)
        return;
    const DibLayout& l = dib->layout;
    RECT r{0, 0, l.width, l.height};
    // The area may reach past the edges, so it is cut to the picture first; the loops below index
    // rows and pixels unchecked. An area wholly outside writes nothing.
    if (area) {
        RECT clipped;
        if (!IntersectRect(&clipped, &r, area))
            return;
        r = clipped;
    }
    for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* row = l.Row(dib->bits, y);
        const uint32_t* in = surface->Row(y);
        for (int x = r.left; x < r.right; ++x)
            WriteDibPixel(l, row, x, in[x]);
    }
}

} // namespace kn

using namespace kn;

namespace {

// T is the tag struct behind a handle type, such as HPEN__ for HPEN. The pointer is only a table
// number in disguise and must not be dereferenced.
template <class T> T* Register(std::shared_ptr<GdiObject> object) {
    return reinterpret_cast<T*>(RegisterGdiObject(std::move(object)));
}

// The side limits also turn away zero and negative sizes. The product is taken in 64 bits, because
// two permitted sides could overflow an int.
bool SizeOk(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           static_cast<long long>(width) * height <= kMaxBitmapPixels;
}

// A monochrome bitmap gets 32-bit surface pixels too; only bitsPixel tells the two kinds apart.
// The size is not checked here, so callers pass it through SizeOk first.
std::shared_ptr<BitmapObject> NewBitmap(int width, int height, bool mono) {
    auto b = std::make_shared<BitmapObject>();
    b->width = width;
    b->height = height;
    b->bitsPixel = mono ? 1 : 32;
    // New bitmaps start black, as the platform's do.
    b->surface = std::make_shared<Surface>(width, height, 0);
    return b;
}

// Bits in the layout of a device-dependent bitmap: monochrome rows of 1 bit
// a pixel (set = white) and colour rows of 4 bytes B, G, R, X, each row
// padded to 2 bytes.
size_t DdbStride(const BitmapObject& b) {
    // Rounds the bits of a row up to whole 16-bit words. A monochrome row of 17 pixels gives (17 +
    // 15) / 16 = 2 words, or 4 bytes; a 32-bit row of 3 pixels gives 6 words, or 12 bytes.
    return ((static_cast<size_t>(b.width) * b.bitsPixel + 15) / 16) * 2;
}

void SetDdbBits(BitmapObject& b, const uint8_t* bits, size_t size) {
    size_t stride = DdbStride(b);
    for (int y = 0; y < b.height; ++y) {
        // A row is taken only when the buffer holds it completely. With a stride of 4 and a size
        // of 10, rows 0 and 1 are set and the later rows keep their pixels.
        if ((y + 1) * stride > size)
            break;
        const uint8_t* row = bits + y * stride;
        uint32_t* out = b.surface->Row(y);
        for (int x = 0; x < b.width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, shifted down
            // by 7 - 2 = 5.
            if (b.bitsPixel == 1)
                out[x] = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 0xFFFFFFu : 0u;
            else
                out[x] = (uint32_t(row[x * 4 + 2]) << 16) | (uint32_t(row[x * 4 + 1]) << 8) | row[x * 4];
        }
    }
}

} // namespace

HPEN CreatePen(int style, int width, COLORREF colour) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME)
        return nullptr;
    auto p = std::make_shared<PenObject>();
    p->style = static_cast<UINT>(style);
    // Drawing needs at least one pixel, while askedWidth keeps the request. A width of 0 gives
    // width 1 and askedWidth 0; a width of -3 gives 3 for both.
    p->width = std::max(1, std::abs(width));
    p->askedWidth = std::abs(width);
    // Dashed and dotted styles exist only for one-pixel pens; wider ones are solid.
    if (p->width > 1 && style >= PS_DASH && style <= PS_DASHDOTDOT)
        p->style = PS_SOLID;
    p->colour = colour;
    return Register<HPEN__>(p);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (!pen)
        return nullptr;
    // Only the x member of the LOGPEN width counts; y is ignored.
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
    if (!brush)
        return nullptr;
    DWORD kind = style & PS_STYLE_MASK;
    bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    // A cosmetic pen must be exactly one pixel wide, and PS_ALTERNATE is accepted for cosmetic
    // pens only.
    if (kind > PS_ALTERNATE || (!geometric && width != 1) || (kind == PS_ALTERNATE && geometric))
        return nullptr;
    // A user style needs 1 to 16 dash lengths. With another style a nonzero count is an error, not
    // something to ignore.
    if (kind == PS_USERSTYLE) {
        if (styleCount == 0 || styleCount > 16 || !styles)
            return nullptr;
    } else if (styleCount != 0) {
        return nullptr;
    }
    auto p = std::make_shared<PenObject>();
    p->extended = true;
    p->style = style;
    // The cap is applied while the width is still unsigned, so a huge DWORD cannot turn negative
    // in the conversion to int.
    p->width = geometric ? static_cast<int>(std::min<DWORD>(width, 10000)) : 1;
    p->colour = brush->lbColor;
    p->brushStyle = brush->lbStyle;
    p->hatch = brush->lbHatch;
    // A null brush makes a pen that draws nothing. Only the style bits are replaced; the type, cap
    // and join bits stay as asked.
    if (brush->lbStyle == BS_NULL)
        p->style = (style & ~PS_STYLE_MASK) | PS_NULL;
    if (kind == PS_USERSTYLE)
        p->userStyle.assign(styles, styles + styleCount);
    return Register<HPEN__>(p);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto b = std::make_shared<BrushObject>();
    b->colour = colour;
    return Register<HBRUSH__>(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    auto b = std::make_shared<BrushObject>();
    b->style = BS_HATCHED;
    b->hatch = hatch;
    b->colour = colour;
    return Register<HBRUSH__>(b);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto bm = LookupGdiAs<BitmapObject>(bitmap);
    if (!bm || !bm->surface)
        return nullptr;
    // The shadow surface may be older than the section's bits, so it is brought up to date before
    // the copy is taken.
    if (bm->Shadowed())
        bm->LoadFromBits();
    auto b = std::make_shared<BrushObject>();
    b->style = BS_PATTERN;
    b->pattern = std::make_shared<Surface>(*bm->surface); // the brush keeps its own copy
    b->monoPattern = bm->Mono();
    // Only the handle value is remembered. It does not keep the bitmap alive, and the brush paints
    // from its copy even after the bitmap is deleted.
    b->patternBitmap = bitmap;
    return Register<HBRUSH__>(b);
}

HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage) {
    const BITMAPINFO* info = static_cast<const BITMAPINFO*>(packedDib);
    DibLayout l;
    if (!ParseDib(info, usage, nullptr, l))
        return nullptr;
    // In a packed DIB the pixels follow the header and the colour table. A 40-byte header with 256
    // four-byte colours puts them at offset 1064.
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(info) + info->bmiHeader.biSize + l.tableBytes;
    auto b = std::make_shared<BrushObject>();
    b->style = BS_DIBPATTERNPT;
    // The pixels are converted to a top-down surface now, so the caller's memory is not needed
    // afterwards. monoPattern stays false: a 1-bit DIB brings its own colours and does not take
    // those of the DC.
    b->pattern = std::make_shared<Surface>(l.width, l.height, 0);
    for (int y = 0; y < l.height; ++y) {
        const uint8_t* row = l.Row(bits, y);
        for (int x = 0; x < l.width; ++x)
            b->pattern->SetPixel(x, y, ReadDibPixel(l, row, x));
    }
    return Register<HBRUSH__>(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush)
        return nullptr;
    // The meaning of lbHatch depends on the style: a hatch number, a bitmap handle or a pointer to
    // a packed DIB. For the packed DIB, the low word of lbColor carries the colour table usage.
    switch (brush->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(brush->lbColor);
    case BS_NULL: {
        auto b = std::make_shared<BrushObject>();
        b->style = BS_NULL;
        return Register<HBRUSH__>(b);
    }
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    case BS_DIBPATTERNPT:
        return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(brush->lbHatch), LOWORD(brush->lbColor));
    default:
        return nullptr;
    }
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    // One zero side makes the whole bitmap 1 by 1. Negative sides lose their sign, so the size
    // check below sees positive numbers.
    if (width == 0 || height == 0)
        width = height = 1;
    width = std::abs(width);
    height = std::abs(height);
    if (!SizeOk(width, height) || planes > 1 || bitsPerPixel > 32)
        return nullptr;
    // A product of 0 counts as monochrome too, so zero planes or zero bits per pixel are accepted.
    bool mono = planes * bitsPerPixel <= 1;
    auto b = NewBitmap(width, height, mono);
    if (bits) {
        // No length comes with the pointer, so the caller's buffer must hold the full picture. A
        // monochrome bitmap of 17 by 3 takes 4 * 3 = 12 bytes.
        size_t stride = DdbStride(*b);
        SetDdbBits(*b, static_cast<const uint8_t*>(bits), stride * height);
    }
    return Register<HBITMAP__>(b);
}

HBITMAP CreateBitmapIndirect(const BITMAP* bitmap) {
    if (!bitmap)
        return nullptr;
    return CreateBitmap(bitmap->bmWidth, bitmap->bmHeight, bitmap->bmPlanes, bitmap->bmBitsPixel,
                        bitmap->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height) {
    auto dc = LookupDC(handle);
    if (!dc)
        return nullptr;
    // A zero side gives a 1 by 1 monochrome bitmap whatever the DC's format. Negative sides fail
    // in SizeOk, unlike in CreateBitmap.
    if (width == 0 || height == 0)
        return CreateBitmap(1, 1, 1, 1, nullptr);
    if (!SizeOk(width, height))
        return nullptr;
    // Compatible with a memory DC means the format of its selected bitmap.
    return Register<HBITMAP__>(NewBitmap(width, height, dc->Mono()));
}

HBITMAP CreateDiscardableBitmap(HDC dc, int width, int height) {
    return CreateCompatibleBitmap(dc, width, height);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
    auto b = LookupGdiAs<BitmapObject>(bitmap);
    if (!b || size < 0)
        return 0;
    size_t stride = DdbStride(*b);
    size_t total = stride * b->height;
    // A null buffer asks for the number of bytes needed, and nothing is converted.
    if (!bits)
        return static_cast<LONG>(total);
    if (b->Shadowed())
        b->LoadFromBits();
    size_t n = std::min<size_t>(size, total);
    // The picture is built in full and then cut to the requested size, so a short request may end
    // in the middle of a row. The zero fill supplies the row padding and the unused fourth byte of
    // colour pixels.
    std::vector<uint8_t> out(total, 0);
    for (int y = 0; y < b->height; ++y) {
        uint8_t* row = out.data() + y * stride;
        const uint32_t* in = b->surface->Row(y);
        for (int x = 0; x < b->width; ++x) {
            if (b->bitsPixel == 1) {
                if (in[x] & 0xFFFFFF)
                    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            } else {
                row[x * 4] = uint8_t(in[x]);
                row[x * 4 + 1] = uint8_t(in[x] >> 8);
                row[x * 4 + 2] = uint8_t(in[x] >> 16);
            }
        }
    }
    std::memcpy(bits, out.data(), n);
    return static_cast<LONG>(n);
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
    auto b = LookupGdiAs<BitmapObject>(bitmap);
    if (!b || !bits)
        return 0;
    SetDdbBits(*b, static_cast<const uint8_t*>(bits), size);
    if (b->Shadowed())
        b->StoreToBits();
    return static_cast<LONG>(std::min<size_t>(size, DdbStride(*b) * b->height));
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
    auto b = LookupGdiAs<BitmapObject>(bitmap);
    if (!b || !size)
        return FALSE;
    *size = b->dimension;
    return TRUE;
}

BOOL SetBitmapDimensionEx(HBITMAP bitmap, int width, int height, SIZE* previous) {
    auto b = LookupGdiAs<BitmapObject>(bitmap);
    if (!b)
        return FALSE;
    if (previous)
        *previous = b->dimension;
    // The dimension is a note kept for the caller. It is 0 by 0 until set here and has no bearing
    // on the pixel size.
    b->dimension = SIZE{width, height};
    return TRUE;
}

// ---- palettes -----------------------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 1024)
        return nullptr;
    auto p = std::make_shared<PaletteObject>();
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return Register<HPALETTE__>(p);
}

HPALETTE CreateHalftonePalette(HDC) {
    // 6 x 6 x 6 colour cube plus greys.
    auto p = std::make_shared<PaletteObject>();
    // Each channel takes six steps of 51, from 0 to 255. Blue runs fastest, so a colour is at 36r
    // + 6g + b: steps 1, 2, 3 are entry 51, holding 51, 102, 153.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p->entries.push_back(PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
    // The 216 cube colours leave room for exactly 40 greys. They run from 1 * 255 / 41 = 6 to 40 *
    // 255 / 41 = 248, so black and white, already in the cube, are not repeated.
    for (int i = 1; i <= 40 && p->entries.size() < 256; ++i)
        p->entries.push_back(PALETTEENTRY{BYTE(i * 255 / 41), BYTE(i * 255 / 41), BYTE(i * 255 / 41), 0});
    return Register<HPALETTE__>(p);
}

HPALETTE SelectPalette(HDC handle, HPALETTE palette, BOOL) {
    auto dc = LookupDC(handle);
    auto p = LookupGdiAs<PaletteObject>(palette);
    if (!dc || !p)
        return nullptr;
    HPALETTE previous = reinterpret_cast<HPALETTE>(dc->attr.palette);
    dc->attr.palette = palette;
    // The DC holds a reference as well as the handle, so the palette lives on here if its handle
    // is deleted while selected.
    dc->attr.paletteObj = p;
    return previous;
}

UINT RealizePalette(HDC handle) {
    return LookupDC(handle) ? 0 : GDI_ERROR;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    auto p = LookupGdiAs<PaletteObject>(palette);
    if (!p)
        return 0;
    UINT size = static_cast<UINT>(p->entries.size());
    if (!entries)
        return size;
    // This test must come before the subtraction, which is unsigned and would wrap. With 20
    // entries, start 15 and count 10, five entries are copied.
    if (start >= size)
        return 0;
    UINT n = std::min(count, size - start);
    std::copy_n(p->entries.begin() + start, n, entries);
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    auto p = LookupGdiAs<PaletteObject>(palette);
    if (!p || !entries)
        return 0;
    UINT size = static_cast<UINT>(p->entries.size());
    if (start >= size)
        return 0;
    UINT n = std::min(count, size - start);
    std::copy_n(entries, n, p->entries.begin() + start);
    return n;
}

// A replaced entry takes the new flags as well, so one that arrives without PC_RESERVED is fixed
// from then on. The result is TRUE even when no entry changed.
BOOL AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    auto p = LookupGdiAs<PaletteObject>(palette);
    if (!p || !entries)
        return FALSE;
    // Only entries marked PC_RESERVED change.
    for (UINT i = 0; i < count && start + i < p->entries.size(); ++i)
        if (p->entries[start + i].peFlags & PC_RESERVED)
            p->entries[start + i] = entries[i];
    return TRUE;
}

BOOL ResizePalette(HPALETTE palette, UINT count) {
    auto p = LookupGdiAs<PaletteObject>(palette);
    if (!p || count == 0 || count > 1024)
        return FALSE;
    // Shrinking drops entries from the end; growing appends black ones. DCs that have the palette
    // selected share this object and see the new size.
    p->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
    return TRUE;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
    auto p = LookupGdiAs<PaletteObject>(palette);
    if (!p || p->entries.empty())
        return CLR_INVALID;
    // The search works on pixels with red in the high byte, whereas a COLORREF has red in the low
    // byte, so the entries and the wanted colour are both brought to pixel order.
    std::vector<uint32_t> table;
    for (const auto& e : p->entries)
        table.push_back((uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue);
    return static_cast<UINT>(NearestColourIndex(table, PixelFromColorref(ResolveColour(colour))));
}

COLORREF GetNearestColor(HDC handle, COLORREF colour) {
    auto dc = LookupDC(handle);
    if (!dc)
        return CLR_INVALID;
    // The colour is converted to a pixel for this DC and back, so the caller sees what the
    // conversion made of it.
    return ColorrefFromPixel(TargetPixel(*dc, colour));
}

UINT GetSystemPaletteEntries(HDC handle, UINT start, UINT count, PALETTEENTRY* entries) {
    // The device has no palette: the answer is the 256 entries a palette
    // display would start with (the static colours at both ends).
    if (!LookupDC(handle))
        return 0;
    if (!entries)
        return 256;
    // The default palette must hold at least 20 entries. Its first ten answer for 0 to 9 and the
    // next ten for 246 to 255, so 246 reads entry 10 and 255 reads entry 19. Those between are
    // reported as black.
    auto def = LookupGdiAs<PaletteObject>(GetStockObject(DEFAULT_PALETTE));
    UINT n = 0;
    for (UINT i = start; i < 256 && n < count; ++i, ++n) {
        PALETTEENTRY e{0, 0, 0, 0};
        if (i < 10)
            e = def->entries[i];
        else if (i >= 246)
            e = def->entries[i - 236];
        entries[n] = e;
    }
    return n;
}

// The requested use is ignored: a valid DC reports SYSPAL_STATIC both here and in the query below.
UINT SetSystemPaletteUse(HDC handle, UINT) {
    return LookupDC(handle) ? SYSPAL_STATIC : SYSPAL_ERROR;
}
UINT GetSystemPaletteUse(HDC handle) {
    return LookupDC(handle) ? SYSPAL_STATIC : SYSPAL_ERROR;
}
