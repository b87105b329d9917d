// The colour quantiser: a picture of few colours keeps them; any other gets
// a median-cut palette over a 5-bit-a-channel histogram, refined by passes
// that move each entry to the mean of the colours nearest to it, and its
// pixels mapped to the nearest entry (optionally with error diffusion).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/suite/z32cvt/Z32Cvt.h"

namespace z32cvt {

namespace {

// Five bits a channel, so 32768 cells. Red sits in the top bits of an index, then green, then
// blue.
constexpr int kCells = 32 * 32 * 32;

// Drops the low three bits of each channel: (200, 100, 50) becomes (25, 12, 6), cell 25990. The
// box scans below build the same index by hand from cell coordinates, so the layout must change in
// all of them together.
inline int CellOf(int r, int g, int b) {
    return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
}

struct Histogram {
    std::vector<uint32_t> count;
    // Sums hold the full 8-bit values, so a mean taken from them keeps the precision that the cell
    // index loses.
    std::vector<uint64_t> sum; // three a cell: red, green, blue
};

struct Box {
    int lo[3], hi[3]; // cell coordinates, inclusive
    uint64_t population = 0;
};

// Tightens the box to the filled cells inside it and recounts its pixels. An empty box keeps its
// bounds and gets population 0.
void Shrink(const Histogram& h, Box& box) {
    // Inverted start values, so the first filled cell sets both ends.
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    uint64_t population = 0;
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                const uint32_t n = h.count[(r << 10) | (g << 5) | b];
                if (!n)
                    continue;
                population += n;
                const int c[3] = {r, g, b};
                for (int i = 0; i < 3; ++i) {
                    lo[i] = std::min(lo[i], c[i]);
                    hi[i] = std::max(hi[i], c[i]);
                }
            }
    box.population = population;
    if (population)
        for (int i = 0; i < 3; ++i)
            box.lo[i] = lo[i], box.hi[i] = hi[i];
}

// Population of the slice of the box at coordinate v of axis a.
uint64_t Slice(const Histogram& h, const Box& box, int a, int v) {
    uint64_t n = 0;
    int lo[3] = {box.lo[0], box.lo[1], box.lo[2]}, hi[3] = {box.hi[0], box.hi[1], box.hi[2]};
    // Pinning axis a to one value turns the triple loop into a scan of a single plane.
    lo[a] = hi[a] = v;
    for (int r = lo[0]; r <= hi[0]; ++r)
        for (int g = lo[1]; g <= hi[1]; ++g)
            for (int b = lo[2]; b <= hi[2]; ++b)
                n += h.count[(r << 10) | (g << 5) | b];
    return n;
}

// Splits a box of more than one cell at the median of its longest side.
bool Split(const Histogram& h, Box& box, Box& out) {
    // A box of one cell has no side above 0 and leaves axis at -1. On equal sides the earlier
    // channel wins.
    int axis = -1, longest = 0;
    for (int i = 0; i < 3; ++i) {
        const int len = box.hi[i] - box.lo[i];
        if (len > longest)
            longest = len, axis = i;
    }
    if (axis < 0)
        return false;
    uint64_t acc = 0;
    int cut = box.lo[axis];
    // Stops short of the last slice, so cut + 1 stays inside the box and the upper half has at
    // least one slice. With slices of 10, 5 and 85 pixels the half is never reached: the loop ends
    // with cut on the second slice, and the 85 go to the other box.
    for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
        acc += Slice(h, box, axis, v);
        cut = v;
        if (acc * 2 >= box.population)
            break;
    }
    out = box;
    box.hi[axis] = cut;
    out.lo[axis] = cut + 1;
    // Both halves must be tightened again: the cut may leave empty planes, and the sides and
    // populations steer the next choice of box.
    Shrink(h, box);
    Shrink(h, out);
    return box.population && out.population;
}

// Squared distance, optionally weighted 2:4:3 for red, green and blue. Its largest value, 9 * 255
// * 255, fits an int.
inline int Distance(const Rgb& a, int r, int g, int b, bool weighted) {
    const int dr = a.r - r, dg = a.g - g, db = a.b - b;
    return weighted ? 2 * dr * dr + 4 * dg * dg + 3 * db * db : dr * dr + dg * dg + db * db;
}

// On a tie the lowest index wins, which keeps the result repeatable.
int Nearest(const Rgb* palette, int count, int r, int g, int b, bool weighted) {
    int best = 0, bestD = INT32_MAX;
    for (int i = 0; i < count; ++i) {
        const int d = Distance(palette[i], r, g, b, weighted);
        if (d < bestD)
            bestD = d, best = i;
    }
    return best;
}

// The nearest entry of every cell, computed when first asked.
class Lookup {
public:
    // Keeps a pointer to the palette and remembers answers, so the palette must outlive this
    // object and stay unchanged once lookups begin. -1 marks a cell not yet computed.
    Lookup(const Rgb* palette, int count, bool weighted)
        : palette_(palette), count_(count), weighted_(weighted), table_(kCells, -1) {}
    int operator()(int r, int g, int b) {
        const int cell = CellOf(r, g, b);
        int16_t& e = table_[cell];
        // Measures from the cell's centre (200 to 207 gives 204), so the answer doesn't depend on
        // which of its colours came first.
        if (e < 0)
            e = static_cast<int16_t>(Nearest(palette_, count_, (r & ~7) + 4, (g & ~7) + 4, (b & ~7) + 4, weighted_));
        return e;
    }

private:
    const Rgb* palette_;
    int count_;
    bool weighted_;
    std::vector<int16_t> table_;
};

inline BYTE Clamp(int v) {
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Exact colours when the picture has no more than `limit`; false otherwise.
bool ExactColours(const BYTE* rgb, size_t pixels, int limit, Rgb* palette, int* count, BYTE* indices) {
    std::unordered_map<uint32_t, int> seen;
    seen.reserve(limit * 2);
    std::vector<uint32_t> order;
    for (size_t i = 0; i < pixels; ++i) {
        const uint32_t key = (rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2];
        if (seen.count(key))
            continue;
        // Checked before inserting, so exactly `limit` colours pass and one more fails, before any
        // output is written.
        if (static_cast<int>(seen.size()) == limit)
            return false;
        seen.emplace(key, 0);
        order.push_back(key);
    }
    // Sorting by packed value makes the palette order independent of where colours appear in the
    // picture.
    std::sort(order.begin(), order.end());
    for (size_t i = 0; i < order.size(); ++i) {
        seen[order[i]] = static_cast<int>(i);
        palette[i] = Rgb{static_cast<BYTE>(order[i] >> 16), static_cast<BYTE>(order[i] >> 8), static_cast<BYTE>(order[i])};
    }
    *count = static_cast<int>(order.size());
    for (size_t i = 0; i < pixels; ++i)
        indices[i] = static_cast<BYTE>(seen[(rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2]]);
    return true;
}

} // namespace

bool Quantise(const BYTE* rgb, size_t pixels, int width, const CVT32OPTIONS& options, Rgb* palette,
              int* paletteCount, BYTE* indices) {
    // Zero means 256. The upper bound lets an index fit a BYTE; a request for 1 becomes 2.
    const int limit = std::clamp<int>(static_cast<int>(options.dwColours ? options.dwColours : 256), 2, 256);
    const bool weighted = (options.dwFlags & CVT32_OPT_WEIGHTED) != 0;
    try {
        if ((options.dwFlags & CVT32_OPT_EXACT) && ExactColours(rgb, pixels, limit, palette, paletteCount, indices))
            return true;

        Histogram h;
        h.count.assign(kCells, 0);
        h.sum.assign(kCells * 3, 0);
        for (size_t i = 0; i < pixels; ++i) {
            const BYTE* p = rgb + 3 * i;
            const int cell = CellOf(p[0], p[1], p[2]);
            ++h.count[cell];
            h.sum[3 * cell] += p[0];
            h.sum[3 * cell + 1] += p[1];
            h.sum[3 * cell + 2] += p[2];
        }

        std::vector<Box> boxes;
        // Begins with the whole colour cube, cut down to the cells in use.
        Box all{{0, 0, 0}, {31, 31, 31}, 0};
        Shrink(h, all);
        boxes.push_back(all);
        while (static_cast<int>(boxes.size()) < limit) {
            // The box whose population times longest side is largest splits
            // next: crowded boxes first, wide ones before tight ones.
            int pick = -1;
            uint64_t best = 0;
            for (size_t i = 0; i < boxes.size(); ++i) {
                const Box& b = boxes[i];
                const int side = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
                const uint64_t score = b.population * static_cast<uint64_t>(side);
                if (side > 0 && score > best)
                    best = score, pick = static_cast<int>(i);
            }
            // No box can be split further: the picture fills fewer cells than the limit, and the
            // palette ends up shorter.
            if (pick < 0)
                break;
            Box other{};
            // Split alters its argument, so it works on a copy that is stored only on success.
            Box keep = boxes[pick];
            if (!Split(h, keep, other))
                break;
            boxes[pick] = keep;
            boxes.push_back(other);
        }

        int count = 0;
        for (const Box& b : boxes) {
            uint64_t s[3] = {0, 0, 0}, n = 0;
            for (int r = b.lo[0]; r <= b.hi[0]; ++r)
                for (int g = b.lo[1]; g <= b.hi[1]; ++g)
                    for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) {
                        const int cell = (r << 10) | (g << 5) | bl;
                        n += h.count[cell];
                        for (int i = 0; i < 3; ++i)
                            s[i] += h.sum[3 * cell + i];
                    }
            if (!n)
                continue;
            // Adding n / 2 rounds to nearest: a sum of 301 over 2 pixels gives 151, not 150.
            palette[count++] = Rgb{static_cast<BYTE>((s[0] + n / 2) / n), static_cast<BYTE>((s[1] + n / 2) / n),
                                   static_cast<BYTE>((s[2] + n / 2) / n)};
        }
        // Reached when there are no pixels; the palette still gets one entry.
        if (!count)
            palette[count++] = Rgb{0, 0, 0};

        if (options.dwFlags & CVT32_OPT_REFINE) {
            std::vector<int> filled;
            for (int cell = 0; cell < kCells; ++cell)
                if (h.count[cell])
                    filled.push_back(cell);
            for (int pass = 0; pass < 3; ++pass) {
                // Four slots an entry: three channel sums and the pixel count.
                std::vector<uint64_t> s(static_cast<size_t>(count) * 4, 0);
                // Each filled cell moves as a whole, judged by its mean colour. Skipping empty
                // cells also keeps the divisions by n valid.
                for (int cell : filled) {
                    const uint64_t n = h.count[cell];
                    const int r = static_cast<int>(h.sum[3 * cell] / n), g = static_cast<int>(h.sum[3 * cell + 1] / n),
                              b = static_cast<int>(h.sum[3 * cell + 2] / n);
                    const int e = Nearest(palette, count, r, g, b, weighted);
                    s[4 * e] += h.sum[3 * cell];
                    s[4 * e + 1] += h.sum[3 * cell + 1];
                    s[4 * e + 2] += h.sum[3 * cell + 2];
                    s[4 * e + 3] += n;
                }
                // An entry that attracted no cell keeps its colour.
                for (int e = 0; e < count; ++e)
                    if (const uint64_t n = s[4 * e + 3])
                        palette[e] = Rgb{static_cast<BYTE>((s[4 * e] + n / 2) / n),
                                         static_cast<BYTE>((s[4 * e + 1] + n / 2) / n),
                                         static_cast<BYTE>((s[4 * e + 2] + n / 2) / n)};
            }
        }
        *paletteCount = count;

        // Built only after refinement, since it caches answers for the final palette.
        Lookup nearest(palette, count, weighted);
        // The width test also guards the division by width below.
        if (options.dwDither != 1 || width <= 0) {
            for (size_t i = 0; i < pixels; ++i)
                indices[i] = static_cast<BYTE>(nearest(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
            return true;
        }
        // Error diffusion along the rows (7/16 right, 3/16, 5/16, 1/16 below).
        const size_t rows = pixels / static_cast<size_t>(width);
        // Two rows of error in sixteenths, with a spare pixel at each end. Pixel x uses slot x +
        // 1, so its neighbours at x - 1 and x + 1 need no edge tests.
        std::vector<int> err(static_cast<size_t>(width + 2) * 3 * 2, 0);
        int* cur = err.data();
        int* next = err.data() + (width + 2) * 3;
        for (size_t y = 0; y < rows; ++y) {
            // After the swap, next still holds the errors of an earlier row.
            std::fill(next, next + (width + 2) * 3, 0);
            for (int x = 0; x < width; ++x) {
                const size_t i = y * width + x;
                int c[3];
                // Dividing only here lets small shares add up first. The clamp keeps the value
                // within the lookup's cells.
                for (int k = 0; k < 3; ++k)
                    c[k] = Clamp(rgb[3 * i + k] + cur[(x + 1) * 3 + k] / 16);
                const int e = nearest(c[0], c[1], c[2]);
                indices[i] = static_cast<BYTE>(e);
                const int q[3] = {palette[e].r, palette[e].g, palette[e].b};
                for (int k = 0; k < 3; ++k) {
                    // The error is taken from the clamped value, so any excess beyond 0 to 255 is
                    // dropped, not passed on. An error of 16 adds 112 to the right, then 48, 80
                    // and 16 below, which read back as 7, 3, 5 and 1.
                    const int d = c[k] - q[k];
                    cur[(x + 2) * 3 + k] += d * 7;
                    next[x * 3 + k] += d * 3;
                    next[(x + 1) * 3 + k] += d * 5;
                    next[(x + 2) * 3 + k] += d;
                }
            }
            std::swap(cur, next);
        }
        return true;
    } catch (const std::bad_alloc&) {
        // The palette and its count may already have been written by this point, so callers can't
        // rely on them after false.
        return false;
    }
}

} // namespace z32cvt
