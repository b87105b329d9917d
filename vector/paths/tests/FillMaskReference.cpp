/*
 * Computes two kinds of path mask in plain double arithmetic by cutting path segments with one
 * pixel row or column at a time. Segments turns nodes into cubics in raster coordinates, Range
 * finds their extent along the scan axis, Line collects and sorts the crossings through Collect,
 * and ForPairs hands out the spans between them. GetMask1 starts from an empty mask and adds
 * coverage or sets pixels, while GetMask only raises pixels that are already there. Range
 * overwrites its results in the segments, so it must run again for the new axis before Line
 * changes from rows to columns.
 */
#include "vector/paths/tests/FillMaskReference.h"

#include <algorithm>
#include <cmath>

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/PathQuery.h"

namespace fillref {

namespace {

// One segment in raster coordinates. Axis 0 is x, axis 1 is y.
struct Seg {
    // On a straight segment P1 equals P0 and P2 equals P3.
    tagDPOINT p[4]; // P0..P3
    bool curve = false;
    // Indexed by axis, then by power of t: c[0] + c[1] t + c[2] t^2 + c[3] t^3.
    double poly[2][4]; // power forms of x and y
    // These bounds, e and ne hold for the axis last given to Range.
    double minimum = 0, maximum = 0;
    // Parameters of the extremes strictly between the ends, in ascending order; -1 marks an unused
    // slot.
    double e[2] = {-1, -1};
    int ne = 0;
};

double Coord(const tagDPOINT& p, int axis) {
    return axis == 1 ? p.y : p.x;
}

// The index wraps round, so even an open path gets a side from its last node back to its first and
// is filled as if closed, unless closedOnly drops it altogether.
std::vector<Seg> Segments(tagZPATH* const* ppPaths, int nCount, double ox, double oy, double scale,
                          bool closedOnly) {
    // The offset is added before scaling and so is in path units: offset 1, coordinate 2 and scale
    // 2 give 6.
    auto map = [&](const tagDPOINT& p) { return tagDPOINT{scale * (ox + p.x), scale * (oy + p.y)}; };
    std::vector<Seg> segs;
    for (int k = 0; k < nCount; ++k) {
        const tagZPATH* path = ppPaths[k];
        if (closedOnly && !path->bClosed)
            continue;
        for (int i = 0; i < path->nNodeNo; ++i) {
            const tagZNODE& a = path->pNode[i];
            const tagZNODE& b = path->pNode[(i + 1) % path->nNodeNo];
            Seg s;
            // One active control is enough to make a curve; the missing one is then taken to lie
            // on its node.
            s.curve = a.bCtlNext || b.bCtlPrev;
            s.p[0] = map(a.dptNode);
            s.p[1] = map(a.bCtlNext ? a.dptCtlNext : a.dptNode);
            s.p[2] = map(b.bCtlPrev ? b.dptCtlPrev : b.dptNode);
            s.p[3] = map(b.dptNode);
            for (int axis = 0; axis < 2; ++axis) {
                const double p0 = Coord(s.p[0], axis), p1 = Coord(s.p[1], axis), p2 = Coord(s.p[2], axis),
                             p3 = Coord(s.p[3], axis);
                double* c = s.poly[axis];
                // The engine's order of the terms, so that the roots agree to the last bit.
                if (s.curve) {
                    c[0] = p0;
                    c[1] = 3.0 * (p1 - p0);
                    c[2] = 3.0 * p0 - 6.0 * p1 + 3.0 * p2;
                    c[3] = p3 - p0 + 3.0 * p1 - 3.0 * p2;
                } else {
                    // The cubic form with controls on the nodes would give the same line but an
                    // uneven t; this one is linear in t.
                    c[0] = p0;
                    c[1] = p3 - p0;
                    c[2] = c[3] = 0.0;
                }
            }
            segs.push_back(s);
        }
    }
    return segs;
}

// Range and extreme parameters of the scan coordinate.
void Range(Seg* s, int axis) {
    // The derivative's roots split the segment into pieces that only rise or only fall, so its
    // ends and extremes bound it. With control values 10, 0, 0, 10 the derivative is -30 + 60t,
    // the extreme is at t = 0.5 with value 2.5, and the range is 2.5 to 10.
    const double* c = s->poly[axis];
    double dc[3];
    tagPOLYNOMIAL d{2, dc};
    GetPolyDeriative(3, c, &d);
    double roots[2];
    tagROOTS r{0, roots};
    FindQuadraticRoot(2, dc, &r);
    s->ne = 0;
    s->e[0] = s->e[1] = -1.0;
    for (int i = 0; i < r.nRootNo; ++i)
        if (IsGreat(roots[i], 0.0) && IsLess(roots[i], 1.0))
            s->e[s->ne++] = roots[i];
    // Collect takes e[0] as the first extreme and e[1] as the last, so the order matters.
    if (s->ne == 2 && IsGreat(s->e[0], s->e[1]))
        std::swap(s->e[0], s->e[1]);
    const double va = Coord(s->p[0], axis), vb = Coord(s->p[3], axis);
    s->minimum = std::min(va, vb);
    s->maximum = std::max(va, vb);
    for (int i = 0; i < s->ne; ++i) {
        const double v = PolyValue(3, c, s->e[i]);
        s->minimum = std::min(s->minimum, v);
        s->maximum = std::max(s->maximum, v);
    }
}

int Direction(const Seg& s, int axis, double t) {
    const double p0 = Coord(s.p[0], axis), p1 = Coord(s.p[1], axis), p2 = Coord(s.p[2], axis),
                 p3 = Coord(s.p[3], axis);
    if (!s.curve) {
        if (IsZero(p3 - p0))
            return 0;
        return IsGreat(p3, p0) ? 1 : -1;
    }
    // A third of the Bezier derivative; the factor does not change its sign.
    const double d = (1 - t) * (1 - t) * (p1 - p0) + 2 * t * (1 - t) * (p2 - p1) + t * t * (p3 - p2);
    if (!IsZero(d))
        return IsGreat(d, 0.0) ? 1 : -1;
    // Exact comparison is enough here and below: Collect passes the literals 0.0 and 1.0 for the
    // ends and drops roots close to them. With P1 on P0 the derivative vanishes, and the next
    // distinct point shows where the curve heads.
    if (t == 0.0)
        return IsGreat(IsEqual(p2, p0) ? p3 : p2, p0) ? 1 : 0;
    if (t == 1.0) {
        if (IsEqual(p1, p3))
            return IsGreat(p3, p0) ? 1 : 0;
        return IsGreat(p1, p3) ? -1 : 0;
    }
    return 0;
}

// A meeting of the scan line with a segment: at is the position along the line, and dir is 1 or -1
// as the scan coordinate grows or falls along the segment, or 0 if undecided.
struct Crossing {
    double at;
    int dir;
};

// Appended, then moved towards the front while strictly smaller.
void Insert(std::vector<Crossing>* list, double at, int dir) {
    list->push_back({at, dir});
    // The list was in order before the append, so one walk is enough; equal positions keep their
    // order of arrival.
    for (size_t i = list->size() - 1; i > 0 && (*list)[i].at < (*list)[i - 1].at; --i)
        std::swap((*list)[i], (*list)[i - 1]);
}

// Rules 1 to 3 for the line (scan coordinate = v). bRefined: a start
// crossing of a segment without extremes finishes it, and the start and end
// marks hold back the roots beyond them. An end crossing of a segment
// without extremes always finishes it.
void Collect(const Seg& s, int axis, double v, bool refined, std::vector<Crossing>* list) {
    if (IsLess(v, s.minimum) || IsGreat(v, s.maximum))
        return;
    const int other = 1 - axis;
    const double* scan = s.poly[axis];
    const double e0 = s.e[0], last = s.ne == 2 ? s.e[1] : s.e[0];
    const double va = Coord(s.p[0], axis), vb = Coord(s.p[3], axis);
    bool startMark = false, endMark = false;
    if (IsEqual(va, v)) {
        if (s.ne == 0) {
            // An end counts only if the segment rises away from it, so a shared node is not
            // counted twice in passing. At v = 4, sides 0 to 4 and 4 to 8 give one crossing, from
            // the second; a peak at 4 gives none and a valley two.
            if (IsLess(va, s.maximum)) {
                Insert(list, Coord(s.p[0], other), Direction(s, axis, 0.0));
                if (refined)
                    return;
            }
        } else if (IsLess(va, PolyValue(3, scan, e0))) {
            Insert(list, Coord(s.p[0], other), Direction(s, axis, 0.0));
            startMark = refined;
        }
    }
    if (IsEqual(vb, v)) {
        if (s.ne == 0) {
            if (IsLess(vb, s.maximum)) {
                Insert(list, Coord(s.p[3], other), Direction(s, axis, 1.0));
                return;
            }
        } else if (IsLess(vb, PolyValue(3, scan, last))) {
            Insert(list, Coord(s.p[3], other), Direction(s, axis, 1.0));
            endMark = refined;
        }
    }
    // Moving v into the constant term turns "scan coordinate equals v" into a search for roots.
    double c[4] = {scan[0] - v, scan[1], scan[2], scan[3]};
    double roots[3];
    tagROOTS r{0, roots};
    FindCubicRoot(3, c, &r);
    for (int i = 0; i < r.nRootNo; ++i) {
        const double t = roots[i];
        // The ends were settled by the rule above; taking their roots as well would count them
        // twice or bring back a peak that was left out.
        if (IsEqual(t, 1.0) || IsGreat(t, 1.0) || IsEqual(t, 0.0) || IsLess(t, 0.0))
            continue;
        // Where the curve touches the line and turns back, a lone crossing would make the count
        // odd, and ForPairs would drop the whole line.
        if ((s.ne >= 1 && IsEqual(t, s.e[0])) || (s.ne == 2 && IsEqual(t, s.e[1])))
            continue;
        if ((startMark && IsLess(t, e0)) || (endMark && IsGreat(t, last)))
            continue;
        Insert(list, PolyValue(3, s.poly[other], t), Direction(s, axis, t));
    }
}

// From each even position, directions are summed until they cancel, and everything between is
// erased so that the two ends become neighbours. Crossings 1, 3, 7, 9 with directions 1, 1, -1, -1
// become 1, 9. If the sum never reaches 0, the rest of the list after j goes, which leaves an odd
// count and so no spans on that line.
void MergeNonzero(std::vector<Crossing>* list) {
    size_t count = list->size();
    for (size_t j = 0; j < count; j += 2) {
        int sum = 0;
        size_t i = j;
        while (i < count) {
            sum += (*list)[i].dir;
            if (sum == 0)
                break;
            ++i;
        }
        if (i > j + 1) {
            list->erase(list->begin() + static_cast<long>(j + 1), list->begin() + static_cast<long>(i));
            count -= i - j - 1;
        }
    }
}

// The crossings of every taking-part segment, merged unless even-odd.
std::vector<Crossing> Line(const std::vector<Seg>& segs, int axis, double v, bool refined, bool evenOdd,
                           double plainLo = -INFINITY) {
    std::vector<Crossing> list;
    for (const Seg& s : segs) {
        // The column pass of the edge-smoothed mask takes a segment only when
        // v lies in its range moved by plainLo (plain comparison).
        if (plainLo != -INFINITY && !(s.minimum + plainLo <= v && v <= s.maximum + plainLo))
            continue;
        Collect(s, axis, v, refined, &list);
    }
    if (!evenOdd)
        MergeNonzero(&list);
    return list;
}

bool Finite(double a, double b) {
    return std::isfinite(a) && std::isfinite(b);
}

// The pairs (2k, 2k + 1) of a line's crossings whose ends differ and are
// finite; a line with no crossings or an odd number of them has none.
template <class F>
void ForPairs(const std::vector<Crossing>& list, F onPair) {
    if (list.empty() || list.size() % 2 != 0)
        return;
    // A valley node lying on the line gives two equal crossings, a pair without length that must
    // not paint.
    for (size_t k = 0; k < list.size(); k += 2)
        if (!IsEqual(list[k].at, list[k + 1].at) && Finite(list[k].at, list[k + 1].at))
            onPair(list[k].at, list[k + 1].at);
}

} // namespace

// Only closed paths take part. Refused paths return false with *pMask untouched; otherwise it is
// resized and cleared first. Smoothing is on for nAntiAlias 1 alone; other values give a mask of 0
// and 255.
bool GetMask1(tagZPATH* const* ppPaths, int nCount, double dOffsetX, double dOffsetY, double dScale,
              int nEvenOdd, int nAntiAlias, int width, int height, std::vector<BYTE>* pMask) {
    if (!pathcore::ValidPaths(ppPaths, nCount))
        return false;
    pMask->assign(static_cast<size_t>(width) * height, 0);
    const bool evenOdd = nEvenOdd != 0, aa = nAntiAlias == 1;
    std::vector<Seg> segs = Segments(ppPaths, nCount, dOffsetX, dOffsetY, dScale, true);
    for (Seg& s : segs)
        Range(&s, 1);
    auto add = [&](int r, double p, int v) {
        if (p >= 0 && p < width) {
            BYTE& b = (*pMask)[static_cast<size_t>(r) * width + static_cast<size_t>(p)];
            b = static_cast<BYTE>(std::min(255, b + v)); // the engine keeps sums at 255
        }
    };
    const int lines = aa ? 4 : 1;
    for (int r = 0; r < height; ++r)
        for (int j = 0; j < lines; ++j) {
            // The four lines of a smoothed row weigh 64 + 64 + 64 + 63 = 255, so a fully covered
            // pixel ends at exactly 255.
            const int w = (aa ? 64 : 256) - (j == lines - 1 ? 1 : 0);
            ForPairs(Line(segs, 1, r + static_cast<double>(j) / lines, true, evenOdd), [&](double x0, double x1) {
                if (aa) {
                    const double f0 = std::floor(x0), f1 = std::floor(x1);
                    if (f0 == f1) {
                        add(r, f0, static_cast<int>((x1 - x0) * w));
                        return;
                    }
                    // A span from 2.5 to 5.25 at weight 64 adds 32 to pixel 2, 64 to pixels 3 and
                    // 4, and 16 to pixel 5.
                    add(r, f0, static_cast<int>((1.0 - (x0 - f0)) * w));
                    for (double p = std::max(f0 + 1, 0.0); p < f1 && p < width; ++p)
                        add(r, p, w);
                    add(r, f1, static_cast<int>((x1 - f1) * w));
                } else {
                    const double c0 = std::ceil(x0);
                    // A span that holds no whole coordinate still sets one pixel: 2.2 to 2.8 sets
                    // pixel 3.
                    for (double p = std::max(c0, 0.0); p <= std::max(std::floor(x1), c0) && p < width; ++p)
                        (*pMask)[static_cast<size_t>(r) * width + static_cast<size_t>(p)] = 255;
                }
            });
        }
    if (aa)
        return true;
    for (Seg& s : segs)
        Range(&s, 0);
    auto set = [&](int c, double y) {
        if (y >= 0 && y < height)
            (*pMask)[static_cast<size_t>(y) * width + c] = 255;
    };
    // The row pass misses shapes lying between two whole rows. Here a span from 2.2 to 2.8 sets
    // rows 3 and 2; only span ends are set, not what lies between.
    for (int c = 0; c < width; ++c)
        ForPairs(Line(segs, 0, c, false, evenOdd), [&](double y0, double y1) {
            set(c, std::ceil(y0));
            set(c, std::floor(y1));
        });
    return true;
}

// *pBits must already hold the whole area of rc, row by row; its content stays wherever it is
// larger. Open paths are filled too but get no node pass.
bool GetMask(tagZPATH* const* ppPaths, int nCount, int nEvenOdd, double f, const RECT& rc,
             std::vector<BYTE>* pBits) {
    if (!pathcore::ValidPaths(ppPaths, nCount))
        return false;
    const bool evenOdd = nEvenOdd != 0;
    const long width = rc.right - rc.left;
    // The bounds are tested before any conversion to an index, and in this negated form the test
    // also turns away NaN. The estimate is cut, not rounded: 127.5 becomes 127.
    auto raise = [&](double x, double y, double estimate) {
        if (!(x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom))
            return;
        BYTE& p = (*pBits)[static_cast<size_t>((static_cast<long>(y) - rc.top) * width +
                                               (static_cast<long>(x) - rc.left))];
        const int v = static_cast<int>(std::clamp(estimate, 0.0, 255.0));
        if (v > p)
            p = static_cast<BYTE>(v);
    };
    std::vector<Seg> segs = Segments(ppPaths, nCount, 0.0, 0.0, f, false);
    for (Seg& s : segs)
        Range(&s, 1);
    tagDRECT bounds{};
    zpathGetBoundingRect(const_cast<tagZPATH**>(ppPaths), nCount, &bounds);

    // The bounding box is in path units, hence the factor f. These limits also decide later which
    // span ends the column pass may write.
    const double firstRow = std::max<double>(std::floor(f * bounds.top), rc.top);
    const double lastRow = std::min<double>(std::floor(f * bounds.bottom), rc.bottom - 1);
    for (double r = firstRow; r <= lastRow; ++r)
        ForPairs(Line(segs, 1, r, false, evenOdd), [&](double x0, double x1) {
            for (double x = std::max<double>(std::ceil(x0), rc.left); x <= std::floor(x1) && x < rc.right; ++x)
                raise(x, r, 255.0);
            // The partly covered pixels lie just outside the span's whole coordinates: 2.5 to 6.5
            // gives 127 to pixels 2 and 7. An end exactly on a whole coordinate adds nothing
            // beyond it.
            const double f0 = std::floor(x0), f1 = std::floor(x1);
            raise(f0, r, (1.0 - (x0 - f0)) * 255.0);
            raise(f1 + 1.0, r, (x1 - f1) * 255.0);
        });

    for (Seg& s : segs)
        Range(&s, 0);
    const double firstColumn = std::max<double>(std::floor(f * bounds.left), rc.left);
    const double lastColumn = std::min<double>(std::floor(f * bounds.right), rc.right - 1);
    // With -0.5 a segment from x = 0 to 8 is left out at column 8, because 8 is above 7.5.
    for (double c = firstColumn; c <= lastColumn; ++c)
        ForPairs(Line(segs, 0, c, false, evenOdd, -0.5), [&](double y0, double y1) {
            // Rounding only decides whether an end is written; the pixel comes from floor. With
            // rows 2 to 6, y0 = 2.5 rounds to 3 and raises row 2 to 127, while y1 = 6.5 rounds to
            // 7 and writes nothing.
            const double r0 = std::round(y0), r1 = std::round(y1); // half away from zero
            if (r0 >= firstRow && r0 <= lastRow)
                raise(c, std::floor(y0), (1.0 - (y0 - std::floor(y0))) * 255.0);
            if (r1 >= firstRow && r1 <= lastRow) {
                const double f1 = std::floor(y1);
                if (IsEqual(y1, f1))
                    raise(c, f1, 255.0);
                else
                    raise(c, f1 + 1.0, (y1 - f1) * 255.0);
            }
        });

    // Each node of a closed path is spread over the four pixels around it by its fractions, which
    // fills corners the row and column passes do not reach. A node at (2.25, 2) gives 191 to pixel
    // (2, 2) and 63 to (3, 2).
    for (int k = 0; k < nCount; ++k) {
        const tagZPATH* path = ppPaths[k];
        if (!path->bClosed)
            continue;
        for (int i = 0; i < path->nNodeNo; ++i) {
            const double X = f * path->pNode[i].dptNode.x, Y = f * path->pNode[i].dptNode.y;
            if (!Finite(X, Y))
                continue;
            const double fi = std::floor(X), fj = std::floor(Y), fx = X - fi, fy = Y - fj;
            raise(fi, fj, (1.0 - fx) * (1.0 - fy) * 255.0);
            raise(fi, fj + 1.0, (1.0 - fx) * fy * 255.0);
            raise(fi + 1.0, fj, fx * (1.0 - fy) * 255.0);
            raise(fi + 1.0, fj + 1.0, fx * fy * 255.0);
        }
    }
    return true;
}

} // namespace fillref
