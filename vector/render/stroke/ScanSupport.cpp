/*
 * Implements the buffer setup, row accumulation and polygon geometry that the scan passes build
 * on. Target::Init comes first, since its extent bounds the columns given to RowBuffer::Allocate.
 * After that each pixel row takes one Begin and one AddSpan per sub-row. A PolygonWalk keeps its
 * place between calls, so heights must not decrease and Advance must succeed before Interval is
 * asked.
 */
#include "vector/render/stroke/ScanSupport.h"

#include <algorithm>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/suite/z32comm/ErrInfo.h"

namespace strokescan {

bool AllFinite(const tagDPOINT* p, int n) {
    for (int i = 0; i < n; ++i)
        if (!Finite(p[i]))
            return false;
    return true;
}

void RecordMemoryError(int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, STROKE_ERR_MEMORY, STROKE_ERR_SEVERITY, STROKE_MODULE, nFunction, nPlace);
}

// The mask is required, the other two may be null. The extent is the smallest of those given: a
// mask of 100 x 80 with an index of 90 x 90 leaves 90 x 80.
bool Target::Init(HBUF32 mask, HBUF32 index, HBUF32 scratch) {
    hMask = mask;
    hIndex = index;
    hScratch = scratch;
    if (!mask || !buf32GetWHU(mask, &width, &height, nullptr))
        return false;
    for (HBUF32 h : {index, scratch}) {
        int w = 0, hgt = 0;
        if (!h)
            continue;
        if (!buf32GetWHU(h, &w, &hgt, nullptr))
            return false;
        width = std::min(width, w);
        height = std::min(height, hgt);
    }
    return width > 0 && height > 0;
}

// Needs hi >= lo. Rows of up to 1024 columns use the array inside the object, to which m_row then
// points, so the object must not be moved afterwards. The whole row is cleared here because Begin
// clears only touched columns.
bool RowBuffer::Allocate(int lo, int hi, int nFunction) {
    m_lo = lo;
    m_hi = hi;
    m_first = hi + 1;
    m_last = lo - 1;
    const size_t n = static_cast<size_t>(hi - lo + 1);
    if (n <= sizeof m_small) {
        m_row = m_small;
    } else {
        m_heap.reset(new (std::nothrow) BYTE[n]);
        m_row = m_heap.get();
        if (!m_row) {
            RecordMemoryError(nFunction, 1);
            return false;
        }
    }
    std::memset(m_row, 0, n);
    return true;
}

namespace {

// RoundLimited(v, 0, w) without a branch: v limited to 0..w (a value that is
// not a number gives 0), rounded half up.
inline int Share(double v, int w) {
#if defined(__SSE2__)
    // The operand order matters: the maximum returns its second operand when either is not a
    // number, which here is 0.
    const __m128d limited = _mm_min_sd(_mm_max_sd(_mm_set_sd(v), _mm_setzero_pd()), _mm_set_sd(w));
    return _mm_cvttsd_si32(_mm_add_sd(limited, _mm_set_sd(0.5)));
#else
    return RoundLimited(v, 0, w);
#endif
}

} // namespace

void RowBuffer::AddSpan(double xl, double xr, int w, bool antiAlias) {
    // Ends beyond the row's columns are limited to them, so a part of the
    // interval outside still covers the columns it spans fully.
    const double lo = m_lo, hiEdge = m_hi + 1.0;
    xl = std::clamp(xl, lo, hiEdge);
    xr = std::clamp(xr, lo, hiEdge);
    if (antiAlias) {
        // The row starts at a column of at least 0, so the ends are not
        // negative and their floors are their truncations.
        const int il = std::min(m_hi, static_cast<int>(xl));
        const int ir = std::min(m_hi, static_cast<int>(xr));
        BYTE* row = m_row - m_lo;
        if (il == ir) {
            row[il] = static_cast<BYTE>(row[il] + Share(w * (xr - xl), w));
        } else {
            // With weight 64, the interval 2.25..5.5 adds 48 to column 2, 64 to columns 3 and 4,
            // and 32 to column 5. The four weights sum to 255, so the bytes cannot overflow as
            // long as each sub-row adds one interval.
            row[il] = static_cast<BYTE>(row[il] + Share(w * (il + 1 - xl), w));
            int x = il + 1;
#if defined(__SSE2__)
            // Whole pixels sixteen at a time (byte additions, as below).
            const __m128i add = _mm_set1_epi8(static_cast<char>(w));
            for (; x + 16 <= ir; x += 16) {
                __m128i* p = reinterpret_cast<__m128i*>(row + x);
                _mm_storeu_si128(p, _mm_add_epi8(_mm_loadu_si128(p), add));
            }
#endif
            for (; x < ir; ++x)
                row[x] = static_cast<BYTE>(row[x] + w);
            row[ir] = static_cast<BYTE>(row[ir] + Share(w * (xr - ir), w));
        }
        m_first = std::min(m_first, il);
        m_last = std::max(m_last, ir);
    } else {
        // Takes the columns whose corner lies in the interval: 2.25..5.5 gives 3 to 5. Values and
        // range are set, not accumulated, as this mode has a single sub-row.
        const int cl = static_cast<int>(std::ceil(xl));
        const int cr = std::min(m_hi, static_cast<int>(std::floor(xr)));
        for (int x = cl; x <= cr; ++x)
            m_row[x - m_lo] = static_cast<BYTE>(w);
        m_first = cl;
        m_last = cr;
    }
}

PolygonWalk::PolygonWalk(const tagDPOINT* p, int n, bool bBody) : m_p(p), m_n(n) {
    // Every point is a candidate for the extremes, point 0 included: a joint
    // whose node is the extreme vertex must start at the node's row.
    m_minX = m_maxX = p[0].x;
    for (int i = 1; i < n; ++i) {
        if (p[i].y < p[m_top].y)
            m_top = i;
        if (p[i].y > p[m_bottom].y)
            m_bottom = i;
        m_minX = std::min(m_minX, p[i].x);
        m_maxX = std::max(m_maxX, p[i].x);
    }
    const int prev = (m_top + n - 1) % n, next = (m_top + 1) % n;
    const tagDPOINT& t = p[m_top];
    bool leftToPrev;
    if (bBody) {
        leftToPrev = p[next].x >= p[prev].x;
    } else {
        // Compares the slopes of the two edges at the top, as the neighbours' x alone can mislead.
        // With the top at (0,0), prev (2,4) and next (1,1), o is 2 and prev is left: at height 1
        // its edge is at x 0.5.
        const double o = (p[prev].y - t.y) * (p[next].x - t.x) - (p[next].y - t.y) * (p[prev].x - t.x);
        leftToPrev = o >= 0;
    }
    m_ldir = leftToPrev ? -1 : 1;
    m_rdir = -m_ldir;
    m_ls = m_rs = m_top;
    m_le = Step(m_top, m_ldir);
    m_re = Step(m_top, m_rdir);
}

// Skips edges that end above y. Both chains count passed points in m_j, which ends the loop when y
// lies below every point; otherwise it would circle forever.
bool PolygonWalk::AdvanceChain(int* s, int* e, int dir, double y) {
    if (y > m_p[*e].y) {
        do {
            *s = *e;
            *e = Step(*e, dir);
            ++m_j;
        } while (y > m_p[*e].y && m_j < m_n);
        if (m_j >= m_n)
            return false;
    }
    return true;
}

bool PolygonWalk::Advance(double y) {
    return AdvanceChain(&m_ls, &m_le, m_ldir, y) && AdvanceChain(&m_rs, &m_re, m_rdir, y);
}

// Interpolates on the current edges: from (2,0) to (6,8), height 2 gives x 3.
void PolygonWalk::Interval(double y, double* xl, double* xr) const {
    const tagDPOINT& ls = m_p[m_ls];
    const tagDPOINT& le = m_p[m_le];
    const tagDPOINT& rs = m_p[m_rs];
    const tagDPOINT& re = m_p[m_re];
    // A horizontal edge contributes its full extent.
    *xl = std::fabs(le.y - ls.y) > kTiny ? ls.x + (le.x - ls.x) * (y - ls.y) / (le.y - ls.y)
                                         : std::min(ls.x, le.x);
    *xr = std::fabs(re.y - rs.y) > kTiny ? rs.x + (re.x - rs.x) * (y - rs.y) / (re.y - rs.y)
                                         : std::max(rs.x, re.x);
}

FanHit FanSearch(const tagDPOINT* p, int n, double x, double y, bool bInside) {
    const tagDPOINT q{x, y};
    // Edges 1 to n - 2 are those that do not touch point 0. The first one that qualifies is
    // returned.
    for (int m = 1; m <= n - 2; ++m) {
        double t, s;
        if (!IntersectLines(&p[0], &q, &p[m], &p[m + 1], &t, &s))
            continue;
        if (s < 0 || s > 1 || (bInside && t < 1))
            continue;
        return FanHit{m, t, s};
    }
    FanHit none;
    none.t = -1;
    return none;
}

} // namespace strokescan
