/*
 * Reduces the colours of one or more images to a palette of at most 256 entries by median cut and
 * maps images onto it. The order of calls is PalInit, PalCountColors for each image, PalReduce,
 * PalRemap for each image, PalDone. They all share one working record behind a static pointer, so
 * only one palette can be in work at a time. Its histogram changes meaning on the way: PalReduce
 * turns the counts into palette indices, so new counting needs PalClearVars first. ConvTo8bit runs
 * the whole course for a single image and sets a record already in use aside.
 */
#include "converter/engine/image/PalOpt.h"

#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "platform/base/Macros.h"

namespace framemill {

namespace {

// Six bits per channel give 262144 cells, so colours that differ only in the low two bits of a
// channel share one cell.
constexpr LONG kCells = 64 * 64 * 64;
constexpr LONG kEmpty = -1;
constexpr LONG kCountMax = 2147483647;

// A box of the median cut, in cell coordinates (0-63, limits inclusive).
struct QPalBox {
    LONG rMin, rMax, gMin, gMax, bMin, bMax;
    // Extents are the maximum minus the minimum, so a box one plane thick has 0 there and cannot
    // be split along that axis.
    LONG rExt, gExt, bExt;
    // -1 when at least one extent is above 0, else 0.
    LONG splittable;
    LONG volume;
    // Counts the occupied cells, not the pixels in them.
    LONG colors;
};

// The working record. A histogram cell holds -1 when empty, else the pixel
// count minus one; after PalReduce it holds the palette index of its
// colours (the inverse map).
struct QPalQuant {
    LONG histogram[kCells];
    // The number of occupied cells, worked out by PalReduce; it decides whether boxes must be cut
    // at all.
    LONG distinct;
    BYTE palette[768];
    // Maps a channel value to the one stored in the palette: 0 to 3 become 0, others stay. Very
    // dark means thus turn into true black.
    LONG correction[256];
    LONG boxCount;
    QPalBox boxes[256];
    LONG desired;
};

// Returns a reference, so callers can let the allocator fill the pointer, reset it or exchange it.
QPalQuant*& QuantVar() {
    static QPalQuant* quant = nullptr;
    return quant;
}

// The working record, or null when there is none. A record released by a
// failed monitored block is forgotten rather than used.
QPalQuant* Quant() {
    QPalQuant*& quant = QuantVar();
    if (quant && MemFind(quant, kMemMatchBoth) == kUnsetMark)
        quant = nullptr;
    return quant;
}

inline LONG CellIndex(LONG r6, LONG g6, LONG b6) {
    // Red varies fastest: cell (1, 2, 3) is 1 + 128 + 12288 = 12417. CreateLowPalette takes the
    // index apart again and relies on this layout.
    return r6 + 64 * g6 + 4096 * b6;
}

// The cell of a colour of 8-bit channels.
inline LONG CellOf(BYTE r, BYTE g, BYTE b) {
    return CellIndex(r >> 2, g >> 2, b >> 2);
}

inline void AddCount(LONG& cell, long long n) {
    // Adding 5 pixels to an empty cell gives 4, the count minus one. The sum is formed in 64 bits
    // and stops at the largest LONG, so a full cell cannot wrap round and look empty.
    long long v = static_cast<long long>(cell) + n;
    cell = v > kCountMax ? kCountMax : static_cast<LONG>(v);
}

inline void AddOne(LONG& cell) {
    if (cell != kCountMax)
        ++cell;
}

void Count8(QPalQuant& q, const Qimg& image) {
    // Pixels are counted by index first, so each palette entry is turned into a cell only once.
    // Entries that no pixel uses are skipped and do not claim a place in the new palette; entries
    // that fall in the same cell add up.
    std::vector<long long> counts(256, 0);
    LONG n = image.Width * image.Height;
    for (LONG i = 0; i < n; ++i)
        ++counts[image.Pixels[i]];
    for (int i = 0; i < 256; ++i) {
        if (!counts[i])
            continue;
        const BYTE* e = image.Palette + 3 * i;
        AddCount(q.histogram[CellOf(e[2], e[1], e[0])], counts[i]);
    }
}

bool PlaneHasColor(const QPalQuant& q, int axis, LONG v, const QPalBox& box) {
    LONG r0 = box.rMin, r1 = box.rMax, g0 = box.gMin, g1 = box.gMax, b0 = box.bMin, b1 = box.bMax;
    // Fixing one axis at v leaves a plane of the box; the search ends at the first occupied cell.
    if (axis == 0)
        r0 = r1 = v;
    else if (axis == 1)
        g0 = g1 = v;
    else
        b0 = b1 = v;
    for (LONG b = b0; b <= b1; ++b)
        for (LONG g = g0; g <= g1; ++g)
            for (LONG r = r0; r <= r1; ++r)
                if (q.histogram[CellIndex(r, g, b)] != kEmpty)
                    return true;
    return false;
}

// Narrows a box to the planes that hold counted cells, red, green then blue,
// and computes its extents, volume and colour count.
void ShrinkBox(QPalQuant& q, QPalBox& box) {
    LONG* limits[3][2] = {{&box.rMin, &box.rMax}, {&box.gMin, &box.gMax}, {&box.bMin, &box.bMax}};
    // Later axes search only within the limits already narrowed, which shortens their scans. A box
    // without any occupied cell keeps its limits, since no plane is found.
    for (int axis = 0; axis < 3; ++axis) {
        LONG& lo = *limits[axis][0];
        LONG& hi = *limits[axis][1];
        for (LONG v = lo; v <= hi; ++v)
            if (PlaneHasColor(q, axis, v, box)) {
                lo = v;
                break;
            }
        for (LONG v = hi; v >= lo; --v)
            if (PlaneHasColor(q, axis, v, box)) {
                hi = v;
                break;
            }
    }
    box.rExt = box.rMax - box.rMin;
    box.gExt = box.gMax - box.gMin;
    box.bExt = box.bMax - box.bMin;
    box.splittable = (box.rExt > 0 || box.gExt > 0 || box.bExt > 0) ? -1 : 0;
    // A weighted squared diagonal in which green counts most and blue least, as in Nearest:
    // extents of 10 on all axes give 400 + 900 + 100 = 1400.
    box.volume = 4 * box.rExt * box.rExt + 9 * box.gExt * box.gExt + box.bExt * box.bExt;
    LONG colors = 0;
    for (LONG b = box.bMin; b <= box.bMax; ++b)
        for (LONG g = box.gMin; g <= box.gMax; ++g)
            for (LONG r = box.rMin; r <= box.rMax; ++r)
                if (q.histogram[CellIndex(r, g, b)] != kEmpty)
                    ++colors;
    box.colors = colors;
}

LONG FindLargest(const QPalQuant& q, bool byVolume) {
    // Stays -1 when no box can be split, which tells SplitBoxes to stop early. On a tie the box
    // with the lower number wins.
    LONG found = -1;
    LONG largest = 0;
    for (LONG i = 0; i < q.boxCount; ++i) {
        const QPalBox& box = q.boxes[i];
        LONG value = byVolume ? box.volume : box.colors;
        if (box.splittable && value > largest) {
            largest = value;
            found = i;
        }
    }
    return found;
}

void SplitBoxes(QPalQuant& q) {
    QPalBox& first = q.boxes[0];
    first = QPalBox{0, 63, 0, 63, 0, 63, 0, 0, 0, 0, 0, 0};
    ShrinkBox(q, first);
    q.boxCount = 1;
    while (q.boxCount < q.desired) {
        // The first half of the boxes is chosen by colour count and the rest by volume. With 256
        // desired, the count decides up to 128 boxes and the volume from 129 on, so a large but
        // thinly filled region also gets entries.
        LONG pick = FindLargest(q, q.desired < 2 * q.boxCount);
        if (pick < 0)
            break;
        QPalBox& old = q.boxes[pick];
        QPalBox& added = q.boxes[q.boxCount];
        added = old;
        LONG *oldMax, *addedMin;
        LONG lo, hi;
        // The longest axis is cut, by plain extents without weights. Green wins a tie with either
        // of the others, and red wins one with blue.
        if (old.gExt < old.rExt) {
            if (old.rExt < old.bExt) {
                lo = old.bMin, hi = old.bMax, oldMax = &old.bMax, addedMin = &added.bMin;
            } else {
                lo = old.rMin, hi = old.rMax, oldMax = &old.rMax, addedMin = &added.rMin;
            }
        } else if (old.gExt < old.bExt) {
            lo = old.bMin, hi = old.bMax, oldMax = &old.bMax, addedMin = &added.bMin;
        } else {
            lo = old.gMin, hi = old.gMax, oldMax = &old.gMax, addedMin = &added.gMin;
        }
        // Limits 10 to 15 are cut into 10 to 12 and 13 to 15. Both end planes hold a colour after
        // ShrinkBox, so neither half is empty, and the two halves do not overlap.
        LONG mid = (lo + hi) / 2;
        *oldMax = mid;
        *addedMin = mid + 1;
        ShrinkBox(q, old);
        ShrinkBox(q, added);
        ++q.boxCount;
    }
}

inline void SetEntry(QPalQuant& q, LONG index, LONG r, LONG g, LONG b) {
    // Entries are stored blue, green, red, although the parameters come in the order red, green,
    // blue.
    q.palette[3 * index] = static_cast<BYTE>(b);
    q.palette[3 * index + 1] = static_cast<BYTE>(g);
    q.palette[3 * index + 2] = static_cast<BYTE>(r);
}

// Palette entry i is the pixel-weighted mean colour of box i; every cell of
// the box then maps to i.
void ProcessBox(QPalQuant& q, LONG i) {
    const QPalBox& box = q.boxes[i];
    double total = 0, rSum = 0, gSum = 0, bSum = 0;
    for (LONG b = box.bMin; b <= box.bMax; ++b)
        for (LONG g = box.gMin; g <= box.gMax; ++g)
            for (LONG r = box.rMin; r <= box.rMax; ++r) {
                LONG& cell = q.histogram[CellIndex(r, g, b)];
                if (cell != kEmpty) {
                    // The stored value is the pixel count minus one, so one is added back.
                    double n = static_cast<double>(cell) + 1.0;
                    total += n;
                    rSum += n * r;
                    gSum += n * g;
                    bSum += n * b;
                }
                // Empty cells of the box get the index too, so a colour met later inside the box
                // needs no search. Boxes do not overlap, so overwriting these counts does not
                // disturb the boxes still to come.
                cell = i;
            }
    if (total == 0)
        total = 1;
    // Multiplying by 4 takes the six-bit mean back to eight bits before the fraction is cut: a
    // mean of 10.5 gives 42. The largest value is 4 * 63 = 252, which lies within the correction
    // table.
    auto channel = [&](double sum) { return q.correction[static_cast<LONG>(4.0 * sum / total)]; };
    SetEntry(q, i, channel(rSum), channel(gSum), channel(bSum));
}

void CreateHighPalette(QPalQuant& q) {
    for (LONG i = 0; i < q.boxCount; ++i)
        ProcessBox(q, i);
}

void CreateLowPalette(QPalQuant& q) {
    // Used when the occupied cells are no more than the desired entries, so k stays below 256 and
    // each cell gets an entry of its own. Empty cells remain empty and are resolved by IndexOf
    // when a colour needs them.
    LONG k = 0;
    for (LONG index = 0; index < kCells; ++index) {
        LONG& cell = q.histogram[index];
        if (cell == kEmpty)
            continue;
        LONG r = index & 63, g = (index >> 6) & 63, b = index >> 12;
        SetEntry(q, k, q.correction[4 * r], q.correction[4 * g], q.correction[4 * b]);
        cell = k++;
    }
}

// The first of the desired entries nearest to the colour (red weighs 4,
// green 9, blue 1).
LONG Nearest(const QPalQuant& q, LONG r, LONG g, LONG b) {
    LONG best = 0;
    long long bestDistance = -1;
    // Entries that the reduction did not fill are white from PalReduce's memset and take part in
    // the search as well.
    for (LONG i = 0; i < q.desired; ++i) {
        const BYTE* e = q.palette + 3 * i;
        long long dr = r - e[2], dg = g - e[1], db = b - e[0];
        long long distance = 4 * dr * dr + 9 * dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

void SetDarkColorFirst(QPalQuant& q) {
    // The entry nearest to black changes places with entry 0. The cells must be renumbered in
    // step, or pixels would get each other's colours: with the dark entry at 17, cells holding 0
    // become 17 and cells holding 17 become 0.
    LONG dark = Nearest(q, 0, 0, 0);
    if (dark == 0)
        return;
    for (int c = 0; c < 3; ++c)
        std::swap(q.palette[c], q.palette[3 * dark + c]);
    for (LONG& cell : q.histogram) {
        if (cell == 0)
            cell = dark;
        else if (cell == dark)
            cell = 0;
    }
}

// The palette index of a colour: its cell's entry, or, for a colour whose
// cell was never counted, the nearest entry, kept in the cell.
inline BYTE IndexOf(QPalQuant& q, BYTE r, BYTE g, BYTE b) {
    LONG& cell = q.histogram[CellOf(r, g, b)];
    // The search uses the exact colour that arrives first; other colours of the same cell then
    // share its answer. Keeping the index makes the costly search happen once per cell.
    if (cell == kEmpty)
        cell = Nearest(q, r, g, b);
    return static_cast<BYTE>(cell);
}

void Remap8(QPalQuant& q, const Qimg& source, Qimg& destination) {
    // A pixel's colour depends only on its old index, so 256 lookups serve the whole image.
    BYTE map[256];
    for (int i = 0; i < 256; ++i) {
        const BYTE* e = source.Palette + 3 * i;
        map[i] = IndexOf(q, e[2], e[1], e[0]);
    }
    LONG n = source.Width * source.Height;
    for (LONG i = 0; i < n; ++i)
        destination.Pixels[i] = map[source.Pixels[i]];
}

void Remap24(QPalQuant& q, const Qimg& source, Qimg& destination) {
    LONG n = source.Width * source.Height;
    // The step is the source's pixel size, so the fourth byte of a 32-bit pixel is passed over.
    LONG step = source.BytesPerPixel;
    for (LONG i = 0; i < n; ++i) {
        const BYTE* p = source.Pixels + static_cast<size_t>(i) * step;
        destination.Pixels[i] = IndexOf(q, p[2], p[1], p[0]);
    }
}

// The share of an error passed on with a weight in sixteenths: exact up to
// 19, halved for 20 to 38, quartered for 39 to 57, nothing beyond.
void _MakeErrTable(LONG weight, LONG* table) {
    LONG part[20];
    for (int i = 0; i < 20; ++i)
        part[i] = static_cast<LONG>(RoundHalfEven(weight * i * 0.0625));
    // Each range starts again from the bottom of part, so the share is a sawtooth. For weight 7 an
    // error of 19 passes on 8, 20 passes on 0, 38 passes on 4, 57 passes on 2, and 58 nothing. The
    // table is centred on 256, so errors from -256 to 256 index it directly.
    for (LONG e = 0; e <= 256; ++e) {
        LONG v;
        if (e <= 18)
            v = part[e];
        else if (e == 19)
            v = part[19];
        else if (e <= 37)
            v = part[e - 19] / 2;
        else if (e == 38)
            v = part[19] / 2;
        else if (e <= 56)
            v = part[e - 38] / 4;
        else if (e == 57)
            v = part[19] / 4;
        else
            v = 0;
        table[256 + e] = v;
        table[256 - e] = -v;
    }
}

inline BYTE AddClamped(BYTE value, LONG amount) {
    // Summing as a LONG and clamping keeps a bright pixel from wrapping round to dark when an
    // error is added.
    LONG v = value + amount;
    return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Error diffusion. The errors go into working copies of the current and the
// next row, so the caller's image stays as it was and the result is that of
// diffusing into the image itself.
void RemapDither24(QPalQuant& q, const Qimg& source, Qimg& destination) {
    // The weights 7, 3, 5 and 1 go to the right, below left, below and below right, and add up to
    // 16 sixteenths.
    LONG table7[513], table3[513], table5[513], table1[513];
    _MakeErrTable(7, table7);
    _MakeErrTable(3, table3);
    _MakeErrTable(5, table5);
    _MakeErrTable(1, table1);
    const LONG width = source.Width, height = source.Height, step = source.BytesPerPixel;
    std::vector<BYTE> current(static_cast<size_t>(width) * 3), next(static_cast<size_t>(width) * 3);
    auto loadRow = [&](std::vector<BYTE>& row, LONG y) {
        const BYTE* s = source.Pixels + static_cast<size_t>(y) * width * step;
        for (LONG x = 0; x < width; ++x)
            std::memcpy(&row[3 * x], s + static_cast<size_t>(x) * step, 3);
    };
    if (height > 0)
        loadRow(next, 0);
    for (LONG y = 0; y < height; ++y) {
        // The row loaded as next has already received the errors from above, so it is swapped in
        // and not loaded afresh. The row after it must be loaded before this row passes errors
        // down, or loading would wipe them out.
        current.swap(next);
        bool below = y + 1 < height;
        if (below)
            loadRow(next, y + 1);
        BYTE* out = destination.Pixels + static_cast<size_t>(y) * width;
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = &current[3 * x];
            BYTE index = IndexOf(q, p[2], p[1], p[0]);
            out[x] = index;
            // The first pixel of each even row keeps its error to itself.
            if (x == 0 && y % 2 == 0)
                continue;
            const BYTE* e = q.palette + 3 * index;
            // Adding 256 moves the error, which lies between -255 and 255, to an index of 1 to 511
            // in the tables. The pixel value used already includes the errors it received.
            LONG error[3] = {256 + p[0] - e[0], 256 + p[1] - e[1], 256 + p[2] - e[2]};
            for (int c = 0; c < 3; ++c) {
                LONG err = error[c];
                // Shares that would fall outside the row or below the last one are dropped.
                if (x + 1 < width)
                    current[3 * (x + 1) + c] = AddClamped(current[3 * (x + 1) + c], table7[err]);
                if (below) {
                    if (x > 0)
                        next[3 * (x - 1) + c] = AddClamped(next[3 * (x - 1) + c], table3[err]);
                    next[3 * x + c] = AddClamped(next[3 * x + c], table5[err]);
                    if (x + 1 < width)
                        next[3 * (x + 1) + c] = AddClamped(next[3 * (x + 1) + c], table1[err]);
                }
            }
        }
    }
}

} // namespace

void PalInit() {
    Monitored("PalOpt.PalInit", [&] {
        // A record that is still live is used again; in both cases the histogram is emptied, so
        // counting starts from nothing.
        if (!Quant()) {
            QPalQuant*& quant = QuantVar();
            quant = nullptr;
            _memalloc_(quant, static_cast<LONG>(sizeof(QPalQuant)), __LINE__, 0, "PalOpt.PalInit.quant");
        }
        PalClearVars();
    });
}

void PalClearVars() {
    TraceScope trace("PalOpt.PalClearVars");
    QPalQuant* q = Quant();
    if (!q)
        return;
    // Only the counts need resetting here. PalReduce sets up the palette, the correction table and
    // the boxes each time it runs.
    for (LONG& cell : q->histogram)
        cell = kEmpty;
    q->distinct = 0;
}

void PalCountColors(const Qimg& image) {
    Monitored("PalOpt.PalCountColors", [&] {
        QPalQuant* q = Quant();
        if (!q || !image.Pixels)
            return;
        // Counts are added to those already there, which is how several images come to share one
        // palette. An image of a depth not listed below adds nothing.
        LONG n = image.Width * image.Height;
        const BYTE* s = image.Pixels;
        switch (image.BitsPerPixel) {
        case 8:
            Count8(*q, image);
            break;
        case 15:
            for (LONG i = 0; i < n; ++i) {
                unsigned v = s[2 * i] | (s[2 * i + 1] << 8);
                // Five-bit channels are doubled to the six-bit scale of the cells, so 31 lands in
                // plane 62.
                AddOne(q->histogram[CellIndex(((v >> 10) & 31) * 2, ((v >> 5) & 31) * 2, (v & 31) * 2)]);
            }
            break;
        case 16:
            for (LONG i = 0; i < n; ++i) {
                unsigned v = s[2 * i] | (s[2 * i + 1] << 8);
                // Green already has six bits in this layout and is taken as it is.
                AddOne(q->histogram[CellIndex(((v >> 11) & 31) * 2, (v >> 5) & 63, (v & 31) * 2)]);
            }
            break;
        case 24:
        case 32: {
            LONG step = image.BytesPerPixel;
            for (LONG i = 0; i < n; ++i) {
                const BYTE* p = s + static_cast<size_t>(i) * step;
                AddOne(q->histogram[CellOf(p[2], p[1], p[0])]);
            }
            break;
        }
        }
    });
}

void PalReduce(LONG colours) {
    Monitored("PalOpt.PalReduce", [&] {
        QPalQuant* q = Quant();
        if (!q) {
            ErrSet(kErrFamilyImage, 6, __LINE__);
            return;
        }
        std::memset(q->palette, 255, sizeof(q->palette));
        // Held between 2 and 256, so an index always fits in the byte of an 8-bit pixel.
        q->desired = colours < 2 ? 2 : (colours > 256 ? 256 : colours);
        q->distinct = 0;
        // Reads the cells as counts, so a second call without clearing and counting again would
        // take the palette indices of the first for pixel counts.
        for (LONG cell : q->histogram)
            if (cell != kEmpty)
                ++q->distinct;
        for (LONG i = 0; i < 256; ++i)
            q->correction[i] = i < 4 ? 0 : i;
        q->boxCount = 0;
        // With 300 occupied cells and 256 desired the boxes are cut; with 200 each cell gets its
        // own entry and the last 56 stay white.
        if (q->desired < q->distinct) {
            SplitBoxes(*q);
            CreateHighPalette(*q);
        } else {
            CreateLowPalette(*q);
        }
        // Must follow the making of the palette, since it renumbers entries and cells together.
        SetDarkColorFirst(*q);
    });
}

void PalRemap(const Qimg& source, Qimg& destination, bool dither) {
    Monitored("PalOpt.PalRemap", [&] {
        QPalQuant* q = Quant();
        if (!q) {
            ErrSet(kErrFamilyImage, 6, __LINE__);
            return;
        }
        LONG bits = source.BitsPerPixel;
        if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) {
            ErrSet(kErrFamilyImage, 1, __LINE__);
            return;
        }
        // 15- and 16-bit pixels are widened to 24 bits first.
        Qimg temp24;
        const Qimg* from = &source;
        if (bits == 15 || bits == 16) {
            ImgConvBpp(const_cast<Qimg&>(source), temp24, 24); // a different record: the source is only read
            from = &temp24;
        }
        // Mapping an image onto itself goes through a second record.
        Qimg own;
        // The pixels are still being read while the result is written, so the result must not
        // replace them until the mapping is done.
        Qimg& target = &source == &destination ? own : destination;
        _imgalloc_(target, source.Width, source.Height, "PalOpt.PalRemap.img8bit", __LINE__, 8);
        std::memcpy(target.Palette, q->palette, sizeof(q->palette));
        if (from->Pixels) {
            // An 8-bit source goes through the index table even when dithering is asked for; only
            // deeper sources are dithered.
            if (from->BitsPerPixel == 8)
                Remap8(*q, *from, target);
            else if (dither)
                RemapDither24(*q, *from, target);
            else
                Remap24(*q, *from, target);
        }
        if (&target == &own) {
            ImgXchg(destination, own);
            ImgFree(own);
        }
        ImgFree(temp24);
    });
}

void PalDone() {
    TraceScope trace("PalOpt.PalDone");
    // Asking Quant first sets the pointer to null if the record has already been released, so it
    // is not freed a second time.
    QPalQuant* q = Quant();
    QPalQuant*& quant = QuantVar();
    if (q)
        MemFree(quant);
    quant = nullptr;
}

void ConvTo8bit(const Qimg& source, Qimg& destination, bool dither) {
    // One image on its own, with a working record of its own: a palette
    // being counted or applied over many images (a run that pumps messages
    // while a preview is converted) is set aside meanwhile and then goes on.
    struct SetAside {
        // Member initialisers run before the constructor's body, so the outer pointer is saved
        // before the shared one is cleared.
        QPalQuant* outer = Quant();
        SetAside() { QuantVar() = nullptr; }
        // Runs on every way out. If the block below ended before PalDone, its own record is
        // released here, and the outer one is then put back.
        ~SetAside() {
            if (Quant())
                MemFree(QuantVar());
            QuantVar() = outer;
        }
    } setAside;
    Monitored("PalOpt.ConvTo8bit", [&] {
        PalInit();
        PalCountColors(source);
        PalReduce(256);
        PalRemap(source, destination, dither);
        PalDone();
    });
}

} // namespace framemill
