// The gradient half of the engine: option records, their verification and
// derivation, the fill of a buffer and the colour table of a ramp.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zur/ZurInternal.h"

namespace zur {

// Turns gradient option records into pixels and colour tables, and normalises and interpolates the
// records themselves. Filling, deriving and building a table each work on a verified copy of the
// caller's record, and the later steps rely on the ranges this gives. For a fill, GradGeometry
// maps a pixel centre to a parameter in 0..1, Repeat folds it for repetition and mirroring, and
// RampColor looks the result up in the stops from EffectiveStops. The helpers in namespace zur
// blend colours, place a position in a range, clear reserved bytes, and check and lock a fill
// request.
COLORREF BlendColor(COLORREF a, COLORREF b, double t) {
    const int r = Clamp(Blend(GetRValue(a), GetRValue(b), t), 0, 255);
    const int g = Clamp(Blend(GetGValue(a), GetGValue(b), t), 0, 255);
    const int bl = Clamp(Blend(GetBValue(a), GetBValue(b), t), 0, 255);
    return RGB(r, g, bl);
}

// Where k lies between nLo and nHi as a fraction held to 0..1: 15 in 10..20 gives 0.5.
double RangePart(int nLo, int nHi, int k) {
    // An empty or reversed range has no inside, so the answer jumps from 0 to 1 at nHi; this also
    // avoids a division by zero.
    if (nHi <= nLo)
        return k >= nHi ? 1.0 : 0.0;
    // Subtracting as doubles keeps far-apart ends from overflowing int.
    const double t = (static_cast<double>(k) - nLo) / (static_cast<double>(nHi) - nLo);
    return std::clamp(t, 0.0, 1.0);
}

// Zeroes the bytes and tells whether any was set before. The scan has to come before the memset,
// or the answer would always be false.
bool ClearBytes(void* p, size_t n) {
    auto* b = static_cast<BYTE*>(p);
    bool any = false;
    for (size_t i = 0; i < n; ++i)
        any = any || b[i] != 0;
    std::memset(p, 0, n);
    return any;
}

// Returns the locked pixels, or null with the error record set. After a non-null result the caller
// must unlock the buffer. The last error argument tells a bad request (0) from a failed lock (1).
BYTE* LockRequest(const ZurFillRequest* pRequest, int nFunction, int* pnWidth, int* pnHeight) {
    int w = 0, h = 0, bytes = 0;
    // The stride must be exactly 3 x width because the fill steps through the rows without
    // padding.
    if (!pRequest || !pRequest->hBuf || !pRequest->pOption || !buf32GetWHU(pRequest->hBuf, &w, &h, &bytes) ||
        bytes != 3 || pRequest->nWidth != w || pRequest->nHeight != h || pRequest->nBytesPerPixel != 3 ||
        pRequest->nStride != 3 * w) {
        c32SetDLLErrInfo(nullptr, ZUR_ERR_ARGUMENT, 2, ZUR_MODULE, nFunction, 0);
        return nullptr;
    }
    void* mem = nullptr;
    if (!buf32Lock(pRequest->hBuf, BUF32_LOCK_READWRITE, &mem)) {
        c32SetDLLErrInfo(nullptr, ZUR_ERR_ARGUMENT, 2, ZUR_MODULE, nFunction, 1);
        return nullptr;
    }
    *pnWidth = w;
    *pnHeight = h;
    return static_cast<BYTE*>(mem);
}

} // namespace zur

namespace {

using zur::Clamp;
using zur::Round;

constexpr double kPi = 3.14159265358979323846;

// The stops a record stands for: the default ramp for a record without any.
std::vector<ZurColorStop> EffectiveStops(const GradOption& o) {
    // The result is never empty, which RampColor needs for front() and back(). A record with one
    // stop gives that colour everywhere.
    if (o.nStopNo <= 0)
        return {ZurColorStop{0xFFFFFF, 0}, ZurColorStop{0x000000, 1000}};
    return std::vector<ZurColorStop>(o.stops, o.stops + std::min(o.nStopNo, ZUR_MAX_STOPS));
}

// The colour of a ramp at a position in 0..1000.
COLORREF RampColor(const std::vector<ZurColorStop>& stops, double pos) {
    if (pos <= stops.front().nPos)
        return stops.front().crColor;
    // Stop i is reached only when pos lies beyond stop i - 1. Two stops at the same position thus
    // make a hard edge: with stops at 0, 500, 500 and 1000, position 500 takes the second stop's
    // colour and anything just above it blends from the third.
    for (size_t i = 1; i < stops.size(); ++i) {
        if (pos <= stops[i].nPos) {
            const ZurColorStop& a = stops[i - 1];
            const ZurColorStop& b = stops[i];
            if (b.nPos <= a.nPos)
                return b.crColor;
            return zur::BlendColor(a.crColor, b.crColor, (pos - a.nPos) / (b.nPos - a.nPos));
        }
    }
    return stops.back().crColor;
}

// Applies repetition and mirroring to a parameter in 0..1.
double Repeat(double t, int nRepeat, bool bMirror) {
    // A repeat count of 0 means once, like 1. A single pass needs no folding, and mirroring cannot
    // affect it because only odd repetitions are reversed.
    const int n = std::max(1, nRepeat);
    if (n == 1 && !bMirror)
        return t;
    // With t 0.4 and 3 repetitions s is 1.2: repetition 1, 0.2 of the way in, or 0.8 when
    // mirrored.
    const double s = t * n;
    double whole = std::floor(s);
    double f = s - whole;
    // At t = 1 with 3 repetitions floor gives 3 and a fraction of 0, which would put the first
    // colour on the far edge. It is made the end of repetition 2 instead.
    if (s >= n) { // the far end stays at the end of the last repetition
        whole = n - 1;
        f = 1.0;
    }
    if (bMirror && (static_cast<long long>(whole) & 1))
        f = 1.0 - f;
    return f;
}

// The geometry of one fill, worked out once.
struct GradGeometry {
    int nKind;
    double cx, cy;  // centre in pixels
    double ux, uy;  // direction
    double dLength; // linear: length across the target
    double dReach;  // radial and square: the largest value at a corner
    int nRepeat;
    bool bMirror;

    GradGeometry(const GradOption& o, int w, int h) {
        nKind = o.nKind;
        // For a width of 200, nCenterX 500 gives 100 x 1.5 = 150.
        cx = w / 2.0 * (1.0 + o.nCenterX / 1000.0);
        cy = h / 2.0 * (1.0 + o.nCenterY / 1000.0);
        // Tenths of a degree to radians. Since y grows down, 900 yields the direction (0, 1),
        // towards the bottom.
        const double a = o.nAngle / 10.0 * kPi / 180.0;
        ux = std::cos(a);
        uy = std::sin(a);
        // The target's extent measured along the direction: for 100 x 50 pixels it is 100 at angle
        // 0 and 50 at angle 900.
        dLength = std::fabs(w * ux) + std::fabs(h * uy);
        dReach = 0.0;
        const double corners[4][2] = {{0.0, 0.0}, {double(w), 0.0}, {0.0, double(h)}, {double(w), double(h)}};
        // Distance reads the kind, centre and direction, so they must be set before this loop. No
        // point of a rectangle is farther from the centre than its farthest corner, so dividing by
        // dReach keeps the parameter within 1.
        for (const auto& c : corners)
            dReach = std::max(dReach, Distance(c[0], c[1]));
        nRepeat = o.nRepeat;
        bMirror = (o.nFlags & ZUR_GRAD_MIRROR) != 0;
    }

    // The kind's own distance of a point from the centre (radial, square).
    double Distance(double x, double y) const {
        const double dx = x - cx, dy = y - cy;
        // The offsets along the direction and at right angles to it; the larger one makes the
        // contours squares turned by the angle. At angle 0 this is the larger of |dx| and |dy|.
        if (nKind == ZUR_GRAD_SQUARE)
            return std::max(std::fabs(dx * ux + dy * uy), std::fabs(-dx * uy + dy * ux));
        return std::sqrt(dx * dx + dy * dy);
    }

    // The ramp parameter of a pixel centre, before repetition.
    double Param(double x, double y) const {
        const double dx = x - cx, dy = y - cy;
        switch (nKind) {
        case ZUR_GRAD_RADIAL:
        case ZUR_GRAD_SQUARE:
            return dReach > 0.0 ? std::min(1.0, Distance(x, y) / dReach) : 0.0;
        case ZUR_GRAD_CONICAL: {
            // The difference of two atan2 results can lie up to a full turn either side of 0, so
            // the loops bring it into one turn. Angles grow clockwise on screen because y grows
            // down: with direction 900, a point straight left of the centre gets 0.25.
            double angle = std::atan2(dy, dx) - std::atan2(uy, ux);
            while (angle < 0.0)
                angle += 2.0 * kPi;
            while (angle >= 2.0 * kPi)
                angle -= 2.0 * kPi;
            return angle / (2.0 * kPi);
        }
        default: {
            // The centre itself gets 0.5. When it is moved off the middle, part of the target
            // falls outside 0..1 and the clamp gives it the plain end colour.
            const double t = dLength > 0.0 ? (dx * ux + dy * uy) / dLength + 0.5 : 0.5;
            return std::clamp(t, 0.0, 1.0);
        }
        }
    }
};

// Brings the stops into their ranges; true when something changed.
bool NormaliseStops(GradOption& o) {
    bool changed = false;
    // The count is clamped first, as it bounds the loop and the clearing below.
    const int n = Clamp(o.nStopNo, 0, ZUR_MAX_STOPS);
    changed = changed || n != o.nStopNo;
    o.nStopNo = n;
    int previous = 0;
    for (int i = 0; i < n; ++i) {
        ZurColorStop& s = o.stops[i];
        const COLORREF color = s.crColor & 0xFFFFFF;
        // The previous position is the lower limit, so a stop out of order is raised, not sorted:
        // 0, 700, 300, 1000 becomes 0, 700, 700, 1000.
        const int pos = Clamp(s.nPos, previous, 1000);
        changed = changed || color != s.crColor || pos != s.nPos;
        s.crColor = color;
        s.nPos = pos;
        previous = pos;
    }
    if (n < ZUR_MAX_STOPS && zur::ClearBytes(&o.stops[n], sizeof(ZurColorStop) * (ZUR_MAX_STOPS - n)))
        changed = true;
    return changed;
}

// The shorter way round from angle a to angle b (tenths of a degree).
int BlendAngle(int a, int b, double t) {
    // Expects both angles in 0..3599, so one correction by a turn is enough. From 3500 to 100 the
    // difference -3400 becomes 200, and halfway is 3600, which wraps to 0.
    int d = b - a;
    if (d > 1800)
        d -= 3600;
    else if (d < -1800)
        d += 3600;
    const int v = a + Round(t * d);
    // The remainder of a negative number is negative in C++, so a turn is added before the second
    // modulo: -50 becomes 3550.
    return ((v % 3600) + 3600) % 3600;
}

} // namespace

int zurVerifyGradOption(GradOption* pOption) {
    if (!pOption)
        return 0;
    GradOption& o = *pOption;
    // The fields of another layout cannot be interpreted, so nothing of such a record is kept.
    if (o.dwVersion != ZUR_GRAD_VERSION) {
        o = GradOption();
        return 0;
    }
    bool changed = false;
    // Stores the corrected value and notes whether it differed, so the result reports any change,
    // not just the last one.
    auto fix = [&changed](INT& field, int value) {
        changed = changed || field != value;
        field = value;
    };
    if (o.dwReserved1 || o.dwReserved2)
        changed = true;
    o.dwReserved1 = 0;
    o.dwReserved2 = 0;
    // An unknown kind falls back to linear; clamping would turn a large value into a square
    // gradient.
    fix(o.nKind, (o.nKind >= ZUR_GRAD_LINEAR && o.nKind <= ZUR_GRAD_SQUARE) ? o.nKind : ZUR_GRAD_LINEAR);
    fix(o.nAngle, ((o.nAngle % 3600) + 3600) % 3600);
    fix(o.nCenterX, Clamp(o.nCenterX, -1000, 1000));
    fix(o.nCenterY, Clamp(o.nCenterY, -1000, 1000));
    fix(o.nRepeat, Clamp(o.nRepeat, 0, 99));
    fix(o.nFlags, o.nFlags & ZUR_GRAD_MIRROR);
    // The call stands before || on purpose: with changed first, short-circuiting would skip the
    // clean-up as soon as something else had changed. The same holds for the two lines below.
    changed = NormaliseStops(o) || changed;
    changed = zur::ClearBytes(o.byReserved, sizeof o.byReserved) || changed;
    changed = zur::ClearBytes(o.byTail, sizeof o.byTail) || changed;
    return changed ? 0 : 1;
}

int zurDeriveGradOption(const GradOption* pA, const GradOption* pB, GradOption* pDst, int nLo, int nHi,
                        int k) {
    if (!pA || !pB || !pDst)
        return 0;
    // Working on copies leaves the inputs unaltered and lets pDst be the same record as pA or pB.
    GradOption a = *pA, b = *pB;
    zurVerifyGradOption(&a);
    zurVerifyGradOption(&b);
    const double t = zur::RangePart(nLo, nHi, k);
    // The ends return the verified record itself, so a ramp without stops stays that way there; in
    // between, the default ramp is written out as two stops.
    if (t <= 0.0) {
        *pDst = a;
        return 1;
    }
    if (t >= 1.0) {
        *pDst = b;
        return 1;
    }
    GradOption r = a;
    r.nAngle = BlendAngle(a.nAngle, b.nAngle, t);
    r.nCenterX = zur::Blend(a.nCenterX, b.nCenterX, t);
    r.nCenterY = zur::Blend(a.nCenterY, b.nCenterY, t);
    // 0 and 1 both mean once, so 0 counts as 1 before blending: from 0 to 5, halfway is 3.
    r.nRepeat = zur::Blend(std::max(1, a.nRepeat), std::max(1, b.nRepeat), t);
    const std::vector<ZurColorStop> sa = EffectiveStops(a), sb = EffectiveStops(b);
    const bool aLonger = sa.size() >= sb.size();
    const std::vector<ZurColorStop>& longer = aLonger ? sa : sb;
    const size_t n = longer.size();
    r.nStopNo = static_cast<INT>(n);
    for (size_t i = 0; i < n; ++i) {
        ZurColorStop from, to;
        // With equal counts, colours and positions both move, so stops slide from a's places to
        // b's.
        if (sa.size() == sb.size()) {
            from = sa[i];
            to = sb[i];
        } else {
            // The shorter ramp is taken at the longer one's positions.
            const int pos = longer[i].nPos;
            // Both sides get the same position, so the longer ramp's stops stay where they are and
            // only colours blend. For stops at 0, 300 and 1000 against a two-stop ramp, the latter
            // is sampled at 300.
            from = aLonger ? sa[i] : ZurColorStop{RampColor(sa, pos), pos};
            to = aLonger ? ZurColorStop{RampColor(sb, pos), pos} : sb[i];
        }
        r.stops[i].crColor = zur::BlendColor(from.crColor, to.crColor, t);
        r.stops[i].nPos = zur::Blend(from.nPos, to.nPos, t);
    }
    zurVerifyGradOption(&r);
    *pDst = r;
    return 1;
}

int zurGradEngine(const ZurFillRequest* pRequest) {
    int w = 0, h = 0;
    // Checks the request before its option pointer is read below. From here on the buffer is
    // locked, so a new early return would have to unlock it.
    BYTE* mem = zur::LockRequest(pRequest, 1, &w, &h);
    if (!mem)
        return 0;
    GradOption o = *static_cast<const GradOption*>(pRequest->pOption);
    zurVerifyGradOption(&o);
    const std::vector<ZurColorStop> stops = EffectiveStops(o);
    const GradGeometry g(o, w, h);
    for (int y = 0; y < h; ++y) {
        // Widening y first makes the row offset a size_t product, which does not overflow int on
        // large buffers.
        BYTE* p = mem + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x, p += 3) {
            // Sampling at pixel centres keeps the fill symmetric: in a 100-pixel linear gradient
            // the outer pixels get 0.005 and 0.995.
            const double t = Repeat(g.Param(x + 0.5, y + 0.5), g.nRepeat, g.bMirror);
            const COLORREF c = RampColor(stops, t * 1000.0);
            p[0] = GetRValue(c);
            p[1] = GetGValue(c);
            p[2] = GetBValue(c);
        }
    }
    buf32Unlock(pRequest->hBuf);
    return 1;
}

int zurDeriveColorTable(const GradOption* pOption, void* pTable) {
    if (!pOption || !pTable)
        return 0;
    GradOption o = *pOption;
    zurVerifyGradOption(&o);
    const std::vector<ZurColorStop> stops = EffectiveStops(o);
    auto* table = static_cast<BYTE*>(pTable);
    const DWORD count = ZUR_COLOR_TABLE_ENTRIES;
    // Written byte by byte, low byte first, whatever the machine's byte order: 256 becomes 0, 1,
    // 0, 0.
    for (int i = 0; i < 4; ++i)
        table[i] = static_cast<BYTE>(count >> (8 * i));
    for (int i = 0; i < ZUR_COLOR_TABLE_ENTRIES; ++i) {
        // Dividing by 255 makes the last entry fall exactly on 1000; entry 51 is at 200. Only the
        // stops matter here: angle, centre, repetition and mirroring have no effect on the table.
        const COLORREF c = RampColor(stops, i * 1000.0 / (ZUR_COLOR_TABLE_ENTRIES - 1));
        BYTE* e = table + 4 + 4 * i;
        e[0] = 0;
        e[1] = GetRValue(c);
        e[2] = GetGValue(c);
        e[3] = GetBValue(c);
    }
    return 1;
}

int zurGetGradOption(const char* pszPluginPath, GradOption* pOption, int nCode) {
    (void)pszPluginPath;
    // The default is handed out with no stops set; EffectiveStops supplies the white to black ramp
    // only when the record is used.
    if (!pOption || nCode != ZUR_OPTION_DEFAULT)
        return 0;
    *pOption = GradOption();
    return 1;
}
