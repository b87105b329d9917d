// Bitmaps and image buffers turned into one another and between pixel types.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32cvt/Z32Cvt.h"

namespace z32cvt {

namespace {

// Marks failures recorded here. The function number tells the entry point: 1 to 5 for the cvt32
// functions in their order after cvt32GetDefOptions, 90 for DibToRgb.
constexpr int kModule = 17910;

// Returns 0, the failure result of the cvt32 functions, so that a caller can record and leave in
// one statement.
int Fail(int code, int function, int place) {
    c32SetDLLErrInfo(nullptr, code, 0, kModule, function, place);
    return 0;
}

// Answers 0 for an unknown type, which the callers use as their validity test.
int DepthOfType(int type) {
    switch (type) {
    case CVT32_TYPE_RGB24:
        return 24;
    case CVT32_TYPE_RGB16:
        return 16;
    case CVT32_TYPE_INDEX8:
    case CVT32_TYPE_GRAY8:
        return 8;
    }
    return 0;
}

// Rows of a packed bitmap are padded to whole groups of four bytes: 3 pixels of 24 bits are 72
// bits, which gives 12 bytes, 9 of them pixels.
inline size_t DibRow(int width, int bits) {
    return ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
}

// What the converter needs of a packed bitmap, checked against the block.
struct DibView {
    // header and bits0 point into the caller's block, so a view may be used only while that block
    // stays locked. The colour table is a copy.
    const BITMAPINFOHEADER* header = nullptr;
    int width = 0, height = 0, bits = 0;
    bool topDown = false;
    // Red, green and blue masks; they stay zero for depths other than 16 and 32.
    uint32_t masks[3] = {0, 0, 0};
    std::vector<Rgb> table;
    const BYTE* bits0 = nullptr; // first stored row
    size_t stride = 0;
};

// The test for zero ends the loop on an empty mask, which has no set bit to stop at.
int Shift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1))
        mask >>= 1, ++s;
    return s;
}

// Scales a masked field to 0..255 by its own maximum: with mask 0x7C00 the shift is 10 and the
// maximum 31, so a field of 16 becomes 16 * 255 / 31 = 131. An empty mask answers 0, which also
// avoids dividing by zero.
int Channel(uint32_t v, uint32_t mask) {
    if (!mask)
        return 0;
    const int s = Shift(mask);
    const uint32_t max = mask >> s;
    return static_cast<int>(((v & mask) >> s) * 255u / max);
}

// The block size behind a pointer when it begins a global block.
size_t BlockSizeOf(const void* p) {
    // Zero means that the size is not known. Parse then leaves out its size checks, and the caller
    // must vouch for a complete bitmap.
    if (HGLOBAL h = GlobalHandle(p))
        return GlobalSize(h);
    return 0;
}

// Fills a view from a packed bitmap by walking through header, masks, colour table and pixels,
// with offset marking how far it has come. A failure is recorded under the caller's function
// number, and the view may then be half filled, so use it only after true.
bool Parse(const void* pDib, size_t blockSize, DibView& v, int function) {
    if (!pDib) {
        Fail(3200, function, 1);
        return false;
    }
    const auto* h = static_cast<const BITMAPINFOHEADER*>(pDib);
    if (blockSize && blockSize < sizeof(BITMAPINFOHEADER)) {
        Fail(4020, function, 2);
        return false;
    }
    const int bits = h->biBitCount;
    const bool bitsOk = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool compressionOk =
        h->biCompression == BI_RGB || (h->biCompression == BI_BITFIELDS && (bits == 16 || bits == 32));
    // Widened before the sign is turned, because the most negative 32-bit height has no positive
    // counterpart in 32 bits.
    const long long height = h->biHeight < 0 ? -static_cast<long long>(h->biHeight) : h->biHeight;
    if (h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > 4096 || !bitsOk || !compressionOk || h->biWidth <= 0 ||
        height <= 0 || h->biWidth > CVT32_MAX_SIDE || height > CVT32_MAX_SIDE ||
        static_cast<unsigned long long>(h->biWidth) * height > CVT32_MAX_PIXELS) {
        Fail(4020, function, 3);
        return false;
    }
    v.header = h;
    v.width = h->biWidth;
    v.height = static_cast<int>(height);
    v.bits = bits;
    v.topDown = h->biHeight < 0;
    size_t offset = h->biSize;
    const BYTE* base = static_cast<const BYTE*>(pDib);
    if (h->biCompression == BI_BITFIELDS) {
        // Headers of 52 bytes or more carry the masks inside, at byte 40. After a shorter header
        // they follow as 12 separate bytes, which push the colour table and pixels back.
        if (h->biSize >= 52) {
            std::memcpy(v.masks, base + 40, 12);
        } else {
            if (blockSize && blockSize < offset + 12) {
                Fail(4020, function, 4);
                return false;
            }
            std::memcpy(v.masks, base + offset, 12);
            offset += 12;
        }
    } else if (bits == 16) {
        // Without explicit masks 16-bit pixels are five bits per channel, with red highest.
        v.masks[0] = 0x7C00, v.masks[1] = 0x03E0, v.masks[2] = 0x001F;
    } else if (bits == 32) {
        v.masks[0] = 0xFF0000, v.masks[1] = 0xFF00, v.masks[2] = 0xFF;
    }
    size_t colours = h->biClrUsed;
    // Up to 8 bits a count of zero, or one too large, means the full table: 16 entries at 4 bits.
    // Deeper bitmaps may carry a table as well, which is stepped over and not read.
    if (bits <= 8) {
        if (!colours || colours > (1u << bits))
            colours = 1u << bits;
    } else if (colours > 256) {
        Fail(4020, function, 5);
        return false;
    }
    if (blockSize && blockSize < offset + colours * 4) {
        Fail(4020, function, 6);
        return false;
    }
    if (bits <= 8) {
        const auto* q = reinterpret_cast<const RGBQUAD*>(base + offset);
        // The table gets its full length even when fewer colours are stored, so that every
        // possible pixel value has an entry; the rest is black.
        v.table.resize(1u << bits, Rgb{0, 0, 0});
        for (size_t i = 0; i < colours; ++i)
            v.table[i] = Rgb{q[i].rgbRed, q[i].rgbGreen, q[i].rgbBlue};
    }
    offset += colours * 4;
    v.stride = DibRow(v.width, bits);
    // Counts the complete rows that fit into the remaining bytes: an 8-bit picture of 10 x 10 has
    // a stride of 12 and needs 120. The last row must include its padding.
    if (blockSize && (blockSize < offset || (blockSize - offset) / v.stride < static_cast<size_t>(v.height))) {
        Fail(4020, function, 7);
        return false;
    }
    v.bits0 = base + offset;
    return true;
}

// Row y of the picture (0 the top row).
const BYTE* Row(const DibView& v, int y) {
    // Bottom-up bitmaps store the lowest row first, so in a picture 10 high the top row is stored
    // row 9.
    return v.bits0 + v.stride * static_cast<size_t>(v.topDown ? y : v.height - 1 - y);
}

int IndexAt(const BYTE* row, int x, int bits) {
    switch (bits) {
    case 1:
        // The leftmost pixel sits in the highest bit: x = 10 is in byte 1, shifted down by 5.
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        // Even x takes the high half of the byte and odd x the low half.
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default:
        return row[x];
    }
}

// Only the table in which entry i is exactly grey i counts, because then the indices can serve as
// grey values unchanged. An inverted or shortened ramp stays indexed.
bool IsGreyRamp(const DibView& v) {
    if (v.bits != 8)
        return false;
    for (int i = 0; i < 256; ++i)
        if (v.table[i].r != i || v.table[i].g != i || v.table[i].b != i)
            return false;
    return true;
}

// Depths of 1 and 4 bits are reported as INDEX8 too, since cvt32DIBPtrToBuf widens their indices
// to a byte each.
int TypeOf(const DibView& v) {
    if (v.bits > 8)
        return CVT32_TYPE_RGB24;
    return IsGreyRamp(v) ? CVT32_TYPE_GRAY8 : CVT32_TYPE_INDEX8;
}

void RowToRgb(const DibView& v, int y, BYTE* out) {
    const BYTE* row = Row(v, y);
    for (int x = 0; x < v.width; ++x, out += 3) {
        switch (v.bits) {
        case 24:
            // The bitmap stores blue first, the output red first.
            out[0] = row[3 * x + 2], out[1] = row[3 * x + 1], out[2] = row[3 * x];
            break;
        case 16:
        case 32: {
            // The top byte is made unsigned before its shift, as a value of 128 or more would run
            // into the sign bit of an int.
            const uint32_t p = v.bits == 16 ? static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8))
                                            : static_cast<uint32_t>(row[4 * x] | (row[4 * x + 1] << 8) |
                                                                    (row[4 * x + 2] << 16) |
                                                                    (static_cast<uint32_t>(row[4 * x + 3]) << 24));
            out[0] = static_cast<BYTE>(Channel(p, v.masks[0]));
            out[1] = static_cast<BYTE>(Channel(p, v.masks[1]));
            out[2] = static_cast<BYTE>(Channel(p, v.masks[2]));
            break;
        }
        default: {
            const Rgb& c = v.table[IndexAt(row, x, v.bits)];
            out[0] = c.r, out[1] = c.g, out[2] = c.b;
        }
        }
    }
}

std::vector<Rgb> PaletteColours(HPALETTE palette) {
    std::vector<Rgb> out;
    if (!palette)
        return out;
    // The call without a buffer only asks for the count. More than 256 entries could not be
    // reached by a byte index.
    const UINT n = std::min<UINT>(GetPaletteEntries(palette, 0, 0, nullptr), 256);
    std::vector<PALETTEENTRY> e(n);
    if (n)
        GetPaletteEntries(palette, 0, n, e.data());
    for (const PALETTEENTRY& p : e)
        out.push_back(Rgb{p.peRed, p.peGreen, p.peBlue});
    return out;
}

// Builds the logical palette in a byte block because its entry array has a variable length. The
// palette returned belongs to the caller, who releases it with DeleteObject.
HPALETTE MakePalette(const Rgb* colours, int count) {
    std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * std::max(count, 1));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i)
        lp->palPalEntry[i] = PALETTEENTRY{colours[i].r, colours[i].g, colours[i].b, 0};
    return CreatePalette(lp);
}

// A buffer of the given size and depth: *ph when it fits, else a new one.
// `made` tells the caller to free it on failure.
bool TargetBuffer(HBUF32* ph, int bits, int width, int height, bool* made) {
    *made = false;
    // A buffer brought by the caller is used only when width, height and depth all match; it is
    // not resized or replaced.
    if (*ph) {
        int w = 0, h = 0, bytes = 0;
        return buf32GetWHU(*ph, &w, &h, &bytes) && w == width && h == height && bytes * 8 == bits;
    }
    if (!buf32Alloc(ph, bits, width, height, 0, nullptr))
        return false;
    *made = true;
    return true;
}

// A buffer's pixels as 24-bit colours, whatever its type.
bool BufferToRgb(HBUF32 buf, int type, HPALETTE palette, int* width, int* height, std::vector<BYTE>& rgb) {
    int bytes = 0;
    // The depth of the buffer must agree with the type claimed for it, as the loops below step
    // through memory by that type.
    if (!buf32GetWHU(buf, width, height, &bytes) || bytes * 8 != DepthOfType(type))
        return false;
    void* mem = nullptr;
    if (!buf32Lock(buf, BUF32_LOCK_READ, &mem))
        return false;
    const size_t n = static_cast<size_t>(*width) * *height;
    rgb.resize(n * 3);
    const BYTE* p = static_cast<const BYTE*>(mem);
    switch (type) {
    case CVT32_TYPE_RGB24:
        std::memcpy(rgb.data(), p, n * 3);
        break;
    case CVT32_TYPE_RGB16:
        for (size_t i = 0; i < n; ++i) {
            const int w = p[2 * i] | (p[2 * i + 1] << 8);
            const int r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
            // Repeats the top bits in the gap at the bottom so that the full range is reached: 31
            // becomes 248 + 7 = 255, and 16 becomes 128 + 4 = 132.
            rgb[3 * i] = static_cast<BYTE>((r << 3) | (r >> 2));
            rgb[3 * i + 1] = static_cast<BYTE>((g << 3) | (g >> 2));
            rgb[3 * i + 2] = static_cast<BYTE>((b << 3) | (b >> 2));
        }
        break;
    case CVT32_TYPE_GRAY8:
        for (size_t i = 0; i < n; ++i)
            rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = p[i];
        break;
    case CVT32_TYPE_INDEX8: {
        std::vector<Rgb> colours = PaletteColours(palette);
        // Filled up with black to 256 entries, so a pixel beyond a short palette still finds a
        // colour.
        colours.resize(256, Rgb{0, 0, 0});
        for (size_t i = 0; i < n; ++i) {
            const Rgb& c = colours[p[i]];
            rgb[3 * i] = c.r, rgb[3 * i + 1] = c.g, rgb[3 * i + 2] = c.b;
        }
        break;
    }
    }
    buf32Unlock(buf);
    return true;
}

// The weights add up to 1000 and the 500 rounds to nearest: white stays 255, and pure red gives
// 76745 / 1000 = 76.
inline BYTE Grey(const BYTE* p) {
    return static_cast<BYTE>((p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000);
}

inline WORD Word555(int r, int g, int b) {
    return static_cast<WORD>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// Packs colours into 16-bit words, low byte first, optionally with Floyd-Steinberg error
// diffusion. Two rows of errors are kept in sixteenths. Each has a spare cell at both ends, so
// pixel x uses cell x + 1 and the first and last pixels can pass errors on without an edge test.
void RgbTo555(const BYTE* rgb, int width, int height, bool dither, BYTE* out) {
    std::vector<int> err(dither ? static_cast<size_t>(width + 2) * 3 * 2 : 0, 0);
    int* cur = dither ? err.data() : nullptr;
    int* next = dither ? err.data() + (width + 2) * 3 : nullptr;
    for (int y = 0; y < height; ++y) {
        // After the swap, next still holds the errors of a row already finished.
        if (dither)
            std::fill(next, next + (width + 2) * 3, 0);
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            int c[3] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
            if (dither)
                for (int k = 0; k < 3; ++k)
                    c[k] = std::clamp(c[k] + cur[(x + 1) * 3 + k] / 16, 0, 255);
            const WORD w = Word555(c[0], c[1], c[2]);
            out[2 * i] = static_cast<BYTE>(w);
            out[2 * i + 1] = static_cast<BYTE>(w >> 8);
            if (dither)
                for (int k = 0; k < 3; ++k) {
                    // The error is measured against the 8-bit value that the five bits expand to:
                    // 100 keeps 96, which reads back as 99, so 1 is passed on.
                    const int q = c[k] & ~7;
                    const int d = c[k] - (q | (q >> 5));
                    // Seven sixteenths go to the right neighbour; below, three go left, five
                    // straight down and one right.
                    cur[(x + 2) * 3 + k] += d * 7;
                    next[x * 3 + k] += d * 3;
                    next[(x + 1) * 3 + k] += d * 5;
                    next[(x + 2) * 3 + k] += d;
                }
        }
        if (dither)
            std::swap(cur, next);
    }
}

// Six levels per channel in steps of 51 make 216 colours, with blue changing fastest: (255, 0, 51)
// is entry 5 * 36 + 0 * 6 + 1 = 181.
std::vector<Rgb> UniformCube() {
    std::vector<Rgb> cube;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                cube.push_back(Rgb{static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(b * 51)});
    return cube;
}

// Pixels mapped to a fixed palette (nearest colour, optionally diffused):
// the quantiser with the palette given instead of made.
void MapToPalette(const BYTE* rgb, int width, int height, const std::vector<Rgb>& palette, bool dither,
                  bool weighted, BYTE* out) {
    // One cell for each colour of five bits per channel, with -1 for a cell not yet searched.
    std::vector<int16_t> cache(32768, -1);
    std::unordered_map<uint32_t, int> exact;
    // Finds the palette entry for a colour. Undiffused colours are matched exactly and remembered
    // one by one; diffused ones share a result per cell, which limits the work to 32768 palette
    // searches.
    auto nearest = [&](int r, int g, int b) {
        const int cell = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        if (!dither) {
            // Exact for undiffused pixels: only identical colours share a result.
            const uint32_t key = (r << 16) | (g << 8) | b;
            if (auto it = exact.find(key); it != exact.end())
                return it->second;
            int best = 0, bestD = INT32_MAX;
            for (size_t i = 0; i < palette.size(); ++i) {
                const int dr = palette[i].r - r, dg = palette[i].g - g, db = palette[i].b - b;
                const int d = weighted ? 2 * dr * dr + 4 * dg * dg + 3 * db * db : dr * dr + dg * dg + db * db;
                // The strict comparison lets the first of several equally near entries win.
                if (d < bestD)
                    bestD = d, best = static_cast<int>(i);
            }
            exact.emplace(key, best);
            return best;
        }
        if (cache[cell] < 0) {
            int best = 0, bestD = INT32_MAX;
            // Measured from the middle of the cell, so the result does not depend on which colour
            // came first: reds 96 to 103 are all searched as 100.
            const int cr = (r & ~7) + 4, cg = (g & ~7) + 4, cb = (b & ~7) + 4;
            for (size_t i = 0; i < palette.size(); ++i) {
                const int dr = palette[i].r - cr, dg = palette[i].g - cg, db = palette[i].b - cb;
                const int d = weighted ? 2 * dr * dr + 4 * dg * dg + 3 * db * db : dr * dr + dg * dg + db * db;
                if (d < bestD)
                    bestD = d, best = static_cast<int>(i);
            }
            cache[cell] = static_cast<int16_t>(best);
        }
        return static_cast<int>(cache[cell]);
    };
    std::vector<int> err(static_cast<size_t>(width + 2) * 3 * 2, 0);
    int* cur = err.data();
    int* next = err.data() + (width + 2) * 3;
    for (int y = 0; y < height; ++y) {
        std::fill(next, next + (width + 2) * 3, 0);
        // A colour key uses 24 bits, so this value matches none and the first pixel of a row is
        // always looked up.
        uint32_t lastKey = 0xFFFFFFFF;
        int last = 0;
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            int c[3] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
            if (dither)
                for (int k = 0; k < 3; ++k)
                    c[k] = std::clamp(c[k] + cur[(x + 1) * 3 + k] / 16, 0, 255);
            const uint32_t key = (c[0] << 16) | (c[1] << 8) | c[2];
            const int e = key == lastKey ? last : nearest(c[0], c[1], c[2]);
            lastKey = key, last = e;
            out[i] = static_cast<BYTE>(e);
            if (dither)
                for (int k = 0; k < 3; ++k) {
                    const int q = k == 0 ? palette[e].r : k == 1 ? palette[e].g : palette[e].b;
                    // Taken against the colour really written, so what the coarse cell search
                    // misses is passed on to the neighbours as well.
                    const int d = c[k] - q;
                    cur[(x + 2) * 3 + k] += d * 7;
                    next[x * 3 + k] += d * 3;
                    next[(x + 1) * 3 + k] += d * 5;
                    next[(x + 2) * 3 + k] += d;
                }
        }
        std::swap(cur, next);
    }
}

// A new packed bitmap, zero-filled, left locked once: *header and *pixels
// point into it.
HGLOBAL NewDib(int width, int height, int bits, BITMAPINFOHEADER** header, BYTE** pixels) {
    // Room for 256 table entries of four bytes. An 8-bit picture of 10 x 10 needs 40 + 1024 + 120
    // = 1184 bytes.
    const size_t tableBytes = bits == 8 ? 1024 : 0;
    const size_t stride = DibRow(width, bits);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + tableBytes + stride * height);
    if (!h)
        return nullptr;
    auto* bih = static_cast<BITMAPINFOHEADER*>(GlobalLock(h));
    bih->biSize = 40;
    bih->biWidth = width;
    // A positive height means bottom-up storage, which is why the callers fill the rows from the
    // last to the first.
    bih->biHeight = height;
    bih->biPlanes = 1;
    bih->biBitCount = static_cast<WORD>(bits);
    bih->biCompression = BI_RGB;
    bih->biSizeImage = static_cast<DWORD>(stride * height);
    bih->biClrUsed = bits == 8 ? 256 : 0;
    *header = bih;
    *pixels = reinterpret_cast<BYTE*>(bih) + 40 + tableBytes;
    return h;
}

} // namespace

// Unpacks a bitmap of any accepted depth into red, green and blue bytes, top row first and without
// padding. The width and height are written only on success.
bool DibToRgb(const void* pDib, size_t blockSize, int* width, int* height, std::vector<BYTE>* rgb) {
    DibView v;
    if (!Parse(pDib, blockSize, v, 90))
        return false;
    try {
        rgb->resize(static_cast<size_t>(v.width) * v.height * 3);
    } catch (const std::bad_alloc&) {
        Fail(1001, 90, 1);
        return false;
    }
    for (int y = 0; y < v.height; ++y)
        RowToRgb(v, y, rgb->data() + static_cast<size_t>(y) * v.width * 3);
    *width = v.width;
    *height = v.height;
    return true;
}

} // namespace z32cvt

using namespace z32cvt;

// Gives the same defaults for every type. cbSize has to be filled in, because the converters fall
// back on the defaults when it is too small.
int cvt32GetDefOptions(int /*nType*/, LPCVT32OPTIONS pOptions) {
    if (!pOptions)
        return 0;
    *pOptions = CVT32OPTIONS{sizeof(CVT32OPTIONS), CVT32_OPT_EXACT | CVT32_OPT_REFINE | CVT32_OPT_WEIGHTED,
                             CVT32_TYPE_RGB24, 0, 256, 0};
    return 1;
}

int cvt32GetDIBPtrInfo(const void* pDib, int* pnWidth, int* pnHeight, int* pnType) {
    DibView v;
    if (!Parse(pDib, BlockSizeOf(pDib), v, 1))
        return 0;
    if (pnWidth)
        *pnWidth = v.width;
    if (pnHeight)
        *pnHeight = v.height;
    if (pnType)
        *pnType = TypeOf(v);
    return 1;
}

// Turns a packed bitmap into a buffer of the type that TypeOf finds. A caller's buffer in *phBuf
// must already fit; with null there, a new one is made and belongs to the caller, as does the
// palette.
int cvt32DIBPtrToBuf(const void* pDib, HBUF32* phBuf, int* pnType, HPALETTE* phPalette) {
    // Cleared before anything can fail, so the caller does not mistake an old value for a new
    // palette.
    if (phPalette)
        *phPalette = nullptr;
    if (!phBuf)
        return Fail(3200, 2, 1);
    DibView v;
    if (!Parse(pDib, BlockSizeOf(pDib), v, 2))
        return 0;
    const int type = TypeOf(v);
    bool made = false;
    // A buffer still present means that the caller's did not fit, a wrong argument; none means
    // that the allocation failed.
    if (!TargetBuffer(phBuf, DepthOfType(type), v.width, v.height, &made))
        return Fail(*phBuf ? 3200 : 1001, 2, 2);
    void* mem = nullptr;
    buf32Lock(*phBuf, BUF32_LOCK_READWRITE, &mem);
    BYTE* out = static_cast<BYTE*>(mem);
    if (type == CVT32_TYPE_RGB24) {
        for (int y = 0; y < v.height; ++y)
            RowToRgb(v, y, out + static_cast<size_t>(y) * v.width * 3);
    } else {
        for (int y = 0; y < v.height; ++y) {
            const BYTE* row = Row(v, y);
            for (int x = 0; x < v.width; ++x)
                out[static_cast<size_t>(y) * v.width + x] = static_cast<BYTE>(IndexAt(row, x, v.bits));
        }
    }
    buf32Unlock(*phBuf);
    // Grey pixels need no palette, so for them *phPalette stays null.
    if (type == CVT32_TYPE_INDEX8 && phPalette) {
        *phPalette = MakePalette(v.table.data(), static_cast<int>(v.table.size()));
        if (!*phPalette) {
            // Only a buffer made by this call is freed; one brought by the caller remains the
            // caller's.
            if (made) {
                buf32Free(*phBuf);
                *phBuf = nullptr;
            }
            return Fail(1001, 2, 3);
        }
    }
    if (pnType)
        *pnType = type;
    return 1;
}

// Writes a buffer as a new bottom-up packed bitmap, which the caller then owns. nType has to match
// the buffer's depth, and indexed pixels need their palette for the colour table.
int cvt32BufToDIB(HBUF32 hBuf, int nType, HPALETTE hPalette, HGLOBAL* phDib) {
    if (!phDib || !hBuf || !DepthOfType(nType) || (nType == CVT32_TYPE_INDEX8 && !hPalette))
        return Fail(3200, 3, 1);
    int width = 0, height = 0, bytes = 0;
    if (!buf32GetWHU(hBuf, &width, &height, &bytes) || bytes * 8 != DepthOfType(nType))
        return Fail(3200, 3, 2);
    const int bits = DepthOfType(nType);
    BYTE* pixels = nullptr;
    BITMAPINFOHEADER* bih = nullptr;
    HGLOBAL h = NewDib(width, height, bits, &bih, &pixels);
    if (!h)
        return Fail(1001, 3, 3);
    if (bits == 8) {
        auto* table = reinterpret_cast<RGBQUAD*>(bih + 1);
        if (nType == CVT32_TYPE_GRAY8) {
            for (int i = 0; i < 256; ++i)
                table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
        } else {
            const std::vector<Rgb> colours = PaletteColours(hPalette);
            // A palette with fewer than 256 colours leaves the remaining entries black, as NewDib
            // fills the block with zeros.
            for (size_t i = 0; i < colours.size(); ++i)
                table[i] = RGBQUAD{colours[i].b, colours[i].g, colours[i].r, 0};
        }
    }
    void* mem = nullptr;
    buf32Lock(hBuf, BUF32_LOCK_READ, &mem);
    const BYTE* src = static_cast<const BYTE*>(mem);
    const size_t stride = DibRow(width, bits);
    const size_t run = static_cast<size_t>(width) * bytes;
    for (int y = 0; y < height; ++y) {
        // Buffer rows run from top to bottom without padding, while bitmap rows run upwards and
        // are padded, so the two positions are computed separately.
        BYTE* row = pixels + stride * (height - 1 - y);
        const BYTE* in = src + run * y;
        if (bits == 24) {
            for (int x = 0; x < width; ++x)
                row[3 * x] = in[3 * x + 2], row[3 * x + 1] = in[3 * x + 1], row[3 * x + 2] = in[3 * x];
        } else {
            std::memcpy(row, in, run);
        }
    }
    buf32Unlock(hBuf);
    // Undoes the lock that NewDib left on the block.
    GlobalUnlock(h);
    *phDib = h;
    return 1;
}

// Converts in two stages: any source type becomes 24-bit colour first, and that becomes the wanted
// type. The pixels are finished in private memory before the destination buffer is looked at, so a
// failed conversion leaves the destination as it was.
int cvt32BufType(int nPalMethod, int nDither, int nSrcType, int nDstType, HBUF32 hSrc, HBUF32* phDst,
                 const CVT32OPTIONS* pOptions, HPALETTE hSrcPalette, HPALETTE* phPalette, int /*nReserved1*/,
                 int /*nReserved2*/) {
    if (phPalette)
        *phPalette = nullptr;
    if (!hSrc || !phDst || !DepthOfType(nSrcType) || (nSrcType == CVT32_TYPE_INDEX8 && !hSrcPalette))
        return Fail(3200, 4, 1);
    const int dstBits = DepthOfType(nDstType);
    if (!dstBits)
        return Fail(4030, 4, 2);
    // Only an indexed result needs a palette method. The given-palette method takes its colours
    // from hSrcPalette, even when the source is not indexed.
    if (nDstType == CVT32_TYPE_INDEX8 && nPalMethod != CVT32_PAL_UNIFORM && nPalMethod != CVT32_PAL_OPTIMISED &&
        !(nPalMethod == CVT32_PAL_GIVEN && hSrcPalette))
        return Fail(4030, 4, 3);
    CVT32OPTIONS options{};
    if (pOptions && pOptions->cbSize >= sizeof(CVT32OPTIONS))
        options = *pOptions;
    else
        cvt32GetDefOptions(nDstType, &options);

    int width = 0, height = 0;
    std::vector<BYTE> rgb;
    std::vector<BYTE> out;
    std::vector<Rgb> palette;
    try {
        if (!BufferToRgb(hSrc, nSrcType, hSrcPalette, &width, &height, rgb))
            return Fail(3200, 4, 4);
        const size_t n = static_cast<size_t>(width) * height;
        out.resize(n * (dstBits / 8));
        switch (nDstType) {
        case CVT32_TYPE_RGB24:
            // The first stage has already produced the result, so the arrays are exchanged instead
            // of copied.
            out.swap(rgb);
            break;
        case CVT32_TYPE_GRAY8:
            for (size_t i = 0; i < n; ++i)
                out[i] = Grey(&rgb[3 * i]);
            break;
        case CVT32_TYPE_RGB16:
            RgbTo555(rgb.data(), width, height, nDither == 1, out.data());
            break;
        case CVT32_TYPE_INDEX8:
            if (nPalMethod == CVT32_PAL_OPTIMISED) {
                palette.resize(256);
                int count = 0;
                // nDither can switch diffusion on but not off here: any other value leaves the
                // setting in the options. The other target types go by nDither alone.
                options.dwDither = nDither == 1 ? 1 : options.dwDither;
                if (!Quantise(rgb.data(), n, width, options, palette.data(), &count, out.data()))
                    return Fail(1001, 4, 5);
                // Cut to the number of colours that the quantiser reported, so the palette made
                // below has no unused entries.
                palette.resize(count);
            } else {
                palette = nPalMethod == CVT32_PAL_UNIFORM ? UniformCube() : PaletteColours(hSrcPalette);
                // Without a single colour there is no index to give a pixel.
                if (palette.empty())
                    return Fail(3200, 4, 6);
                MapToPalette(rgb.data(), width, height, palette, nDither == 1,
                             (options.dwFlags & CVT32_OPT_WEIGHTED) != 0, out.data());
            }
            break;
        }
    } catch (const std::bad_alloc&) {
        return Fail(1001, 4, 7);
    }

    bool made = false;
    if (!TargetBuffer(phDst, dstBits, width, height, &made))
        return Fail(*phDst ? 3200 : 1001, 4, 8);
    HPALETTE newPalette = nullptr;
    if (nDstType == CVT32_TYPE_INDEX8) {
        // Made before the pixels are copied, so that a failure here leaves the contents of a
        // caller's buffer untouched.
        newPalette = MakePalette(palette.data(), static_cast<int>(palette.size()));
        if (!newPalette) {
            if (made) {
                buf32Free(*phDst);
                *phDst = nullptr;
            }
            return Fail(1001, 4, 9);
        }
    }
    void* mem = nullptr;
    buf32Lock(*phDst, BUF32_LOCK_READWRITE, &mem);
    std::memcpy(mem, out.data(), out.size());
    buf32Unlock(*phDst);
    // Without a place to return it the palette would have no owner, so it is deleted.
    if (newPalette) {
        if (phPalette)
            *phPalette = newPalette;
        else
            DeleteObject(newPalette);
    }
    return 1;
}

// Reduces a packed bitmap to 8 bits with a palette chosen for its colours. The source block is
// only read; the result is a new block owned by the caller, and *phResult is written only on
// success.
int cvt32DIBToDIBOpt(HGLOBAL hDib, HGLOBAL* phResult, int nMethod, const CVT32OPTIONS* pOptions, int /*nReserved*/) {
    if (!hDib || !phResult)
        return Fail(3200, 5, 1);
    if (nMethod != CVT32_DIB_TO_8BIT_OPT)
        return Fail(4030, 5, 2);
    const void* p = GlobalLock(hDib);
    if (!p)
        return Fail(3200, 5, 3);
    int width = 0, height = 0;
    std::vector<BYTE> rgb;
    const bool ok = DibToRgb(p, GlobalSize(hDib), &width, &height, &rgb);
    // Unlocked before the result is tested, so that both outcomes release the block. DibToRgb has
    // then recorded its own failure, and nothing more is recorded here.
    GlobalUnlock(hDib);
    if (!ok)
        return 0;
    CVT32OPTIONS options{};
    if (pOptions && pOptions->cbSize >= sizeof(CVT32OPTIONS))
        options = *pOptions;
    else
        cvt32GetDefOptions(CVT32_TYPE_INDEX8, &options);
    Rgb palette[256];
    int count = 0;
    std::vector<BYTE> indices;
    try {
        indices.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        return Fail(1001, 5, 4);
    }
    if (!Quantise(rgb.data(), indices.size(), width, options, palette, &count, indices.data()))
        return Fail(1001, 5, 5);
    BYTE* pixels = nullptr;
    BITMAPINFOHEADER* bih = nullptr;
    HGLOBAL h = NewDib(width, height, 8, &bih, &pixels);
    if (!h)
        return Fail(1001, 5, 6);
    auto* table = reinterpret_cast<RGBQUAD*>(bih + 1);
    // Entries from count upwards stay black from the zero-filled block, while the header still
    // announces 256.
    for (int i = 0; i < count; ++i)
        table[i] = RGBQUAD{palette[i].b, palette[i].g, palette[i].r, 0};
    const size_t stride = DibRow(width, 8);
    // Only width bytes are copied per row: at width 10 the stride is 12, and the two padding bytes
    // stay zero.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + stride * (height - 1 - y), indices.data() + static_cast<size_t>(y) * width, width);
    GlobalUnlock(h);
    *phResult = h;
    return 1;
}
