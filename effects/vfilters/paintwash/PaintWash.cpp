// The watercolour filter: every pixel takes the colour of the calmest pixel
// (smallest edge strength) around it, then the moisture blends the painted
// picture with the source or darkens its edges.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/filterhost/FilterHost.h"

namespace {

// Paints a frame in three passes, all run from filterFrame. An edge map E is built from the source
// rows S, each inner pixel of T then copies a source colour picked by that map, and a last pass
// mixes or darkens the result. Each pass needs the one before it finished, because it reads
// neighbouring rows. E's memory serves twice: first as the edge map, then as a copy of the painted
// picture. Pixels too near the border for the window keep their source colour when painting.
struct WashOptions {
    int stroke;   // 1 large, 2 small
    int moisture; // 0 ... 100
};
// The host's options are read by casting a raw pointer to this struct, so its size has to stay at
// two 32-bit integers.
static_assert(sizeof(WashOptions) == 8);

const WashOptions kFirst = {1, 20};
const WashOptions kLast = {1, 70};

} // namespace

static const VftSkeletonTable g_vftTable = {sizeof(WashOptions), 44, &kFirst, &kLast, nullptr};

#include "effects/filterhost/VftSkeleton.h"

namespace {

int CALLBACK vftOptionProc(int op, unsigned time, void** out, DSKEY* a, DSKEY* b) {
    return vftOptionProcOf<WashOptions>(
        op, time, out, a, b, [](const WashOptions& oa, const WashOptions& ob, double r, WashOptions& o) {
            // The stroke is a choice between two windows and has no value in between, so it is
            // held from oa while the moisture moves with r.
            o.stroke = oa.stroke;
            o.moisture = vftInterpolateField(oa.moisture, ob.moisture, r);
        });
}

// The painting pass over the source rows S into the target rows T, with the
// edge map E (n rows of 3w + 3 bytes).
struct Wash {
    BYTE** S;
    BYTE** T;
    // Row pointers into the block that filterFrame allocates and frees; the vector owns the
    // pointers, not the bytes.
    std::vector<BYTE*> E;
    int n, w;

    void copyRow(int k) { std::memcpy(T[k], S[k], static_cast<size_t>(w) * 3); }
    void copyPixel(int k, int x) { std::memcpy(T[k] + 3 * x, S[k] + 3 * x, 3); }

    // Reads one row and one column to each side, so k and x must stay off the outermost ones. The
    // weights 2 + 2 + 1 + 1 divided by 6 keep the result within a byte: a step from 0 on the left
    // to 255 on the right gives (510 + 255 + 255) / 6 = 170.
    void edge(int k, int x) {
        for (int ch = 0; ch < 3; ++ch) {
            auto s = [&](int dk, int dx) { return static_cast<int>(S[k + dk][3 * (x + dx) + ch]); };
            E[k][3 * x + ch] =
                static_cast<BYTE>((2 * std::abs(s(-1, 0) - s(1, 0)) + 2 * std::abs(s(0, -1) - s(0, 1)) +
                                   std::abs(s(-1, 1) - s(1, -1)) + std::abs(s(-1, -1) - s(1, 1))) /
                                  6);
        }
    }

    int sum(int k, int x) const { return E[k][3 * x] + E[k][3 * x + 1] + E[k][3 * x + 2]; }

    // The target pixel (k, x) from the source pixel of the calmest window
    // cell; rowOf maps a row offset to a row.
    template <class RowOf> void paint(int k, int x, int reach, RowOf rowOf) {
        // The pixel itself is the first candidate and only a strictly smaller sum replaces it, so
        // flat areas keep their own colours. Among equal cells the first one met wins, column by
        // column, which makes the loop order part of the result.
        int best = sum(k, x);
        int bestRow = k, bestCol = x;
        for (int l = -reach; l <= reach; ++l)
            for (int m = -reach; m <= reach; ++m) {
                const int row = rowOf(k, m);
                const int v = sum(row, x + l);
                if (v < best) {
                    best = v;
                    bestRow = row;
                    bestCol = x + l;
                }
            }
        std::memcpy(T[k] + 3 * x, S[bestRow] + 3 * bestCol, 3);
    }
};

int filterFrame(VFAPPLY* rec) {
    VftRowWork* work = vftFrameRows(rec);
    if (!work)
        return 0;
    const auto* o = static_cast<const WashOptions*>(rec->options);
    const int n = rec->height, w = rec->width;
    // The painting needs a 5 x 5 neighbourhood: smaller pictures stay as they are.
    if (n < 5 || w < 5) {
        for (int k = 0; k < n; ++k)
            std::memcpy(work->dstRows[k], work->srcRows[k], static_cast<size_t>(w) * 3);
        return 1;
    }

    const size_t rowSize = static_cast<size_t>(w) * 3 + 3;
    // Once this succeeds there is no return before FreeLocked at the end; a new early return would
    // have to free the block.
    BYTE* block = static_cast<BYTE*>(kn::AllocLocked(rowSize * n, true));
    if (!block)
        return IDS_VFT_NOMEMORY;
    Wash wash{work->srcRows, work->dstRows, std::vector<BYTE*>(n), n, w};
    for (int k = 0; k < n; ++k)
        wash.E[k] = block + rowSize * k;

    if (o->stroke == 1) {
        // The 5 x 5 window would leave the picture here. With n = 5 these are rows 0, 1, 3 and 4,
        // and only row 2 is painted.
        for (int k : {0, 1, n - 2, n - 1})
            wash.copyRow(k);
        for (int k = 2; k <= n - 3; ++k) {
            for (int x = 1; x <= w - 2; ++x)
                wash.edge(k, x);
            for (int x : {0, 1, w - 2, w - 1})
                wash.copyPixel(k, x);
        }
        // In a field the rows two apart in the picture are one apart here.
        const bool field = rec->fieldCode != 0;
        auto rowOf = [field](int k, int m) {
            if (!field)
                return k + m;
            // The offsets -2 to 2 become rows k - 1, k, k, k, k + 1. Meeting row k three times is
            // harmless, since an equal sum never replaces the best.
            return m <= -2 ? k - 1 : m >= 2 ? k + 1 : k;
        };
        for (int k = 2; k <= n - 3; ++k)
            for (int x = 2; x <= w - 3; ++x)
                wash.paint(k, x, 2, rowOf);
    } else {
        wash.copyRow(0);
        wash.copyRow(n - 1);
        for (int k = 1; k <= n - 2; ++k) {
            for (int x = 1; x <= w - 2; ++x)
                wash.edge(k, x);
            wash.copyPixel(k, 0);
            wash.copyPixel(k, w - 1);
        }
        auto rowOf = [](int k, int m) { return k + m; };
        for (int k = 1; k <= n - 2; ++k)
            for (int x = 1; x <= w - 2; ++x)
                wash.paint(k, x, 1, rowOf);
    }

    // E holds the painted picture from here on.
    for (int k = 0; k < n; ++k)
        std::memcpy(wash.E[k], wash.T[k], static_cast<size_t>(w) * 3);

    const int moisture = o->moisture;
    // Truncates toward zero: moisture 30 gives -1, 31 gives 0, 60 gives 42 and 100 gives 100. The
    // sign therefore splits the two finishes exactly between 30 and 31.
    const int strength = (100 * moisture - 3100) / 69;
    BYTE** S = wash.S;
    BYTE** T = wash.T;
    const std::vector<BYTE*>& E = wash.E;
    if (strength < 0) {
        // The factor is about 1 / 31, so alpha stays below 1 in this branch. At moisture 20 it is
        // 0.645, and a painted 200 over a source 100 becomes 164.
        const float alpha = static_cast<float>(moisture) * 0.032258064f;
        for (int k = 1; k <= n - 2; ++k)
            for (int c = 3; c < 3 * (w - 1); ++c)
                T[k][c] = vftClampByte(static_cast<int>(std::trunc(
                    alpha * static_cast<float>(E[k][c]) + (1.0f - alpha) * static_cast<float>(S[k][c]))));
    } else {
        for (int k = 1; k <= n - 2; ++k) {
            std::memcpy(T[k], E[k], 3);
            std::memcpy(T[k] + 3 * (w - 1), E[k] + 3 * (w - 1), 3);
            for (int c = 3; c < 3 * (w - 1); ++c) {
                auto e = [&](int dk, int dx) { return static_cast<int>(E[k + dk][c + 3 * dx]); };
                // Horizontal and vertical Sobel sums of one channel. They read E and not T, whose
                // row above has already been darkened.
                const int gx = 2 * (e(0, 1) - e(0, -1)) + (e(-1, 1) + e(1, 1)) - (e(-1, -1) + e(1, -1));
                const int gy = 2 * (e(-1, 0) - e(1, 0)) + (e(-1, -1) + e(-1, 1)) - (e(1, -1) + e(1, 1));
                // Half the gradient scaled by strength percent: at moisture 60 a gradient of 200
                // takes 42 off the channel. At moisture 31 nothing is taken off and the painted
                // picture stays as it is.
                const int edge = std::min(255, strength * ((std::abs(gx) + std::abs(gy)) >> 1) / 100);
                T[k][c] = vftClampByte(E[k][c] - edge);
            }
        }
    }
    kn::FreeLocked(block);
    return 1;
}

int CALLBACK vftFilterProc(VFAPPLY* rec) {
    return vftRowFilterProc(rec, filterFrame);
}

} // namespace

namespace {

const VftRadioGroup kGroups[] = {{251, 252, 250, 0, VFRADIO_ALLKEYS}};
const int kSwitched[] = {251, 252, 280, 281, 260, 210, 270};
const VftDialogTable kDialog = {4, 0, 100, 10, 10, false, kGroups, 1, kSwitched, 7};

INT_PTR CALLBACK vftDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    return vftDialogHandle(kDialog, dialog, message, w, l);
}

} // namespace
