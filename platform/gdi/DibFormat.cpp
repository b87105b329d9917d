/*
 * Reads the description of a device-independent bitmap and converts single pixels between its
 * storage formats and 0x00RRGGBB. ParseDib checks the header and fills a DibLayout with the size,
 * stride, channel masks and colour table. ReadDibPixel and WriteDibPixel then rely on that layout
 * without checking it again, so it must come from a successful parse and the caller must keep the
 * column inside the row. Channels of 16-bit and masked 32-bit pixels pass through the shifts and
 * widths that SetDibMasks works out.
 */
#include "platform/gdi/DibFormat.h"

#include <climits>
#include <cstring>

namespace kn {

namespace {

// The number of zero bits below the mask, for example 11 for 0xF800. An empty mask gives 0 instead
// of looping for ever.
int LowBit(DWORD m) {
    int s = 0;
    while (m && !(m & 1)) {
        m >>= 1;
        ++s;
    }
    return s;
}

// Counts the unbroken run of ones from the lowest set bit, so 0x07E0 gives 6. Ones above a gap are
// not counted.
int BitWidth(DWORD m) {
    m >>= LowBit(m);
    int w = 0;
    while (m & 1) {
        m >>= 1;
        ++w;
    }
    return w;
}

// A channel of `width` bits widened to 8 bits by repeating its high bits.
inline uint32_t Widen(uint32_t v, int width) {
    if (width <= 0)
        return 0;
    // A wider channel keeps its top 8 bits, so 1023 in 10 bits becomes 255.
    if (width >= 8)
        return v >> (width - 8);
    // Five bits 10110 (22) become 10110000, and repeating them gives 10110101 (181). This way the
    // largest value, 31, reaches 255 and not just 248.
    uint32_t out = v << (8 - width);
    for (int filled = width; filled < 8; filled += width)
        out |= out >> width;
    return out & 0xFF;
}

// The way back from Widen: the low bits are dropped, so 181 in 5 bits is 22 again. For a channel
// wider than 8 bits the new low bits are zero.
inline uint32_t Narrow(uint32_t v8, int width) {
    if (width <= 0)
        return 0;
    if (width >= 8)
        return v8 << (width - 8);
    return v8 >> (8 - width);
}

} // namespace

// Shifts and widths must always match the masks, so masks are changed through here. For 5-6-5 the
// shifts are 11, 5, 0 and the widths 5, 6, 5.
void SetDibMasks(DibLayout& layout, DWORD red, DWORD green, DWORD blue) {
    layout.masks[0] = red;
    layout.masks[1] = green;
    layout.masks[2] = blue;
    for (int i = 0; i < 3; ++i) {
        layout.shifts[i] = LowBit(layout.masks[i]);
        layout.widths[i] = BitWidth(layout.masks[i]);
    }
}

// Returns false for a format that is not handled. The result is meaningful only on true, since
// some checks come after out has been partly filled.
bool ParseDib(const BITMAPINFO* info, UINT usage, const PaletteObject* palette, DibLayout& out) {
    if (!info)
        return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 4096)
        return false;
    // The height INT_MIN is refused because its positive value does not fit an int.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT_MIN)
        return false;
    if (h.biPlanes != 1 && h.biPlanes != 0)
        return false;
    long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    // The product is taken in 64 bits, so it cannot overflow before it is compared.
    if (h.biWidth > kMaxBitmapSide || height > kMaxBitmapSide ||
        static_cast<long long>(h.biWidth) * height > kMaxBitmapPixels)
        return false;
    int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    // Run-length compressed pictures stop here, and separate masks are accepted only for 16 and 32
    // bits.
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32)))
        return false;
    out = DibLayout{};
    out.width = h.biWidth;
    out.height = static_cast<int>(height);
    out.bitCount = bits;
    out.topDown = h.biHeight < 0;
    // Rounds up to whole 4-byte units: 10 pixels of 24 bits are 240 bits, which need 8 units or 32
    // bytes.
    out.stride = ((static_cast<size_t>(h.biWidth) * bits + 31) / 32) * 4;
    const uint8_t* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    size_t extra = 0;
    if (h.biCompression == BI_BITFIELDS) {
        DWORD m[3];
        if (h.biSize >= 52) {
            // Headers of version 4 and 5 hold the masks themselves.
            std::memcpy(m, reinterpret_cast<const uint8_t*>(info) + 40, sizeof m);
        } else {
            // After a short header the three masks come first, and any colour table starts 12
            // bytes later.
            std::memcpy(m, after, sizeof m);
            extra = sizeof m;
        }
        // Every channel needs at least one bit.
        if (!m[0] || !m[1] || !m[2])
            return false;
        SetDibMasks(out, m[0], m[1], m[2]);
    } else if (bits == 16) {
        SetDibMasks(out, 0x7C00, 0x03E0, 0x001F);
    } else if (bits == 32) {
        SetDibMasks(out, 0xFF0000, 0xFF00, 0xFF);
    }
    DWORD used = h.biClrUsed;
    if (bits <= 8) {
        // A count of zero, or one beyond what the depth can address, means the full table.
        DWORD maxColours = 1u << bits;
        if (used == 0 || used > maxColours)
            used = used == 0 ? maxColours : maxColours;
        const uint8_t* table = after + extra;
        // Always the full size, so that every index a pixel can hold is valid. Entries the picture
        // does not supply stay black.
        out.colours.resize(maxColours, 0);
        for (DWORD i = 0; i < used; ++i) {
            if (usage == DIB_PAL_COLORS) {
                WORD index;
                std::memcpy(&index, table + i * 2, 2);
                // Without a palette, or with an index past its end, the entry also stays black.
                if (palette && index < palette->entries.size()) {
                    const PALETTEENTRY& e = palette->entries[index];
                    out.colours[i] = (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
                }
            } else {
                RGBQUAD q;
                std::memcpy(&q, table + i * 4, 4);
                out.colours[i] = (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
            }
        }
        out.tableBytes = extra + used * (usage == DIB_PAL_COLORS ? 2 : 4);
    } else {
        // Above 8 bits the table is not read, but its length still counts towards tableBytes.
        if (used > 65536)
            return false;
        out.tableBytes = extra + used * 4;
    }
    return true;
}

uint32_t ReadDibPixel(const DibLayout& l, const uint8_t* row, int x) {
    switch (l.bitCount) {
    case 1:
        // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted down by 5.
        return l.colours[(row[x >> 3] >> (7 - (x & 7))) & 1];
    case 4:
        // Even columns are in the high half of the byte, odd ones in the low half.
        return l.colours[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
    case 8:
        return l.colours[row[x]];
    case 16: {
        uint32_t v = row[x * 2] | (uint32_t(row[x * 2 + 1]) << 8);
        uint32_t r = Widen((v & l.masks[0]) >> l.shifts[0], l.widths[0]);
        uint32_t g = Widen((v & l.masks[1]) >> l.shifts[1], l.widths[1]);
        uint32_t b = Widen((v & l.masks[2]) >> l.shifts[2], l.widths[2]);
        return (r << 16) | (g << 8) | b;
    }
    case 24:
        return row[x * 3] | (uint32_t(row[x * 3 + 1]) << 8) | (uint32_t(row[x * 3 + 2]) << 16);
    default: {
        uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        if (l.masks[0] == 0xFF0000 && l.masks[1] == 0xFF00 && l.masks[2] == 0xFF)
            return v & 0x00FFFFFF;
        uint32_t r = Widen((v & l.masks[0]) >> l.shifts[0], l.widths[0]);
        uint32_t g = Widen((v & l.masks[1]) >> l.shifts[1], l.widths[1]);
        uint32_t b = Widen((v & l.masks[2]) >> l.shifts[2], l.widths[2]);
        return (r << 16) | (g << 8) | b;
    }
    }
}

// Compares by squared distance in red, green and blue. On a tie the lower index wins, and an empty
// table gives 0.
int NearestColourIndex(const std::vector<uint32_t>& table, uint32_t pixel) {
    int best = 0;
    long bestDistance = LONG_MAX;
    int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    for (size_t i = 0; i < table.size(); ++i) {
        int dr = r - int((table[i] >> 16) & 0xFF), dg = g - int((table[i] >> 8) & 0xFF),
            db = b - int(table[i] & 0xFF);
        long d = long(dr) * dr + long(dg) * dg + long(db) * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
            if (d == 0)
                break;
        }
    }
    return best;
}

// Stores the nearest value the format can hold. Below 8 bits neighbouring pixels share a byte, so
// only the pixel's own bits are changed.
void WriteDibPixel(const DibLayout& l, uint8_t* row, int x, uint32_t pixel) {
    switch (l.bitCount) {
    case 1: {
        int i = NearestColourIndex(l.colours, pixel);
        uint8_t bit = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = i ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
        break;
    }
    case 4: {
        int i = NearestColourIndex(l.colours, pixel) & 15;
        uint8_t& byte = row[x >> 1];
        byte = (x & 1) ? uint8_t((byte & 0xF0) | i) : uint8_t((byte & 0x0F) | (i << 4));
        break;
    }
    case 8:
        row[x] = static_cast<uint8_t>(NearestColourIndex(l.colours, pixel));
        break;
    case 16: {
        // Bits that belong to no channel are written as zero, here and in the 32-bit case.
        uint32_t v = (Narrow((pixel >> 16) & 0xFF, l.widths[0]) << l.shifts[0]) |
                     (Narrow((pixel >> 8) & 0xFF, l.widths[1]) << l.shifts[1]) |
                     (Narrow(pixel & 0xFF, l.widths[2]) << l.shifts[2]);
        row[x * 2] = uint8_t(v);
        row[x * 2 + 1] = uint8_t(v >> 8);
        break;
    }
    case 24:
        row[x * 3] = uint8_t(pixel);
        row[x * 3 + 1] = uint8_t(pixel >> 8);
        row[x * 3 + 2] = uint8_t(pixel >> 16);
        break;
    default: {
        uint32_t v = (Narrow((pixel >> 16) & 0xFF, l.widths[0]) << l.shifts[0]) |
                     (Narrow((pixel >> 8) & 0xFF, l.widths[1]) << l.shifts[1]) |
                     (Narrow(pixel & 0xFF, l.widths[2]) << l.shifts[2]);
        std::memcpy(row + x * 4, &v, 4);
        break;
    }
    }
}

} // namespace kn
