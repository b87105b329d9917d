/*
 * Turns a cubic Bezier into a run of straight chords and strokes them one after the other.
 * StrokeBorderCurve halves the curve with SplitBezier while IsBezierBent asks for it, and hands
 * the flat pieces from start to end to a ChordStroker, which joins each chord to the record before
 * it. A join fills the body of the earlier chord, so the last record is passed back for the caller
 * to finish. The three public variants differ only in the settings, the palette position and the
 * pending joint they supply.
 */
#include "vector/render/stroke/StrokeCurve.h"

#include <cmath>

#include "platform/kernel/Memory.h"
#include "vector/render/stroke/ScanSupport.h"

namespace {

using strokescan::kTiny;

enum { kFnCurve = 41 };

// Distance of control point c from the chord line of p0-p3, measured along
// the axis in which the chord extends less.
double OffChord(const tagDPOINT& p0, double dx, double dy, const tagDPOINT& c, bool alongX) {
    // The deviation is measured parallel to an axis, not at right angles to the chord, so at 45
    // degrees it is about 1.41 times the true distance. The caller picks the longer axis, which
    // keeps the divisor away from zero.
    if (alongX)
        return std::fabs(p0.y + (c.x - p0.x) * dy / dx - c.y);
    return std::fabs(p0.x + (c.y - p0.y) * dx / dy - c.x);
}

tagDPOINT Mix(const tagDPOINT& a, const tagDPOINT& b, double t) {
    return tagDPOINT{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Strokes the chords of one flattened curve.
class ChordStroker {
public:
    ChordStroker(const tagSTROKECALL* call, tagDPOINT* body, int bFirst, int nCap, tagBORDSEG* pPrev,
                 int* pbTrim, double* pPosition, tagPENDINGJOINT* pPending)
        : m_call(call), m_body(body), m_first(bFirst), m_cap(nCap), m_pathPrev(pPrev), m_trim(pbTrim),
          m_pos(pPosition), m_pending(pPending) {}

    // Skipped chords do not count, so the first chord with a length takes the start cap or the
    // style's joint even if shorter ones came before it.
    void Chord(const tagDPOINT& p0, const tagDPOINT& p3) {
        // A chord without length has no direction for its offset edges.
        const double dx = p3.x - p0.x, dy = p3.y - p0.y;
        if (std::sqrt(dx * dx + dy * dy) < kTiny)
            return;
        tagBORDSEG next;
        if (m_count == 0 && m_first) {
            // The path's first record is stored as a copy. Later joins inside the curve trim
            // m_prev, so the copy keeps its uncut edges.
            next = MakeBorderSeg(&p0, &p3, m_call->dHalfWidth);
            *m_pathPrev = next;
            if (m_cap >= 0) {
                const tagSTROKECALL& c = *m_call;
                if (c.bPalette)
                    FillCapPalette(&next, &next.dptAStart, &next.dptBStart, c.dHalfWidth, 1, *m_pos, m_cap,
                                   c.nMode, c.bAntiAlias, c.bSoftEdge, c.dSoftWidth, c.hMask, c.hIndex,
                                   c.hScratch);
                else
                    FillCapPure(&next, &next.dptAStart, &next.dptBStart, c.dHalfWidth, 1, m_cap, c.bAntiAlias,
                                c.bSoftEdge, c.dSoftWidth, c.hMask);
            }
        } else {
            // The first chord meets the piece before the curve at a node, with
            // the style's joint; later chords meet inside the curve, round.
            tagBORDSEG* prev = m_count == 0 ? m_pathPrev : &m_prev;
            const int joint = m_count == 0 ? m_call->nJoint : 0;
            if (m_pending) {
                // The join overwrites *m_pending with its own joint, so the waiting one is copied
                // out first and filled afterwards.
                const tagPENDINGJOINT waiting = *m_pending;
                JoinBorderPieces(m_call, prev, &p0, &p3, joint, m_body, m_trim, m_pos, &next, m_pending);
                if (waiting.bValid)
                    FillBorderJoint(m_call, &waiting.dptNode, &waiting.edgeFirst, &waiting.edgeSecond,
                                    waiting.nSide, *m_pos, waiting.nJoint);
            } else {
                JoinBorderPieces(m_call, prev, &p0, &p3, joint, m_body, m_trim, m_pos, &next, nullptr);
            }
        }
        m_prev = next;
        ++m_count;
    }

    int Count() const { return m_count; }
    const tagBORDSEG& Last() const { return m_prev; }

private:
    const tagSTROKECALL* m_call;
    tagDPOINT* m_body;
    int m_first;
    int m_cap;
    tagBORDSEG* m_pathPrev;
    int* m_trim;
    double* m_pos;
    tagPENDINGJOINT* m_pending;
    tagBORDSEG m_prev{};
    int m_count = 0;
};

} // namespace

int IsBezierBent(const tagDPOINT pBezier[4]) {
    const tagDPOINT& p0 = pBezier[0];
    const double dx = pBezier[3].x - p0.x, dy = pBezier[3].y - p0.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Chooses the axis in which the chord extends more. If neither extent reaches kTiny there is
    // no chord line to measure from, and the control points are compared with the start instead,
    // so a loop that returns to its start still counts as bent.
    const bool alongX = std::fabs(dx) > std::fabs(dy) && std::fabs(dx) >= kTiny;
    if (!alongX && std::fabs(dy) < kTiny) {
        // No chord: bent when a control point lies away from the start.
        for (int i = 1; i <= 2; ++i)
            if (std::fabs(pBezier[i].x - p0.x) >= kTiny || std::fabs(pBezier[i].y - p0.y) >= kTiny)
                return 1;
        return 0;
    }
    for (int i = 1; i <= 2; ++i) {
        // Both limits matter: on a chord of 100 an offset of 0.4 is flat (0.4%), but on a chord of
        // 6 it is 6.7% and forces a split. Control points on the chord's line pass as flat even
        // when they lie beyond its ends.
        const double off = OffChord(p0, dx, dy, pBezier[i], alongX);
        if (off > 0.5 || off / len > 0.05)
            return 1;
    }
    return 0;
}

void SplitBezier(tagDPOINT P[4], tagDPOINT Q[4], double t) {
    // In one coordinate, 0, 0, 8, 8 at t = 0.5 gives 0, 4, 8, then 2 and 6, then 4, so P becomes
    // 0, 0, 2, 4 and Q becomes 4, 6, 8, 8. Both parts hold the same point m, so their chords meet
    // exactly. Q[3] has to be taken before P[3] is overwritten.
    const tagDPOINT p01 = Mix(P[0], P[1], t), p12 = Mix(P[1], P[2], t), p23 = Mix(P[2], P[3], t);
    const tagDPOINT p012 = Mix(p01, p12, t), p123 = Mix(p12, p23, t);
    const tagDPOINT m = Mix(p012, p123, t);
    Q[0] = m;
    Q[1] = p123;
    Q[2] = p23;
    Q[3] = P[3];
    P[1] = p01;
    P[2] = p012;
    P[3] = m;
}

int StrokeBorderCurve(const tagSTROKECALL* pCall, const tagDPOINT pBezier[4], int bFirst, int nCap,
                      tagBORDSEG* pPrev, tagBORDSEG* pOut, int* pbTrim, double* pPosition,
                      tagPENDINGJOINT* pPending) {
    // Fixed memory, so the handle is itself the pointer and needs no lock. The block holds one
    // body outline and is reused by each join.
    HGLOBAL hBody = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(tagDPOINT) * BORDER_BODY_POINTS);
    if (!hBody) {
        strokescan::RecordMemoryError(kFnCurve, 1);
        return 0;
    }
    ChordStroker chords(pCall, static_cast<tagDPOINT*>(hBody), bFirst, nCap, pPrev, pbTrim, pPosition,
                        pPending);
    tagDPOINT cur[4] = {pBezier[0], pBezier[1], pBezier[2], pBezier[3]};
    tagDPOINT stack[STROKE_CURVE_MAX_DEPTH][4];
    int depth = 0;
    // Pieces come off in order from the curve's start to its end.
    while (depth >= 0) {
        if (depth < STROKE_CURVE_MAX_DEPTH && IsBezierBent(cur)) {
            // The first half stays in cur and the second waits in stack[depth], so depth is the
            // number of waiting pieces and can't run past the array. A curve split once goes from
            // depth 0 to 1, strokes its first half, returns to 0 for the second, and ends at -1.
            SplitBezier(cur, stack[depth], 0.5);
            ++depth;
            continue;
        }
        chords.Chord(cur[0], cur[3]);
        if (--depth >= 0)
            for (int i = 0; i < 4; ++i)
                cur[i] = stack[depth][i];
    }
    // Without a stroked chord *pOut is left as the caller had it, so the return value must be
    // checked before the record is used.
    if (chords.Count() > 0)
        *pOut = chords.Last();
    GlobalFree(hBody);
    return chords.Count();
}

int StrokeCurvePure(const tagDPOINT pBezier[4], int bFirst, int nCap, tagBORDSEG* pPrev, tagBORDSEG* pOut,
                    double dHalfWidth, int nJoint, int nMiterLimit, int bAntiAlias, int bSoftEdge,
                    double dSoftWidth, HBUF32 hMask, int* pbTrim) {
    // The settings are listed by position and must follow the field order of tagSTROKECALL. With
    // the palette flag 0 the position is never advanced and serves only as a placeholder.
    const tagSTROKECALL call{dHalfWidth, nCap, nJoint, nMiterLimit, bAntiAlias, bSoftEdge, dSoftWidth,
                             hMask,      0,    0,      nullptr,     nullptr,    0};
    double position = 0;
    return StrokeBorderCurve(&call, pBezier, bFirst, nCap, pPrev, pOut, pbTrim, &position, nullptr) > 0 ? 1
                                                                                                        : 0;
}

double StrokeCurvePalette(const tagDPOINT pBezier[4], double dPosition, double dTotalLength, int bFirst,
                          int nCap, tagBORDSEG* pPrev, tagBORDSEG* pOut, double dHalfWidth, int nJoint,
                          int nMiterLimit, int nMode, int bAntiAlias, int bSoftEdge, double dSoftWidth,
                          HBUF32 hMask, HBUF32 hIndex, HBUF32 hScratch, int* pbTrim, int* pbStroked) {
    const tagSTROKECALL call{dHalfWidth, nCap, nJoint, nMiterLimit, bAntiAlias, bSoftEdge,   dSoftWidth,
                             hMask,      1,    nMode,  hIndex,      hScratch,   dTotalLength};
    double position = dPosition;
    const int stroked =
        StrokeBorderCurve(&call, pBezier, bFirst, nCap, pPrev, pOut, pbTrim, &position, nullptr);
    if (pbStroked)
        *pbStroked = stroked > 0 ? 1 : 0;
    return position;
}

double StrokeClosingCurvePalette(const tagDPOINT pBezier[4], double dPosition, double dTotalLength,
                                 tagBORDSEG* pPrev, tagBORDSEG* pOut, tagPENDINGJOINT* pPending,
                                 double dHalfWidth, int nJoint, int nMiterLimit, int nMode, int bAntiAlias,
                                 int bSoftEdge, double dSoftWidth, HBUF32 hMask, HBUF32 hIndex,
                                 HBUF32 hScratch, int* pbTrim, int* pbStroked) {
    const tagSTROKECALL call{dHalfWidth, -1, nJoint, nMiterLimit, bAntiAlias, bSoftEdge,   dSoftWidth,
                             hMask,      1,  nMode,  hIndex,      hScratch,   dTotalLength};
    double position = dPosition;
    // Must be cleared before the first chord, or an old record would be filled as a waiting joint.
    pPending->bValid = 0;
    const int stroked = StrokeBorderCurve(&call, pBezier, 0, -1, pPrev, pOut, pbTrim, &position, pPending);
    if (pbStroked)
        *pbStroked = stroked > 0 ? 1 : 0;
    return position;
}
