/*
 * Implements an owning list of CzPath objects on a pointer array, so that several paths can be
 * handled as one. Selection and node edits loop over the paths, while transforms, masks and
 * outline hit tests hand the whole array to the engine in one call. Transforms first copy in an
 * optional source list, then work in place and mark the cached rectangles stale. Elements can be
 * null after a resize that created no paths or ran out of memory; fnGetPath raises the memory
 * exception for them, and the copy functions fill them in. Memory failures caught here return 0
 * through Fail.
 */
#include "vector/paths/objects/CzPaths.h"

#include <algorithm>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "vector/paths/EdgeMask.h"
#include "vector/paths/PathQuery.h"
#include "vector/paths/objects/PathToolsInternal.h"

using pathtools::BadAccess;
using pathtools::Fail;

namespace {

// Function numbers of the error records.
enum { kFnSetPathNo = 1, kFnInsertPath = 2, kFnInsertPaths = 3, kFnGlyphToPaths = 4 };

// The smallest path record: its count alone.
constexpr ULONGLONG kMinPathRecord = 4;

} // namespace

CzPaths::~CzPaths() {
    fnDeleteAll();
}

// A null element counts as a bad access just like an index out of range, so callers use the result
// without testing it.
CzPath* CzPaths::fnGetPath(int i) const {
    if (i < 0 || i >= GetSize() || !m_pData[i])
        BadAccess();
    return static_cast<CzPath*>(m_pData[i]);
}

// Going from 5 to 2 deletes paths 4, 3 and 2; going from 2 to 5 adds elements 2, 3 and 4. Paths
// below both counts are kept with their contents, which lets the copy functions reuse their node
// arrays.
int CzPaths::fnSetPathNo(int n, int bCreate) {
    if (n < 0)
        BadAccess();
    const int nOld = fnGetPathNo();
    if (n <= nOld) {
        for (int i = nOld - 1; i >= n; --i) {
            delete static_cast<CzPath*>(m_pData[i]);
            m_pData[i] = nullptr;
        }
        SetSize(n);
        return 1;
    }
    try {
        SetSize(n);
    } catch (CMemoryException* e) {
        // The class library throws its exceptions by pointer, so a handler that does not pass one
        // on must release it with Delete.
        e->Delete();
        return Fail(pathtools::kErrMemory, pathtools::kModulePaths, kFnSetPathNo, 0);
    }
    // Without bCreate the added elements stay null until a path is stored in them. When a creation
    // fails midway, the list keeps its new size and the rest of the added elements stay null.
    if (bCreate)
        for (int i = nOld; i < n; ++i) {
            CzPath* p = new (std::nothrow) CzPath;
            if (!p)
                return Fail(pathtools::kErrMemory, pathtools::kModulePaths, kFnSetPathNo, 1);
            m_pData[i] = p;
        }
    return 1;
}

// The list takes ownership of pPath only when this returns 1; after a 0 the caller still holds it.
// An index equal to the count appends, and a larger one is refused because InsertAt would fill the
// gap with nulls.
int CzPaths::fnInsertPath(int i, CzPath* pPath) {
    if (i < 0 || i > fnGetPathNo())
        BadAccess();
    try {
        InsertAt(i, pPath);
    } catch (CMemoryException* e) {
        e->Delete();
        return Fail(pathtools::kErrMemory, pathtools::kModulePaths, kFnInsertPath, 0);
    }
    return 1;
}

// Inserts the pointers of pOther, not copies of its paths. A null or empty pOther succeeds before
// the index is looked at.
int CzPaths::fnInsertPaths(int i, CzPaths* pOther, int bMove) {
    if (!pOther || pOther->GetSize() == 0)
        return 1;
    // A list cannot own its own paths twice.
    if (pOther == this || i < 0 || i > fnGetPathNo())
        BadAccess();
    try {
        InsertAt(i, pOther);
    } catch (CMemoryException* e) {
        e->Delete();
        return Fail(pathtools::kErrMemory, pathtools::kModulePaths, kFnInsertPaths, 0);
    }
    // RemoveAll drops the pointers without deleting the paths, which leaves this list as their one
    // owner.
    if (bMove)
        pOther->RemoveAll();
    return 1;
}

// The path is deleted through fnGetPath, so a bad index or a null element raises before the array
// changes.
void CzPaths::fnDeletePath(int i) {
    delete fnGetPath(i);
    RemoveAt(i);
}

// Takes the element out without deleting its path, so whoever holds the pointer must free it.
// Unlike fnDeletePath, a bad index is ignored.
void CzPaths::fnRemovePath(int i) {
    if (i < 0 || i >= GetSize())
        return;
    RemoveAt(i);
}

// Goes straight to the array instead of through fnGetPath because elements may be null, and
// deleting null does nothing.
void CzPaths::fnDeleteAll() {
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        delete static_cast<CzPath*>(m_pData[i]);
        m_pData[i] = nullptr;
    }
    RemoveAll();
}

int CzPaths::fnCopyPath(const CzPath* pPath) {
    if (!fnSetPathNo(1, 1))
        return 0;
    // fnSetPathNo creates paths only for elements it adds, so a list that already had a null
    // element 0 needs its path made here.
    if (!m_pData[0]) {
        m_pData[0] = new (std::nothrow) CzPath;
        if (!m_pData[0])
            return Fail(pathtools::kErrMemory, pathtools::kModulePaths, kFnSetPathNo, 2);
    }
    return fnGetPath(0)->fnCopyPath(pPath);
}

// Makes deep copies: each path here copies the nodes of its counterpart. Once the count is set, a
// failure empties the list, so no mix of old and new paths remains.
int CzPaths::fnCopyPaths(const CzPaths* pSrc) {
    if (!pSrc)
        BadAccess();
    if (pSrc == this)
        return 1;
    const int n = pSrc->fnGetPathNo();
    if (!fnSetPathNo(n, 1))
        return 0;
    for (int i = 0; i < n; ++i) {
        // An element left null by an earlier failure gets its path now.
        if (!m_pData[i])
            m_pData[i] = new (std::nothrow) CzPath;
        if (!m_pData[i]) {
            Fail(pathtools::kErrMemory, pathtools::kModulePaths, kFnSetPathNo, 2);
            fnDeleteAll();
            return 0;
        }
        if (!fnGetPath(i)->fnCopyPath(pSrc->fnGetPath(i))) {
            fnDeleteAll();
            return 0;
        }
    }
    return 1;
}

// Order matters: the same paths in a different sequence compare unequal.
bool CzPaths::operator==(const CzPaths& other) const {
    if (fnGetPathNo() != other.fnGetPathNo())
        return false;
    for (int i = 0; i < fnGetPathNo(); ++i)
        if (*fnGetPath(i) != *other.fnGetPath(i))
            return false;
    return true;
}

int CzPaths::fnGetNodeNo() const {
    int n = 0;
    for (int i = 0; i < fnGetPathNo(); ++i)
        n += fnGetPath(i)->fnGetNodeNo();
    return n;
}

int CzPaths::fnGetSelNodeNo() const {
    int n = 0;
    for (int i = 0; i < fnGetPathNo(); ++i)
        n += fnGetPath(i)->fnGetSelNodeNo();
    return n;
}

void CzPaths::fnSelectAllNodes() {
    for (int i = 0; i < fnGetPathNo(); ++i)
        fnGetPath(i)->fnSelectAllNodes();
}

void CzPaths::fnDeselectAllNodes() {
    for (int i = 0; i < fnGetPathNo(); ++i)
        fnGetPath(i)->fnDeselectAllNodes();
}

void CzPaths::fnSelectNodesByRect(const CRectd& rect, int bToggle) {
    for (int i = 0; i < fnGetPathNo(); ++i)
        fnGetPath(i)->fnSelectNodesByRect(rect, bToggle);
}

int CzPaths::fnGetTopSelPath() const {
    for (int i = fnGetPathNo() - 1; i >= 0; --i)
        if (fnGetPath(i)->fnGetSelNodeNo() > 0)
            return i;
    return -1;
}

// A second path with selected nodes ends the search with -1, the same result as no selection at
// all.
int CzPaths::fnGetExclusiveSelPath() const {
    int found = -1;
    for (int i = 0; i < fnGetPathNo(); ++i)
        if (fnGetPath(i)->fnGetSelNodeNo() > 0) {
            if (found >= 0)
                return -1;
            found = i;
        }
    return found;
}

// Returns the path index in x and the node index in y. With selection counts 0, 2, 0 path 1 is the
// exclusive path, but it has two selected nodes, so the result is (-1, -1).
CPoint CzPaths::fnGetExclusiveSelNode() const {
    const int nPath = fnGetExclusiveSelPath();
    if (nPath < 0)
        return CPoint(-1, -1);
    const int nNode = fnGetPath(nPath)->fnGetExclusiveSelNode();
    if (nNode < 0)
        return CPoint(-1, -1);
    return CPoint(nPath, nNode);
}

// Asks the engine directly and leaves the cached rectangles alone, unlike fnGetBoundingRect. The
// cast is there because the list is handed over as a non-const array of path records.
int CzPaths::fnCalcBoundingRect(CRectd* pRect) const {
    return zpathGetBoundingRect(const_cast<CzPaths&>(*this), fnGetPathNo(), pRect);
}

// Computes nothing: it marks each path's cache stale, and the next fnGetBoundingRect of that path
// does the work.
void CzPaths::fnRecalcBoundingRect() {
    for (int i = 0; i < fnGetPathNo(); ++i)
        fnGetPath(i)->fnRecalcBoundingRect();
}

CRectd CzPaths::fnGetBoundingRect() const {
    CRectd rc;
    for (int i = 0; i < fnGetPathNo(); ++i)
        rc.UnionRect(fnGetPath(i)->fnGetBoundingRect());
    return rc;
}

// A failed copy returns 0 before the engine is called. Otherwise the path count is read after the
// copy, so it is that of the source when one is given, and the caches go stale whatever the engine
// returns.
template <class Apply> int CzPaths::TransformWith(const CzPaths* pSrc, Apply&& apply) {
    if (pSrc && !fnCopyPaths(pSrc))
        return 0;
    const int result = apply(static_cast<tagZPATH**>(*this), fnGetPathNo());
    fnRecalcBoundingRect();
    return result;
}

int CzPaths::fnResize(const tagRSXFORM* pXform, const CzPaths* pSrc) {
    // The engine's own source argument is null because TransformWith has already copied the source
    // into this list.
    return TransformWith(pSrc,
                         [&](tagZPATH** pp, int n) { return zpathResizeTransform(pp, n, pXform, nullptr); });
}

int CzPaths::fnResize(const CSized& factors, const CPointd& anchor, const CzPaths* pSrc) {
    const tagRSXFORM2 xform{factors.cx, factors.cy, anchor};
    return TransformWith(pSrc,
                         [&](tagZPATH** pp, int n) { return zpathResizeTransform2(pp, n, &xform, nullptr); });
}

int CzPaths::fnResize(CPointd frame[4], const CSized& factors, const CPointd& anchor, const CzPaths* pSrc) {
    if (!frame)
        BadAccess();
    const tagRSXFORM3 xform{{frame[0], frame[1], frame[2], frame[3]}, factors.cx, factors.cy, anchor};
    return TransformWith(pSrc,
                         [&](tagZPATH** pp, int n) { return zpathResizeTransform3(pp, n, &xform, nullptr); });
}

int CzPaths::fnRotate(const tagRTXFORM* pXform, const CzPaths* pSrc) {
    return TransformWith(pSrc,
                         [&](tagZPATH** pp, int n) { return zpathRotateTransform(pp, n, pXform, nullptr); });
}

int CzPaths::fnSkew(const tagSKXFORM* pXform, const CzPaths* pSrc) {
    return TransformWith(pSrc,
                         [&](tagZPATH** pp, int n) { return zpathSkewTransform(pp, n, pXform, nullptr); });
}

int CzPaths::fnApplyMatrix(const tagAEMATRIX3* pMatrix, const CzPaths* pSrc) {
    return TransformWith(pSrc, [&](tagZPATH** pp, int n) { return zpathApplyMatrix(pp, n, pMatrix); });
}

int CzPaths::fnEnvelopeTransform(const tagEXFORM* pEnvelope, const CzPaths* pSrc) {
    return TransformWith(pSrc,
                         [&](tagZPATH** pp, int n) { return zpathEnvelopeTransform(pp, n, pEnvelope); });
}

int CzPaths::fnDistortTransform(const tagDSXFORM* pDistort, const CzPaths* pSrc) {
    return TransformWith(pSrc, [&](tagZPATH** pp, int n) { return zpathDistortTransform(pp, n, pDistort); });
}

void CzPaths::fnMove(const CPointd& offset) {
    for (int i = 0; i < fnGetPathNo(); ++i)
        fnGetPath(i)->fnMove(offset);
}

// One offset, taken from the rectangle of the whole list, moves every path, so their relative
// positions are kept. If the chosen x of the rectangle is 10 and point.x is 50, each path moves by
// 40 in x.
CPointd CzPaths::fnMoveTo(const CPointd& point, AlignScheme alignX, AlignScheme alignY, CRectd* pRect) {
    const CRectd rc = pRect ? *pRect : fnGetBoundingRect();
    const CPointd offset(pathtools::AlignOffset(point.x, rc.left, rc.right, rc.Width(), alignX),
                         pathtools::AlignOffset(point.y, rc.top, rc.bottom, rc.Height(), alignY));
    fnMove(offset);
    return offset;
}

// Searches from the last path to the first, so where handles overlap the path with the higher
// index wins.
int CzPaths::fnHitTestNode(tagHITINFO* pHit, const CPointd& point, double dZoom) const {
    for (int i = fnGetPathNo() - 1; i >= 0; --i)
        if (fnGetPath(i)->fnHitTestNode(pHit, point, dZoom)) {
            // The path's own test reports nPath as 0, so the index within the list has to be
            // written over it.
            if (pHit)
                pHit->nPath = i;
            return 1;
        }
    return 0;
}

int CzPaths::fnHitTestCtl(tagHITINFO* pHit, const CPointd& point, double dZoom) const {
    for (int i = fnGetPathNo() - 1; i >= 0; --i)
        if (fnGetPath(i)->fnHitTestCtl(pHit, point, dZoom)) {
            if (pHit)
                pHit->nPath = i;
            return 1;
        }
    return 0;
}

// The tolerance is in view pixels: 6 becomes 3 at a zoom of 2 and 12 at a zoom of -2.
int CzPaths::fnHitTestOutline(tagHITINFO* pHit, const CPointd& point, double dZoom, double dTolerance) {
    return zpathHitTest(*this, fnGetPathNo(), point.x, point.y, pathtools::ScaleByZoom(dTolerance, dZoom),
                        pHit);
}

// Control points of all paths are tried before any node, so a control point of path 0 wins over a
// node of the last path. The first hit stops the chain, which keeps later tests from overwriting
// pHit.
int CzPaths::fnHitTest(tagHITINFO* pHit, const CPointd& point, double dZoom, double dTolerance) {
    return fnHitTestCtl(pHit, point, dZoom) || fnHitTestNode(pHit, point, dZoom) ||
           fnHitTestOutline(pHit, point, dZoom, dTolerance);
}

void CzPaths::fnEnableHitDetail(int nNodeSize, int nCtlSize) {
    for (int i = fnGetPathNo() - 1; i >= 0; --i)
        fnGetPath(i)->fnEnableHitDetail(nNodeSize, nCtlSize);
}

void CzPaths::fnDisableHitDetail() {
    for (int i = fnGetPathNo() - 1; i >= 0; --i)
        fnGetPath(i)->fnDisableHitDetail();
}

// hit.nPath must be an index into this list as it is now; one outside it raises the memory
// exception.
int CzPaths::fnAddNode(const tagHITINFO& hit) {
    return fnGetPath(hit.nPath)->fnAddNode(hit);
}

int CzPaths::fnAdjustSegment(const tagHITINFO& hit, const CPointd& offset) {
    return fnGetPath(hit.nPath)->fnAdjustSegment(hit, offset);
}

// Stops at the first path that fails; the paths before it keep their change. The two type changes
// below work the same way.
int CzPaths::fnAdjustSelNodes(const CPointd& offset) {
    for (int i = 0; i < fnGetPathNo(); ++i)
        if (!fnGetPath(i)->fnAdjustSelNodes(offset))
            return 0;
    return 1;
}

int CzPaths::fnChangeSelNodeType(int nType) {
    for (int i = 0; i < fnGetPathNo(); ++i)
        if (!fnGetPath(i)->fnChangeSelNodeType(nType))
            return 0;
    return 1;
}

int CzPaths::fnChangeSelSegmentType(int nType) {
    for (int i = 0; i < fnGetPathNo(); ++i)
        if (!fnGetPath(i)->fnChangeSelSegmentType(nType))
            return 0;
    return 1;
}

// Runs backwards because fnDeletePath shifts the later elements down: deleting path 1 of 3 moves
// path 2 to index 1, which has already been handled. A path that had no nodes to begin with is
// deleted too.
int CzPaths::fnSubtractSelNodes() {
    for (int i = fnGetPathNo() - 1; i >= 0; --i) {
        CzPath* path = fnGetPath(i);
        if (!path->fnSubtractSelNodes())
            return 0;
        if (path->fnGetNodeNo() == 0)
            fnDeletePath(i);
    }
    return 1;
}

int CzPaths::fnReversePaths() {
    for (int i = 0; i < fnGetPathNo(); ++i)
        if (!fnGetPath(i)->fnReversePath())
            return 0;
    // With the order of the paths reversed as well, the old end point of the last path becomes the
    // start of the first. This happens only after every path was reversed.
    std::reverse(m_pData, m_pData + GetSize());
    return 1;
}

// Reduces the list to its first path and lets build refill it, so a shape replaces everything the
// list held.
template <class Build> int CzPaths::MakeOnePath(Build&& build) {
    if (!fnSetPathNo(1))
        return 0;
    return build(fnGetPath(0));
}

int CzPaths::fnCreateEllipse(const CRectd& rect, int n) {
    return MakeOnePath([&](CzPath* p) { return p->fnCreateEllipse(rect, n); });
}

int CzPaths::fnCreatePolygon(const CRectd& rect, int n, double dConcavity) {
    return MakeOnePath([&](CzPath* p) { return p->fnCreatePolygon(rect, n, dConcavity); });
}

int CzPaths::fnCreatePolygonByCenter(const CPointd& centre, const CPointd& corner, int n, double dConcavity) {
    return MakeOnePath([&](CzPath* p) { return p->fnCreatePolygonByCenter(centre, corner, n, dConcavity); });
}

int CzPaths::fnFromPoints(const CPointd* pPoints, int n, double dAccuracy, double dZoom) {
    return MakeOnePath([&](CzPath* p) { return p->fnFromPoints(pPoints, n, dAccuracy, dZoom); });
}

int CzPaths::fnGetMask(tagOUTLINEMEM* pMem, int bEvenOdd) {
    return zpathGetMask(*this, fnGetPathNo(), bEvenOdd, pMem);
}

int CzPaths::fnGetOutlineCount(tagOUTLINEMEM* pMem, int bAdd, int bWide) {
    return zpathGetOutlineCount(*this, fnGetPathNo(), bAdd, bWide, pMem);
}

int CzPaths::fnGetOutlineImage(tagOUTLINEMEM* pMem, BYTE byValue, int nMarkSize) {
    return zpathGetOutlineImage(*this, fnGetPathNo(), byValue, nMarkSize, pMem);
}

// Works in three passes: count the paths, count the nodes of each, then convert. The sizes have to
// come first because the paths and their node slots are set up before the engine fills them.
template <class PathCount, class NodeCount, class Convert>
int CzPaths::GlyphWith(PathCount&& pathCount, NodeCount&& nodeCount, Convert&& convert) {
    int m = 0;
    if (!pathCount(&m) || !fnSetPathNo(m))
        return 0;
    std::vector<int> nodes;
    try {
        // The extra entries also keep the buffer non-empty for a glyph without paths, so nodeCount
        // gets a valid pointer.
        nodes.resize(static_cast<size_t>(m) + 4);
    } catch (const std::bad_alloc&) {
        return Fail(pathtools::kErrMemory, pathtools::kModulePaths, kFnGlyphToPaths, 0);
    }
    if (!nodeCount(nodes.data()))
        return 0;
    for (int i = 0; i < m; ++i) {
        // The glyph replaces whatever the path held.
        CzPath* path = fnGetPath(i);
        path->fnReclaimAllNodes();
        // The path is empty at this point, so its array gets exactly nodes[i] slots. Had 6 used
        // nodes been left in place, a count of 10 would have made an array of 16.
        if (!path->fnSetFreeNodeNo(nodes[i]))
            return 0;
    }
    const int result = convert(static_cast<tagZPATH**>(*this));
    fnRecalcBoundingRect();
    return result;
}

int CzPaths::fnGlyphToPaths(const CPointd& origin, GLYPHMETRICS* pMetrics, const void* pBuffer,
                            DWORD dwSize) {
    return GlyphWith([&](int* m) { return zpathGetGlyphPathNo(m, pBuffer, dwSize); },
                     [&](int* counts) { return zpathGetGlyphNodeNo(counts, pBuffer, dwSize); },
                     [&](tagZPATH** pp) { return zpathGlyphToPaths(pp, origin, pMetrics, pBuffer, dwSize); });
}

// The same decoration goes into both counts as the conversion finds in pInfo, so the slots are
// counted for the outline that is built.
int CzPaths::fnGlyphToPathsEx(const CPointd& origin, const void* pBuffer, DWORD dwSize,
                              const tagGLYPHINFO* pInfo) {
    if (!pInfo)
        BadAccess();
    const DWORD decoration = pInfo->dwDecoration;
    return GlyphWith(
        [&](int* m) { return zpathGetGlyphPathNoEx(m, pBuffer, dwSize, decoration, pInfo->pOutlineMetrics); },
        [&](int* counts) { return zpathGetGlyphNodeNoEx(counts, pBuffer, dwSize, decoration); },
        [&](tagZPATH** pp) { return zpathOriginGlyphToPathsEx(pp, origin, pBuffer, dwSize, pInfo); });
}

// The list runs from the start of its first path to the end of its last one; an empty list gives a
// default point.
CPointd CzPaths::fnGetStartPoint() const {
    return fnGetPathNo() > 0 ? fnGetPath(0)->fnGetStartPoint() : CPointd();
}

CPointd CzPaths::fnGetEndPoint() const {
    return fnGetPathNo() > 0 ? fnGetPath(fnGetPathNo() - 1)->fnGetEndPoint() : CPointd();
}

CPointd CzPaths::fnGetTopLeft() const {
    return pathtools::TopLeftOf(fnGetBoundingRect());
}

CPointd CzPaths::fnGetCenter() const {
    return pathtools::CenterOf(fnGetBoundingRect());
}

// Writes the path count as a LONG, then one record per path in list order, as the reading operator
// expects.
CArchive& operator<<(CArchive& ar, const CzPaths& paths) {
    const int m = paths.fnGetPathNo();
    ar << static_cast<LONG>(m);
    for (int i = 0; i < m; ++i)
        ar << *paths.fnGetPath(i);
    return ar;
}

CArchive& operator>>(CArchive& ar, CzPaths& paths) {
    // The old paths go before anything is read, so an exception while reading the count leaves an
    // empty list.
    paths.fnDeleteAll();
    LONG m = 0;
    ar >> m;
    if (m <= 0)
        return ar;
    // Every path record takes at least its count, so a damaged count
    // cannot ask for more elements than the archive could fill.
    ar.CheckAvailable(static_cast<ULONGLONG>(m), kMinPathRecord);
    // The paths must exist before the loop below, which reads each record into a path already in
    // the list. A record cut short raises from there and leaves the paths after it empty.
    if (!paths.fnSetPathNo(m, 1))
        AfxThrowMemoryException();
    for (LONG i = 0; i < m; ++i)
        ar >> *paths.fnGetPath(i);
    return ar;
}
