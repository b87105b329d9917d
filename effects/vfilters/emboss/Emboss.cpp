// The emboss filter: each pixel becomes the light-side sample plus the
// coating colour minus the shadow-side sample, the two samples taken across
// a window that grows with the depth.
#include <algorithm>
#include <cmath>

#include "effects/filterhost/FilterHost.h"

namespace {

struct EmbossOptions {
    int direction;    // 0 top, 1 top right ... 7 top left: where the light comes from
    int depth;        // 1 ... 5
    COLORREF coating; // red in the low byte
};
static_assert(sizeof(EmbossOptions) == 12);

const EmbossOptions kFirst = {0, 2, 0x808080};
const EmbossOptions kLast = {0, 4, 0x808080};

} // namespace

static const VftSkeletonTable g_vftTable = {sizeof(EmbossOptions), 13, &kFirst, &kLast};

#include "effects/filterhost/VftSkeleton.h"

namespace {

int CALLBACK vftOptionProc(int op, unsigned time, void** out, DSKEY* a, DSKEY* b) {
    return vftOptionProcOf<EmbossOptions>(
        op, time, out, a, b,
        [](const EmbossOptions& oa, const EmbossOptions& ob, double r, EmbossOptions& o) {
            o.direction = vftInterpolateField(oa.direction, ob.direction, r);
            o.depth = vftInterpolateField(oa.depth, ob.depth, r);
            // Each byte of the colour on its own.
            COLORREF colour = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int ca = (oa.coating >> shift) & 0xFF, cb = (ob.coating >> shift) & 0xFF;
                colour |= static_cast<COLORREF>(vftInterpolateField(ca, cb, r) & 0xFF) << shift;
            }
            o.coating = colour;
        });
}

// Window positions (column, row) of the light sample q and the shadow
// sample p for each direction, in units of the window's last index m and
// its middle o: 0 = 0, 1 = o, 2 = m.
struct Samples {
    int qc, qr, pc, pr;
};
const Samples kSamples[8] = {
    {1, 0, 1, 2}, // top
    {2, 0, 0, 2}, // top right
    {2, 1, 0, 1}, // right
    {2, 2, 0, 0}, // bottom right
    {1, 2, 1, 0}, // bottom
    {0, 2, 2, 0}, // bottom left
    {0, 1, 2, 1}, // left
    {0, 0, 2, 2}, // top left
};

inline BYTE vftClampByte(int v) {
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

int filterFrame(VFAPPLY* rec) {
    VftRowWork* work = vftFrameRows(rec);
    if (!work)
        return 0;
    const auto* o = static_cast<const EmbossOptions*>(rec->options);
    const int height = rec->height, width = rec->width;

    const int direction = std::clamp(o->direction, 0, 7);
    int l = o->depth + 1;
    if (rec->fieldCode && l <= 2 && (direction == 0 || direction == 4))
        l = o->depth + 2;
    l = std::max(l, 1);
    const int m = l - 1, half = l / 2;
    auto place = [&](int unit) { return unit == 0 ? 0 : unit == 1 ? half : m; };
    const Samples& s = kSamples[direction];
    const int qRow = place(s.qr), pRow = place(s.pr);
    const int qShift = place(s.qc) - half, pShift = place(s.pc) - half;
    const int coatRed = o->coating & 0xFF, coatGreen = (o->coating >> 8) & 0xFF,
              coatBlue = (o->coating >> 16) & 0xFF;

    MASKRING ring{};
    const int ringResult = InitMaskFilter(&ring, l, 0);
    if (ringResult != 1)
        return ringResult;
    const int c = std::max(1, l / 2);
    for (int t = 0; t < height; ++t) {
        for (int j = 0; j < l; ++j) {
            int row = t + j - c;
            // In a field the window's rows are the field's own neighbours.
            if (rec->fieldCode)
                row = t + (j - c) / 2 + (j > c ? 1 : 0);
            ring.lines[j] = work->srcRows[std::clamp(row, 0, height - 1)];
        }
        const BYTE* q = ring.lines[qRow];
        const BYTE* p = ring.lines[pRow];
        BYTE* out = work->dstRows[t];
        for (int x = 0; x < width; ++x) {
            const int xq = std::clamp(x + qShift, 0, width - 1) * 3;
            const int xp = std::clamp(x + pShift, 0, width - 1) * 3;
            out[3 * x] = vftClampByte(q[xq] + coatBlue - p[xp]);
            out[3 * x + 1] = vftClampByte(q[xq + 1] + coatGreen - p[xp + 1]);
            out[3 * x + 2] = vftClampByte(q[xq + 2] + coatRed - p[xp + 2]);
        }
    }
    EndMaskFilter(&ring);
    return 1;
}

int CALLBACK vftFilterProc(VFAPPLY* rec) {
    return vftRowFilterProc(rec, filterFrame);
}

} // namespace
