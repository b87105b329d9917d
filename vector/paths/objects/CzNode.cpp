/*
 * Gives the engine's plain node record its behaviour: comparison, moving, handle flags, segment
 * bounds and archiving. A node stays a block of 72 bytes, which lets loading copy the stored bytes
 * straight over it. Control points count only while their flags are set, so comparison and handle
 * flags look at the flags first, whereas moving shifts the points regardless.
 */
#include "vector/paths/objects/CzNode.h"

#include <cmath>
#include <cstring>

#include "platform/mfc/CArchive.h"
#include "vector/paths/PathQuery.h"

namespace {

constexpr double kTolerance = 1e-6;
constexpr int kLoadedHitDetail = HD_NODE | 8;

bool Near(const tagDPOINT& a, const tagDPOINT& b) {
    return std::fabs(a.x - b.x) <= kTolerance && std::fabs(a.y - b.y) <= kTolerance;
}

} // namespace

// The tagZNODE{} initializer zeroes the whole record, so only the fields that differ from zero are
// set here.
CzNode::CzNode() : tagZNODE{} {
    nNodeType = NODE_CUSP;
    nHitDetail = kLoadedHitDetail;
}

bool CzNode::operator==(const CzNode& other) const {
    if (nNodeType != other.nNodeType || bCtlPrev != other.bCtlPrev || bCtlNext != other.bCtlNext)
        return false;
    if (!Near(dptNode, other.dptNode))
        return false;
    if (bCtlPrev && !Near(dptCtlPrev, other.dptCtlPrev))
        return false;
    if (bCtlNext && !Near(dptCtlNext, other.dptCtlNext))
        return false;
    return true;
}

void CzNode::fnMove(const CPointd& offset) {
    for (tagDPOINT* p : {&dptNode, &dptCtlPrev, &dptCtlNext}) {
        p->x += offset.x;
        p->y += offset.y;
    }
}

void CzNode::fnSetHitDetail(int nBits) {
    nHitDetail |= nBits;
    if (!bCtlPrev)
        nHitDetail &= ~HD_CTLPREV;
    if (!bCtlNext)
        nHitDetail &= ~HD_CTLNEXT;
}

CRectd CzNode::fnGetSegBoundingRect(const CzNode* pNext) const {
    // The engine sets inactive control points onto their nodes while it
    // evaluates; it works on copies so that this stays a query.
    CzNode start(*this);
    CzNode end;
    if (pNext)
        end = *pNext;
    tagDRECT rc{};
    if (!zpathGetSegBoundingRect2(&start, pNext ? &end : nullptr, &rc))
        return CRectd();
    return CRectd(rc);
}

// Six doubles and six LONGs make 48 + 24 = 72 bytes; the order must match the record's layout,
// since loading copies them as one block.
CArchive& operator<<(CArchive& ar, const CzNode& node) {
    ar << node.dptNode.x << node.dptNode.y << node.dptCtlPrev.x << node.dptCtlPrev.y << node.dptCtlNext.x
       << node.dptCtlNext.y;
    ar << static_cast<LONG>(node.nNodeType) << static_cast<LONG>(node.bCtlPrev)
       << static_cast<LONG>(node.bCtlNext) << static_cast<LONG>(node.bSelected) << static_cast<LONG>(0)
       << static_cast<LONG>(node.nHitDetail);
    return ar;
}

CArchive& operator>>(CArchive& ar, CzNode& node) {
    BYTE raw[sizeof(tagZNODE)];
    if (ar.Read(raw, sizeof raw) != sizeof raw)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    // The stored record is the little-endian image of the node.
    std::memcpy(static_cast<tagZNODE*>(&node), raw, sizeof raw);
    // Selection is not restored, which agrees with the selection count of 0 that a CzPath has
    // while loading.
    node.bSelected = 0;
    node.nReserved = 0;
    node.nHitDetail = kLoadedHitDetail;
    return ar;
}
