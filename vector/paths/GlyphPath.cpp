/*
 * Turns TrueType glyph outlines, as GDI returns them, into closed vector paths in document space.
 * GetOutline fetches the raw records; the counting functions then tell a caller how many paths and
 * how many nodes per path to provide before a conversion fills them. Counting and conversion each
 * parse the buffer anew and share no state, so they must be given the same bytes and decoration
 * flags. The conversion works in glyph space with y up, adds underline and strikeout rectangles if
 * asked, and flips everything into the document at the end. The origin variants then scale the
 * placed paths about the origin.
 */
#include "vector/paths/GlyphPath.h"

#include <cstring>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Text.h"
#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/CurveFit.h"
#include "vector/paths/PathCheck.h"

using namespace pathcore;

namespace {

// Function numbers of this module's records.
enum Function {
    kGetGlyphPathNo = 1,
    kGetGlyphNodeNo = 2,
    kGetGlyphPathNoEx = 3,
    kGetGlyphNodeNoEx = 4,
    kGlyphToPaths = 5,
    kOriginGlyphToPaths = 6,
    kGlyphToPathsEx = 7,
    kOriginGlyphToPathsEx = 8,
};

// In records from Convert, place 0 is a damaged outline, 1 a missing path array, 2 missing
// metrics, 3 a contour's path without room and 4 a decoration's path without room.
int GlyphFail(int function, int place) {
    return Fail(ZPATH_ERR_COMPUTE, 1, ZPATH_MODULE_GLYPH, function, place);
}

// One record of a contour. Its points leave out the point it starts from, which is the last point
// of the record before it or the contour's start.
struct Curve {
    WORD type; // TT_PRIM_LINE, TT_PRIM_QSPLINE or TT_PRIM_CSPLINE
    std::vector<POINTFX> points;
};

struct Contour {
    POINTFX start;
    std::vector<Curve> curves;
    // The start point, each line point, each quadratic spline point but the
    // first, and the end point of each cubic.
    int nodes;
};

// Splits the buffer into contours. Every size is checked against what is
// left of its contour and of the buffer, so a damaged outline is refused
// instead of being read past its end or walked forever.
bool Parse(const void* pBuffer, DWORD dwSize, std::vector<Contour>* out) {
    out->clear();
    // An empty outline, such as that of a space, is valid and gives no contours.
    if (!pBuffer)
        return dwSize == 0;
    const BYTE* p = static_cast<const BYTE*>(pBuffer);
    size_t at = 0;
    while (at < dwSize) {
        const size_t left = dwSize - at;
        TTPOLYGONHEADER header;
        if (left < sizeof header)
            return false;
        // Copied out rather than read through a cast pointer, so the buffer needs no particular
        // alignment.
        std::memcpy(&header, p + at, sizeof header);
        // The size in cb counts the header itself, so a smaller value, zero included, would leave
        // the outer loop without progress.
        if (header.cb < sizeof header || header.cb > left)
            return false;
        // The node count starts at 1 for the start point.
        Contour contour{header.pfxStart, {}, 1};
        const size_t end = at + header.cb;
        size_t q = at + sizeof header;
        while (q < end) {
            WORD type, count;
            if (end - q < 2 * sizeof(WORD))
                return false;
            std::memcpy(&type, p + q, sizeof type);
            std::memcpy(&count, p + q + sizeof type, sizeof count);
            q += 2 * sizeof(WORD);
            // Dividing the bytes left, instead of multiplying count, keeps the check free of
            // overflow. Once it has passed, q can reach end but not go beyond it.
            if (count > (end - q) / sizeof(POINTFX))
                return false;
            // A quadratic record of n points holds n - 1 pieces, each ending in one node: 3 points
            // add 2 nodes. A cubic record takes three points per piece, two controls and an end,
            // so 6 points also add 2. Any other type or count refuses the whole outline.
            if (type == TT_PRIM_LINE)
                contour.nodes += count;
            else if (type == TT_PRIM_QSPLINE && count >= 2)
                contour.nodes += count - 1;
            else if (type == TT_PRIM_CSPLINE && count >= 3 && count % 3 == 0)
                contour.nodes += count / 3;
            else
                return false;
            Curve curve{type, std::vector<POINTFX>(count)};
            std::memcpy(curve.points.data(), p + q, count * sizeof(POINTFX));
            q += count * sizeof(POINTFX);
            contour.curves.push_back(std::move(curve));
        }
        out->push_back(std::move(contour));
        at = end;
    }
    return true;
}

// The fraction is unsigned and adds to the signed whole part: -0.5 is stored as value -1 and fract
// 32768, giving -1 + 0.5.
double FixedValue(const FIXED& f) {
    return f.value + f.fract / 65536.0;
}

// The fixed value as the signed 32-bit number it is stored as.
LONG FixedBits(const FIXED& f) {
    return static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(f.value)) << 16 | f.fract);
}

tagDPOINT Point(const POINTFX& p) {
    return tagDPOINT{FixedValue(p.x), FixedValue(p.y)};
}

tagDPOINT Mix(const tagDPOINT& a, double wa, const tagDPOINT& b, double wb, double d) {
    return tagDPOINT{(wa * a.x + wb * b.x) / d, (wa * a.y + wb * b.y) / d};
}

// Both control points lie on the node and their flags stay clear, so the node is straight on both
// sides until a curve sets a handle.
tagZNODE Corner(const tagDPOINT& p) {
    tagZNODE n{};
    n.dptNode = n.dptCtlPrev = n.dptCtlNext = p;
    n.nNodeType = NODE_CUSP;
    return n;
}

// The nodes of one contour in glyph space: lines become straight segments,
// each quadratic piece a cubic with the same shape, cubics stay as they
// are, and the contour closes on node 0 (its last node dropped when it
// repeats the start).
std::vector<tagZNODE> ContourNodes(const Contour& c) {
    // The reserve is an upper bound, since the closing step below may drop the last node.
    std::vector<tagZNODE> v;
    v.reserve(static_cast<size_t>(c.nodes));
    v.push_back(Corner(Point(c.start)));
    for (const Curve& curve : c.curves) {
        if (curve.type == TT_PRIM_LINE) {
            v.back().dptCtlNext = v.back().dptNode;
            v.back().bCtlNext = FALSE;
            for (const POINTFX& pt : curve.points)
                v.push_back(Corner(Point(pt)));
            continue;
        }
        if (curve.type == TT_PRIM_CSPLINE) {
            // Each triple is the control leaving the previous node, the control arriving at the
            // new node, and the new node itself.
            for (size_t j = 0; j + 2 < curve.points.size(); j += 3) {
                v.back().dptCtlNext = Point(curve.points[j]);
                v.back().bCtlNext = TRUE;
                tagZNODE m = Corner(Point(curve.points[j + 2]));
                m.dptCtlPrev = Point(curve.points[j + 1]);
                m.bCtlPrev = TRUE;
                m.nNodeType = NODE_SMOOTH;
                v.push_back(m);
            }
            continue;
        }
        const size_t n = curve.points.size();
        // Points between the first and the last are off the curve, and the node between two
        // neighbouring ones is implied at their midpoint. Only the last point of the record is a
        // node as given.
        for (size_t j = 0; j + 1 < n; ++j) {
            const tagDPOINT b = Point(curve.points[j]);
            const tagDPOINT after = Point(curve.points[j + 1]);
            const bool last = j + 2 == n;
            // Raising a quadratic with ends P, Q and control b to a cubic gives the controls (P +
            // 2b) / 3 and (2b + Q) / 3.
            v.back().dptCtlNext = Mix(v.back().dptNode, 1.0, b, 2.0, 3.0);
            v.back().bCtlNext = TRUE;
            tagZNODE m = Corner(last ? after : Mix(b, 1.0, after, 1.0, 2.0));
            // With Q at the midpoint (b + after) / 2, the second control becomes (5b + after) / 6.
            // For a piece from x = 0 with b = 6 and after = 12, the node is 9 and the controls are
            // 4 and 7, and (2 * 6 + 9) / 3 is 7 as well.
            m.dptCtlPrev = last ? Mix(b, 2.0, after, 1.0, 3.0) : Mix(b, 5.0, after, 1.0, 6.0);
            m.bCtlPrev = TRUE;
            m.nNodeType = NODE_SMOOTH;
            v.push_back(m);
        }
    }
    tagZNODE& first = v.front();
    tagZNODE& last = v.back();
    // The size test keeps a contour of one node from matching itself and being emptied.
    if (v.size() > 1 && IsEqual(last.dptNode.x, first.dptNode.x) &&
        IsEqual(last.dptNode.y, first.dptNode.y)) {
        // The segment that ended in the repeated node now ends in node 0, so node 0 takes over its
        // incoming handle and type before the node goes.
        first.dptCtlPrev = last.dptCtlPrev;
        first.bCtlPrev = last.bCtlPrev;
        first.nNodeType = last.nNodeType;
        v.pop_back();
    } else {
        // The closing segment back to node 0 is implied and straight, so the handles at both of
        // its ends are put back on their nodes.
        last.dptCtlNext = last.dptNode;
        last.bCtlNext = FALSE;
        first.nNodeType = NODE_CUSP;
        first.dptCtlPrev = first.dptNode;
        first.bCtlPrev = FALSE;
    }
    return v;
}

// Every point of a contour in buffer order: the start point, then the
// points of each record.
std::vector<POINTFX> ContourPoints(const Contour& c) {
    std::vector<POINTFX> pts{c.start};
    for (const Curve& curve : c.curves)
        pts.insert(pts.end(), curve.points.begin(), curve.points.end());
    return pts;
}

// Compares the stored bits exactly, without the tolerance that IsEqual applies to doubles.
bool Same(const POINTFX& a, const POINTFX& b) {
    return FixedBits(a.x) == FixedBits(b.x) && FixedBits(a.y) == FixedBits(b.y);
}

// How the outline turns, decided at its leftmost point (the first of the
// smallest x): 1 when its contour turns as a TrueType outer contour does
// (clockwise with y up), else 0; 1 for an outline without points. The
// neighbours of a vertex are the nearest points of its contour, cyclically,
// that differ from it; a vertex with none is passed over.
int Orientation(const std::vector<Contour>& contours) {
    // Points at x = 32000 or beyond are not considered; an outline lying wholly there counts as
    // one without points.
    LONG bestX = 32000L << 16;
    bool found = false;
    tagDPOINT v{}, prev{}, next{};
    for (const Contour& c : contours) {
        const std::vector<POINTFX> pts = ContourPoints(c);
        const size_t n = pts.size();
        for (size_t k = 0; k < n; ++k) {
            // Skipping equal values as well keeps the first of several leftmost points.
            if (FixedBits(pts[k].x) >= bestX)
                continue;
            size_t before = n, after = n;
            for (size_t s = 1; s < n; ++s)
                if (!Same(pts[(k + n - s) % n], pts[k])) {
                    before = (k + n - s) % n;
                    break;
                }
            for (size_t s = 1; s < n; ++s)
                if (!Same(pts[(k + s) % n], pts[k])) {
                    after = (k + s) % n;
                    break;
                }
            // No other point: the whole contour is this one point.
            if (before == n || after == n)
                break;
            bestX = FixedBits(pts[k].x);
            found = true;
            v = Point(pts[k]);
            prev = Point(pts[before]);
            next = Point(pts[after]);
        }
    }
    if (!found)
        return 1;
    // The leftmost point is convex, so the sign there gives the turn of the contour. For the
    // clockwise square (0,0), (0,10), (10,10), (10,0), v is (0,0), prev (10,0) and next (0,10);
    // cross is 0 * 0 - 10 * 10 = -100, and the result is 1.
    const double cross = (next.x - v.x) * (prev.y - v.y) - (next.y - v.y) * (prev.x - v.x);
    // The neighbours are in line with the vertex, as in the middle of a vertical left edge.
    // Passing upwards along the left side means clockwise, hence 1.
    if (IsZero(cross))
        return (prev.y < v.y || v.y < next.y) ? 1 : 0;
    return cross < 0.0 ? 1 : 0;
}

// Places every point of glyph space at (origin.x + x, origin.y - y).
void PlaceInDocument(tagZPATH* path, const tagDPOINT& origin) {
    for (int i = 0; i < path->nNodeNo; ++i) {
        tagZNODE& n = path->pNode[i];
        for (tagDPOINT* p : {&n.dptNode, &n.dptCtlPrev, &n.dptCtlNext})
            *p = tagDPOINT{origin.x + p->x, origin.y - p->y};
    }
}

// The origin stays fixed: with origin 100 and k 0.5, a point at 1100 moves to 600. Handles move
// with their nodes, so curves keep their shape.
void ScaleAbout(tagZPATH* path, const tagDPOINT& origin, double k) {
    for (int i = 0; i < path->nNodeNo; ++i) {
        tagZNODE& n = path->pNode[i];
        for (tagDPOINT* p : {&n.dptNode, &n.dptCtlPrev, &n.dptCtlNext})
            *p = tagDPOINT{origin.x + (p->x - origin.x) * k, origin.y + (p->y - origin.y) * k};
    }
}

// A path the conversion may fill with n nodes.
bool HasRoom(const tagZPATH* path, int n) {
    // Only nFreeNodeNo is compared with n; nodes the path already holds are not added to it.
    return path && path->nNodeNo >= 0 && path->nFreeNodeNo >= n && (n == 0 || path->pNode);
}

// Must agree with the loop over the decoration bits in Convert, which takes one path for each bit
// counted here.
int DecorationCount(DWORD dwDecoration) {
    return ((dwDecoration & GLYPH_UNDERLINE) ? 1 : 0) + ((dwDecoration & GLYPH_STRIKEOUT) ? 1 : 0);
}

// Converts the contours into paths 0 .. m - 1, then the decorations of the
// info (when given) into the paths after them; types and placement last.
int Convert(tagZPATH** ppPaths, const tagDPOINT& origin, const void* pBuffer, DWORD dwSize,
            const tagGLYPHINFO* pInfo, int function) {
    std::vector<Contour> contours;
    if (!Parse(pBuffer, dwSize, &contours))
        return GlyphFail(function, 0);
    const int m = static_cast<int>(contours.size());
    const DWORD decoration = pInfo ? pInfo->dwDecoration : 0;
    const int total = m + DecorationCount(decoration);
    if (total > 0 && !ppPaths)
        return GlyphFail(function, 1);
    // Both metrics are required as soon as dwDecoration is not zero, whichever bits are set.
    if (decoration && (!pInfo->pOutlineMetrics || !pInfo->pGlyphMetrics))
        return GlyphFail(function, 2);

    // Paths are filled one by one, so a failure at path i leaves the earlier ones overwritten and
    // still in glyph space. Callers should use the paths only after a result of 1.
    for (int i = 0; i < m; ++i) {
        tagZPATH* path = ppPaths[i];
        if (!HasRoom(path, contours[i].nodes))
            return GlyphFail(function, 3);
        const std::vector<tagZNODE> nodes = ContourNodes(contours[i]);
        StoreNodes(path, nodes.data(), static_cast<int>(nodes.size()), TRUE);
        if (pInfo)
            path->bLayer = 0;
    }

    if (decoration) {
        // The rectangles are wound the same way as the glyph, so that under the nonzero rule an
        // overlap, such as a strikeout across a stem, adds up instead of cancelling to a hole.
        const int turn = Orientation(contours);
        const OUTLINETEXTMETRICA& otm = *pInfo->pOutlineMetrics;
        // The bar runs from the left extent before the glyph's origin to the right extent past its
        // advance: extents 10 and 20 with an advance of 500 give x from -10 to 520.
        const double x0 = -static_cast<double>(pInfo->nLeftExtent);
        const double x1 = static_cast<double>(pInfo->nRightExtent) + pInfo->pGlyphMetrics->gmCellIncX;
        int next = m;
        for (DWORD bit : {GLYPH_UNDERLINE, GLYPH_STRIKEOUT}) {
            if (!(decoration & bit))
                continue;
            const double y0 = bit == GLYPH_UNDERLINE ? otm.otmsUnderscorePosition : otm.otmsStrikeoutPosition;
            // Position is the upper edge, with y up, and the size goes down from it: position -100
            // and size 50 give a bar from -100 to -150.
            const double y1 = y0 - (bit == GLYPH_UNDERLINE ? static_cast<double>(otm.otmsUnderscoreSize)
                                                           : static_cast<double>(otm.otmsStrikeoutSize));
            tagZPATH* path = ppPaths[next++];
            if (!HasRoom(path, 4))
                return GlyphFail(function, 4);
            const tagZNODE rect[4] = {Corner({x0, y0}), turn ? Corner({x1, y0}) : Corner({x0, y1}),
                                      Corner({x1, y1}), turn ? Corner({x0, y1}) : Corner({x1, y0})};
            StoreNodes(path, rect, 4, TRUE);
            path->bLayer = 1;
        }
    }

    // Runs after every path is stored, over the rectangles too, because they were built in the
    // same y-up space as the contours.
    for (int i = 0; i < total; ++i) {
        AssignNodeTypes(ppPaths[i]);
        PlaceInDocument(ppPaths[i], origin);
    }
    return 1;
}

} // namespace

// Without a buffer the result is the size in bytes needed, or GDI_ERROR. With one, it is the size
// written, or 0 on failure. The capacity is not passed in, so pBuffer must hold the size returned
// for the same character and font.
DWORD GetOutline(UINT nChar, HFONT hFont, void* pBuffer, GLYPHMETRICS* pMetrics) {
    HDC dc = CreateDCA("display", nullptr, nullptr, nullptr);
    if (!dc)
        return pBuffer ? 0 : GDI_ERROR;
    HGDIOBJ old = SelectObject(dc, hFont);
    OUTLINETEXTMETRICA otm{};
    GetOutlineTextMetricsA(dc, 212, &otm);
    MAT2 identity{};
    // GetGlyphOutline requires a matrix; ones on the diagonal leave the outline untransformed.
    identity.eM11.value = 1;
    identity.eM22.value = 1;
    DWORD result = GetGlyphOutlineA(dc, nChar, GGO_NATIVE, pMetrics, 0, nullptr, &identity);
    if (pBuffer) {
        if (result == GDI_ERROR) {
            result = 0;
        } else {
            result = GetGlyphOutlineA(dc, nChar, GGO_NATIVE, pMetrics, result, pBuffer, &identity);
            if (result == GDI_ERROR)
                result = 0;
        }
    }
    // The font is taken out of the context before that is deleted, so its owner can delete it
    // afterwards.
    SelectObject(dc, old);
    DeleteDC(dc);
    return result;
}

// Missing arguments return 0 without a record, a damaged outline records one. The count is written
// only on success.
int zpathGetGlyphPathNo(int* pCount, const void* pBuffer, DWORD dwSize) {
    if (!pCount || (!pBuffer && dwSize))
        return 0;
    std::vector<Contour> contours;
    if (!Parse(pBuffer, dwSize, &contours))
        return GlyphFail(kGetGlyphPathNo, 0);
    *pCount = static_cast<int>(contours.size());
    return 1;
}

// Gives the room that the conversion demands, which can be one more than the nodes stored: a start
// and three line points count 4, but only 3 remain if the last repeats the start. The array needs
// one entry per contour.
int zpathGetGlyphNodeNo(int* pCounts, const void* pBuffer, DWORD dwSize) {
    if (!pCounts || (!pBuffer && dwSize))
        return 0;
    std::vector<Contour> contours;
    if (!Parse(pBuffer, dwSize, &contours))
        return GlyphFail(kGetGlyphNodeNo, 0);
    for (size_t i = 0; i < contours.size(); ++i)
        pCounts[i] = contours[i].nodes;
    return 1;
}

int zpathGetGlyphPathNoEx(int* pCount, const void* pBuffer, DWORD dwSize, DWORD dwDecoration,
                          const OUTLINETEXTMETRICA*) {
    if (!zpathGetGlyphPathNo(pCount, pBuffer, dwSize))
        return 0;
    *pCount += DecorationCount(dwDecoration);
    return 1;
}

// The decoration entries follow those of the contours, in the order in which Convert uses the
// paths, and are 4 for a rectangle's corners.
int zpathGetGlyphNodeNoEx(int* pCounts, const void* pBuffer, DWORD dwSize, DWORD dwDecoration) {
    int contours = 0;
    if (!zpathGetGlyphPathNo(&contours, pBuffer, dwSize) || !zpathGetGlyphNodeNo(pCounts, pBuffer, dwSize))
        return 0;
    for (int i = 0; i < DecorationCount(dwDecoration); ++i)
        pCounts[contours + i] = 4;
    return 1;
}

int zpathGlyphToPaths(tagZPATH** ppPaths, tagDPOINT dptOrigin, GLYPHMETRICS*, const void* pBuffer,
                      DWORD dwSize) {
    return Convert(ppPaths, dptOrigin, pBuffer, dwSize, nullptr, kGlyphToPaths);
}

int zpathOriginGlyphToPaths(tagZPATH** ppPaths, int nDivisor, double dMultiplier, tagDPOINT dptOrigin,
                            GLYPHMETRICS* pMetrics, const void* pBuffer, DWORD dwSize) {
    if (nDivisor == 0)
        return GlyphFail(kOriginGlyphToPaths, 0);
    int m = 0;
    if (!zpathGetGlyphPathNo(&m, pBuffer, dwSize) ||
        !zpathGlyphToPaths(ppPaths, dptOrigin, pMetrics, pBuffer, dwSize))
        return 0;
    // The division is done in double: multiplier 12 and divisor 2048 bring a point 1024 units from
    // the origin to 6.
    const double k = dMultiplier / nDivisor;
    for (int i = 0; i < m; ++i)
        ScaleAbout(ppPaths[i], dptOrigin, k);
    return 1;
}

int zpathGlyphToPathsEx(tagZPATH** ppPaths, tagDPOINT dptOrigin, const void* pBuffer, DWORD dwSize,
                        const tagGLYPHINFO* pInfo) {
    if (!pInfo)
        return GlyphFail(kGlyphToPathsEx, 0);
    return Convert(ppPaths, dptOrigin, pBuffer, dwSize, pInfo, kGlyphToPathsEx);
}

int zpathOriginGlyphToPathsEx(tagZPATH** ppPaths, tagDPOINT dptOrigin, const void* pBuffer, DWORD dwSize,
                              const tagGLYPHINFO* pInfo) {
    if (!pInfo || !pInfo->pOutlineMetrics || pInfo->pOutlineMetrics->otmEMSquare == 0)
        return GlyphFail(kOriginGlyphToPathsEx, 0);
    // The count includes the decorations, so they are scaled along with the glyph.
    int n = 0;
    if (!zpathGetGlyphPathNoEx(&n, pBuffer, dwSize, pInfo->dwDecoration, pInfo->pOutlineMetrics) ||
        !zpathGlyphToPathsEx(ppPaths, dptOrigin, pBuffer, dwSize, pInfo))
        return 0;
    // One em square of outline units comes out as dSize, so the buffer should hold the outline in
    // em units.
    const double k = pInfo->dSize / pInfo->pOutlineMetrics->otmEMSquare;
    for (int i = 0; i < n; ++i)
        ScaleAbout(ppPaths[i], dptOrigin, k);
    return 1;
}
