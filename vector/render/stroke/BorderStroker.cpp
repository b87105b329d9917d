#include "vector/render/stroke/BorderStroker.h"

#include <cmath>

#include "platform/kernel/Memory.h"
#include "vector/paths/PathQuery.h"
#include "vector/render/stroke/ScanBody.h"
#include "vector/render/stroke/ScanSupport.h"
#include "vector/render/stroke/StrokeClosing.h"
#include "vector/render/stroke/StrokeCurve.h"
#include "vector/render/stroke/StrokeJoints.h"

namespace {

using strokescan::kTiny;

enum { kFnPure = 61, kFnPalette = 62 };

bool Same(const tagDPOINT& a, const tagDPOINT& b) {
    return std::fabs(a.x - b.x) < kTiny && std::fabs(a.y - b.y) < kTiny;
}

// A segment whose controls lie on its nodes and whose nodes coincide.
bool Degenerate(const tagZNODE& a, const tagZNODE& b) {
    return (!a.bCtlNext || Same(a.dptCtlNext, a.dptNode)) && (!b.bCtlPrev || Same(b.dptCtlPrev, b.dptNode)) &&
           Same(a.dptNode, b.dptNode);
}

bool IsCurve(const tagZNODE& a, const tagZNODE& b) {
    return a.bCtlNext || b.bCtlPrev;
}

bool UsablePath(const tagZPATH* p) {
    return p && p->nNodeNo >= 2 && p->pNode;
}

// Walks the paths of one stroking call.
class Stroker {
public:
    Stroker(const tagSTROKECALL& call, tagDPOINT origin, tagDPOINT* body)
        : m_call(call), m_origin(origin), m_body(body) {}

    void StrokePath(const tagZPATH& path);
    double Position() const { return m_pos; }

private:
    tagDPOINT Shift(const tagDPOINT& p) const { return tagDPOINT{p.x + m_origin.x, p.y + m_origin.y}; }

    // The segment from node a to node b as a piece after the first; false
    // when it has nothing to stroke. The outer joint waits in *pPending when given.
    bool Segment(const tagZNODE& a, const tagZNODE& b, tagPENDINGJOINT* pPending) {
        if (IsCurve(a, b)) {
            tagDPOINT bz[4];
            GetNodeBezier(&a, &b, bz);
            for (tagDPOINT& p : bz)
                p = Shift(p);
            tagBORDSEG out;
            if (StrokeBorderCurve(&m_call, bz, 0, -1, &m_prev, &out, &m_trim, &m_pos, pPending) == 0)
                return false;
            m_prev = out;
            return true;
        }
        const tagDPOINT p0 = Shift(a.dptNode), p1 = Shift(b.dptNode);
        // Nodes that the origin's shift brought together give no direction.
        if (std::hypot(p1.x - p0.x, p1.y - p0.y) < kTiny)
            return false;
        tagBORDSEG next;
        JoinBorderPieces(&m_call, &m_prev, &p0, &p1, m_call.nJoint, m_body, &m_trim, &m_pos, &next, pPending);
        m_prev = next;
        return true;
    }

    // The first piece of a path from node a to node b; false when it has
    // nothing to stroke.
    bool FirstPiece(const tagZNODE& a, const tagZNODE& b, bool closed) {
        const int cap = closed ? -1 : m_call.nCap;
        if (IsCurve(a, b)) {
            tagDPOINT bz[4];
            GetNodeBezier(&a, &b, bz);
            for (tagDPOINT& p : bz)
                p = Shift(p);
            const int chords =
                StrokeBorderCurve(&m_call, bz, 1, cap, &m_first, &m_prev, &m_trim, &m_pos, nullptr);
            m_pieces = chords;
            return chords > 0;
        }
        const tagDPOINT p0 = Shift(a.dptNode), p1 = Shift(b.dptNode);
        if (std::hypot(p1.x - p0.x, p1.y - p0.y) < kTiny)
            return false;
        m_first = m_prev = MakeBorderSeg(&p0, &p1, m_call.dHalfWidth);
        m_pieces = 1;
        if (!closed)
            FillCap(m_first, 1);
        return true;
    }

    void FillCap(const tagBORDSEG& seg, int bStart) {
        const tagSTROKECALL& c = m_call;
        const tagDPOINT& a = bStart ? seg.dptAStart : seg.dptAEnd;
        const tagDPOINT& b = bStart ? seg.dptBStart : seg.dptBEnd;
        if (c.bPalette)
            FillCapPalette(&seg, &a, &b, c.dHalfWidth, bStart, m_pos, c.nCap, c.nMode, c.bAntiAlias,
                           c.bSoftEdge, c.dSoftWidth, c.hMask, c.hIndex, c.hScratch);
        else
            FillCapPure(&seg, &a, &b, c.dHalfWidth, bStart, c.nCap, c.bAntiAlias, c.bSoftEdge, c.dSoftWidth,
                        c.hMask);
    }

    // A closed path's first piece is drawn before the piece that closes the
    // path is known; its inner edge is trimmed at their crossing beforehand,
    // as the start of any later piece is, so that the two bodies do not both
    // cover the wedge inside the corner at node 0. Only for a straight
    // closing segment that ends where the first piece starts.
    void TrimStartAtTheClosing(const tagZNODE& last, const tagZNODE& first) {
        if (IsCurve(last, first) || Degenerate(last, first))
            return;
        const tagDPOINT p0 = Shift(last.dptNode), p1 = Shift(first.dptNode);
        if (std::hypot(p1.x - p0.x, p1.y - p0.y) < kTiny || !Same(p1, m_prev.dptCenterStart))
            return;
        tagBORDSEG closing = MakeBorderSeg(&p0, &p1, m_call.dHalfWidth);
        TrimBorderInner(&closing, &m_prev, BorderInnerSide(&closing, &m_prev.dptCenterEnd));
    }

    // Joins the last piece to the first at node 0 (single colour).
    void CloseLikeAJoint(tagBORDSEG* pFirst) {
        const int inner = BorderInnerSide(&m_prev, &pFirst->dptCenterEnd);
        const int outer = inner == 0 ? 1 : 0;
        const int r = TrimBorderInner(&m_prev, pFirst, inner);
        FillBorderBody(&m_call, &m_prev, m_body, m_trim, &m_pos);
        const tagBORDEDGE e = BorderSegEdge(&m_prev, outer), f = BorderSegEdge(pFirst, outer);
        FillBorderJoint(&m_call, &m_prev.dptCenterEnd, &e, &f, outer, m_pos, m_call.nJoint);
        m_trim = r != 0 ? 1 : 0;
    }

    tagSTROKECALL m_call;
    tagDPOINT m_origin;
    tagDPOINT* m_body;
    double m_pos = 0;
    tagBORDSEG m_first{}, m_prev{};
    int m_trim = 1;
    int m_pieces = 0;
};

void Stroker::StrokePath(const tagZPATH& path) {
    const tagZNODE* nodes = path.pNode;
    const int n = path.nNodeNo;
    const bool closed = path.bClosed != 0;
    const double startPos = m_pos;
    m_trim = 1;
    m_pieces = 0;
    // The first segment with something to stroke; a path without one has no
    // border, and the walk goes on with the next path.
    int i = 0;
    for (; i + 1 < n; ++i)
        if (!Degenerate(nodes[i], nodes[i + 1]) && FirstPiece(nodes[i], nodes[i + 1], closed))
            break;
    if (i + 1 >= n)
        return;
    if (closed && !m_call.bPalette && !IsCurve(nodes[i], nodes[i + 1]))
        TrimStartAtTheClosing(nodes[n - 1], nodes[0]);
    for (int k = i + 1; k + 1 < n; ++k)
        if (!Degenerate(nodes[k], nodes[k + 1]) && Segment(nodes[k], nodes[k + 1], nullptr))
            ++m_pieces;
    if (!closed) {
        FillBorderBody(&m_call, &m_prev, m_body, m_trim, &m_pos);
        FillCap(m_prev, 0);
        return;
    }
    // Closed: the closing segment, then the corner at node 0. The first
    // piece's start was never trimmed; it is rebuilt from its centre line so
    // that trimming at its end has not changed its edges.
    const tagZNODE& last = nodes[n - 1];
    const tagZNODE& first = nodes[0];
    tagPENDINGJOINT pending{};
    if (!Degenerate(last, first) && Segment(last, first, m_call.bPalette ? &pending : nullptr))
        ++m_pieces;
    if (m_pieces < 2) {
        // A single piece has no corner to close.
        FillBorderBody(&m_call, &m_prev, m_body, m_trim, &m_pos);
        return;
    }
    tagBORDSEG s = MakeBorderSeg(&m_first.dptCenterStart, &m_first.dptCenterEnd, m_call.dHalfWidth);
    if (m_call.bPalette)
        CloseBorderPath(&m_call, &m_prev, &s, pending.bValid ? &pending : nullptr, startPos, &m_pos, &m_trim,
                        m_body);
    else
        CloseLikeAJoint(&s);
}

// The shared driver: pScratch is the outward scratch buffer of the palette
// driver in mode 1.
int StrokePaths(tagZPATH** ppPaths, int nCount, tagDPOINT origin, const tagSTROKECALL& base, int nFunction) {
    if (!ppPaths || nCount <= 0)
        return 1;
    HGLOBAL hBody = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(tagDPOINT) * BORDER_BODY_POINTS);
    if (!hBody) {
        strokescan::RecordMemoryError(nFunction, 1);
        return 0;
    }
    tagSTROKECALL call = base;
    HBUF32 hScratch = nullptr;
    if (call.bPalette) {
        double total = 0;
        for (int i = 0; i < nCount; ++i) {
            double len = 0;
            if (ppPaths[i] && zpathGetLength(ppPaths[i], &len) && std::isfinite(len))
                total += len;
        }
        call.dTotalLength = total;
        if (call.nMode == STROKE_PALETTE_OUTWARD) {
            int w = 0, h = 0;
            const float zero = 0.0f;
            if (!buf32GetWHU(call.hMask, &w, &h, nullptr) || !buf32Alloc(&hScratch, 32, w, h, 1, &zero)) {
                strokescan::RecordMemoryError(nFunction, 2);
                GlobalFree(hBody);
                return 0;
            }
            if (!buf32Lock(hScratch, BUF32_LOCK_READWRITE, nullptr)) {
                strokescan::RecordMemoryError(nFunction, 3);
                buf32Free(hScratch);
                GlobalFree(hBody);
                return 0;
            }
            call.hScratch = hScratch;
        }
    }
    Stroker stroker(call, origin, static_cast<tagDPOINT*>(hBody));
    for (int i = 0; i < nCount; ++i)
        if (UsablePath(ppPaths[i]))
            stroker.StrokePath(*ppPaths[i]);
    GlobalFree(hBody);
    if (hScratch) {
        buf32Unlock(hScratch);
        buf32Free(hScratch);
    }
    return 1;
}

} // namespace

int StrokePathsPure(tagZPATH** ppPaths, int nCount, tagDPOINT dptOrigin, double dHalfWidth, int nCap,
                    int nJoint, int bAntiAlias, int bSoftEdge, double dSoftWidth, HBUF32 hMask) {
    const tagSTROKECALL call{
        dHalfWidth, nCap,    nJoint, STROKE_MITER_LIMIT, bAntiAlias, bSoftEdge, dSoftWidth, hMask, 0, 0,
        nullptr,    nullptr, 0};
    return StrokePaths(ppPaths, nCount, dptOrigin, call, kFnPure);
}

int StrokePathsPalette(tagZPATH** ppPaths, int nCount, tagDPOINT dptOrigin, double dHalfWidth, int nCap,
                       int nJoint, int nMode, int bAntiAlias, int bSoftEdge, double dSoftWidth, HBUF32 hMask,
                       HBUF32 hIndex) {
    const tagSTROKECALL call{
        dHalfWidth, nCap,    nJoint, STROKE_MITER_LIMIT, bAntiAlias, bSoftEdge, dSoftWidth, hMask, 1, nMode,
        hIndex,     nullptr, 0};
    return StrokePaths(ppPaths, nCount, dptOrigin, call, kFnPalette);
}
