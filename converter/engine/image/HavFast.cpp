// The FAST codec: one skip, one fill and one copy-from-above candidate per
// position, no search.
//
// Tokens:
//   1 bbbbbbbb                  literal byte
//   00 value, length code       fill: the pixel repeated (length) pixels
//   010 nnnnnn                  copy n + 2 bytes from one row above
//   0110 nnnnnn                 skip n + 2 bytes (keep the previous frame's)
//   0111 llllll, length code h  skip 64 h + l - 62 bytes (66 to 49,089)
//   0111 000000                 end of block

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "converter/engine/base/Errors.h"
#include "converter/engine/image/HavBitStream.h"
#include "converter/engine/image/HavCodec.h"
#include "platform/base/Macros.h"

namespace framemill {

namespace {

using hav::BitReader;
using hav::BitWriter;

constexpr LONG kFastCopyMax = 65;

// A long skip whose low six bits would be 0 reads as the end token; such a
// skip is written as two skips.
void PutSkip(BitWriter& w, LONG n) {
    if (n <= 65) {
        w.Put(0x6, 4);
        w.Put(static_cast<uint32_t>(n - 2), 6);
    } else if ((n + 62) % 64 == 0) {
        PutSkip(w, n - 2);
        PutSkip(w, 2);
    } else {
        w.Put(0x7, 4);
        w.Put(static_cast<uint32_t>((n + 62) % 64), 6);
        w.PutLength((n + 62) / 64);
    }
}

#if defined(__SSE2__)
// The positions among the 16 from s that are coded as literals, as bits:
// those that start no skip (two bytes as in the previous frame), no fill
// (the next pixel the same) and no copy (two bytes as in the row above).
// All bytes up to s + 20 must be readable, and a row above must exist.
inline unsigned LiteralMask(const BYTE* s, const BYTE* previous, LONG rowBytes, LONG bytesPerPixel) {
    auto at = [](const BYTE* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    auto pairs = [&](const BYTE* a, const BYTE* b) {
        return _mm_and_si128(_mm_cmpeq_epi8(at(a), at(b)), _mm_cmpeq_epi8(at(a + 1), at(b + 1)));
    };
    __m128i coded = pairs(s, s - rowBytes);
    if (previous)
        coded = _mm_or_si128(coded, pairs(s, previous));
    __m128i run = _mm_cmpeq_epi8(at(s), at(s + bytesPerPixel));
    for (LONG c = 1; c < bytesPerPixel; ++c)
        run = _mm_and_si128(run, _mm_cmpeq_epi8(at(s + c), at(s + bytesPerPixel + c)));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(coded, run))) & 0xffffu;
}
#endif

bool Damaged() {
    ErrSet(kErrFamilyMovie, 3, __LINE__);
    return false;
}

} // namespace

LONG HVDCFast(const BYTE* source, BYTE* out, const BYTE* previous, bool delta, LONG bytesPerPixel, LONG rows,
              LONG width) {
    TraceScope trace("FF_HAV.HVDCFast");
    if (bytesPerPixel < 1 || bytesPerPixel > 3 || rows < 0 || width < 0)
        return 0;
    const long long total = static_cast<long long>(rows) * width * bytesPerPixel;
    if (total > 0x7fffffffll)
        return 0;
    const LONG size = static_cast<LONG>(total);
    const LONG rowBytes = width * bytesPerPixel;
    const LONG limit = static_cast<LONG>(RoundHalfEven(size * 0.95));
    const bool skips = delta && previous;
    const LONG longFill = hav::kMaxLength * bytesPerPixel;

    BitWriter w(out);
    LONG p = 0;
    while (p < size) {
#if defined(__SSE2__)
        // Stretches of literals, sixteen positions decided at once.
        if (p >= rowBytes && p + 21 <= size) {
            const unsigned literals = LiteralMask(source + p, skips ? previous + p : nullptr, rowBytes, bytesPerPixel);
            const LONG count = literals == 0xffffu ? 16 : __builtin_ctz(~literals);
            for (LONG i = 0; i < count; ++i) {
                w.Put(0x100u | source[p + i], 9);
                if (w.Stored() > limit)
                    return 0;
            }
            p += count;
            if (count == 16)
                continue;
        }
#endif
        const LONG left = size - p;
        const BYTE* s = source + p;
        enum { Literal, Skip, Fill, Copy } kind = Literal;
        LONG length = 1;
        LONG pixels = 0;
        if (skips && left >= 2 && s[0] == previous[p] && s[1] == previous[p + 1]) {
            kind = Skip;
            length = hav::EqualBytes(s, previous + p, std::min(hav::kMaxSkip, left));
        }
        if (!(kind == Skip && length >= longFill)) {
            LONG run = hav::RunPixels(s, left, bytesPerPixel, hav::kMaxLength);
            if (run >= 2 && run * bytesPerPixel > length) {
                kind = Fill;
                pixels = run;
                length = run * bytesPerPixel;
            }
        }
        if (length <= kFastCopyMax && p >= rowBytes && left >= 2 && s[0] == s[-rowBytes] &&
            s[1] == s[1 - rowBytes]) {
            LONG n = hav::EqualBytes(s, s - rowBytes, std::min(kFastCopyMax, left));
            if (n >= length) {
                kind = Copy;
                length = n;
            }
        }
        switch (kind) {
        case Literal:
            w.Put(0x100u | s[0], 9);
            break;
        case Skip:
            PutSkip(w, length);
            break;
        case Fill:
            w.Put(0, 2);
            w.Put(hav::FillValue(s, bytesPerPixel), 8 * bytesPerPixel);
            w.PutLength(pixels);
            break;
        case Copy:
            w.Put(0x2, 3);
            w.Put(static_cast<uint32_t>(length - 2), 6);
            break;
        }
        p += length;
        if (w.Stored() > limit)
            return 0;
    }
    w.Put(0x7, 4);
    w.Put(0, 6);
    // The last bits can still carry a small block past the limit.
    LONG length = w.Flush();
    return length > limit ? 0 : length;
}

bool HVDCFastDecode(const BYTE* stream, LONG streamBytes, BYTE* destination, LONG width, LONG bytesPerPixel,
                    LONG rows) {
    TraceScope trace("FF_HAV.HVDCFastDecode");
    if (!stream || !destination || bytesPerPixel < 1 || bytesPerPixel > 3 || rows < 0 || width < 0)
        return Damaged();
    const long long total = static_cast<long long>(rows) * width * bytesPerPixel;
    if (total > 0x7fffffffll)
        return Damaged();
    const LONG size = static_cast<LONG>(total);
    const LONG rowBytes = width * bytesPerPixel;
    BitReader r(stream, streamBytes);
    LONG p = 0;
    for (;;) {
        uint32_t v = r.Peek(10);
        if (v & 0x200) {
            r.Skip(1);
            BYTE b = static_cast<BYTE>(r.Get(8));
            if (r.Overrun() || p >= size)
                return Damaged();
            destination[p++] = b;
        } else if ((v >> 8) == 0) {
            r.Skip(2);
            BYTE pixel[3];
            hav::StoreFillValue(r.Get(8 * bytesPerPixel), bytesPerPixel, pixel);
            LONG n = r.GetLength();
            if (r.Overrun() || static_cast<long long>(n) * bytesPerPixel > size - p)
                return Damaged();
            for (LONG i = 0; i < n; ++i)
                for (LONG c = 0; c < bytesPerPixel; ++c)
                    destination[p++] = pixel[c];
        } else if ((v >> 7) == 0x2) {
            r.Skip(3);
            LONG n = static_cast<LONG>(r.Get(6)) + 2;
            if (r.Overrun() || p < rowBytes || rowBytes <= 0 || n > size - p)
                return Damaged();
            for (LONG i = 0; i < n; ++i, ++p)
                destination[p] = destination[p - rowBytes];
        } else if ((v >> 6) == 0x6) {
            r.Skip(4);
            LONG n = static_cast<LONG>(r.Get(6)) + 2;
            if (r.Overrun() || n > size - p)
                return Damaged();
            p += n;
        } else {
            r.Skip(4);
            LONG low = static_cast<LONG>(r.Get(6));
            if (low == 0)
                return r.Overrun() ? Damaged() : true;
            LONG n = 64 * r.GetLength() + low - 62;
            if (r.Overrun() || n > size - p)
                return Damaged();
            p += n;
        }
    }
}

} // namespace framemill
