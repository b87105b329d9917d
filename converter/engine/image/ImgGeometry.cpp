/*
 * Moves pixels between image records (insert, sprite, crop, flips, scaling, quarter turns, channel
 * swap) and builds records from raw or packed pixel data. A pixel operation looks up its code with
 * ImgInfo, opens a QimgOpState with ImgInit or ImgInitEx, works on the records and row sizes that
 * the state holds, and ends with ImgDone. The state's records must be used rather than the
 * parameters once it is open, because the depth worked in is that of the operation. Scaling uses
 * no floating point: positions are accumulated in units of 1/100000 pixel and compared with
 * whole-pixel limits. The filtered resample works on 24-bit rows only and reduces rows first, then
 * treats columns, then enlarges rows.
 */
#include "converter/engine/image/ImgGeometry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/image/HavCodec.h"

namespace framemill {

namespace {

// Fixed-point units of one pixel in the resize and resample steps.
constexpr long long kUnit = 100000;

// Widening y before the multiplication keeps the byte offset from overflowing 32 bits on a large
// image. Rows lie directly one after another, so y must not be negative and rowBytes must be the
// full distance between two rows.
inline BYTE* RowAt(const Qimg& image, LONG rowBytes, LONG y) {
    return image.Pixels + static_cast<size_t>(y) * rowBytes;
}

// Compares in little-endian order and cuts the key to the pixel's size, so higher key bits do not
// matter at lower depths: at 3 bytes, key 0x0000ff matches the bytes ff 00 00. At 4 bytes the
// fourth byte must match as well.
bool PixelIsKey(const BYTE* p, LONG bytesPerPixel, DWORD key) {
    switch (bytesPerPixel) {
    case 1:
        return p[0] == (key & 0xff);
    case 2:
        return static_cast<DWORD>(p[0] | (p[1] << 8)) == (key & 0xffff);
    case 3:
        return static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16)) == (key & 0xffffff);
    default:
        return (static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
                (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24)) == key;
    }
}

// The source pixel of every destination pixel of a nearest-pixel row.
std::vector<LONG> ResizeColumns(LONG sourceWidth, LONG width) {
    // The table is worked out once and used for every row, so a row costs only copies. Enlarging 3
    // pixels to 7 has a step of 42857 and gives columns 0 0 0 1 1 2 2; reducing 5 to 2 has a step
    // of 250000 and gives 0 and 3. The width must be above zero because it is a divisor.
    std::vector<LONG> columns(static_cast<size_t>(width));
    long long xstep = sourceWidth * kUnit / width;
    long long acc = 0, pos = 0;
    LONG index = 0;
    for (LONG k = 0; k < width; ++k) {
        // The clamp bounds the column to the row, since the index is advanced once more after the
        // last pixel has been taken.
        columns[k] = std::min(index, sourceWidth - 1);
        if (xstep <= kUnit) {
            acc += xstep;
            // The index moves on when the accumulator reaches the end of the current source pixel.
            // With a step of at most one unit it never needs to move by more than one.
            if (acc >= (index + 1) * kUnit)
                ++index;
        } else {
            ++index;
            acc += xstep;
            pos += kUnit;
            if (acc >= pos) {
                // Here pos is the end of the last source pixel passed over. The body runs at least
                // once, so a step of exactly two units (4 pixels to 2) gives columns 0 and 2.
                do {
                    ++index;
                    pos += kUnit;
                } while (pos < acc);
            }
        }
    }
    return columns;
}

void ScaleRow(const BYTE* source, BYTE* destination, const std::vector<LONG>& columns, LONG bytesPerPixel) {
    // One-byte pixels get a plain indexed copy; other sizes move whole pixels with memcpy, so the
    // same table serves any depth.
    if (bytesPerPixel == 1) {
        for (size_t k = 0; k < columns.size(); ++k)
            destination[k] = source[columns[k]];
    } else {
        for (size_t k = 0; k < columns.size(); ++k)
            std::memcpy(destination + k * bytesPerPixel,
                        source + static_cast<size_t>(columns[k]) * bytesPerPixel,
                        static_cast<size_t>(bytesPerPixel));
    }
}

// ---------------------------------------------------------------------------
// Resample helpers. Rows are 24-bit.

using Row = std::vector<BYTE>;

// The sum is formed as an int, so it does not wrap at 255; the half is cut off: 255 and 254 give
// 254.
inline BYTE Mean(BYTE a, BYTE b) {
    return static_cast<BYTE>((a + b) / 2);
}

// Both rows must have the same length, because b is indexed by the size of a.
Row MeanRow(const Row& a, const Row& b) {
    Row m(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        m[i] = Mean(a[i], b[i]);
    return m;
}

// The truncated mean of a sum of `count` values: most boxes of a video
// reduction hold one or two pixels, which need no division.
inline BYTE Quotient(DWORD sum, DWORD count) {
    return static_cast<BYTE>(count == 1 ? sum : count == 2 ? sum >> 1 : sum / count);
}

// Box averages of a row made narrower.
void NarrowRow(const BYTE* source, LONG sourceWidth, BYTE* destination, LONG width, long long xstep) {
    // Each destination pixel takes source pixels until pos, the source length consumed, catches up
    // with acc, the length owed. Reducing 5 pixels to 2 has a step of 250000: the first box takes
    // pixels 0 to 2 (pos 300000), the second pixels 3 and 4 (pos 500000). What one box takes too
    // much is thus taken off the next.
    long long acc = 0, pos = 0;
    LONG index = 0;
    for (LONG k = 0; k < width; ++k) {
        DWORD sum[3];
        const BYTE* p = source + 3 * static_cast<size_t>(std::min(index, sourceWidth - 1));
        sum[0] = p[0];
        sum[1] = p[1];
        sum[2] = p[2];
        DWORD count = 1;
        ++index;
        acc += xstep;
        pos += kUnit;
        if (acc >= pos) {
            // The limit on the index ends the last box at the row's end, and count then holds just
            // the pixels really added, so the mean stays right.
            while (pos < acc && index < sourceWidth) {
                const BYTE* q = source + 3 * static_cast<size_t>(index);
                sum[0] += q[0];
                sum[1] += q[1];
                sum[2] += q[2];
                ++count;
                ++index;
                pos += kUnit;
            }
        }
        BYTE* d = destination + 3 * static_cast<size_t>(k);
        d[0] = Quotient(sum[0], count);
        d[1] = Quotient(sum[1], count);
        d[2] = Quotient(sum[2], count);
    }
}

// A row made wider: doubled (each pixel followed by the mean of it and the
// next) while the factor allows, then the missing pixels inserted as means
// of their neighbours.
void WidenRow(const BYTE* source, LONG sourceWidth, BYTE* destination, LONG width, LONG factor) {
    Row row(source, source + 3 * static_cast<size_t>(sourceWidth));
    LONG length = sourceWidth;
    // Halving the factor with the fraction dropped gives the largest power of two that fits:
    // factor 3 doubles once, factor 4 twice. Afterwards the row is not longer than the target, and
    // the target is less than twice the row.
    while (factor > 1) {
        Row doubled(row.size() * 2);
        for (LONG i = 0; i < length; ++i) {
            // The last pixel has no right neighbour and is paired with itself, so it appears
            // twice.
            LONG next = i + 1 < length ? i + 1 : i;
            for (int c = 0; c < 3; ++c) {
                doubled[6 * i + c] = row[3 * i + c];
                doubled[6 * i + 3 + c] = Mean(row[3 * i + c], row[3 * next + c]);
            }
        }
        row.swap(doubled);
        length *= 2;
        factor /= 2;
    }
    long long step = length * kUnit / width;
    // A full step means there is nothing to insert. The smaller length is copied because the
    // division truncates: 200001 pixels going to 200000 also give a step of exactly one unit and
    // arrive here with factor 0.
    if (step >= kUnit) {
        std::memcpy(destination, row.data(), 3 * static_cast<size_t>(std::min(length, width)));
        return;
    }
    long long acc = 0;
    LONG written = 0;
    auto put = [&](const BYTE* p) {
        std::memcpy(destination + 3 * static_cast<size_t>(written), p, 3);
        ++written;
        acc += step;
    };
    for (LONG i = 0; i < length && written < width; ++i) {
        // A mean goes in before pixel i while the output so far covers less than i source pixels.
        // Widening 2 pixels to 3 has a step of 66666: pixel 0 is put, 66666 is short of 100000, so
        // the mean follows, then pixel 1. Pixel 0 has no left neighbour, hence the test on i.
        while (i > 0 && acc < i * kUnit && written < width) {
            BYTE m[3];
            for (int c = 0; c < 3; ++c)
                m[c] = Mean(row[3 * (i - 1) + c], row[3 * i + c]);
            put(m);
        }
        if (written < width)
            put(&row[3 * i]);
    }
    // Repeating the last pixel fills any places the accumulator left open, so the destination row
    // is always written to its full width.
    while (written < width)
        put(&row[3 * (length - 1)]);
}

// One doubling pass of the vertical enlargement. A bottom-up pass puts the
// mean of each row and the row above it above the row (a copy of the first
// row above it); a top-down pass puts the mean with the row below it below
// the row (a copy of the last row below it).
std::vector<Row> DoubleRows(const std::vector<Row>& rows, bool bottomUp) {
    std::vector<Row> out;
    size_t n = rows.size();
    // The result has exactly twice the rows. From rows A and B a bottom-up pass gives A, A, mean,
    // B and a top-down pass gives A, mean, B, B; the extra copy lands at the end where the pass
    // has no neighbour to mix in.
    out.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        if (bottomUp) {
            out.push_back(i == 0 ? rows[0] : MeanRow(rows[i - 1], rows[i]));
            out.push_back(rows[i]);
        } else {
            out.push_back(rows[i]);
            out.push_back(i + 1 < n ? MeanRow(rows[i], rows[i + 1]) : rows[i]);
        }
    }
    return out;
}

// The last pass of the vertical enlargement: every row once, and a mean row
// next to it in the writing direction whenever the accumulator falls short
// of the row position, until height rows are written.
std::vector<Row> SpreadRows(const std::vector<Row>& rows, LONG height, bool bottomUp) {
    long long n = static_cast<long long>(rows.size());
    // Each row yields one or two output rows, so the caller must first double until height is less
    // than twice the row count. Spreading 2 rows to 3 has a step of 66666: after the first row acc
    // is short of 100000 and a mean follows, then the second row completes the three.
    long long step = n * kUnit / height;
    std::vector<Row> out;
    out.reserve(static_cast<size_t>(height));
    long long acc = 0, pos = 0;
    for (long long k = 0; k < n && static_cast<LONG>(out.size()) < height; ++k) {
        size_t i = static_cast<size_t>(bottomUp ? n - 1 - k : k);
        out.push_back(rows[i]);
        pos += kUnit;
        acc += step;
        if (acc < pos && static_cast<LONG>(out.size()) < height) {
            if (bottomUp)
                out.push_back(i > 0 ? MeanRow(rows[i], rows[i - 1]) : rows[i]);
            else
                out.push_back(i + 1 < rows.size() ? MeanRow(rows[i], rows[i + 1]) : rows[i]);
            acc += step;
        }
    }
    // A remainder is filled with the last row written. This needs at least one row in out, which
    // holds because the caller passes at least one row and a height above zero.
    while (static_cast<LONG>(out.size()) < height)
        out.push_back(out.back());
    // A bottom-up pass collected its rows starting from the last one, so they are turned round to
    // put row 0 first again.
    if (bottomUp)
        std::reverse(out.begin(), out.end());
    return out;
}

// Resamples a 24-bit image into result, which has room for width x height.
void Resample24(const Qimg& src, Qimg& result, LONG width, LONG height) {
    const LONG sw = src.Width, sh = src.Height;
    // Both images are taken as 3 bytes per pixel without row padding. The source is read while the
    // result is written, so the two must not share pixels; ImgResample sees to that.
    const LONG srcRow = sw * 3;
    long long xstep = sw * kUnit / width;
    LONG hfactor = width / sw;
    long long ystep = sh * kUnit / height;
    LONG vfactor = height / sh;

    // Vertical reduction: each row the mean of the source rows it covers.
    Qimg reduced;
    const Qimg* rows = &src;
    LONG rowCount = sh;
    // The factor is 0 just when height is below the source height. Reducing the rows first means
    // that the horizontal pass has only height rows to treat.
    if (vfactor == 0) {
        _imgalloc_(reduced, sw, height, "IMGBasic.ImgResample.ih3", __LINE__, 24);
        std::vector<DWORD> sums(static_cast<size_t>(srcRow));
        long long acc = 0, pos = 0;
        LONG s = 0;
        for (LONG r = 0; r < height; ++r) {
            LONG current = std::min(s, sh - 1);
            const BYTE* first = RowAt(src, srcRow, current);
            BYTE* out = RowAt(reduced, srcRow, r);
            acc += ystep;
            pos += kUnit;
            // Chosen when the row covers more than one and at most two source rows, which needs no
            // sums. Reducing 3 rows to 2 has a step of 150000: row 0 becomes the mean of source
            // rows 0 and 1, pos reaches 200000, and row 1 is then a plain copy of source row 2.
            if (pos < acc && pos + kUnit >= acc && current + 1 < sh) {
                // Two rows: their mean.
                ++current;
                pos += kUnit;
                const BYTE* next = RowAt(src, srcRow, current);
                for (LONG i = 0; i < srcRow; ++i)
                    out[i] = static_cast<BYTE>((first[i] + next[i]) >> 1);
            } else if (pos < acc) {
                for (LONG i = 0; i < srcRow; ++i)
                    sums[i] = first[i];
                DWORD count = 1;
                // Longer boxes are summed in DWORDs, since a byte could not hold the total.
                // Reducing 5 rows to 2 takes rows 0 to 2 here, and rows 3 and 4 by the branch
                // above.
                while (pos < acc && current + 1 < sh) {
                    ++current;
                    const BYTE* next = RowAt(src, srcRow, current);
                    for (LONG i = 0; i < srcRow; ++i)
                        sums[i] += next[i];
                    ++count;
                    pos += kUnit;
                }
                for (LONG i = 0; i < srcRow; ++i)
                    out[i] = static_cast<BYTE>(sums[i] / count);
            } else {
                std::memcpy(out, first, static_cast<size_t>(srcRow));
            }
            // The next box starts after the last row used, so no source row is counted twice.
            s = current + 1;
        }
        rows = &reduced;
        rowCount = height;
    }

    const size_t dstRow = 3 * static_cast<size_t>(width);
    // True after a reduction, where rowCount was set to height, and when the heights were equal
    // from the start. The rows can then go straight into the result without a second buffer.
    if (rowCount >= height) {
        // No vertical enlargement: the horizontal pass writes the result.
        for (LONG r = 0; r < height; ++r) {
            const BYTE* in = RowAt(*rows, srcRow, r);
            BYTE* out = result.Pixels + r * dstRow;
            if (xstep > kUnit)
                NarrowRow(in, sw, out, width, xstep);
            else
                WidenRow(in, sw, out, width, hfactor);
        }
        ImgFree(reduced);
        return;
    }

    // Horizontal pass.
    std::vector<Row> scaled(static_cast<size_t>(rowCount), Row(3 * static_cast<size_t>(width)));
    for (LONG r = 0; r < rowCount; ++r) {
        const BYTE* in = RowAt(*rows, srcRow, r);
        if (xstep > kUnit)
            NarrowRow(in, sw, scaled[r].data(), width, xstep);
        else
            WidenRow(in, sw, scaled[r].data(), width, hfactor);
    }
    ImgFree(reduced);

    // Vertical enlargement: doubling passes of alternating direction, the
    // first bottom-up, then one spreading pass in the next direction.
    if (rowCount < height) {
        // Enlarging 2 rows to 9 has factor 4: a bottom-up pass gives 4 rows, a top-down pass 8,
        // and a bottom-up spread the ninth. Changing the direction puts the repeated edge row at
        // the top in one pass and at the bottom in the next.
        bool bottomUp = true;
        while (vfactor > 1) {
            scaled = DoubleRows(scaled, bottomUp);
            bottomUp = !bottomUp;
            vfactor /= 2;
        }
        // Not needed when the height is the row count times a power of two, such as 2 rows to 8.
        if (static_cast<LONG>(scaled.size()) < height)
            scaled = SpreadRows(scaled, height, bottomUp);
    }
    for (LONG r = 0; r < height && r < static_cast<LONG>(scaled.size()); ++r)
        std::memcpy(result.Pixels + r * dstRow, scaled[r].data(), dstRow);
}

} // namespace

void AutoPut_(LONG code, Qimg& source, Qimg& destination, LONG x, LONG y, DWORD keyColor) {
    Monitored("IMGBasic.AutoPut_", [&] {
        // The position must lie inside the destination, so the column and row counts below cannot
        // become negative. A source that reaches beyond the right or bottom edge is allowed and is
        // clipped.
        if (&source == &destination || x < 0 || y < 0 || x >= destination.Width || y >= destination.Height)
            return;
        QimgOpInfo info;
        ImgInfo(info, code);
        QimgOpState state;
        // The destination's own size is passed as the size of the result, because the picture is
        // laid into it and must not resize it.
        ImgInitEx(info, state, &source, &destination, destination.Width, destination.Height);
        const Qimg& src = *state.Src;
        Qimg& dst = *state.Dst;
        LONG bpp = dst.BytesPerPixel;
        // A source 100 pixels wide put at x = 50 into a destination 120 wide copies min(100, 70) =
        // 70 columns.
        LONG columns = std::min(src.Width, dst.Width - x);
        LONG rows = std::min(src.Height, dst.Height - y);
        for (LONG i = 0; i < rows; ++i) {
            const BYTE* s = RowAt(src, state.SrcRowBytes, i);
            BYTE* d = RowAt(dst, state.DstRowBytes, y + i) + static_cast<size_t>(x) * bpp;
            // The sprite has to test each pixel against the key; an insert moves the whole clipped
            // row at once.
            if (code == kImgOpSprite) {
                for (LONG k = 0; k < columns; ++k, s += bpp, d += bpp)
                    if (!PixelIsKey(s, bpp, keyColor))
                        std::memcpy(d, s, static_cast<size_t>(bpp));
            } else {
                std::memcpy(d, s, static_cast<size_t>(columns) * bpp);
            }
        }
        ImgDone(state);
    });
}

void ImgInsert(Qimg& source, Qimg& destination, LONG x, LONG y) {
    AutoPut_(kImgOpInsert, source, destination, x, y, 0);
}

void ImgSprite(Qimg& source, Qimg& destination, LONG x, LONG y, DWORD keyColor) {
    AutoPut_(kImgOpSprite, source, destination, x, y, keyColor);
}

void ImgCrop(Qimg& source, Qimg& destination, LONG x, LONG y, LONG width, LONG height) {
    Monitored("IMGBasic.ImgCrop", [&] {
        if (x < 0 || y < 0 || x >= source.Width || y >= source.Height || width <= 0 || height <= 0)
            return;
        // Asking for 50 columns at x = 80 of a source 100 wide gives 20. The cut comes before
        // ImgInitEx so that the destination gets the size that is really copied.
        width = std::min(width, source.Width - x);
        height = std::min(height, source.Height - y);
        QimgOpInfo info;
        ImgInfo(info, kImgOpCrop);
        QimgOpState state;
        ImgInitEx(info, state, &source, &destination, width, height);
        const Qimg& src = *state.Src;
        Qimg& dst = *state.Dst;
        LONG bpp = dst.BytesPerPixel;
        // Going from the top down with memmove also works if both records share one buffer: a
        // source row never starts before its destination row, so no row is overwritten before it
        // has been read.
        for (LONG i = 0; i < height; ++i)
            std::memmove(RowAt(dst, state.DstRowBytes, i),
                         RowAt(src, state.SrcRowBytes, y + i) + static_cast<size_t>(x) * bpp,
                         static_cast<size_t>(width) * bpp);
        ImgDone(state);
    });
}

void ImgFlipV(Qimg& source, Qimg& destination) {
    Monitored("IMGBasic.ImgFlipV", [&] {
        QimgOpInfo info;
        ImgInfo(info, kImgOpFlipV);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        // Without a source record in the state there is nothing to flip, and ImgDone is not called
        // either.
        if (!state.Src)
            return;
        const Qimg& src = *state.Src;
        Qimg& dst = *state.Dst;
        LONG rowBytes = state.SrcRowBytes;
        LONG h = src.Height;
        // In place, rows are exchanged in pairs through a one-row buffer. With 5 rows the pairs
        // are 0 and 4, 1 and 3, and row 2 stays; running on to h would exchange each pair back
        // again.
        if (&src == &dst) {
            std::vector<BYTE> row(static_cast<size_t>(rowBytes));
            for (LONG i = 0; i < h / 2; ++i) {
                BYTE* a = RowAt(dst, rowBytes, i);
                BYTE* b = RowAt(dst, rowBytes, h - 1 - i);
                std::memcpy(row.data(), a, row.size());
                std::memcpy(a, b, row.size());
                std::memcpy(b, row.data(), row.size());
            }
        } else {
            for (LONG i = 0; i < h; ++i)
                std::memcpy(RowAt(dst, rowBytes, h - 1 - i), RowAt(src, rowBytes, i),
                            static_cast<size_t>(rowBytes));
        }
        ImgDone(state);
    });
}

void ImgFlipH(Qimg& source, Qimg& destination) {
    Monitored("IMGBasic.ImgFlipH", [&] {
        QimgOpInfo info;
        ImgInfo(info, kImgOpFlipH);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        if (!state.Src)
            return;
        const Qimg& src = *state.Src;
        Qimg& dst = *state.Dst;
        LONG bpp = src.BytesPerPixel;
        LONG w = src.Width;
        for (LONG y = 0; y < src.Height; ++y) {
            const BYTE* s = RowAt(src, state.SrcRowBytes, y);
            BYTE* d = RowAt(dst, state.DstRowBytes, y);
            // In place, only the left half is walked, exchanging pixel i with w - 1 - i byte by
            // byte, which keeps the channel order inside a pixel. With separate records each pixel
            // is simply copied to its mirrored column.
            if (&src == &dst) {
                for (LONG i = 0; i < w / 2; ++i)
                    for (LONG c = 0; c < bpp; ++c)
                        std::swap(d[i * bpp + c], d[(w - 1 - i) * bpp + c]);
            } else {
                for (LONG i = 0; i < w; ++i)
                    std::memcpy(d + static_cast<size_t>(w - 1 - i) * bpp, s + static_cast<size_t>(i) * bpp,
                                static_cast<size_t>(bpp));
            }
        }
        ImgDone(state);
    });
}

void ImgResize(Qimg& source, Qimg& destination, LONG width, LONG height) {
    Monitored("IMGBasic.ImgResize", [&] {
        // The sizes are divisors below, and an empty source has no pixel to repeat, so such calls
        // set an error and leave the destination as it was.
        if (width <= 0 || height <= 0 || source.Width <= 0 || source.Height <= 0 || !source.Pixels) {
            ErrSet(kErrFamilyImage, 6, __LINE__);
            return;
        }
        QimgOpInfo info;
        ImgInfo(info, kImgOpResize);
        QimgOpState state;
        ImgInitEx(info, state, &source, &destination, width, height);
        const Qimg& src = *state.Src;
        Qimg& dst = *state.Dst;
        LONG bpp = src.BytesPerPixel;
        std::vector<LONG> columns = ResizeColumns(src.Width, width);
        long long ystep = src.Height * kUnit / height;
        if (ystep > kUnit) {
            // The next source row is the first one at or beyond acc. Going from 5 rows to 2 the
            // step is 250000: source row 0 is used, s moves on to 3 because 200000 is still below
            // 250000, and row 3 is used.
            long long acc = 0;
            LONG s = 0;
            for (LONG d = 0; d < height && s < src.Height; ++d) {
                ScaleRow(RowAt(src, state.SrcRowBytes, s), RowAt(dst, state.DstRowBytes, d), columns, bpp);
                acc += ystep;
                while (s * kUnit < acc)
                    ++s;
            }
        } else {
            long long acc = 0;
            LONG d = 0;
            for (LONG s = 0; s < src.Height && d < height; ++s) {
                ScaleRow(RowAt(src, state.SrcRowBytes, s), RowAt(dst, state.DstRowBytes, d), columns, bpp);
                acc += ystep;
                ++d;
                // Repeats copy the destination row just written, which is already scaled. Going
                // from 2 rows to 5 the step is 40000: source row 0 fills rows 0 to 2 and source
                // row 1 rows 3 and 4. The truncated step cannot reach the source's end before the
                // last destination row, so all rows get filled.
                while (d < height && acc < (s + 1) * kUnit) {
                    std::memcpy(RowAt(dst, state.DstRowBytes, d), RowAt(dst, state.DstRowBytes, d - 1),
                                static_cast<size_t>(state.DstRowBytes));
                    acc += ystep;
                    ++d;
                }
            }
        }
        ImgDone(state);
    });
}

void ImgResample(Qimg& source, Qimg& destination, LONG width, LONG height) {
    Monitored("IMGBasic.ImgResample", [&] {
        if (width <= 0 || height <= 0 || source.Width <= 0 || source.Height <= 0 || !source.Pixels) {
            ErrSet(kErrFamilyImage, 6, __LINE__);
            return;
        }
        QimgOpInfo info;
        ImgInfo(info, kImgOpResample);
        QimgOpState state;
        ImgInitEx(info, state, &source, &destination, width, height);
        if (state.Src == state.Dst) {
            // Resampling a record into itself: the result is built apart and
            // then exchanged into the record.
            Qimg result;
            _imgalloc_(result, width, height, "IMGBasic.ImgResample.result", __LINE__, 24);
            Resample24(*state.Src, result, width, height);
            ImgXchg(*state.Dst, result);
            // After the exchange the local record holds what the destination held before, and that
            // is what gets released here.
            ImgFree(result);
        } else {
            Resample24(*state.Src, *state.Dst, width, height);
        }
        ImgDone(state);
    });
}

void ImgRotateSize(LONG width, LONG height, LONG code, LONG& newWidth, LONG& newHeight) {
    // ImgRotate calls this before it opens its state, so a caller that computes the size here gets
    // the size the turned image will have.
    if (code == 1 || code == 3) {
        newWidth = height;
        newHeight = width;
    } else {
        newWidth = width;
        newHeight = height;
    }
}

void ImgRotate(Qimg& source, Qimg& destination, LONG code) {
    Monitored("IMGBasic.ImgRotate", [&] {
        // A half turn is both flips. The second one works in place on the destination, so the
        // source is read only by the first.
        if (code == 2) {
            ImgFlipH(source, destination);
            ImgFlipV(destination, destination);
            return;
        }
        if (code != 1 && code != 3) {
            ImgCopy(source, destination);
            return;
        }
        QimgOpInfo info;
        ImgInfo(info, kImgOpRotate);
        LONG newWidth, newHeight;
        ImgRotateSize(source.Width, source.Height, code, newWidth, newHeight);
        QimgOpState state;
        ImgInitEx(info, state, &source, &destination, newWidth, newHeight);
        const Qimg& src = *state.Src;
        Qimg& dst = *state.Dst;
        LONG bpp = src.BytesPerPixel;
        LONG w = src.Width, h = src.Height;
        // Here i is the destination row and k its column. For code 1 destination row 0 is the
        // source's left column read from the bottom up; for code 3 it is the right column read
        // from the top down. A 3 x 2 source thus fills 3 rows of 2 pixels.
        for (LONG i = 0; i < w; ++i) {
            BYTE* d = RowAt(dst, state.DstRowBytes, i);
            for (LONG k = 0; k < h; ++k) {
                LONG column = code == 1 ? i : w - 1 - i;
                LONG row = code == 1 ? h - 1 - k : k;
                std::memcpy(d + static_cast<size_t>(k) * bpp,
                            RowAt(src, state.SrcRowBytes, row) + static_cast<size_t>(column) * bpp,
                            static_cast<size_t>(bpp));
            }
        }
        ImgDone(state);
    });
}

void ImgSwapRB(Qimg& source, Qimg& destination) {
    Monitored("IMGBasic.ImgSwapRB", [&] {
        QimgOpInfo info;
        ImgInfo(info, kImgOpSwapRB);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        if (!state.Src)
            return;
        for (LONG i = 0; i < state.SrcCount; ++i) {
            const BYTE* s = state.SrcData + 3 * static_cast<size_t>(i);
            BYTE* d = state.DstData + 3 * static_cast<size_t>(i);
            // Both outer bytes are read before either is written, so the swap also works when
            // source and destination data are the same.
            BYTE first = s[0], third = s[2];
            d[1] = s[1];
            d[0] = third;
            d[2] = first;
        }
        ImgDone(state);
    });
}

void MakeQimg(Qimg& image, const BYTE* pixels, LONG width, LONG height, LONG bitsPerPixel, LONG stride,
              bool topDown) {
    Monitored("IMGBasic.MakeQimg", [&] {
        _imgalloc_(image, width, height, "IMGBasic.MakeQimg.img", __LINE__, bitsPerPixel);
        size_t rowBytes = static_cast<size_t>(image.Width) * image.BytesPerPixel;
        // Only rows in the image's own order and without padding form one block. Five 24-bit
        // pixels take 15 bytes, so rows padded to 16 go through the loop below and the padding
        // byte is left behind.
        if (stride == static_cast<LONG>(rowBytes) && topDown) {
            std::memcpy(image.Pixels, pixels, rowBytes * image.Height);
            return;
        }
        for (LONG i = 0; i < image.Height; ++i) {
            // For bottom-up data image row 0 comes from the last stored row, so the image is
            // always held with its top row first.
            LONG from = topDown ? i : image.Height - 1 - i;
            std::memcpy(image.Pixels + i * rowBytes, pixels + static_cast<size_t>(from) * stride, rowBytes);
        }
    });
}

namespace {
constexpr LONG kFnHeaderBytes = 16;

// Building the value byte by byte works at any address and on any byte order. A set top bit gives
// a negative number.
LONG ReadLong(const BYTE* p) {
    return static_cast<LONG>(static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
                             (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24));
}
} // namespace

bool ImgFnInfo(const BYTE* packed, LONG packedBytes, LONG& width, LONG& height, LONG& bitsPerPixel) {
    TraceScope trace("IMGBasic.ImgFnInfo");
    // The results are cleared first, so a caller that gets false finds zeros in them and no values
    // from a rejected header.
    width = height = bitsPerPixel = 0;
    if (!packed || packedBytes < kFnHeaderBytes)
        return false;
    LONG w = ReadLong(packed), h = ReadLong(packed + 4), bpp = ReadLong(packed + 8);
    if (w <= 0 || h <= 0 || bpp < 1 || bpp > 4 || static_cast<long long>(w) * h * bpp > 0x7fffffffll)
        return false;
    width = w;
    height = h;
    // The header counts bytes per pixel but the caller is given bits: 3 becomes 24.
    bitsPerPixel = 8 * bpp;
    return true;
}

void ImgFromFn(const BYTE* packed, LONG packedBytes, Qimg& image) {
    Monitored("IMGBasic.ImgFromFn", [&] {
        LONG width, height, bits;
        if (!ImgFnInfo(packed, packedBytes, width, height, bits)) {
            ErrSet(kErrFamilyImage, 4, __LINE__);
            return;
        }
        LONG bpp = bits / 8;
        bool isPacked = ReadLong(packed + 12) != 0;
        // The pixels start at byte 16, or at byte 784 when the 768-byte palette of a one-byte
        // image comes between.
        LONG offset = kFnHeaderBytes + (bpp == 1 ? 768 : 0);
        long long raw = static_cast<long long>(width) * height * bpp;
        // The raw form has a known length and must be there in full. The length of a packed block
        // does not follow from the header, so the decoder is given the number of bytes left
        // instead.
        if (packedBytes < offset || (!isPacked && packedBytes - offset < raw)) {
            ErrSet(kErrFamilyImage, 9, __LINE__);
            return;
        }
        // The record is allocated before the pixels are fetched because the decoder writes
        // straight into its pixel block.
        _imgalloc_(image, width, height, "IMGBasic.ImgFromFn.img", __LINE__, bits);
        if (bpp == 1)
            std::memcpy(image.Palette, packed + kFnHeaderBytes, 768);
        if (isPacked)
            HVDCBestDecode(packed + offset, packedBytes - offset, image.Pixels, width, bpp, height);
        else
            std::memcpy(image.Pixels, packed + offset, static_cast<size_t>(raw));
    });
}

} // namespace framemill
