/*
 * Holds one path as a growing node array inside the engine's own record, so that the zpath
 * functions work directly on the object. The array has nNodeNo used slots followed by nFreeNodeNo
 * free ones, and resizing keeps both counts in step with the allocation. Edits go through the
 * engine and then have the cached bounding rectangle refreshed, which fnGetBoundingRect recomputes
 * on demand. m_nSelNodeNo mirrors the bSelected flags of the used nodes. Shape builders empty the
 * path, reserve slots and then let the engine fill them. Handle hit tests need positive sizes from
 * fnEnableHitDetail first.
 */
#include "vector/paths/objects/CzPath.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/mfc/CArchive.h"
#include "vector/paths/CurveFit.h"
#include "vector/paths/EdgeMask.h"
#include "vector/paths/NodeDrag.h"
#include "vector/paths/NodeEdit.h"
#include "vector/paths/PathQuery.h"
#include "vector/paths/PathSample.h"
#include "vector/paths/Shapes.h"
#include "vector/paths/objects/PathToolsInternal.h"

using pathtools::BadAccess;
using pathtools::Fail;
using pathtools::Near;

namespace {

// Function numbers of the error records.
enum { kFnSetFreeNodeNo = 1, kFnCopyPath = 2, kFnCreateShape = 3 };

// Point arrays go to the engine as they are, so both types must have the same stride.
static_assert(sizeof(CPointd) == sizeof(tagDPOINT), "a CPointd array is a tagDPOINT array");

// Degrees to radians as the angle arc has always converted them.
double Radians(double degrees) {
    // The first factor is 1/180 and pi is cut after eleven decimals, so 180 degrees gives
    // 3.14159265359. More exact constants would shift the arc points slightly.
    return degrees * 0.005555555555555556 * 3.14159265359;
}

// The point at the angle on the circle, counterclockwise on a y-down screen.
CPointd OnCircle(const CPointd& centre, double radius, double degrees) {
    // The sine is subtracted because y grows downwards: 90 degrees on a circle of radius 50 around
    // (100, 100) gives (100, 50), apart from rounding.
    const double a = Radians(degrees);
    return CPointd(centre.x + radius * std::cos(a), centre.y - radius * std::sin(a));
}

constexpr size_t kReservedBytes = 32; // the layer marker and three reserved doubles

// Node arrays hold default nodes in every slot.
CzNode* NewNodes(size_t n) {
    // Returns null instead of throwing when memory runs out, so callers must test the result
    // before they touch their old array.
    return new (std::nothrow) CzNode[n];
}

void FreeNodes(tagZNODE* p) {
    // The array was created as CzNode[], so it has to be deleted through that type. Null is
    // allowed.
    delete[] static_cast<CzNode*>(p);
}

// Inserting and deleting shift nodes within one array, where the ranges overlap, hence memmove. A
// count of 0 or less copies nothing, so an empty path may pass a null array.
void CopyNodes(tagZNODE* to, const tagZNODE* from, int n) {
    if (n > 0 && to != from)
        std::memmove(static_cast<void*>(to), from, static_cast<size_t>(n) * sizeof(tagZNODE));
}

// A square handle of side s centred on the point. A box that is inverted,
// or a single point, never hits; its edges do.
bool InHandle(const tagDPOINT& centre, double s, const CPointd& pt) {
    // With s = 6 around (10, 10) the box runs from 7 to 13 on both axes, and a point at 13 still
    // hits.
    const double h = 0.5 * s;
    const CRectd box(centre.x - h, centre.y - h, centre.x - h + s, centre.y - h + s);
    if (box.IsRectEmpty())
        return false;
    return box.left <= pt.x && pt.x <= box.right && box.top <= pt.y && pt.y <= box.bottom;
}

// The caller may pass a null pHit to learn only whether something was hit. A handle belongs to one
// node, so both node indices are i.
void FillHandleHit(tagHITINFO* pHit, int nType, const tagDPOINT& point, int i) {
    if (!pHit)
        return;
    pHit->nHitType = nType;
    pHit->dptHit = point;
    pHit->dT = 0.0;
    pHit->nPath = 0;
    pHit->nNode = i;
    pHit->nNextNode = i;
}

} // namespace

// Starts without an array and with the cached rectangle marked as current, a state that fnCopyPath
// can work on.
CzPath::CzPath()
    : tagZPATH{nullptr, 0, 0, 0, 0}, m_bRecalcBound(0), m_rcBound(), m_nNodeHitSize(0), m_nCtlHitSize(0),
      m_nSelNodeNo(0) {}

// Delegating first matters: fnCopyPath reads the counts and frees pNode, so they must already be
// set. If memory runs out, the new path stays empty.
CzPath::CzPath(const CzPath& other) : CzPath() {
    fnCopyPath(&other);
}

// Self-assignment is handled in fnCopyPath, which then leaves the nodes alone.
CzPath& CzPath::operator=(const CzPath& other) {
    fnCopyPath(&other);
    return *this;
}

CzPath::~CzPath() {
    FreeNodes(pNode);
}

// Accepts used nodes only; an index into the free slots behind them is refused as well.
void CzPath::CheckNode(int i) const {
    if (!pNode || i < 0 || i >= nNodeNo)
        BadAccess();
}

// The pointer is good only until the array is replaced, for example when an insertion has to grow
// it.
const CzNode* CzPath::fnGetNode(int i) const {
    CheckNode(i);
    return static_cast<const CzNode*>(pNode + i);
}

// Writes through this pointer bypass m_nSelNodeNo and the cached rectangle. A caller that changes
// positions or bSelected has to bring those up to date itself.
CzNode* CzPath::fnGetTheNode(int i) {
    CheckNode(i);
    return static_cast<CzNode*>(pNode + i);
}

// Sets the number of free slots behind the used nodes, not the size of the array. With 5 used
// nodes, n = 4 gives an array of 9 slots with the 5 nodes copied to its front. It can also shrink
// the reserve.
int CzPath::fnSetFreeNodeNo(int n) {
    if (n == nFreeNodeNo)
        return 1;
    // The sum is taken in 64 bits so that two large counts cannot overflow before the limit check
    // below.
    const long long total = static_cast<long long>(nNodeNo) + n;
    // No slot would remain, for example with no used nodes and n = 0, so the array is freed
    // altogether.
    if (total <= 0) {
        fnDeleteAllNodes();
        return 1;
    }
    // Fewer slots than used nodes would cut nodes off.
    if (total < nNodeNo)
        return Fail(pathtools::kErrArgument, pathtools::kModulePath, kFnSetFreeNodeNo, 1);
    // The counts are 32-bit: a larger array could not be described.
    if (total > INT_MAX)
        return Fail(pathtools::kErrMemory, pathtools::kModulePath, kFnSetFreeNodeNo, 2);
    CzNode* p = NewNodes(static_cast<size_t>(total));
    if (!p)
        return Fail(pathtools::kErrMemory, pathtools::kModulePath, kFnSetFreeNodeNo, 0);
    // The old array is released only after the new one exists and is filled, so a failed
    // allocation leaves the path unchanged.
    CopyNodes(p, pNode, nNodeNo);
    FreeNodes(pNode);
    pNode = p;
    nFreeNodeNo = n;
    return 1;
}

// Only ever enlarges the reserve, unlike fnSetFreeNodeNo, which sets it to exactly n.
int CzPath::fnSetEnoughFreeNodeNo(int n) {
    if (nFreeNodeNo < n)
        return fnSetFreeNodeNo(n);
    return 1;
}

// Lets code that knows only the record ask for free slots. The cast is valid only when the record
// is the base of a CzPath; a bare tagZPATH must not be passed.
int fncbSetFreeNodeNo(tagZPATH* pPath, int n) {
    if (!pPath)
        return 0;
    return static_cast<CzPath*>(pPath)->fnSetEnoughFreeNodeNo(n);
}

// Empties the path but keeps its memory: 5 used and 2 free slots become 0 used and 7 free, ready
// for a shape builder to fill.
void CzPath::fnReclaimAllNodes() {
    if (nNodeNo <= 0)
        return;
    // The slots keep their other contents, but no selection may linger in them, as the selection
    // count drops to 0.
    for (int i = 0; i < nNodeNo; ++i)
        pNode[i].bSelected = 0;
    nFreeNodeNo += nNodeNo;
    nNodeNo = 0;
    bClosed = 0;
    bLayer = 0;
    m_nNodeHitSize = m_nCtlHitSize = m_nSelNodeNo = 0;
    fnRecalcBoundingRect();
}

// Unlike fnReclaimAllNodes this gives the memory back. It leaves bLayer as it is, so loading
// clears that flag separately.
void CzPath::fnDeleteAllNodes() {
    FreeNodes(pNode);
    pNode = nullptr;
    nNodeNo = nFreeNodeNo = 0;
    bClosed = 0;
    m_nNodeHitSize = m_nCtlHitSize = m_nSelNodeNo = 0;
    fnRecalcBoundingRect();
}

// Puts a node before index i; i equal to nNodeNo appends. A failed allocation returns 0 with the
// path unchanged.
int CzPath::fnInsertNode(int i, const CzNode& node) {
    if (i < 0 || i > nNodeNo)
        BadAccess();
    // The node may be one of ours, and growing moves the array.
    const CzNode copy(node);
    // Growing by four spares the next three insertions an allocation: a full array of 5 becomes 9
    // slots, with 3 still free after this node.
    if (nFreeNodeNo <= 0 && !fnSetFreeNodeNo(4))
        return 0;
    // Opens the gap before the node is written. Inserting at 2 among 5 nodes moves nodes 2, 3 and
    // 4 to 3, 4 and 5.
    CopyNodes(pNode + i + 1, pNode + i, nNodeNo - i);
    pNode[i] = copy;
    ++nNodeNo;
    --nFreeNodeNo;
    if (copy.bSelected)
        ++m_nSelNodeNo;
    fnRecalcBoundingRect();
    return 1;
}

void CzPath::fnDeleteNode(int i) {
    CheckNode(i);
    // The flag must be read before the shift below overwrites this node.
    if (pNode[i].bSelected)
        --m_nSelNodeNo;
    CopyNodes(pNode + i, pNode + i + 1, nNodeNo - i - 1);
    --nNodeNo;
    ++nFreeNodeNo;
    // The last node has moved down by one, so its old slot still holds a copy. Resetting it gives
    // the new free slot default contents.
    pNode[nNodeNo] = CzNode();
    fnRecalcBoundingRect();
}

// Makes this path a copy of pSrc and reuses the present array when it is large enough. If a larger
// array cannot be had, the path ends up empty and the result is 0.
int CzPath::fnCopyPath(const CzPath* pSrc) {
    if (!pSrc)
        BadAccess();
    // Copying a path onto itself skips the node work but still resets the hit sizes.
    if (pSrc != this) {
        const int n = pSrc->nNodeNo;
        if (n <= 0) {
            FreeNodes(pNode);
            pNode = nullptr;
            nNodeNo = nFreeNodeNo = 0;
        } else if (static_cast<long long>(n) > static_cast<long long>(nNodeNo) + nFreeNodeNo) {
            CzNode* p = NewNodes(static_cast<size_t>(n));
            if (!p) {
                Fail(pathtools::kErrMemory, pathtools::kModulePath, kFnCopyPath, 0);
                fnDeleteAllNodes();
                return 0;
            }
            CopyNodes(p, pSrc->pNode, n);
            FreeNodes(pNode);
            pNode = p;
            nFreeNodeNo = 0;
        } else {
            CopyNodes(pNode, pSrc->pNode, n);
            // The array keeps its size, so the slots not needed become free: 5 used and 3 free,
            // taking 6 nodes, leave 3 + 5 - 6 = 2 free.
            nFreeNodeNo += nNodeNo - n;
        }
        nNodeNo = n > 0 ? n : 0;
        bClosed = pSrc->bClosed;
        bLayer = pSrc->bLayer;
        // The copied records carry their bSelected flags along, so the count has to come with
        // them.
        m_nSelNodeNo = pSrc->m_nSelNodeNo;
    }
    // Handle sizes are not taken from the source; handle hit tests stay off until
    // fnEnableHitDetail is called again.
    m_nNodeHitSize = m_nCtlHitSize = 0;
    fnRecalcBoundingRect();
    return 1;
}

// Compares the bounding rectangles first, which can reject a pair before its nodes are walked. The
// layer flag and the selection play no part.
bool CzPath::operator==(const CzPath& other) const {
    if (nNodeNo != other.nNodeNo || bClosed != other.bClosed)
        return false;
    const CRectd a = fnGetBoundingRect();
    const CRectd b = other.fnGetBoundingRect();
    if (!Near(a.left, b.left) || !Near(a.top, b.top) || !Near(a.right, b.right) || !Near(a.bottom, b.bottom))
        return false;
    for (int i = 0; i < nNodeNo; ++i)
        if (*fnGetNode(i) != *other.fnGetNode(i))
            return false;
    return true;
}

// With bToggle a node that is already selected becomes deselected; without it the node stays as it
// is. The count changes only when the flag does, so repeated calls do not count twice.
void CzPath::fnSelectNode(int i, int bToggle) {
    CheckNode(i);
    if (!pNode[i].bSelected) {
        pNode[i].bSelected = 1;
        ++m_nSelNodeNo;
    } else if (bToggle) {
        fnDeselectNode(i);
    }
}

void CzPath::fnDeselectNode(int i) {
    CheckNode(i);
    if (!pNode[i].bSelected)
        return;
    pNode[i].bSelected = 0;
    --m_nSelNodeNo;
    // Control handles stop being hit once their node is deselected, while the node handle keeps
    // its bit.
    pNode[i].nHitDetail &= ~(HD_CTLPREV | HD_CTLNEXT);
}

void CzPath::fnSelectAllNodes() {
    if (m_nSelNodeNo == nNodeNo)
        return;
    for (int i = 0; i < nNodeNo; ++i)
        pNode[i].bSelected = 1;
    m_nSelNodeNo = nNodeNo;
}

void CzPath::fnDeselectAllNodes() {
    if (m_nSelNodeNo > 0)
        for (int i = 0; i < nNodeNo; ++i) {
            pNode[i].bSelected = 0;
            pNode[i].nHitDetail &= ~(HD_CTLPREV | HD_CTLNEXT);
        }
    m_nSelNodeNo = 0;
}

// Nodes on the edge count as inside. With bToggle each node inside changes its state, and those
// outside are left alone.
void CzPath::fnSelectNodesByRect(const CRectd& rect, int bToggle) {
    if (rect.IsRectEmpty())
        return;
    for (int i = 0; i < nNodeNo; ++i) {
        const tagDPOINT& p = pNode[i].dptNode;
        if (rect.left <= p.x && p.x <= rect.right && rect.top <= p.y && p.y <= rect.bottom)
            fnSelectNode(i, bToggle);
    }
}

// Searches from the end, so the highest selected index wins, or -1 without a selection.
int CzPath::fnGetTopSelNode() const {
    if (m_nSelNodeNo <= 0)
        return -1;
    for (int i = nNodeNo - 1; i >= 0; --i)
        if (pNode[i].bSelected)
            return i;
    return -1;
}

int CzPath::fnGetExclusiveSelNode() const {
    return m_nSelNodeNo == 1 ? fnGetTopSelNode() : -1;
}

// In a closed path of 4 nodes the node before 0 is 3; in an open one it is -1, meaning none.
int CzPath::fnGetPrevNode(int i) const {
    if (i - 1 < 0 && bClosed)
        return nNodeNo - 1;
    return i - 1;
}

// The mirror of fnGetPrevNode: after the last node comes 0 when closed and -1 when open.
int CzPath::fnGetNextNode(int i) const {
    if (i + 1 < nNodeNo)
        return i + 1;
    return bClosed ? 0 : -1;
}

// Computes the rectangle only if it was marked stale, so repeated queries between edits cost
// nothing.
CRectd CzPath::fnGetBoundingRect() const {
    if (m_bRecalcBound) {
        m_rcBound = fnCalcBoundingRect(0, 0);
        m_bRecalcBound = 0;
    }
    return m_rcBound;
}

// Neighbouring indices, or the last node followed by 0, ask for one segment; other pairs ask for
// the whole path. With 4 nodes, (1, 2) and (3, 0) are segments and (0, 0) is the whole path. In a
// path of one node (0, 0) counts as a segment too.
CRectd CzPath::fnCalcBoundingRect(int i, int j) const {
    // The engine's queries take writable records: they only set inactive
    // control points onto their nodes, which the nodes already hold.
    tagZPATH* self = const_cast<CzPath*>(this);
    tagDRECT rc{};
    int ok;
    if (j == i + 1 || (i == nNodeNo - 1 && j == 0))
        ok = zpathGetSegBoundingRect(self, i, j, &rc);
    else
        ok = zpathGetBoundingRect(&self, 1, &rc);
    // A failed query yields the default rectangle, so callers cannot tell failure from a path
    // without extent.
    return ok ? CRectd(rc) : CRectd();
}

// Compares with the cache as it stands and does not refresh it, so a caller must first make sure
// it is current, as fnAddNode does.
int CzPath::fnVerifyBoundingRect() const {
    const CRectd fresh = fnCalcBoundingRect(0, 0);
    return Near(m_rcBound.left, fresh.left) && Near(m_rcBound.top, fresh.top) &&
           Near(m_rcBound.right, fresh.right) && Near(m_rcBound.bottom, fresh.bottom);
}

int CzPath::fnVerifySelNodeNo() const {
    int n = 0;
    for (int i = 0; i < nNodeNo; ++i)
        if (pNode[i].bSelected)
            ++n;
    return n == m_nSelNodeNo;
}

// Shared course of the transforms: with a pSrc this path first becomes its copy, and with null it
// is transformed in place. The apply step gets the address of a path pointer because the engine
// takes an array of paths, here of length 1. The rectangle is refreshed whatever the result.
template <class Apply> int CzPath::TransformWith(const CzPath* pSrc, Apply&& apply) {
    if (pSrc && !fnCopyPath(pSrc))
        return 0;
    tagZPATH* self = this;
    const int result = apply(&self);
    fnRecalcBoundingRect();
    return result;
}

int CzPath::fnResize(const tagRSXFORM* pXform, const CzPath* pSrc) {
    return TransformWith(pSrc,
                         [&](tagZPATH** self) { return zpathResizeTransform(self, 1, pXform, nullptr); });
}

int CzPath::fnResize(const CSized& factors, const CPointd& anchor, const CzPath* pSrc) {
    const tagRSXFORM2 xform{factors.cx, factors.cy, anchor};
    return TransformWith(pSrc,
                         [&](tagZPATH** self) { return zpathResizeTransform2(self, 1, &xform, nullptr); });
}

int CzPath::fnResize(CPointd frame[4], const CSized& factors, const CPointd& anchor, const CzPath* pSrc) {
    if (!frame)
        BadAccess();
    // The four points are copied into the record, so the engine never gets the caller's array.
    const tagRSXFORM3 xform{{frame[0], frame[1], frame[2], frame[3]}, factors.cx, factors.cy, anchor};
    return TransformWith(pSrc,
                         [&](tagZPATH** self) { return zpathResizeTransform3(self, 1, &xform, nullptr); });
}

int CzPath::fnRotate(const tagRTXFORM* pXform, const CzPath* pSrc) {
    return TransformWith(pSrc,
                         [&](tagZPATH** self) { return zpathRotateTransform(self, 1, pXform, nullptr); });
}

int CzPath::fnSkew(const tagSKXFORM* pXform, const CzPath* pSrc) {
    return TransformWith(pSrc, [&](tagZPATH** self) { return zpathSkewTransform(self, 1, pXform, nullptr); });
}

int CzPath::fnApplyMatrix(const tagAEMATRIX3* pMatrix, const CzPath* pSrc) {
    return TransformWith(pSrc, [&](tagZPATH** self) { return zpathApplyMatrix(self, 1, pMatrix); });
}

int CzPath::fnEnvelopeTransform(const tagEXFORM* pEnvelope, const CzPath* pSrc) {
    return TransformWith(pSrc, [&](tagZPATH** self) { return zpathEnvelopeTransform(self, 1, pEnvelope); });
}

int CzPath::fnDistortTransform(const tagDSXFORM* pDistort, const CzPath* pSrc) {
    return TransformWith(pSrc, [&](tagZPATH** self) { return zpathDistortTransform(self, 1, pDistort); });
}

// Shifts the cached rectangle along with the nodes, which saves a new calculation. A stale cache
// keeps its mark and is still recomputed later.
void CzPath::fnMove(const CPointd& offset) {
    if (Near(offset.x, 0.0) && Near(offset.y, 0.0))
        return;
    m_rcBound.left += offset.x;
    m_rcBound.right += offset.x;
    m_rcBound.top += offset.y;
    m_rcBound.bottom += offset.y;
    for (int i = 0; i < nNodeNo; ++i)
        static_cast<CzNode&>(pNode[i]).fnMove(offset);
}

// Aligns by pRect if given, otherwise by the path's own bounds; pRect itself is not moved. The
// returned offset is the computed one even when fnMove ignores it as too small.
CPointd CzPath::fnMoveTo(const CPointd& point, AlignScheme alignX, AlignScheme alignY, CRectd* pRect) {
    const CRectd rc = pRect ? *pRect : fnGetBoundingRect();
    const CPointd offset(pathtools::AlignOffset(point.x, rc.left, rc.right, rc.Width(), alignX),
                         pathtools::AlignOffset(point.y, rc.top, rc.bottom, rc.Height(), alignY));
    fnMove(offset);
    return offset;
}

int CzPath::fnHitTestNode(tagHITINFO* pHit, const CPointd& point, double dZoom) const {
    if (m_nNodeHitSize <= 0)
        return 0;
    const double s = pathtools::ScaleByZoom(m_nNodeHitSize, dZoom);
    // Runs from the last node down, so where handles overlap the higher index is hit.
    for (int i = nNodeNo - 1; i >= 0; --i)
        if (InHandle(pNode[i].dptNode, s, point)) {
            FillHandleHit(pHit, HIT_NODE, pNode[i].dptNode, i);
            return 1;
        }
    return 0;
}

int CzPath::fnHitTestCtl(tagHITINFO* pHit, const CPointd& point, double dZoom) const {
    if (m_nCtlHitSize <= 0)
        return 0;
    const double s = pathtools::ScaleByZoom(m_nCtlHitSize, dZoom);
    for (int i = nNodeNo - 1; i >= 0; --i) {
        const tagZNODE& node = pNode[i];
        // Only handles whose bit is set in nHitDetail can be hit. When both handles of a node
        // cover the point, the next one wins over the previous one.
        if ((node.nHitDetail & HD_CTLNEXT) && InHandle(node.dptCtlNext, s, point)) {
            FillHandleHit(pHit, HIT_CTLNEXT, node.dptCtlNext, i);
            return 1;
        }
        if ((node.nHitDetail & HD_CTLPREV) && InHandle(node.dptCtlPrev, s, point)) {
            FillHandleHit(pHit, HIT_CTLPREV, node.dptCtlPrev, i);
            return 1;
        }
    }
    return 0;
}

int CzPath::fnHitTestOutline(tagHITINFO* pHit, const CPointd& point, double dZoom, double dTolerance) {
    tagZPATH* self = this;
    return zpathHitTest(&self, 1, point.x, point.y, pathtools::ScaleByZoom(dTolerance, dZoom), pHit);
}

// Control handles come before node handles and those before the outline. A later test runs only
// when the earlier ones missed, so handles lying on the curve stay reachable.
int CzPath::fnHitTest(tagHITINFO* pHit, const CPointd& point, double dZoom, double dTolerance) {
    return fnHitTestCtl(pHit, point, dZoom) || fnHitTestNode(pHit, point, dZoom) ||
           fnHitTestOutline(pHit, point, dZoom, dTolerance);
}

void CzPath::fnEnableHitDetail(int nNodeSize, int nCtlSize) {
    m_nNodeHitSize = nNodeSize;
    m_nCtlHitSize = nCtlSize;
    // Only the nodes present now are treated. fnSetHitDetail also drops control bits that no
    // longer have an active control point.
    for (int i = 0; i < nNodeNo; ++i)
        static_cast<CzNode&>(pNode[i]).fnSetHitDetail(HD_NODE | 8);
}

// A size of 0 is enough to switch the handle tests off; the bits in the nodes remain.
void CzPath::fnDisableHitDetail() {
    m_nNodeHitSize = m_nCtlHitSize = 0;
}

int CzPath::fnQuerySegmentType(int i, int j) {
    return zpathQuerySegmentType(this, i, j);
}

int CzPath::fnQueryConvertableNodeTypes(int i) {
    return zpathQueryConvertableNodeTypes(this, i);
}

int CzPath::fnQueryNodeType(int i) const {
    return fnGetNode(i)->nNodeType;
}

// A segment counts as selected when its end node is, so segment 1 to 2 depends on node 2. The loop
// stops once both types have been found.
int CzPath::fnQuerySelSegmentTypes() {
    int types = 0;
    for (int i = 1; i < nNodeNo && types != (SEGMENT_CURVE | SEGMENT_LINE); ++i)
        if (pNode[i].bSelected)
            types |= zpathQuerySegmentType(this, i - 1, i);
    // The closing segment ends at node 0, which the loop leaves out. In an open path node 0 ends
    // no segment and adds nothing.
    if (bClosed && nNodeNo >= 2 && pNode[0].bSelected)
        types |= zpathQuerySegmentType(this, nNodeNo - 1, 0);
    return types;
}

// Collects the types of the selected nodes as bits and stops once all three low bits are set,
// since nothing more can be added.
int CzPath::fnQuerySelNodeTypes() const {
    int types = 0;
    for (int i = 0; i < nNodeNo && types != 7; ++i)
        if (pNode[i].bSelected)
            types |= pNode[i].nNodeType;
    return types;
}

// Keeps only the types that every selected node allows: answers of 5 and 3 leave 7 & 5 & 3 = 1.
// Without a selection the starting value 7 would survive, hence the early return.
int CzPath::fnQuerySelConvertableNodeTypes() {
    if (m_nSelNodeNo <= 0)
        return 0;
    int types = 7;
    for (int i = 0; i < nNodeNo && types != 0; ++i)
        if (pNode[i].bSelected)
            types &= zpathQueryConvertableNodeTypes(this, i);
    return types;
}

// Inserts a node at a hit on the outline and reports success only if the bounding rectangle is
// still the same afterwards. The engine gets a private copy of the hit record, so the caller's
// stays untouched.
int CzPath::fnAddNode(const tagHITINFO& hit) {
    if (nFreeNodeNo <= 0 && !fnSetFreeNodeNo(4))
        return 0;
    // The cache must describe the path as it is before the insertion, which
    // keeps its shape; an earlier edit may have left it stale.
    fnGetBoundingRect();
    tagHITINFO h = hit;
    if (!zpathAddNode(this, &h))
        return 0;
    return fnVerifyBoundingRect();
}

int CzPath::fnAdjustNode(int i, const CPointd& offset) {
    // This and the following edits refresh the rectangle without looking at the result, so even a
    // failing call that had moved something would leave no stale bounds.
    const int result = zpathAdjustNode(this, i, offset.x, offset.y);
    fnRecalcBoundingRect();
    return result;
}

int CzPath::fnAdjustCtlPrev(int i, const CPointd& offset) {
    const int result = zpathAdjustCtlPrev(this, i, offset.x, offset.y);
    fnRecalcBoundingRect();
    return result;
}

int CzPath::fnAdjustCtlNext(int i, const CPointd& offset) {
    const int result = zpathAdjustCtlNext(this, i, offset.x, offset.y);
    fnRecalcBoundingRect();
    return result;
}

int CzPath::fnAdjustSelNodes(const CPointd& offset) {
    const int result = zpathAdjustSelNodes(this, offset.x, offset.y);
    fnRecalcBoundingRect();
    return result;
}

int CzPath::fnAdjustSegment(const tagHITINFO& hit, const CPointd& offset) {
    tagHITINFO h = hit;
    const int result = zpathAdjustSegment(this, &h, offset.x, offset.y);
    fnRecalcBoundingRect();
    return result;
}

int CzPath::fnChangeNodeType(int i, int nType) {
    const int result = zpathChangeNodeType(this, i, nType);
    fnRecalcBoundingRect();
    return result;
}

int CzPath::fnChangeSelNodeType(int nType) {
    const int result = zpathChangeSelNodeType(this, nType);
    fnRecalcBoundingRect();
    return result;
}

int CzPath::fnChangeSegmentType(int i, int j, int nType) {
    const int result = zpathChangeSegmentType(this, i, j, nType);
    fnRecalcBoundingRect();
    return result;
}

int CzPath::fnChangeSelSegmentType(int nType) {
    const int result = zpathChangeSelSegmentType(this, nType);
    fnRecalcBoundingRect();
    return result;
}

// Rebuilds the count from the flags, for cases where a failed removal leaves it unclear which
// nodes remain.
int CzPath::RecountSelNodes() {
    m_nSelNodeNo = 0;
    for (int i = 0; i < nNodeNo; ++i)
        if (pNode[i].bSelected)
            ++m_nSelNodeNo;
    return m_nSelNodeNo;
}

int CzPath::fnSubtractNode(int i) {
    CheckNode(i);
    // The count is lowered beforehand because the flag can no longer be read once the node is
    // gone. If the engine fails, the recount puts it right.
    if (pNode[i].bSelected)
        --m_nSelNodeNo;
    const int result = zpathSubtractNode(this, i);
    if (!result)
        RecountSelNodes();
    fnRecalcBoundingRect();
    return result;
}

int CzPath::fnSubtractSelNodes() {
    // When every node is selected nothing would remain, so the path is emptied and its memory
    // kept. An empty path also takes this way and returns 1.
    if (m_nSelNodeNo == nNodeNo) {
        fnReclaimAllNodes();
        return 1;
    }
    const int result = zpathSubtractSelNodes(this);
    m_nSelNodeNo = 0;
    if (!result)
        RecountSelNodes();
    fnRecalcBoundingRect();
    return result;
}

int CzPath::fnAppendLineNode(const CPointd& p) {
    CzNode node;
    // Both control flags stay 0 from the constructor; inactive control points are kept on their
    // node by convention.
    node.dptNode = node.dptCtlPrev = node.dptCtlNext = p;
    node.nNodeType = NODE_CUSP;
    return fnAppendNode(node);
}

// Takes c as the next control point and mirrors it through p for the previous one: p = (10, 10)
// and c = (13, 14) give (7, 6).
int CzPath::fnAppendSymmetricNode(const CPointd& p, const CPointd& c) {
    CzNode node;
    node.dptNode = p;
    node.nNodeType = NODE_SYMMETRIC;
    node.bCtlPrev = node.bCtlNext = 1;
    // A control point practically on the node is snapped onto it exactly, on both sides, but both
    // flags stay 1.
    if (Near(c.x, p.x) && Near(c.y, p.y)) {
        node.dptCtlPrev = node.dptCtlNext = p;
    } else {
        node.dptCtlNext = c;
        node.dptCtlPrev = tagDPOINT{p.x + (p.x - c.x), p.y + (p.y - c.y)};
    }
    return fnAppendNode(node);
}

// Closing adds the segment from the last node to the first, which can enlarge the bounds; a path
// already closed needs no refresh.
void CzPath::fnClosePath() {
    if (!bClosed) {
        bClosed = 1;
        fnRecalcBoundingRect();
    }
}

void CzPath::fnOpenPath() {
    if (bClosed) {
        bClosed = 0;
        fnRecalcBoundingRect();
    }
}

int CzPath::fnGetLength(double* pLength) {
    return zpathGetLength(this, pLength);
}

int CzPath::fnGetNodeLength(int i, double* pLength) {
    return zpathGetNodeLength(this, i, pLength);
}

int CzPath::fnGetPoints(CPointd* pOut, int n, const double* pDists) {
    return zpathGetPoints(this, pDists, n, pOut);
}

int CzPath::fnMapToXPoint(double y, double* pX) {
    return zpathMapToXPoint(this, y, pX);
}

int CzPath::fnMapToXPoints(int n, double* pX) {
    return zpathMapToXPoints(this, n, pX);
}

int CzPath::fnMapToYPoint(double x, double* pY) {
    return zpathMapToYPoint(this, x, pY);
}

int CzPath::fnMapToYPoints(int n, double* pY) {
    return zpathMapToYPoints(this, n, pY);
}

// The cached rectangle is kept, since the same nodes run backwards cover the same area.
int CzPath::fnReversePath() {
    return zpathReverse(this);
}

// d is a position from 0 at the start to 1 at the end, and values outside are clamped. Positions
// close to either end return the node itself, without a calculation by the engine.
CPointd CzPath::fnGetPoint(double d) {
    if (nNodeNo <= 0)
        return CPointd();
    if (Near(d, 0.0) || d <= 0.0)
        return pNode[0].dptNode;
    if (Near(d, 1.0) || d > 1.0)
        return fnGetEndPoint();
    CPointd out;
    zpathGetPoints(this, &d, 1, &out);
    return out;
}

CPointd CzPath::fnGetStartPoint() const {
    return nNodeNo > 0 ? CPointd(pNode[0].dptNode) : CPointd();
}

// A closed path ends where it began, so its end point is node 0 and not the last node.
CPointd CzPath::fnGetEndPoint() const {
    if (nNodeNo <= 0)
        return CPointd();
    return bClosed ? pNode[0].dptNode : pNode[nNodeNo - 1].dptNode;
}

CPointd CzPath::fnGetTopLeft() const {
    return pathtools::TopLeftOf(fnGetBoundingRect());
}

CPointd CzPath::fnGetCenter() const {
    return pathtools::CenterOf(fnGetBoundingRect());
}

int CzPath::fnGetMask(tagOUTLINEMEM* pMem, int bEvenOdd) {
    tagZPATH* self = this;
    return zpathGetMask(&self, 1, bEvenOdd, pMem);
}

int CzPath::fnGetOutlineCount(tagOUTLINEMEM* pMem, int bAdd, int bWide) {
    tagZPATH* self = this;
    return zpathGetOutlineCount(&self, 1, bAdd, bWide, pMem);
}

int CzPath::fnGetOutlineCount2(tagOUTLINEMEM* pMem, int nFirst, int nStop, int bAdd, int bWide) {
    return zpathGetOutlineCount2(this, nFirst, nStop, bAdd, bWide, pMem);
}

int CzPath::fnGetOutlineImage(tagOUTLINEMEM* pMem, BYTE byValue, int nMarkSize) {
    tagZPATH* self = this;
    return zpathGetOutlineImage(&self, 1, byValue, nMarkSize, pMem);
}

int CzPath::fnGetOutlineImage2(tagOUTLINEMEM* pMem, int nFirst, int nStop, BYTE byValue, int nMarkSize) {
    return zpathGetOutlineImage2(this, nFirst, nStop, byValue, nMarkSize, pMem);
}

// Shared course of the shape builders. Reclaiming comes first, so that no used nodes remain and
// nCapacity is the size of the whole array; the old shape is therefore lost even if the new one
// fails.
template <class Build> int CzPath::CreateShape(long long nCapacity, Build&& build) {
    fnReclaimAllNodes();
    if (nCapacity > INT_MAX)
        return Fail(pathtools::kErrMemory, pathtools::kModulePath, kFnCreateShape, 0);
    if (!fnSetFreeNodeNo(static_cast<int>(nCapacity)))
        return 0;
    const int result = build();
    fnRecalcBoundingRect();
    return result;
}

int CzPath::fnCreateEllipse(const CRectd& rect, int n) {
    // Widened before adding, so that the largest int gives 2147483648 and is refused by
    // CreateShape instead of overflowing.
    return CreateShape(static_cast<long long>(n) + 1, [&] { return zpathEllipse(this, &rect, n); });
}

int CzPath::fnCreateArc(const CRectd& rect, const CPointd& start, const CPointd& end, int bCounterClockwise) {
    return CreateShape(7, [&] { return zpathArc(this, &rect, &start, &end, bCounterClockwise); });
}

int CzPath::fnCreatePie(const CRectd& rect, const CPointd& start, const CPointd& end, int bCounterClockwise) {
    return CreateShape(8, [&] { return zpathPie(this, &rect, &start, &end, bCounterClockwise); });
}

int CzPath::fnCreateChord(const CRectd& rect, const CPointd& start, const CPointd& end,
                          int bCounterClockwise) {
    return CreateShape(7, [&] { return zpathChord(this, &rect, &start, &end, bCounterClockwise); });
}

int CzPath::fnCreateAngleArc(const CPointd& centre, double dRadius, double dStart, double dSweep) {
    const CRectd square(centre.x - dRadius, centre.y - dRadius, centre.x + dRadius, centre.y + dRadius);
    // The end angle within one turn, keeping its sign; fmod gives what
    // taking whole turns off one by one would.
    double end = dStart + dSweep;
    // A start of 300 and a sweep of 120 end at 420, which becomes 60; -30 with -400 ends at -430,
    // which becomes -70.
    end = std::fmod(end, 360.0);
    // Looks idle but turns the -0.0 that fmod gives for -360 into a plain 0.0.
    if (end == 0.0)
        end = 0.0;
    const CPointd start = OnCircle(centre, dRadius, dStart);
    const CPointd stop = OnCircle(centre, dRadius, end);
    // The sign of the sweep alone gives the direction, because the two end points no longer show
    // it.
    return CreateShape(7, [&] { return zpathArc(this, &square, &start, &stop, dSweep >= 0.0 ? 1 : 0); });
}

int CzPath::fnCreatePolygon(const CRectd& rect, int n, double dConcavity) {
    // 2LL makes the product 64 bits wide: n = 1500000000 gives 3000000001, which CreateShape
    // refuses.
    return CreateShape(2LL * n + 1, [&] { return zpathPolygon(this, &rect, n, dConcavity); });
}

int CzPath::fnCreatePolygonByCenter(const CPointd& centre, const CPointd& corner, int n, double dConcavity) {
    return CreateShape(2LL * n + 1,
                       [&] { return zpathPolygonByCenter(this, centre, corner, n, dConcavity); });
}

// Works in two passes: the call without a path yields the number used to size the array, and the
// second fills the nodes. Both must get the same arguments for the size to fit. The old nodes are
// given up before either pass.
int CzPath::fnFromPoints(const CPointd* pPoints, int n, double dAccuracy, double dZoom) {
    fnReclaimAllNodes();
    const int k = zpathFromPoints(nullptr, pPoints, n, dAccuracy, dZoom);
    if (k < 0 || !fnSetFreeNodeNo(k + 1))
        return 0;
    const int result = zpathFromPoints(this, pPoints, n, dAccuracy, dZoom);
    fnRecalcBoundingRect();
    return result;
}

CArchive& operator<<(CArchive& ar, const CzPath& path) {
    const int n = path.fnGetNodeNo() > 0 ? path.fnGetNodeNo() : 0;
    ar << static_cast<LONG>(n);
    // An empty path is stored as its count alone; operator>> stops at the same place.
    if (n == 0)
        return ar;
    for (int i = 0; i < n; ++i)
        ar << *path.fnGetNode(i);
    // The flag and four doubles follow the nodes. A path of 2 nodes thus takes 4 + 144 + 4 + 32 =
    // 184 bytes.
    ar << static_cast<LONG>(path.bClosed) << (path.bLayer ? 1.0 : 0.0) << 0.0 << 0.0 << 0.0;
    return ar;
}

CArchive& operator>>(CArchive& ar, CzPath& path) {
    path.fnDeleteAllNodes();
    // The record alone decides the layer flag; an empty record stores none.
    path.bLayer = 0;
    LONG n = 0;
    ar >> n;
    if (n <= 0)
        return ar;
    // A count is believed only as far as the archive has bytes for its
    // nodes, so a damaged count cannot ask for a huge array.
    ar.CheckAvailable(static_cast<ULONGLONG>(n), sizeof(tagZNODE));
    // The path has no used nodes at this point, so n free slots are exactly the whole array.
    if (!path.fnSetFreeNodeNo(n))
        AfxThrowMemoryException();
    // The nodes are read into slots still counted as free. If the archive ends early, the
    // exception leaves an empty path whose counts match its array.
    for (LONG i = 0; i < n; ++i)
        ar >> static_cast<CzNode&>(path.pNode[i]);
    path.nNodeNo = n;
    path.nFreeNodeNo = 0;
    LONG closed = 0;
    ar >> closed;
    path.bClosed = closed;
    BYTE tail[kReservedBytes];
    if (ar.Read(tail, sizeof tail) != sizeof tail)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    // Only the first of the four doubles is used. It is copied out because a byte buffer need not
    // be aligned for a double.
    double marker;
    std::memcpy(&marker, tail, sizeof marker);
    path.bLayer = Near(marker, 1.0) ? 1 : 0;
    path.fnRecalcBoundingRect();
    return ar;
}
