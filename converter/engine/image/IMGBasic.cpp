/*
 * Allocates, copies, exchanges and converts packed images, counts distinct colours, and prepares
 * and finishes image operations. ImgInfo describes an operation, ImgInit or ImgInitEx brings the
 * images to a working depth and fills a state with buffers, and ImgDone carries over untouched
 * data, swaps in a temporary result and frees it. A tracked pixel block is registered for the
 * record holding it, so ownership is checked with the tracker before a block is freed or
 * exchanged. The colour counter is shared state that builds up over calls of ImgColorsCount until
 * ImgColorsDone returns and clears it.
 */
#include "converter/engine/image/IMGBasic.h"

#include <cstring>
#include <utility>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/image/PalOpt.h"

namespace framemill {

namespace {

// True when the record's pixels are a tracked block registered for this
// very record (a record copied by value holds a block registered for
// another one).
bool OwnsTrackedBlock(Qimg& image) {
    return image.Pixels && MemFind(image.Pixels, kMemMatchBoth) != kUnsetMark;
}

// 15 is a depth of its own, with five bits for each channel, although its pixels take two bytes
// like those of 16.
bool IsDepth(LONG bits) {
    return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Rounds up to whole bytes, so 15 bits give (15 + 7) / 8 = 2.
LONG BytesFor(LONG bits) {
    return (bits + 7) / 8;
}

// Gives the record that now holds a tracked block registered for another
// record a block of its own with the same contents.
void Rehome(Qimg& holder, int line) {
    if (holder.Size <= 0)
        return;
    // The allocation puts the new block's address into holder.Pixels, so the old address is kept
    // here as the source of the copy and for the release after it.
    BYTE* old = holder.Pixels;
    _memalloc_(holder.Pixels, holder.Size, line, 0, "(ImgAlloc):IMGBasic.ImgXchg");
    std::memcpy(holder.Pixels, old, static_cast<size_t>(holder.Size));
    MemFree(old);
}

// ---------------------------------------------------------------------------
// Depth conversion: each source pixel is read as blue, green, red bytes and
// packed into the destination depth; the rules of every pair (shifts that
// keep the top bits, zero low bits) come out of these two steps.

template <int S> inline void Decode(const BYTE* p, const BYTE* palette, BYTE& b, BYTE& g, BYTE& r) {
    if constexpr (S == 8) {
        // Palette entries are three bytes in the order blue, green, red, so index 5 starts at byte
        // 15.
        const BYTE* e = palette + 3 * p[0];
        b = e[0];
        g = e[1];
        r = e[2];
    } else if constexpr (S == 15) {
        // Red sits in bits 10 to 14. The shifts leave the low three bits zero, so a full channel
        // of 31 becomes 248, not 255.
        unsigned v = p[0] | (p[1] << 8);
        b = static_cast<BYTE>((v & 31) << 3);
        g = static_cast<BYTE>(((v >> 5) & 31) << 3);
        r = static_cast<BYTE>(((v >> 10) & 31) << 3);
    } else if constexpr (S == 16) {
        // Green has six bits here and is shifted by 2, so 63 becomes 252; red therefore starts one
        // bit higher, at bit 11.
        unsigned v = p[0] | (p[1] << 8);
        b = static_cast<BYTE>((v & 31) << 3);
        g = static_cast<BYTE>(((v >> 5) & 63) << 2);
        r = static_cast<BYTE>(((v >> 11) & 31) << 3);
    } else {
        // 24 and 32 bits share this branch; the fourth byte of a 32-bit pixel is not read.
        b = p[0];
        g = p[1];
        r = p[2];
    }
}

// Channels are cut down without rounding. For 15 bits, blue 255, green 128 and red 8 give 31 | (16
// << 5) | (1 << 10) = 0x061F, stored low byte first as 0x1F, 0x06.
template <int D> inline void Encode(BYTE* p, BYTE b, BYTE g, BYTE r) {
    if constexpr (D == 15) {
        unsigned v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        p[0] = static_cast<BYTE>(v);
        p[1] = static_cast<BYTE>(v >> 8);
    } else if constexpr (D == 16) {
        unsigned v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        p[0] = static_cast<BYTE>(v);
        p[1] = static_cast<BYTE>(v >> 8);
    } else {
        p[0] = b;
        p[1] = g;
        p[2] = r;
        if constexpr (D == 32)
            p[3] = 0;
    }
}

// Treats the image as one run of count pixels without row padding. Both depths are template
// arguments, so no depth is tested inside the loops.
template <int S, int D> void ConvLoop(const BYTE* src, BYTE* dst, LONG count, const BYTE* palette) {
    constexpr int sb = (S + 7) / 8;
    constexpr int db = (D + 7) / 8;
    if constexpr (S == 8 && (D == 15 || D == 16)) {
        // The palette is packed once; then every index is a table lookup.
        WORD table[256];
        for (int i = 0; i < 256; ++i) {
            BYTE packed[2];
            Encode<D>(packed, palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
            table[i] = static_cast<WORD>(packed[0] | (packed[1] << 8));
        }
        for (LONG i = 0; i < count; ++i) {
            WORD v = table[src[i]];
            dst[2 * i] = static_cast<BYTE>(v);
            dst[2 * i + 1] = static_cast<BYTE>(v >> 8);
        }
    } else {
        for (LONG i = 0; i < count; ++i) {
            BYTE b, g, r;
            Decode<S>(src + static_cast<size_t>(i) * sb, palette, b, g, r);
            Encode<D>(dst + static_cast<size_t>(i) * db, b, g, r);
        }
    }
}

// Chooses the destination depth once for the whole image. A target of 8 bits has no case here
// because ConvPixels handles it before calling.
template <int S> void ConvFrom(const Qimg& source, Qimg& target, LONG count) {
    switch (target.BitsPerPixel) {
    case 15:
        ConvLoop<S, 15>(source.Pixels, target.Pixels, count, source.Palette);
        break;
    case 16:
        ConvLoop<S, 16>(source.Pixels, target.Pixels, count, source.Palette);
        break;
    case 24:
        ConvLoop<S, 24>(source.Pixels, target.Pixels, count, source.Palette);
        break;
    case 32:
        ConvLoop<S, 32>(source.Pixels, target.Pixels, count, source.Palette);
        break;
    }
}

// Grey: (red + green + blue) div 3 of the 8-bit channel values, looked up in
// a table of the 766 possible sums. 15- and 16-bit channels are widened
// first: red and blue to v * 8 + 7, green to v * 8 | 14 (15 bits) or
// v * 4 | 6 (16 bits).
void ConvGrey(const Qimg& source, Qimg& target, LONG count) {
    BYTE third[768];
    for (int i = 0; i < 768; ++i)
        third[i] = static_cast<BYTE>(i / 3);
    const BYTE* s = source.Pixels;
    BYTE* d = target.Pixels;
    switch (source.BitsPerPixel) {
    case 15:
        for (LONG i = 0; i < count; ++i) {
            unsigned v = s[2 * i] | (s[2 * i + 1] << 8);
            // Zero widens to 7 for red and blue and to 14 for green, so black becomes (7 + 14 + 7)
            // / 3 = 9. White becomes (255 + 254 + 255) / 3 = 254.
            unsigned b = (v & 31) * 8 + 7, g = (((v >> 5) & 31) * 8) | 14, r = ((v >> 10) & 31) * 8 + 7;
            d[i] = third[r + g + b];
        }
        break;
    case 16:
        for (LONG i = 0; i < count; ++i) {
            unsigned v = s[2 * i] | (s[2 * i + 1] << 8);
            // Six-bit green runs from 6 to 252 | 6 = 254, so black becomes (7 + 6 + 7) / 3 = 6
            // here, a little darker than from 15 bits.
            unsigned b = (v & 31) * 8 + 7, g = (((v >> 5) & 63) * 4) | 6, r = ((v >> 11) & 31) * 8 + 7;
            d[i] = third[r + g + b];
        }
        break;
    case 24:
    case 32: {
        // Stepping by the pixel size lets both depths share the loop; the fourth byte of a 32-bit
        // pixel is left out of the sum.
        LONG step = source.BytesPerPixel;
        for (LONG i = 0; i < count; ++i) {
            const BYTE* p = s + static_cast<size_t>(i) * step;
            d[i] = third[p[0] + p[1] + p[2]];
        }
        break;
    }
    }
    // The bytes written are grey levels, so the target needs a palette whose entry i is grey i.
    PalGreyRamp(target.Palette);
}

// Converts all pixels of the source into the target, which has the
// source's size in the new depth.
void ConvPixels(Qimg& source, Qimg& target, LONG option) {
    LONG count = source.Width * source.Height;
    if (target.BitsPerPixel == 8) {
        // Options 2 and 4 both mean grey. Any other value goes to ConvTo8bit, where only option 1
        // sets the flag.
        if (option == 2 || option == 4)
            ConvGrey(source, target, count);
        else
            ConvTo8bit(source, target, option == 1);
        return;
    }
    switch (source.BitsPerPixel) {
    case 8:
        ConvFrom<8>(source, target, count);
        break;
    case 15:
        ConvFrom<15>(source, target, count);
        break;
    case 16:
        ConvFrom<16>(source, target, count);
        break;
    case 24:
        ConvFrom<24>(source, target, count);
        break;
    case 32:
        ConvFrom<32>(source, target, count);
        break;
    }
}

// ---------------------------------------------------------------------------
// The colour counter: one bit per 24-bit colour, 1 while the colour has not
// been seen. It is a tracked block; when a failed monitored block has
// released it, counting starts afresh instead of using freed memory.

constexpr LONG kColorBitsBytes = (1 << 24) / 8;

// A null buffer means no count is running. Otherwise count equals the number of bits cleared in
// the buffer since it was filled with ones.
struct ColorsRec {
    BYTE* buffer = nullptr;
    LONG count = 0;
};

// One record for the whole process, created on first use, so all callers add to the same count.
ColorsRec& Colors() {
    static ColorsRec rec;
    return rec;
}

// More than a query: a pointer the tracker no longer knows is dropped together with its count, so
// a buffer that is still set afterwards is a live one.
bool ColorsStarted() {
    ColorsRec& rec = Colors();
    if (rec.buffer && MemFind(rec.buffer, kMemMatchBoth) == kUnsetMark) {
        rec.buffer = nullptr;
        rec.count = 0;
    }
    return rec.buffer != nullptr;
}

// The colour has blue in its low byte and must stay below 1 << 24 to fall inside the buffer.
// Colour 10, for example, is bit 2 of byte 1. A colour already seen finds its bit cleared and
// changes nothing.
inline void CountColor(ColorsRec& rec, DWORD color) {
    BYTE& cell = rec.buffer[color >> 3];
    BYTE bit = static_cast<BYTE>(1u << (color & 7));
    if (cell & bit) {
        cell = static_cast<BYTE>(cell & ~bit);
        ++rec.count;
    }
}

// The list holds count packed triples of blue, green and red. It may contain duplicates, since
// CountColor counts a colour only the first time.
void CountList(ColorsRec& rec, const BYTE* list, LONG count) {
    for (LONG i = 0; i < count; ++i) {
        const BYTE* p = list + 3 * i;
        CountColor(rec, p[0] | (p[1] << 8) | (p[2] << 16));
    }
}

} // namespace

// ---------------------------------------------------------------------------

void _imgalloc_(Qimg& image, LONG width, LONG height, const std::string& tag, int line, LONG bitsPerPixel) {
    Monitored("IMGBasic._imgalloc_", [&] {
        // A pointer that is attached or registered for another record is forgotten, not freed, so
        // that _memalloc_ does not meet it as this record's own block. The palette is left as it
        // is.
        if (!OwnsTrackedBlock(image)) {
            image.Pixels = nullptr;
            image.Size = image.Width = image.Height = image.BytesPerPixel = image.BitsPerPixel = 0;
        }
        // Computed in 64 bits so that an oversized image is noticed: 30000 x 30000 at 32 bits
        // needs 3,600,000,000 bytes, more than the limit of 2,147,483,647.
        long long size = static_cast<long long>(width) * height * BytesFor(bitsPerPixel);
        if (size > 0x7fffffffll) {
            ErrSet(kErrFamilyMemory, 1, line);
            return;
        }
        image.Size = static_cast<LONG>(size);
        _memalloc_(image.Pixels, image.Size, line, 0, "(ImgAlloc):" + tag);
        image.Width = width;
        image.Height = height;
        image.BytesPerPixel = BytesFor(bitsPerPixel);
        image.BitsPerPixel = bitsPerPixel;
        // The record now has a block of its own, so ImgSetSize must leave Size at the allocated
        // length.
        image.Attached = 0;
    });
}

void ImgAlloc(Qimg& image, LONG width, LONG height, LONG bitsPerPixel) {
    _imgalloc_(image, width, height, std::string(), 0, bitsPerPixel);
}

void ImgFree(Qimg& image) {
    Monitored("IMGBasic.ImgFree", [&] {
        // Attached pixels, or a block registered for another record, are only forgotten here. The
        // test must come before the reset, which loses the pointer.
        if (OwnsTrackedBlock(image))
            MemFree(image.Pixels);
        image = Qimg{};
    });
}

bool ImgAssigned(const Qimg& image) {
    return image.Attached || MemIsTracked(image.Pixels);
}

// Changes only the description; pixels are neither converted nor reallocated. Size follows the new
// dimensions for attached pixels but keeps the allocated length for an own block.
void ImgSetSize(Qimg& image, LONG width, LONG height, LONG bitsPerPixel) {
    TraceScope trace("IMGBasic.ImgSetSize");
    image.Width = width;
    image.Height = height;
    image.BitsPerPixel = bitsPerPixel;
    image.BytesPerPixel = BytesFor(bitsPerPixel);
    if (image.Attached)
        image.Size = width * height * image.BytesPerPixel;
}

// Pixels, Size, Attached and the palette are not copied, so the destination's description may not
// fit its buffer until ImgCopyData has run.
void ImgCopyInfo(const Qimg& source, Qimg& destination) {
    TraceScope trace("IMGBasic.ImgCopyInfo");
    if (&source == &destination)
        return;
    destination.Width = source.Width;
    destination.Height = source.Height;
    destination.BytesPerPixel = source.BytesPerPixel;
    destination.BitsPerPixel = source.BitsPerPixel;
}

void ImgCopyPalette(const Qimg& source, Qimg& destination) {
    TraceScope trace("IMGBasic.ImgCopyPalette");
    if (&source != &destination && source.BitsPerPixel == 8)
        std::memcpy(destination.Palette, source.Palette, sizeof(source.Palette));
}

void ImgCopyData(const Qimg& source, Qimg& destination) {
    Monitored("IMGBasic.ImgCopyData", [&] {
        // Copying a record onto itself must end here, because the allocation below works on the
        // very block that is to be read.
        if (&source == &destination)
            return;
        _imgalloc_(destination, source.Width, source.Height, "IMGBasic.ImgCopyData.dest", __LINE__,
                   source.BitsPerPixel);
        // A source without pixels still gives the destination a block of its dimensions; only the
        // copy is left out.
        if (source.Pixels)
            std::memcpy(destination.Pixels, source.Pixels,
                        static_cast<size_t>(source.Width) * source.Height * source.BytesPerPixel);
    });
}

// Makes an independent copy: the destination gets its own block even when the source's pixels are
// attached. The palette can go last because allocating does not touch it.
void ImgCopy(const Qimg& source, Qimg& destination) {
    Monitored("IMGBasic.ImgCopy", [&] {
        if (&source == &destination)
            return;
        ImgCopyInfo(source, destination);
        ImgCopyData(source, destination);
        ImgCopyPalette(source, destination);
    });
}

void ImgXchg(Qimg& a, Qimg& b) {
    Monitored("IMGBasic.ImgXchg", [&] {
        if (&a == &b)
            return;
        // Ownership depends on which record holds the pointer, so both answers are needed before
        // the swap moves the pointers.
        bool ownsA = OwnsTrackedBlock(a);
        bool ownsB = OwnsTrackedBlock(b);
        // Two tracked blocks are exchanged through the tracker without copying pixels. Only when
        // exactly one record owns its block does Rehome allocate and copy.
        if (ownsA && ownsB)
            MemXchg(a.Pixels, b.Pixels);
        std::swap(a, b);
        // An image whose pixels are attached has no entry to exchange: the
        // record that received the tracked block gets it registered anew.
        if (ownsA && !ownsB)
            Rehome(b, __LINE__);
        else if (ownsB && !ownsA)
            Rehome(a, __LINE__);
    });
}

void ImgConvBppEx(Qimg& source, Qimg& destination, LONG bits, LONG option) {
    Monitored("IMGBasic.ImgConvBppEx", [&] {
        bool same = &source == &destination;
        // Equal depths need no conversion, so option has no effect here. This comes before the
        // depth check, so a depth outside the supported ones is accepted when both sides agree.
        if (source.BitsPerPixel == bits) {
            if (!same)
                ImgCopy(source, destination);
            return;
        }
        if (!IsDepth(bits) || !IsDepth(source.BitsPerPixel)) {
            ErrSet(kErrFamilyImage, 1, __LINE__);
            return;
        }
        // When converting in place the result is built in temp, because the source pixels must
        // stay readable until the last one is converted.
        Qimg temp;
        Qimg& target = same ? temp : destination;
        _imgalloc_(target, source.Width, source.Height,
                   same ? "IMGBasic.ImgConvBppEx.ih_temp" : "IMGBasic.ImgConvBppEx.dest", __LINE__, bits);
        ImgSetSize(target, source.Width, source.Height, bits);
        ConvPixels(source, target, option);
        if (same) {
            // The exchange leaves the old pixels in temp, where ImgFree releases them if they were
            // tracked. If they were attached, ImgXchg gives source a block of its own and the
            // attached memory is not freed.
            ImgXchg(source, temp);
            ImgFree(temp);
        }
    });
}

void ImgConvBpp(Qimg& source, Qimg& destination, LONG bits) {
    // Option 0 sends 8-bit results through ConvTo8bit with its flag off, not through the grey
    // conversion.
    ImgConvBppEx(source, destination, bits, 0);
}

void ImgExpandTo24(bool swap, LONG sourceBytesPerPixel, LONG count, BYTE* destination, const BYTE* source) {
    // Without swap the byte order is kept. With swap the two buffers must be separate, since d[0]
    // is written before s[0] is read for d[2]. Source sizes other than 2 and 3 write nothing.
    if (sourceBytesPerPixel == 3) {
        for (LONG i = 0; i < count; ++i) {
            const BYTE* s = source + 3 * static_cast<size_t>(i);
            BYTE* d = destination + 3 * static_cast<size_t>(i);
            d[0] = swap ? s[2] : s[0];
            d[1] = s[1];
            d[2] = swap ? s[0] : s[2];
        }
    } else if (sourceBytesPerPixel == 2) {
        for (LONG i = 0; i < count; ++i) {
            // Two-byte pixels are read as 15-bit values. Here red goes to the first byte without
            // swap, and blue does with it.
            unsigned v = source[2 * i] | (source[2 * i + 1] << 8);
            BYTE r = static_cast<BYTE>(((v >> 10) & 31) << 3);
            BYTE g = static_cast<BYTE>(((v >> 5) & 31) << 3);
            BYTE b = static_cast<BYTE>((v & 31) << 3);
            BYTE* d = destination + 3 * static_cast<size_t>(i);
            d[0] = swap ? b : r;
            d[1] = g;
            d[2] = swap ? r : b;
        }
    }
}

void ImgApplyLUT(LONG count, const BYTE* tables, BYTE* destination, const BYTE* source) {
    // The tables come in the order red, green, blue while pixels start with blue, so the first
    // byte of a pixel uses the third table. Each byte depends only on its own position, so
    // destination may be the source.
    const BYTE* red = tables;
    const BYTE* green = tables + 256;
    const BYTE* blue = tables + 512;
    for (LONG i = 0; i < count; ++i) {
        const BYTE* s = source + 3 * static_cast<size_t>(i);
        BYTE* d = destination + 3 * static_cast<size_t>(i);
        d[0] = blue[s[0]];
        d[1] = green[s[1]];
        d[2] = red[s[2]];
    }
}

void PalGreyRamp(BYTE* palette) {
    for (int i = 0; i < 256; ++i)
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<BYTE>(i);
}

// Entry 0 is white and entry 255 black, the reverse of PalGreyRamp.
void PalGreyInverse(BYTE* palette) {
    for (int i = 0; i < 256; ++i)
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<BYTE>(255 - i);
}

void ImgColorsCount(const Qimg& image) {
    Monitored("IMGBasic.ImgColorsCount", [&] {
        ColorsRec& rec = Colors();
        // A running count is continued, so a colour already seen in an earlier image is not
        // counted again.
        if (!ColorsStarted()) {
            _memalloc_(rec.buffer, kColorBitsBytes, __LINE__, 0, "IMGBasic.ImgColorsCount.ColorsRec.buffer");
            // All ones mark every colour as unseen; the 2^24 bits take 2,097,152 bytes.
            std::memset(rec.buffer, 0xff, kColorBitsBytes);
            rec.count = 0;
        }
        if (!image.Pixels)
            return;
        LONG count = image.Width * image.Height;
        switch (image.BitsPerPixel) {
        case 24:
        case 32: {
            LONG step = image.BytesPerPixel;
            for (LONG i = 0; i < count; ++i) {
                const BYTE* p = image.Pixels + static_cast<size_t>(i) * step;
                CountColor(rec, p[0] | (p[1] << 8) | (p[2] << 16));
            }
            break;
        }
        // Only palette entries used by some pixel count. The indices are marked first and their
        // colours then collected, at most 256 x 3 = 768 bytes. Two used entries of the same colour
        // count once.
        case 8: {
            BYTE* used = nullptr;
            BYTE* list = nullptr;
            _memalloc_(used, 256, __LINE__, 0, "IMGBasic.ImgColorsCount.cnt_buf");
            _memalloc_(list, 768, __LINE__, 0, "IMGBasic.ImgColorsCount.used_clrs");
            std::memset(used, 0, 256);
            for (LONG i = 0; i < count; ++i)
                used[image.Pixels[i]] = 1;
            LONG n = 0;
            for (int i = 0; i < 256; ++i)
                if (used[i])
                    std::memcpy(list + 3 * n++, image.Palette + 3 * i, 3);
            CountList(rec, list, n);
            MemFree(list);
            MemFree(used);
            break;
        }
        case 15:
        case 16: {
            // Marking the raw values first means each one is expanded to 24 bits only once,
            // however many pixels share it.
            BYTE* used = nullptr;
            BYTE* list = nullptr;
            _memalloc_(used, 65536, __LINE__, 0, "IMGBasic.ImgColorsCount.cnt_buf");
            _memalloc_(list, 65536 * 3, __LINE__, 0, "IMGBasic.ImgColorsCount.used_clrs");
            std::memset(used, 0, 65536);
            for (LONG i = 0; i < count; ++i)
                used[image.Pixels[2 * i] | (image.Pixels[2 * i + 1] << 8)] = 1;
            LONG limit = image.BitsPerPixel == 15 ? 32768 : 65536;
            LONG n = 0;
            for (LONG v = 0; v < limit; ++v) {
                if (!used[v])
                    continue;
                // The value is split into its two bytes, low one first, so that Decode can be
                // reused. These depths never read the palette, so null is enough.
                BYTE pixel[2] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)};
                BYTE* e = list + 3 * n++;
                if (image.BitsPerPixel == 15)
                    Decode<15>(pixel, nullptr, e[0], e[1], e[2]);
                else
                    Decode<16>(pixel, nullptr, e[0], e[1], e[2]);
            }
            CountList(rec, list, n);
            MemFree(list);
            MemFree(used);
            break;
        }
        }
    });
}

LONG ImgColorsDone() {
    TraceScope trace("IMGBasic.ImgColorsDone");
    ColorsRec& rec = Colors();
    // ColorsStarted must run before the release below: it clears the pointer if the block is
    // already gone, so the block is not freed twice, and the answer is then 0.
    LONG count = ColorsStarted() ? rec.count : 0;
    if (rec.buffer)
        MemFree(rec.buffer);
    rec.buffer = nullptr;
    rec.count = 0;
    return count;
}

// ---------------------------------------------------------------------------
// Operations

void ImgInitInfo(QimgOpInfo& info) {
    info = QimgOpInfo{};
    // By default an operation works in 24 bits whatever the source depth, and may write over its
    // source. Flags are set to -1 and tested only for being non-zero.
    info.Depth8 = info.Depth15 = info.Depth16 = info.Depth24 = info.Depth32 = info.DepthOther = 24;
    info.InPlace = -1;
}

void ImgInfo(QimgOpInfo& info, LONG code) {
    TraceScope trace("IMGBasic.ImgInfo");
    ImgInitInfo(info);
    info.Code = code;
    // Gives the first count parameters the same range; each row holds minimum, maximum and preset.
    auto params = [&](int count, double minimum, double maximum, double preset) {
        info.ParamCount = count;
        for (int i = 0; i < count; ++i) {
            info.Params[i][0] = minimum;
            info.Params[i][1] = maximum;
            info.Params[i][2] = preset;
        }
    };
    auto eightStays = [&] { info.Depth8 = 8; };
    // At 8 bits such an operation changes the 256 palette entries instead of the pixels; ImgInitEx
    // then hands out the palettes as its data.
    auto paletteOp = [&] {
        info.Depth8 = 8;
        info.PaletteOp = -1;
    };
    auto everyDepthStays = [&] {
        info.Depth8 = 8;
        info.Depth15 = 15;
        info.Depth16 = 16;
        info.Depth24 = 24;
        info.Depth32 = 32;
        info.DepthOther = 24;
    };
    // Makes ImgInitEx refuse a missing destination, and build the result in a temporary when
    // source and destination are the same record and no depth change is needed.
    auto notInPlace = [&] { info.InPlace = 0; };
    switch (code) {
    case 0:
    case 6:
    case 32:
    case 33:
    case 34:
    case kImgOpResample:
        break;
    case 1:
    case 3:
    case 5:
        paletteOp();
        params(3, -100, 100, 0);
        break;
    case 2:
    case 8:
    case 9:
    case 11:
    case 27:
    case 28:
    case 31:
        notInPlace();
        break;
    case 4:
        eightStays();
        notInPlace();
        params(1, 1, 10, 1);
        break;
    case 7:
        notInPlace();
        params(1, 1, 254, 1);
        break;
    case 10:
    case 15:
    case kImgOpSwapRB:
    case 41:
        paletteOp();
        break;
    case kImgOpFlipH:
    case 17:
    case kImgOpCrop:
        eightStays();
        break;
    case kImgOpFlipV:
    case 18:
        everyDepthStays();
        break;
    case 14:
        paletteOp();
        params(3, 0.01, 5.0, 1.0);
        break;
    case 16:
        paletteOp();
        params(1, -180, 180, 0);
        break;
    case 19:
        paletteOp();
        // 16-bit images stay at 16 bits here, while 15-bit ones still go to the default of 24.
        info.Depth16 = 16;
        break;
    case 20:
    case 21:
    case 22:
        params(3, 1, 100, 1);
        break;
    case 23:
        notInPlace();
        params(1, 1, 7, 1);
        break;
    case 24:
        params(2, 2, 64, 2);
        break;
    case 25:
        paletteOp();
        params(3, 1, 255, 1);
        break;
    case 26:
        paletteOp();
        params(1, -100, 100, 0);
        break;
    case 29:
        paletteOp();
        params(3, 1, 255, 128);
        break;
    case kImgOpSprite:
        everyDepthStays();
        notInPlace();
        // The destination is converted to the working depth, which here is the source's own for
        // the five supported depths.
        info.MatchDest = -1;
        break;
    case kImgOpResize:
    case kImgOpRotate:
        eightStays();
        notInPlace();
        break;
    case kImgOpInsert:
        everyDepthStays();
        notInPlace();
        // The shallower image is brought to the depth of the deeper one, whichever of the two that
        // is.
        info.RaiseDest = -1;
        break;
    default:
        // An unknown code is not an error; it gets 24 bits, no parameters and a separate
        // destination.
        notInPlace();
        break;
    }
}

namespace {
LONG WorkingDepth(const QimgOpInfo& info, LONG bits) {
    switch (bits) {
    case 8:
        return info.Depth8;
    case 15:
        return info.Depth15;
    case 16:
        return info.Depth16;
    case 24:
        return info.Depth24;
    case 32:
        return info.Depth32;
    default:
        return info.DepthOther;
    }
}
} // namespace

void ImgInitEx(const QimgOpInfo& info, QimgOpState& state, Qimg* source, Qimg* destination,
               LONG destinationWidth, LONG destinationHeight) {
    Monitored("IMGBasic.ImgInitEx", [&] {
        // The reset comes first so that the early returns leave Src and Dst unset, which ImgDone
        // takes as nothing to finish.
        state = QimgOpState{};
        if (!info.InPlace && !destination) {
            ErrSet(kErrFamilyImage, 6, __LINE__);
            return;
        }
        if (!source)
            return;
        if (!destination)
            destination = source;
        LONG w = WorkingDepth(info, source->BitsPerPixel);
        // With a source of 8 bits and a destination of 24, w rises from 8 to 24 and the source is
        // converted below. With the depths the other way round, the destination is converted to 24
        // instead.
        if (info.RaiseDest && w != destination->BitsPerPixel) {
            if (destination->BitsPerPixel < w)
                ImgConvBpp(*destination, *destination, w);
            else
                w = destination->BitsPerPixel;
        } else if (info.MatchDest && w != destination->BitsPerPixel) {
            ImgConvBpp(*destination, *destination, w);
        }
        if (w != source->BitsPerPixel) {
            // The converted copy goes to Temp, so the operation reads from there and the
            // destination may even be the source record itself.
            ImgConvBpp(*source, state.Temp, w);
            state.Src = &state.Temp;
            state.FreeTemp = -1;
            state.Dst = destination;
        } else if (info.InPlace || source != destination) {
            // The depth already fits. If both are one record, Src and Dst are equal and the
            // operation works in place.
            state.Src = source;
            state.Dst = destination;
        } else {
            // The operation cannot overwrite its source, yet the result belongs there, so it is
            // built in Temp and Exchange tells ImgDone to swap it in.
            _imgalloc_(state.Temp, destinationWidth, destinationHeight, "IMGBasic.ImgInitEx.temp_ih",
                       __LINE__, w);
            state.FreeTemp = -1;
            state.Exchange = -1;
            state.Src = source;
            state.Dst = &state.Temp;
        }
        // When both are the same record, its pixels are still the input, so it must not be
        // reallocated.
        if (state.Src != state.Dst)
            _imgalloc_(*state.Dst, destinationWidth, destinationHeight, "IMGBasic.ImgInitEx.pdest^", __LINE__,
                       w);

        Qimg& src = *state.Src;
        Qimg& dst = *state.Dst;
        state.SrcRowBytes = src.Width * src.BytesPerPixel;
        state.SrcBytes = state.SrcRowBytes * src.Height;
        // The destination sizes come from the requested dimensions, not from dst, which still has
        // the source's dimensions when working in place.
        state.DstRowBytes = destinationWidth * dst.BytesPerPixel;
        state.DstBytes = state.DstRowBytes * destinationHeight;
        state.SrcPixels = src.Width * src.Height;
        state.DstPixels = destinationWidth * destinationHeight;
        state.DstWidth = destinationWidth;
        state.DstHeight = destinationHeight;
        // A palette of 256 three-byte entries is laid out like 256 pixels of 24 bits, so the same
        // loop can run over either. The pixel indices do not change, and CopyData has ImgDone
        // bring them across.
        if (info.PaletteOp && src.BitsPerPixel == 8) {
            state.SrcCount = state.DstCount = 256;
            state.SrcData = src.Palette;
            state.DstData = dst.Palette;
            state.SrcDataBytes = state.DstDataBytes = 768;
            state.CopyData = -1;
        } else {
            state.SrcCount = state.SrcPixels;
            state.DstCount = state.DstPixels;
            state.SrcData = src.Pixels;
            state.DstData = dst.Pixels;
            state.SrcDataBytes = state.SrcBytes;
            state.DstDataBytes = state.DstBytes;
        }
        // This is set for palette operations too, but ImgDone tests CopyData first, so the changed
        // palette is not overwritten with the old one.
        state.CopyPalette = src.BitsPerPixel == 8 ? -1 : 0;
    });
}

void ImgInit(const QimgOpInfo& info, QimgOpState& state, Qimg* source, Qimg* destination) {
    // The result has the source's size; a null source passes 0 x 0 and is left to ImgInitEx.
    ImgInitEx(info, state, source, destination, source ? source->Width : 0, source ? source->Height : 0);
}

void ImgDone(QimgOpState& state) {
    Monitored("IMGBasic.ImgDone", [&] {
        if (!state.Src || !state.Dst)
            return;
        // Copies only pixels, so a palette already changed in Dst survives. In place, source and
        // destination are one record and nothing is copied.
        if (state.CopyData)
            ImgCopyData(*state.Src, *state.Dst);
        else if (state.CopyPalette)
            ImgCopyPalette(*state.Src, *state.Dst);
        Qimg* result = state.Dst;
        // The copies above must already be done, since they fill Temp, which becomes the source's
        // contents here. The result is then the caller's record, not Temp.
        if (state.Exchange) {
            ImgXchg(*state.Src, state.Temp);
            result = state.Src;
        }
        // Temp holds either the converted source or, after the exchange, the old contents. It may
        // be what Src points to, so it is freed only after the last read from Src.
        if (state.FreeTemp)
            ImgFree(state.Temp);
        // Set last, because ImgCopyData gives the destination the source's dimensions and an
        // operation in place has kept the old ones until now.
        result->Width = state.DstWidth;
        result->Height = state.DstHeight;
    });
}

} // namespace framemill
