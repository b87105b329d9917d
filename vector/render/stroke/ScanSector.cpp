/*
 * Scan-converts a disc sector into a mask and, depending on the entry point, an index and a
 * scratch buffer. Each entry point checks its arguments, binds the buffers in a Target and builds
 * a Sector, which turns the two radii and the rim into one interval per height. CoverSector
 * gathers those intervals per pixel row in a RowBuffer, while SampleSector tests pixel corners
 * directly. Both limit rows and columns to the buffers and pass each pixel to a lambda holding the
 * entry point's own merge rule. Most merges read what the buffers already hold, so sectors scanned
 * in turn combine.
 */
#include "vector/render/stroke/ScanSector.h"

#include <algorithm>

#include "vector/render/stroke/ScanSupport.h"

using namespace strokescan;

namespace {

// Handed through RowBuffer::Allocate to the error record, so a failed row allocation can be traced
// to the entry point that asked for it.
enum { kFnPure = 11, kFnAlong = 12, kFnOutward = 13, kFnSymmetric = 14 };

// Which ends of a chord are moved onto the radii.
enum Group { kUpper, kLower, kLeft, kRight };

// Expects finite points and a positive radius, which Usable checks before construction. The
// constructor does all case selection once; Interval then only looks at m_group and the ordered
// rim points. Example: centre (10,10), r 5, A (6,7), B (14,7) give code 2|1 = 3, the box x 6..14,
// y 5..10 and kUpper.
class Sector {
public:
    Sector(const tagDPOINT& p, const tagDPOINT& a, const tagDPOINT& b, const tagDPOINT& m, double r)
        : m_p(p), m_a(a), m_b(b), m_r(r) {
        // Each Quadrant result is a single bit, so the union has one or two bits. Neighbouring
        // bits are complete as they are; 5 and 10 are opposite quadrants and leave open which way
        // round the arc goes.
        int code = Quadrant(a, m) | Quadrant(b, m);
        // A diagonal pair of quadrants is completed through the quadrant that holds M.
        if (code == 5)
            code = m.x > p.x ? 13 : 7;
        else if (code == 10)
            code = m.y > p.y ? 14 : 11;
        const double minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
        const double minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
        // Where the arc passes an axis the box reaches out to the full radius; elsewhere it ends
        // at a rim point or at the centre. Code 3 passes the top, hence p.y - r, while code 1
        // stays inside one quadrant and ends at minY and maxX.
        switch (code) {
        case 1:
            Box(p.x, maxX, minY, p.y, kUpper);
            break;
        case 2:
            Box(minX, p.x, minY, p.y, kUpper);
            break;
        case 3:
            Box(minX, maxX, p.y - r, p.y, kUpper);
            break;
        case 4:
            Box(minX, p.x, p.y, maxY, kLower);
            break;
        case 8:
            Box(p.x, maxX, p.y, maxY, kLower);
            break;
        case 12:
            Box(minX, maxX, p.y, p.y + r, kLower);
            break;
        case 6:
            Box(p.x - r, p.x, minY, maxY, kLeft);
            break;
        case 9:
            Box(p.x, p.x + r, minY, maxY, kRight);
            break;
        case 7:
            Box(p.x - r, maxX, p.y - r, maxY, kLeft);
            break;
        case 11:
            Box(minX, p.x + r, p.y - r, maxY, kRight);
            break;
        case 13:
            Box(minX, p.x + r, minY, p.y + r, kRight);
            break;
        // Only 14 arrives here: the two-bit unions and the completed diagonals have their own
        // cases above.
        default:
            Box(p.x - r, maxX, minY, p.y + r, kLeft);
            break; // 14
        }
        // Upper and lower halves order the radii by x, the sides by y.
        const bool aFirst = (m_group == kUpper || m_group == kLower) ? a.x < b.x : a.y < b.y;
        // From here on the roles of A and B are gone: m_first is the left or the upper radius,
        // m_second the right or the lower one, and Interval and SideEnd rely on that order.
        m_first = aFirst ? a : b;
        m_second = aFirst ? b : a;
    }

    double XMin() const { return m_xmin; }
    double XMax() const { return m_xmax; }
    double YMin() const { return m_ymin; }
    double YMax() const { return m_ymax; }

    // The sector's interval at height y: the disc's chord with its ends
    // moved onto the radii where the sector's code says so.
    void Interval(double y, double* xl, double* xr) const {
        const double dy = y - m_p.y;
        // Rounding can put y slightly beyond the rim; the limit at 0 then gives a chord of no
        // width instead of the root of a negative number.
        const double s = std::sqrt(std::max(0.0, m_r * m_r - dy * dy));
        const tagDPOINT l0{m_p.x - s, y}, l1{m_p.x + s, y};
        *xl = l0.x;
        *xr = l1.x;
        switch (m_group) {
        case kUpper:
            // Above its rim point a radius does not reach the row, so the disc's own edge stays.
            // In the example of the class, y 8.5 has the chord 5.23..14.77 and both ends move onto
            // the radii, giving 8..12; y 6 lies above both rim points and keeps 7..13.
            if (y >= m_first.y)
                *xl = OntoRadius(m_first, l0, l1, *xl);
            if (y >= m_second.y)
                *xr = OntoRadius(m_second, l0, l1, *xr);
            break;
        case kLower:
            // Mirror image of the upper case: the radii run down from the centre, so they bound
            // the rows up to their rim points.
            if (y <= m_first.y)
                *xl = OntoRadius(m_first, l0, l1, *xl);
            if (y <= m_second.y)
                *xr = OntoRadius(m_second, l0, l1, *xr);
            break;
        case kLeft:
            *xr = SideEnd(y, l0, l1, *xr);
            break;
        case kRight:
            *xl = SideEnd(y, l0, l1, *xl);
            break;
        }
    }

private:
    // A rim point on an axis borders two quadrants, and M picks the one the sector lies in. With A
    // straight left and B straight right of the centre and M below, the results are 4 and 8, the
    // lower half; the plain comparisons at the end would give 2 and 1, the upper half.
    int Quadrant(const tagDPOINT& e, const tagDPOINT& m) const {
        if (std::fabs(e.x - m_p.x) < kTiny) {
            if (e.y < m_p.y)
                return m.x > m_p.x ? 1 : 2;
            return m.x > m_p.x ? 8 : 4;
        }
        if (std::fabs(e.y - m_p.y) < kTiny) {
            if (e.x > m_p.x)
                return m.y < m_p.y ? 1 : 8;
            return m.y < m_p.y ? 2 : 4;
        }
        if (e.x < m_p.x)
            return e.y <= m_p.y ? 2 : 4;
        return e.y <= m_p.y ? 1 : 8;
    }

    void Box(double x0, double x1, double y0, double y1, Group g) {
        m_xmin = x0;
        m_xmax = x1;
        m_ymin = y0;
        m_ymax = y1;
        m_group = g;
    }

    // The chord end moved onto the radius from the centre through e; it stays
    // when the radius runs along the chord.
    double OntoRadius(const tagDPOINT& e, const tagDPOINT& l0, const tagDPOINT& l1, double end) const {
        double sp, u;
        if (!IntersectLines(&m_p, &e, &l0, &l1, &sp, &u))
            return end;
        // u is the position along the chord, 0 at l0 and 1 at l1, so it converts straight back to
        // an x.
        return l0.x + u * (l1.x - l0.x);
    }

    // The inner end of a side sector: above the centre on the first radius,
    // below it on the second, within their heights.
    double SideEnd(double y, const tagDPOINT& l0, const tagDPOINT& l1, double end) const {
        // Rows above the first rim point or below the second cross no radius on this side and keep
        // the whole chord.
        if (y <= m_p.y)
            return y >= m_first.y ? OntoRadius(m_first, l0, l1, end) : end;
        return y <= m_second.y ? OntoRadius(m_second, l0, l1, end) : end;
    }

    tagDPOINT m_p, m_a, m_b, m_first{}, m_second{};
    double m_r;
    double m_xmin = 0, m_xmax = 0, m_ymin = 0, m_ymax = 0;
    Group m_group = kUpper;
};

bool Usable(const tagDPOINT* p, const tagDPOINT* a, const tagDPOINT* b, const tagDPOINT* m, double r) {
    // The pointers are tested before they are read. The radius must be above 0 because every
    // distance is divided by it.
    return p && a && b && m && Finite(*p) && Finite(*a) && Finite(*b) && Finite(*m) && std::isfinite(r) &&
           r > 0;
}

double Distance(int x, int y, const tagDPOINT& p) {
    const double dx = x - p.x, dy = y - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Coverage pass: onCover(x, y, b, BYTE* mask, d) for every merged column,
// with d() the normalised distance of the pixel's corner.
template <class CoverFn>
void CoverSector(const Sector& sc, const tagDPOINT& p, double r, bool bAntiAlias, const Target& tg,
                 bool bMergeAll, int nFunction, CoverFn onCover) {
    // Must come before the limiting below, which would pull a sector at heights -20..-10 onto row
    // 0.
    if (std::floor(sc.YMax()) < 0 || std::floor(sc.YMin()) > tg.height - 1 || std::floor(sc.XMax()) < 0 ||
        std::floor(sc.XMin()) > tg.width - 1)
        return;
    const int r0 = FloorIn(sc.YMin(), 0, tg.height - 1), r1 = FloorIn(sc.YMax(), 0, tg.height - 1);
    RowBuffer rb;
    if (!rb.Allocate(FloorIn(sc.XMin(), 0, tg.width - 1), FloorIn(sc.XMax(), 0, tg.width - 1), nFunction))
        return;
    const int c = SubRows(bAntiAlias);
    const double step = SubRowStep(c);
    for (int row = r0; row <= r1; ++row) {
        rb.Begin();
        for (int k = 0; k < c; ++k) {
            const double y = row + k * step;
            // y only grows within a row, so the first sub-row past the bottom ends it.
            // Anti-aliased, a bottom at 12.5 takes the sub-rows 12 and 12.25 and stops at 12.5;
            // without anti-aliasing a row exactly on the bottom still counts.
            if (bAntiAlias ? !SubRowBefore(y, sc.YMax()) : y > sc.YMax())
                break;
            if (bAntiAlias ? !SubRowFrom(y, sc.YMin()) : y < sc.YMin())
                continue;
            double xl, xr;
            sc.Interval(y, &xl, &xr);
            // Rounding at a rim point can turn an interval round; such a
            // sub-row covers nothing.
            if (xl <= xr)
                rb.AddSpan(xl, xr, SubRowWeight(c, k), bAntiAlias);
        }
        if (rb.First() > rb.Last())
            continue;
        // Shifted back by the first column so that m + x addresses column x; the row values are
        // indexed from Lo() instead.
        BYTE* m = tg.MaskRow(rb.First(), row) - rb.First();
        const BYTE* values = rb.Values();
        const int lo = rb.Lo(), last = rb.Last();
        for (int x = rb.First(); x <= last; ++x) {
            const int b = values[x - lo];
            // Adding a zero changes no mask pixel, so the mask-only routine can skip the test, but
            // routines that also write an index must not touch uncovered columns. The distance is
            // passed as a function, so its square root is taken only by rules that call it.
            if (b || bMergeAll)
                onCover(x, row, b, m + x, [&] { return Distance(x, row, p) / r; });
        }
    }
}

// Soft-edge pass: onSample(x, y, BYTE* mask, d) for every pixel corner inside.
template <class SampleFn>
void SampleSector(const Sector& sc, const tagDPOINT& p, double r, const Target& tg, SampleFn onSample) {
    if (std::floor(sc.YMax()) < 0 || std::ceil(sc.YMin()) > tg.height - 1 || std::floor(sc.XMax()) < 0 ||
        std::floor(sc.XMin()) > tg.width - 1)
        return;
    const int r0 = CeilIn(sc.YMin(), 0, tg.height - 1), r1 = FloorIn(sc.YMax(), 0, tg.height - 1);
    const int x0 = FloorIn(sc.XMin(), 0, tg.width - 1), x1 = FloorIn(sc.XMax(), 0, tg.width - 1);
    for (int row = r0; row <= r1; ++row) {
        double xl, xr;
        sc.Interval(row, &xl, &xr);
        // Written as a negation so that an interval with an end that is not a number is skipped
        // too.
        if (!(xl <= xr) || std::floor(xr) < x0 || std::ceil(xl) > x1)
            continue;
        // Only whole x inside the interval are samples: 3.2..3.8 gives c0 4 and c1 3, so nothing
        // is written.
        const int c0 = CeilIn(xl, x0, x1), c1 = FloorIn(xr, x0, x1);
        if (c0 > c1)
            continue;
        BYTE* m = tg.MaskRow(c0, row) - c0;
        for (int x = c0; x <= c1; ++x)
            onSample(x, row, m + x, Distance(x, row, p) / r);
    }
}

} // namespace

// Soft values merge by maximum, so the sector in which a pixel lies nearest the centre wins;
// coverage adds up and stops at 255, so adjoining sectors fill their shared pixels together.
void ScanSectorPure(const tagDPOINT* pCentre, const tagDPOINT* pA, const tagDPOINT* pB, const tagDPOINT* pDir,
                    double dRadius, int bAntiAlias, int bSoftEdge, HBUF32 hMask) {
    Target tg;
    if (!Usable(pCentre, pA, pB, pDir, dRadius) || !tg.Init(hMask))
        return;
    const Sector sc(*pCentre, *pA, *pB, *pDir, dRadius);
    if (bSoftEdge)
        SampleSector(sc, *pCentre, dRadius, tg,
                     [](int, int, BYTE* m, double d) { MergeMax(m, SoftValue(d)); });
    else
        CoverSector(sc, *pCentre, dRadius, bAntiAlias, tg, true, kFnPure,
                    [](int, int, int b, BYTE* m, auto) { MergeAdd(m, b); });
}

void ScanSectorAlong(const tagDPOINT* pCentre, const tagDPOINT* pA, const tagDPOINT* pB,
                     const tagDPOINT* pDir, double dRadius, int nIndex, int bAntiAlias, int bSoftEdge,
                     HBUF32 hMask, HBUF32 hIndex) {
    Target tg;
    if (!Usable(pCentre, pA, pB, pDir, dRadius) || !hIndex || !tg.Init(hMask, hIndex))
        return;
    const Sector sc(*pCentre, *pA, *pB, *pDir, dRadius);
    const BYTE index = static_cast<BYTE>(std::clamp(nIndex, 0, 255));
    if (bSoftEdge)
        SampleSector(sc, *pCentre, dRadius, tg, [&](int x, int y, BYTE* m, double d) {
            // The mask keeps the larger value, but the index is replaced regardless, so the sector
            // scanned last decides it.
            MergeMax(m, SoftValue(d));
            *tg.Index(x, y) = index;
        });
    else
        CoverSector(sc, *pCentre, dRadius, bAntiAlias, tg, false, kFnAlong,
                    [&](int x, int y, int b, BYTE* m, auto) {
                        MergeAdd(m, b);
                        *tg.Index(x, y) = index;
                    });
}

void ScanSectorOutward(const tagDPOINT* pCentre, const tagDPOINT* pA, const tagDPOINT* pB,
                       const tagDPOINT* pDir, double dRadius, int bReversal, int nSide, int bAntiAlias,
                       int bSoftEdge, HBUF32 hMask, HBUF32 hIndex, HBUF32 hScratch) {
    Target tg;
    if (!Usable(pCentre, pA, pB, pDir, dRadius) || !hIndex || !hScratch || !tg.Init(hMask, hIndex, hScratch))
        return;
    const Sector sc(*pCentre, *pA, *pB, *pDir, dRadius);
    const tagDPOINT a = *pA, b = *pB;
    const double abx = b.x - a.x, aby = b.y - a.y, ab2 = abx * abx + aby * aby;
    // Raises the scratch value to h and writes the index; false where the
    // height does not increase.
    auto outward = [&](int x, int y, double d, double h) {
        // Narrowed before the comparison because the scratch buffer stores floats; a double could
        // exceed its own stored value and pass again. Equal heights keep the earlier index.
        const float hf = static_cast<float>(h);
        if (!(tg.Scratch(x, y) < hf))
            return false;
        tg.SetScratch(x, y, hf);
        int index;
        if (bReversal) {
            // Projects the corner onto AB. With A (0,0), B (10,0) and the pixel (4,3), t is 0.4
            // and the index 102, or 153 for the other side. Coinciding A and B give t 0 rather
            // than a division by 0.
            const double t = ab2 > 0 ? std::clamp(((x - a.x) * abx + (y - a.y) * aby) / ab2, 0.0, 1.0) : 0.0;
            const int v = ToByte(255.0 * t);
            index = nSide == 0 ? v : 255 - v;
        } else {
            // At d 0.5 the index is 64 on side 0 and 191 on side 1.
            const double dd = std::min(d, 1.0);
            index = ToByte(127.5 * (nSide == 0 ? 1.0 - dd : 1.0 + dd));
        }
        *tg.Index(x, y) = static_cast<BYTE>(index);
        return true;
    };
    if (bSoftEdge)
        SampleSector(sc, *pCentre, dRadius, tg, [&](int x, int y, BYTE* m, double d) {
            // The mask is replaced, not merged, and only where the height wins, so mask, index and
            // scratch value come from the same sector.
            const double h = 255.0 * (1.0 - d);
            if (outward(x, y, d, h))
                *m = static_cast<BYTE>(AtLeastOne(ToByte(h)));
        });
    else
        CoverSector(sc, *pCentre, dRadius, bAntiAlias, tg, false, kFnOutward,
                    [&](int x, int y, int bv, BYTE* m, auto dist) {
                        // Coverage is added even where the height loses, since adjoining pieces
                        // must still sum up.
                        MergeAdd(m, bv);
                        const double d = dist();
                        // A covered pixel whose corner lies on or beyond the
                        // rim still takes part, with the smallest height.
                        outward(x, y, d, std::max(255.0 * (1.0 - d), kTiny));
                    });
}

void ScanSectorSymmetric(const tagDPOINT* pCentre, const tagDPOINT* pA, const tagDPOINT* pB,
                         const tagDPOINT* pDir, double dRadius, int bAntiAlias, int bSoftEdge, HBUF32 hMask,
                         HBUF32 hIndex) {
    Target tg;
    if (!Usable(pCentre, pA, pB, pDir, dRadius) || !hIndex || !tg.Init(hMask, hIndex))
        return;
    const Sector sc(*pCentre, *pA, *pB, *pDir, dRadius);
    if (bSoftEdge)
        SampleSector(sc, *pCentre, dRadius, tg, [&](int x, int y, BYTE* m, double d) {
            BYTE* idx = tg.Index(x, y);
            // The index buffer serves as its own height record, so no scratch buffer is needed.
            // The mask is taken after the merge: an index of 200 met by a sample at d 0.5 (128)
            // stays 200, and the mask becomes 200 as well.
            MergeMax(idx, ToByte(255.0 * (1.0 - d)));
            *m = static_cast<BYTE>(AtLeastOne(*idx));
        });
    else
        CoverSector(sc, *pCentre, dRadius, bAntiAlias, tg, false, kFnSymmetric,
                    [&](int x, int y, int b, BYTE* m, auto dist) {
                        // A corner beyond the rim has a negative value, which ToByte turns into 0,
                        // leaving the index as it was.
                        MergeMax(tg.Index(x, y), ToByte(255.0 * (1.0 - dist())));
                        MergeAdd(m, b);
                    });
}
