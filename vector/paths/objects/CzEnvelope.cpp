/*
 * Builds closed outlines on a rectangle, cuts them into four edge paths for the engine's envelope
 * transform, and turns an envelope into archive bytes and back. The side counts tie these steps
 * together: the fnNewEnvelope functions set them to match the nodes they append, and fnGetEXFORM
 * tests them before it walks m_path. fnApplyEnvelope keeps the record and the edge list as locals
 * and runs the transform while both are alive. The memory block is made and read with the same
 * stream operators as an archive, so both forms hold one layout.
 */
#include "vector/paths/objects/CzEnvelope.h"

#include <cstring>
#include <new>

#include "platform/kernel/Memory.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CSharedFile.h"
#include "vector/paths/objects/PathToolsInternal.h"

namespace {

constexpr int kModuleEnvelope = 19314;

// Passed to pathtools::Fail to tell which function failed; the place number beside it tells apart
// the failures within one function.
enum Function {
    kCopyEnvelope = 20,
    kGetEXFORM = 21,
    kApplyEnvelope = 22,
    kEnvelopeToMem = 23,
    kMemToEnvelope = 24,
};

int EnvelopeFail(int nCode, int nFunction, int nPlace) {
    return pathtools::Fail(nCode, kModuleEnvelope, nFunction, nPlace);
}

// One node of a new outline: an unselected node with its handle shown;
// a control point without its flag lies on the node.
CzNode OutlineNode(const tagDPOINT& pt, int nType, BOOL bPrev, const tagDPOINT& prev, BOOL bNext,
                   const tagDPOINT& next) {
    CzNode n;
    n.dptNode = pt;
    n.nNodeType = nType;
    n.bCtlPrev = bPrev;
    n.bCtlNext = bNext;
    // Because of this choice the {0, 0} that fnNewEnvelope6 passes as none is never stored in a
    // node.
    n.dptCtlPrev = bPrev ? prev : pt;
    n.dptCtlNext = bNext ? next : pt;
    n.bSelected = FALSE;
    n.nHitDetail = 9;
    return n;
}

// The rectangle's measures: left, top, right, bottom, the middles and a
// third of each half side.
struct Frame {
    double l, t, r, b, mx, my, a, c;
    explicit Frame(const CRectd& rc) : l(rc.left), t(rc.top), r(rc.right), b(rc.bottom) {
        const double w = rc.Width(), h = rc.Height();
        mx = l + w / 2;
        my = t + h / 2;
        // A sixth of the full side is a third of a half side. For a width of 60, a is 10: the top
        // nodes sit at 0, 30 and 60 and the control points at 10, 20, 40 and 50, so each half is a
        // straight curve with its control points at the thirds.
        a = w / 6;
        c = h / 6;
    }
};

// Side counts that walk the outline exactly once: every side has a node, and
// the corners counted twice make the node count plus 4. Anything else would
// walk off the outline (a fresh envelope has no sides).
bool SidesFitOutline(const CzEnvelope& e) {
    // Summed in 64 bits because the counts may come unchecked from an archive, and four large ones
    // could overflow an INT. The 8-node outline gives 3 + 3 + 3 + 3 = 12 = 8 + 4, the 6-node one 3
    // + 2 + 3 + 2 = 10 = 6 + 4.
    long long sum = 0;
    for (INT s : e.m_nSideNodeNo) {
        // The sum alone is not enough: 5, 5, 2, 0 also adds up to 12 for 8 nodes.
        if (s < 1)
            return false;
        sum += s;
    }
    return e.m_path.fnGetNodeNo() >= 1 && sum == static_cast<long long>(e.m_path.fnGetNodeNo()) + 4;
}

} // namespace

CzEnvelope::CzEnvelope() : m_nType(0), m_nReserved(2), m_nSideNodeNo{0, 0, 0, 0} {}

CzEnvelope::CzEnvelope(const CzEnvelope& other)
    : m_path(other.m_path), m_nType(other.m_nType), m_nReserved(other.m_nReserved), m_matrix(other.m_matrix) {
    std::memcpy(m_nSideNodeNo, other.m_nSideNodeNo, sizeof(m_nSideNodeNo));
}

CzEnvelope& CzEnvelope::operator=(const CzEnvelope& other) {
    if (this != &other) {
        m_path = other.m_path;
        m_nType = other.m_nType;
        m_nReserved = other.m_nReserved;
        m_matrix = other.m_matrix;
        std::memcpy(m_nSideNodeNo, other.m_nSideNodeNo, sizeof(m_nSideNodeNo));
    }
    return *this;
}

int CzEnvelope::fnNewEnvelope8(const CRectd& rect, int nType) {
    // The old outline is given up before the new one is certain, so a 0 from this function does
    // not bring it back. m_nReserved keeps its value throughout.
    m_path.fnReclaimAllNodes();
    if (!m_path.fnSetFreeNodeNo(8))
        return 0;
    m_nType = nType;
    m_matrix.identity();
    const Frame f(rect);
    // Each corner is a cusp, so the two sides meeting there can bend independently; its previous
    // handle lies on the side before it and its next handle on the side after. On a rectangle from
    // (0, 0) to (60, 60), node 0 has handles at (0, 10) and (10, 0).
    const CzNode nodes[8] = {
        OutlineNode({f.l, f.t}, NODE_CUSP, TRUE, {f.l, f.t + f.c}, TRUE, {f.l + f.a, f.t}),
        OutlineNode({f.mx, f.t}, NODE_SMOOTH, TRUE, {f.mx - f.a, f.t}, TRUE, {f.mx + f.a, f.t}),
        OutlineNode({f.r, f.t}, NODE_CUSP, TRUE, {f.r - f.a, f.t}, TRUE, {f.r, f.t + f.c}),
        OutlineNode({f.r, f.my}, NODE_SMOOTH, TRUE, {f.r, f.my - f.c}, TRUE, {f.r, f.my + f.c}),
        OutlineNode({f.r, f.b}, NODE_CUSP, TRUE, {f.r, f.b - f.c}, TRUE, {f.r - f.a, f.b}),
        OutlineNode({f.mx, f.b}, NODE_SMOOTH, TRUE, {f.mx + f.a, f.b}, TRUE, {f.mx - f.a, f.b}),
        OutlineNode({f.l, f.b}, NODE_CUSP, TRUE, {f.l + f.a, f.b}, TRUE, {f.l, f.b - f.c}),
        OutlineNode({f.l, f.my}, NODE_SMOOTH, TRUE, {f.l, f.my + f.c}, TRUE, {f.l, f.my - f.c}),
    };
    for (const CzNode& n : nodes)
        if (!m_path.fnAppendNode(n))
            return 0;
    m_path.bClosed = TRUE;
    // Each side is corner, middle, corner. The counts are set only once all nodes are in.
    for (INT& s : m_nSideNodeNo)
        s = 3;
    return 1;
}

int CzEnvelope::fnNewEnvelope6(const CRectd& rect, int nType) {
    m_path.fnReclaimAllNodes();
    if (!m_path.fnSetFreeNodeNo(6))
        return 0;
    m_nType = nType;
    m_matrix.identity();
    const Frame f(rect);
    const tagDPOINT none{0, 0};
    // The corners have no handle towards the left and right sides, and those sides have no middle
    // node, so each is one straight segment between two corners.
    const CzNode nodes[6] = {
        OutlineNode({f.l, f.t}, NODE_CUSP, FALSE, none, TRUE, {f.l + f.a, f.t}),
        OutlineNode({f.mx, f.t}, NODE_SMOOTH, TRUE, {f.mx - f.a, f.t}, TRUE, {f.mx + f.a, f.t}),
        OutlineNode({f.r, f.t}, NODE_CUSP, TRUE, {f.r - f.a, f.t}, FALSE, none),
        OutlineNode({f.r, f.b}, NODE_CUSP, FALSE, none, TRUE, {f.r - f.a, f.b}),
        OutlineNode({f.mx, f.b}, NODE_SMOOTH, TRUE, {f.mx + f.a, f.b}, TRUE, {f.mx - f.a, f.b}),
        OutlineNode({f.l, f.b}, NODE_CUSP, TRUE, {f.l + f.a, f.b}, FALSE, none),
    };
    for (const CzNode& n : nodes)
        if (!m_path.fnAppendNode(n))
            return 0;
    m_path.bClosed = TRUE;
    // In the order top, right, bottom, left.
    const INT sides[4] = {3, 2, 3, 2};
    std::memcpy(m_nSideNodeNo, sides, sizeof(sides));
    return 1;
}

int CzEnvelope::fnCopyEnvelope(const CzEnvelope* pSrc) {
    if (!pSrc)
        return EnvelopeFail(pathtools::kErrArgument, kCopyEnvelope, 0);
    if (pSrc == this)
        return 1;
    // Copied first because it is the step that can fail: the method, orientation and side counts
    // are still untouched when it returns 0.
    if (!m_path.fnCopyPath(&pSrc->m_path))
        return 0;
    m_nType = pSrc->m_nType;
    m_nReserved = pSrc->m_nReserved;
    m_matrix = pSrc->m_matrix;
    std::memcpy(m_nSideNodeNo, pSrc->m_nSideNodeNo, sizeof(m_nSideNodeNo));
    return 1;
}

int CzEnvelope::fnGetEXFORM(tagEXFORM& xform, CzPaths& edges, const CRectd& rect) {
    // The loop below trusts the counts to cover the outline once, and they may have been read from
    // an archive without a check.
    if (!SidesFitOutline(*this))
        return EnvelopeFail(pathtools::kErrArgument, kGetEXFORM, 0);
    if (!edges.fnSetPathNo(4))
        return 0;
    const int n = m_path.fnGetNodeNo();
    int first = 0;
    for (int j = 0; j < 4; ++j) {
        CzPath* edge = edges.fnGetPath(j);
        // The caller's list may have been used before, so each edge is emptied before nodes are
        // appended.
        edge->fnReclaimAllNodes();
        const int count = m_nSideNodeNo[j];
        if (!edge->fnSetFreeNodeNo(count))
            return 0;
        // A side ends on the node that starts the next one; the left side
        // ends on node 0.
        for (int k = 0; k < count; ++k)
            if (!edge->fnAppendNode(*m_path.fnGetNode((first + k) % n)))
                return 0;
        // Neighbouring sides share a corner, hence the minus 1. Counts 3, 2, 3, 2 start the sides
        // at nodes 0, 2, 3 and 5; the last side then takes node 5 and node 6 % 6 = 0.
        first += count - 1;
    }
    // The record borrows the edge list and m_matrix, so both must outlive its use, and the list
    // must not be resized meanwhile.
    xform.ppEdge = edges;
    xform.rcBound = rect;
    xform.nType = m_nType;
    xform.nReserved = m_nReserved;
    xform.pMatrix = &m_matrix;
    xform.pfnSetFreeNodeNo = fncbSetFreeNodeNo;
    return 1;
}

int CzEnvelope::fnApplyEnvelope(CzPaths* pTarget, const CzPaths* pSrc, const CRectd* pRect) {
    if (!pTarget)
        return EnvelopeFail(pathtools::kErrArgument, kApplyEnvelope, 0);
    // Without a source the target is bent in place. Once the copy is made, a later failure leaves
    // the target holding the copied paths.
    if (pSrc && !pTarget->fnCopyPaths(pSrc))
        return 0;
    CzPaths edges;
    // Taken after the copy, so the default rectangle is that of the paths about to be bent.
    const CRectd rect = pRect ? *pRect : pTarget->fnGetBoundingRect();
    tagEXFORM xform;
    // The transform runs only on a completely filled record; its nonzero result is reduced to 1.
    return fnGetEXFORM(xform, edges, rect) && pTarget->fnEnvelopeTransform(&xform, nullptr) ? 1 : 0;
}

BYTE* CzEnvelope::fnEnvelopeToMem(int* pSize) const {
    HGLOBAL hMem = nullptr;
    ULONGLONG nLength = 0;
    try {
        CSharedFile file(GMEM_MOVEABLE | GMEM_SHARE, 4096);
        CArchive ar(&file, CArchive::store, 4096);
        ar << *this;
        // Closing flushes the archive's buffer into the file; before that, GetLength would miss
        // the bytes still held there.
        ar.Close();
        nLength = file.GetLength();
        // From here the handle belongs to this function, and each exit below frees it. If an
        // exception comes earlier, the file still owns the memory and hMem is null.
        hMem = file.Detach();
    } catch (CException* e) {
        e->Delete();
        EnvelopeFail(pathtools::kErrMemory, kEnvelopeToMem, 0);
        return nullptr;
    }
    // The record's own length: the block may hold more than was written.
    if (!hMem || nLength == 0 || nLength > GlobalSize(hMem) || nLength > 0x7FFFFFFF) {
        if (hMem)
            GlobalFree(hMem);
        return nullptr;
    }
    BYTE* pBlock = new (std::nothrow) BYTE[nLength];
    // The lock is tried only when the new block exists, so a null pMem covers both failures, and
    // delete[] accepts a null pBlock.
    const void* pMem = pBlock ? GlobalLock(hMem) : nullptr;
    if (!pMem) {
        delete[] pBlock;
        GlobalFree(hMem);
        EnvelopeFail(pathtools::kErrMemory, kEnvelopeToMem, 1);
        return nullptr;
    }
    std::memcpy(pBlock, pMem, nLength);
    GlobalUnlock(hMem);
    GlobalFree(hMem);
    // The cast cannot overflow: lengths above 0x7FFFFFFF were refused above.
    if (pSize)
        *pSize = static_cast<int>(nLength);
    return pBlock;
}

int CzEnvelope::fnMemToEnvelope(const BYTE* pBlock, int nSize) {
    if (!pBlock || nSize <= 0)
        return EnvelopeFail(pathtools::kErrArgument, kMemToEnvelope, 0);
    // CSharedFile works on a global memory handle, so the bytes are copied into one; the caller's
    // block is only read and stays the caller's.
    HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(nSize));
    void* pMem = hMem ? GlobalLock(hMem) : nullptr;
    if (!pMem) {
        if (hMem)
            GlobalFree(hMem);
        return EnvelopeFail(pathtools::kErrMemory, kMemToEnvelope, 1);
    }
    std::memcpy(pMem, pBlock, static_cast<size_t>(nSize));
    GlobalUnlock(hMem);
    CSharedFile file;
    file.SetHandle(hMem, FALSE); // the file frees the block
    CArchive ar(&file, CArchive::load, 4096);
    // An exception from here passes to the caller. Unwinding destroys the archive before the file
    // it uses, and the file then frees the memory.
    ar >> *this;
    ar.Close();
    return 1;
}

CArchive& operator<<(CArchive& ar, const CzEnvelope& envelope) {
    ar << envelope.m_path;
    // The order here must match operator>> exactly, since the record carries no field names or
    // tags of its own for these values.
    ar << static_cast<LONG>(envelope.m_nType) << static_cast<LONG>(envelope.m_nReserved);
    for (double d : envelope.m_matrix.m)
        ar << d;
    for (INT s : envelope.m_nSideNodeNo)
        ar << static_cast<LONG>(s);
    return ar;
}

CArchive& operator>>(CArchive& ar, CzEnvelope& envelope) {
    ar >> envelope.m_path;
    ar >> envelope.m_nType >> envelope.m_nReserved;
    for (double& d : envelope.m_matrix.m)
        ar >> d;
    for (INT& s : envelope.m_nSideNodeNo)
        ar >> s;
    return ar;
}
