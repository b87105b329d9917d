/*
 * Finds image edges near a point or along a line. SnapToEdge and FollowEdge both score pixels
 * through FrbEdgeSource::fnStrength, which reads a block from the document and hands it to
 * GetEdgeStrength. FollowEdge also uses ListLinePoints twice: for the line itself and for each
 * scan across it. Both searches need a source with a document, since they test points against its
 * size before any read.
 */
#include "paintapp/tools/EdgeSnap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "paintapp/document/DocFrames.h"

// A vertical step with the left column 255 and the rest 0 gives gx = 1020 and gy = 0 in each
// channel, 3060 in all; a flat block gives 0.
int GetEdgeStrength(const BYTE* b) {
    auto at = [b](int row, int col, int ch) { return int(b[(row * 3 + col) * 3 + ch]); };
    int sum = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const int gx = (at(0, 0, ch) + 2 * at(1, 0, ch) + at(2, 0, ch)) - (at(0, 2, ch) + 2 * at(1, 2, ch) + at(2, 2, ch));
        const int gy = (at(0, 0, ch) + 2 * at(0, 1, ch) + at(0, 2, ch)) - (at(2, 0, ch) + 2 * at(2, 1, ch) + at(2, 2, ch));
        sum += std::abs(gx) + std::abs(gy);
    }
    return sum;
}

void ListLinePoints(int x0, int y0, int x1, int y1, std::vector<POINT>& out) {
    out.clear();
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // The longer axis moves on every turn, so this count is exact, and equal ends give one point.
    // From (0, 0) to (3, 1) the points are (0, 0), (1, 0), (2, 1), (3, 1).
    out.reserve(size_t(std::max(dx, -dy)) + 1);
    for (;;) {
        out.push_back(POINT{x0, y0});
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

BOOL FrbEdgeSource::fnStrength(int x, int y, int* pnOut) const {
    if (!pDoc)
        return FALSE;
    // The block is read clipped to the frame; pixels beyond it repeat the
    // border.
    const int w = pDoc->m_nWidth, h = pDoc->m_nHeight;
    const RECT r{std::max(0, x - 1), std::max(0, y - 1), std::min(w, x + 2), std::min(h, y + 2)};
    const int rw = r.right - r.left, rh = r.bottom - r.top;
    if (rw <= 0 || rh <= 0)
        return FALSE;
    BYTE part[27];
    if (!pDoc->fnGetFrameImage(nFrame, &r, bMerge, part))
        return FALSE;
    BYTE block[27];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // At x = 0 part holds only two columns, and the block takes them as 0, 0, 1.
            const int py = std::clamp(y - 1 + row, int(r.top), int(r.bottom) - 1) - r.top;
            const int px = std::clamp(x - 1 + col, int(r.left), int(r.right) - 1) - r.left;
            std::copy_n(&part[(py * rw + px) * 3], 3, &block[(row * 3 + col) * 3]);
        }
    *pnOut = GetEdgeStrength(block);
    return TRUE;
}

namespace {

bool Inside(const CFrbDocFrames& d, int x, int y) {
    return x >= 0 && y >= 0 && x < d.m_nWidth && y < d.m_nHeight;
}

} // namespace

BOOL SnapToEdge(const FrbEdgeSource& src, POINT& pt, int nWidth) {
    const int n = std::clamp(nWidth - 1, 3, 5);
    static const int kOffsets[5] = {0, -1, 1, -2, 2};
    int best = 0;
    POINT chosen = pt;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int x = pt.x + kOffsets[j], y = pt.y + kOffsets[i];
            if (!Inside(*src.pDoc, x, y))
                continue;
            int s = 0;
            if (!src.fnStrength(x, y, &s))
                return FALSE;
            // Offset 0 is tried first and only a stronger pixel wins, so a tie keeps the earlier
            // one and a flat area leaves the point in place.
            if (s > best) {
                best = s;
                chosen = POINT{x, y};
            }
        }
    pt = chosen;
    return TRUE;
}

// Points are appended to out, which is not cleared here; equal ends add none.
BOOL FollowEdge(const FrbEdgeSource& src, POINT from, POINT to, int nWidth, std::vector<POINT>& out) {
    const int dx = to.x - from.x, dy = to.y - from.y;
    if (!dx && !dy)
        return TRUE;
    std::vector<POINT> line, seg;
    ListLinePoints(from.x, from.y, to.x, to.y, line);
    const double len = std::sqrt(double(dx) * dx + double(dy) * dy);
    // The perpendicular's half vector, rounded toward zero.
    const int px = int(double(dy) * nWidth / len), py = int(double(-dx) * nWidth / len);
    int prev = -1;
    for (size_t k = 0; k < line.size(); k += 2) {
        const POINT c = line[k];
        // From (0, 0) to (30, 40) with nWidth 10, len is 50 and the half vector (8, -6), so each
        // scan has 17 points and centre 8. A horizontal line is scanned from top to bottom
        // whichever way it runs.
        const POINT a = dy == 0 ? POINT{c.x, c.y - nWidth} : POINT{c.x + px, c.y + py};
        const POINT b = dy == 0 ? POINT{c.x, c.y + nWidth} : POINT{c.x - px, c.y - py};
        ListLinePoints(a.x, a.y, b.x, b.y, seg);
        const int centre = int(seg.size() - 1) / 2;
        if (prev < 0)
            prev = centre;
        int best = 0, chosen = centre;
        for (int step = 0; step <= int(seg.size()); ++step) {
            // The order is centre, one before, one after, two before and so on. A scan of even
            // length reaches its last index only when step equals its size.
            const int idx = step == 0 ? centre : (step % 2 ? centre - (step + 1) / 2 : centre + step / 2);
            if (idx < 0 || idx >= int(seg.size()))
                continue;
            const POINT q = seg[size_t(idx)];
            if (!Inside(*src.pDoc, q.x, q.y))
                continue;
            int s = 0;
            if (!src.fnStrength(q.x, q.y, &s))
                return FALSE;
            const int d = std::abs(idx - prev);
            // An edge far from the previous choice counts for less, which keeps the trace from
            // jumping. With nWidth 10, d up to 1 keeps the full strength, 2 to 4 keeps 60%, 5
            // keeps 30% and more keeps 10%.
            const int weighted = d < nWidth / 4 ? s : d < nWidth / 2 ? s * 6 / 10 : d < 2 * nWidth / 3 ? s * 3 / 10 : s / 10;
            if (weighted > best) {
                best = weighted;
                chosen = idx;
            }
        }
        prev = chosen;
        out.push_back(seg[size_t(chosen)]);
    }
    return TRUE;
}
