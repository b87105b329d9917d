// Transform actions on an image and its mask: rotation, resizing and
// mirroring.

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32tx/Z32Tx.h"

namespace {

constexpr int kModule = 17930;
// Pi to six decimals, so the cosine of 90 degrees comes out near 3e-7 rather than 0. Exact quarter
// turns do not rely on it; they pick pixels by index.
constexpr double kRadians = 3.141592 / 180.0;

// Returns 0 so that a caller can record and leave in one statement. The place differs at each call
// in z32TxAction, which tells apart failures that share a code.
int Fail(int code, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, kModule, 2, place);
    return 0;
}

// The cast truncates toward zero, so negative values are rounded by their magnitude: 2.5 gives 3,
// -2.5 gives -3 and -2.4 gives -2.
long RoundAway(double v) {
    return v >= 0 ? long(v + 0.5) : -long(-v + 0.5);
}

// Reports progress for the lifetime of one action. Without a record or callback each step counts
// as accepted. The destructor sends the end code, so no return path has to do it.
struct Progress {
    const Z32TXPROGRESS* p;
    bool begun = false;
    bool Begin() {
        if (p && p->pfnProgress) {
            // Set before the callback runs, so a begin that is refused is still followed by an
            // end.
            begun = true;
            return p->pfnProgress(Z32TX_PROGRESS_BEGIN, 0) != FALSE;
        }
        return true;
    }
    bool Step(int done, int total) {
        // A whole percentage: row 16 of 40 gives 40. A total of 0 reports 0 instead of dividing by
        // it.
        return !(p && p->pfnProgress) || p->pfnProgress(Z32TX_PROGRESS_STEP, total > 0 ? 100 * done / total : 0);
    }
    // Runs after the return expression has been evaluated, so a failure is already recorded when
    // the end code reaches the callback.
    ~Progress() {
        if (begun)
            p->pfnProgress(Z32TX_PROGRESS_END, 100);
    }
};

// A private copy of a buffer's pixels in tightly packed rows, so the transforms can index it
// without holding a lock.
struct Plane {
    int w = 0, h = 0, bytes = 0;
    std::vector<BYTE> px;
    // want is in bytes per pixel: 3 for the image, 1 for the mask. w and h may already be
    // overwritten when it returns false, so they mean something only after success.
    bool Read(HBUF32 b, int want) {
        int bpp = 0;
        if (!b || !buf32GetWHU(b, &w, &h, &bpp) || bpp != want || w < 1 || h < 1)
            return false;
        bytes = bpp;
        px.resize(size_t(w) * size_t(h) * size_t(bytes));
        return buf32GetMem(b, 0, 0, w, h, px.data()) != 0;
    }
};

// bits is the depth in bits, unlike the byte counts in Plane. *out is set only on success, and the
// new buffer then belongs to the caller; a buffer that could not be filled is freed here.
int Make(const std::vector<BYTE>& px, int w, int h, int bits, HBUF32* out) {
    HBUF32 b = nullptr;
    if (!buf32Alloc(&b, bits, w, h, 0, nullptr) || !buf32MergeMem(b, 0, 0, px.data(), w, h)) {
        if (b)
            buf32Free(b);
        return 0;
    }
    *out = b;
    return 1;
}

// The size of a w x h rectangle rotated by the angle: the bounding box of
// its corners rotated about its centre, each rounded half away from zero.
void RotatedSize(int w, int h, double degrees, int* pw, int* ph) {
    // For 10 x 10 at 45 degrees the corners lie 7.07 from the centre 5, at -2.07 and 12.07. They
    // round to -2 and 12, which gives a side of 14.
    const double a = degrees * kRadians, c = std::cos(a), s = std::sin(a);
    const double cx = w / 2.0, cy = h / 2.0;
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    const double corners[4][2] = {{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}};
    for (const auto& k : corners) {
        const long x = RoundAway(cx + c * (k[0] - cx) - s * (k[1] - cy));
        const long y = RoundAway(cy + s * (k[0] - cx) + c * (k[1] - cy));
        // The first corner seeds the bounds. Starting from 0 would stretch the box to the origin
        // even when no corner lies there.
        if (first) {
            x0 = x1 = x;
            y0 = y1 = y;
            first = false;
        }
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    *pw = int(std::max(1L, x1 - x0));
    *ph = int(std::max(1L, y1 - y0));
}

// Rotation clockwise on screen (y down) by the angle; quarter turns move
// the pixels exactly, other angles sample bilinearly.
bool Rotate(const Plane& img, const Plane& msk, double degrees, Progress& prog, std::vector<BYTE>& outImg,
            std::vector<BYTE>& outMsk, int* pw, int* ph) {
    // fmod keeps the sign of its first argument, so -90 stays -90 and becomes 270 here. Both then
    // take the same quarter-turn path.
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0)
        turn += 360.0;
    const int w = img.w, h = img.h;
    // The comparison is exact: 90 gives quarter 1, while 89.999 gives -1 and is sampled.
    const int quarter = turn == 0 || turn == 90 || turn == 180 || turn == 270 ? int(turn) / 90 : -1;
    int ow = 0, oh = 0;
    if (quarter >= 0) {
        ow = quarter % 2 ? h : w;
        oh = quarter % 2 ? w : h;
    } else {
        RotatedSize(w, h, turn, &ow, &oh);
    }
    // Both results start at zero. Target pixels that no source pixel reaches are skipped below and
    // so stay black with mask 0.
    outImg.assign(size_t(ow) * size_t(oh) * 3, 0);
    outMsk.assign(size_t(ow) * size_t(oh), 0);
    const double a = turn * kRadians, c = std::cos(a), s = std::sin(a);
    const double icx = w / 2.0, icy = h / 2.0, ocx = ow / 2.0, ocy = oh / 2.0;
    for (int y = 0; y < oh; ++y) {
        // Asked once every 16 rows, which is also how long a stop can take to be noticed.
        if (y % 16 == 0 && !prog.Step(y, oh))
            return false;
        for (int x = 0; x < ow; ++x) {
            BYTE* oi = &outImg[(size_t(y) * size_t(ow) + size_t(x)) * 3];
            BYTE* om = &outMsk[size_t(y) * size_t(ow) + size_t(x)];
            if (quarter >= 0) {
                // Finds the source pixel for each target pixel, so no target is left unfilled. In
                // a 3 x 2 picture turned by 90, target (0, 0) takes sx = 0, sy = 1, the bottom
                // left pixel, and (1, 0) takes the top left one.
                int sx = x, sy = y;
                if (quarter == 1)
                    sx = y, sy = h - 1 - x;
                else if (quarter == 2)
                    sx = w - 1 - x, sy = h - 1 - y;
                else if (quarter == 3)
                    sx = w - 1 - y, sy = x;
                const size_t at = size_t(sy) * size_t(w) + size_t(sx);
                std::copy_n(&img.px[at * 3], 3, oi);
                *om = msk.px[at];
                continue;
            }
            // The source point of this pixel's centre: turned back.
            const double dx = x + 0.5 - ocx, dy = y + 0.5 - ocy;
            // Half a pixel is added to measure from pixel centres and taken off again to return to
            // index coordinates, where a whole number falls exactly on a source pixel.
            const double sx = icx + c * dx + s * dy - 0.5, sy = icy - s * dx + c * dy - 0.5;
            // At one pixel or more outside, all four neighbours are outside or have no weight.
            // Between -1 and 0 the edge pixels still contribute.
            if (sx <= -1 || sy <= -1 || sx >= w || sy >= h)
                continue;
            // floor rather than a plain cast: -0.25 must give column -1 with fx = 0.75, whereas a
            // cast would give 0.
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            double acc[4] = {0, 0, 0, 0};
            // Bit 0 of k selects the column and bit 1 the row of the four neighbours.
            for (int k = 0; k < 4; ++k) {
                const int px = x0 + (k & 1), py = y0 + (k >> 1);
                // The weight of a neighbour outside is not shared out among the others, so edges
                // fade. With sx = -0.25 and sy whole, a mask of 255 becomes 191.
                if (px < 0 || py < 0 || px >= w || py >= h)
                    continue;
                const double wgt = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
                const size_t at = size_t(py) * size_t(w) + size_t(px);
                for (int ch = 0; ch < 3; ++ch)
                    acc[ch] += wgt * img.px[at * 3 + size_t(ch)];
                acc[3] += wgt * msk.px[at];
            }
            for (int ch = 0; ch < 3; ++ch)
                oi[ch] = BYTE(std::clamp(acc[ch] + 0.5, 0.0, 255.0));
            *om = BYTE(std::clamp(acc[3] + 0.5, 0.0, 255.0));
        }
    }
    *pw = ow;
    *ph = oh;
    return true;
}

} // namespace

// Checks the arguments, copies both sources and runs one action. Rotation and mirroring fill oi
// and om and share the buffer creation at the end; resizing works on the buffers themselves and
// returns from its own case. The outputs are written only once both new buffers exist. The unnamed
// parameters are ignored.
int z32TxAction(int nAction, int, const void* pParams, int, HBUF32 hSrcImage, HBUF32 hSrcMask, HBUF32* phImage,
                HBUF32* phMask, int, int, int, const Z32TXPROGRESS* pProgress) {
    if (!pParams || !phImage || !phMask)
        return Fail(3200, 1);
    Plane img, msk;
    // The same pixel index is used for image and mask later on, so their sizes must agree.
    if (!img.Read(hSrcImage, 3) || !msk.Read(hSrcMask, 1) || img.w != msk.w || img.h != msk.h)
        return Fail(3200, 2);
    Progress prog{pProgress};
    if (!prog.Begin())
        return Fail(5200, 3);
    // Turns a failed allocation of the working vectors into code 1001 instead of letting an
    // exception cross the C interface.
    try {
        std::vector<BYTE> oi, om;
        int ow = 0, oh = 0;
        switch (nAction) {
        case Z32TX_ROTATE: {
            const double degrees = *static_cast<const double*>(pParams);
            // An infinite angle would turn into NaN in fmod, and NaN compares false with every
            // quarter turn and bound.
            if (!std::isfinite(degrees))
                return Fail(3200, 4);
            if (!Rotate(img, msk, degrees, prog, oi, om, &ow, &oh))
                return Fail(5200, 5);
            break;
        }
        case Z32TX_RESIZE: {
            const int* size = static_cast<const int*>(pParams);
            HBUF32 a = nullptr, b = nullptr;
            if (size[0] < 1 || size[1] < 1 || size[0] > Z32TX_MAX_SIDE || size[1] > Z32TX_MAX_SIDE)
                return Fail(3200, 6);
            if (!prog.Step(0, 2))
                return Fail(5200, 7);
            // The resize has recorded its own error, so 0 is returned without a second record that
            // would replace it.
            if (!z32TxBufResize(hSrcImage, &a, size[0], size[1], Z32TX_RESIZE_SMOOTH))
                return 0;
            if (!prog.Step(1, 2) || !z32TxBufResize(hSrcMask, &b, size[0], size[1], Z32TX_RESIZE_SMOOTH)) {
                buf32Free(a);
                return prog.Step(1, 2) ? 0 : Fail(5200, 8);
            }
            *phImage = a;
            *phMask = b;
            return 1;
        }
        case Z32TX_MIRROR: {
            const int kind = *static_cast<const int*>(pParams);
            if (kind != 1 && kind != 2)
                return Fail(3200, 9);
            ow = img.w, oh = img.h;
            oi.resize(img.px.size());
            om.resize(msk.px.size());
            for (int y = 0; y < oh; ++y) {
                if (y % 16 == 0 && !prog.Step(y, oh))
                    return Fail(5200, 10);
                for (int x = 0; x < ow; ++x) {
                    // Only one axis is reversed: at width 3 the left-right kind fills column 0
                    // from column 2, and column 1 stays where it is.
                    const int sx = kind == 1 ? ow - 1 - x : x, sy = kind == 2 ? oh - 1 - y : y;
                    const size_t from = size_t(sy) * size_t(ow) + size_t(sx), to = size_t(y) * size_t(ow) + size_t(x);
                    std::copy_n(&img.px[from * 3], 3, &oi[to * 3]);
                    om[to] = msk.px[from];
                }
            }
            break;
        }
        default:
            return Fail(3200, 11);
        }
        HBUF32 a = nullptr, b = nullptr;
        if (!Make(oi, ow, oh, 24, &a))
            return Fail(1001, 12);
        if (!Make(om, ow, oh, 8, &b)) {
            // Image and mask are handed over as a pair, so the finished image must not outlive a
            // failed mask.
            buf32Free(a);
            return Fail(1001, 13);
        }
        *phImage = a;
        *phMask = b;
        return 1;
    } catch (const std::bad_alloc&) {
        return Fail(1001, 14);
    }
}
