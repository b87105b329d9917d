#pragma once
// A path object: the engine's path record followed by a cached bounding
// rectangle, the hit-test handle sizes and the number of selected nodes.
// A CzPath* is passed to the engine as a tagZPATH*. The path owns its node
// array, which holds nNodeNo nodes in use and nFreeNodeNo spare slots.
//
// Kept by every member: m_nSelNodeNo counts the used nodes with bSelected
// set, and m_rcBound is the path's bounding rectangle whenever
// m_bRecalcBound is 0. Members that change the geometry or the closed flag
// mark the cache stale; fnGetBoundingRect refreshes it.
//
// Node indexes outside the path raise the class library's memory exception
// (CMemoryException*): a programming error, not a result. Failures that
// callers handle return 0 with the reason in the suite's error record
// (module 19313).

#include "platform/base/Export.h"
#include "vector/paths/CPointd.h"
#include "vector/paths/CRectd.h"
#include "vector/paths/CSized.h"
#include "vector/paths/Envelope.h"
#include "vector/paths/OutlineDraw.h"
#include "vector/paths/PathRecords.h"
#include "vector/paths/Transform.h"
#include "vector/paths/objects/AlignScheme.h"
#include "vector/paths/objects/CzNode.h"

class CArchive;

class KN_EXPORT CzPath : public tagZPATH {
public:
    // Empty, open, not a layer path, no array, cache valid and zero.
    CzPath();
    // Copies as fnCopyPath does: each path owns its own node array.
    CzPath(const CzPath& other);
    CzPath& operator=(const CzPath& other);
    ~CzPath();

    operator tagZPATH*() { return this; }
    operator const tagZPATH*() const { return this; }

    int fnGetNodeNo() const { return nNodeNo; }
    int fnIsClosed() const { return bClosed; }
    int fnGetLayer() const { return bLayer; }
    void fnSetLayer(int bLayerPath) { bLayer = bLayerPath; }
    int fnGetSelNodeNo() const { return m_nSelNodeNo; }

    const CzNode* fnGetNode(int i) const;
    int fnIsNodeSelected(int i) const { return fnGetNode(i)->bSelected; }

    // Capacity. fnSetFreeNodeNo makes the spare slot count exactly n: a
    // count that leaves no slot at all frees the array, any other moves the
    // used nodes into a new array of nNodeNo + n default nodes. 1, or 0
    // with the path unchanged: after recording error 1001 when memory runs
    // out or the capacity would not fit a node count, error 3200 for a
    // count that would drop used nodes.
    int fnSetFreeNodeNo(int n);
    // fnSetFreeNodeNo(n) only when fewer than n slots are spare; else 1.
    int fnSetEnoughFreeNodeNo(int n);
    // Empties the path (open, not a layer path, nothing selected, no hit
    // sizes) and keeps the whole array as spare slots.
    void fnReclaimAllNodes();
    // Frees the array and empties the path; the layer flag stays.
    void fnDeleteAllNodes();

    // Inserts a copy of the node at 0 <= i <= nNodeNo, first adding 4 spare
    // slots when none is left. 1, or 0 when the slots cannot be added.
    int fnInsertNode(int i, const CzNode& node);
    int fnAppendNode(const CzNode& node) { return fnInsertNode(nNodeNo, node); }
    void fnDeleteNode(int i);

    // Makes this path a copy of pSrc (nodes, closed and layer flags,
    // selection count; no hit sizes), reusing the array when it is large
    // enough. 1, or 0 after recording error 1001 with the path emptied.
    int fnCopyPath(const CzPath* pSrc);

    // Same node count and closed flag, bounding rectangles within 1e-6 per
    // side, and pairwise equal nodes (CzNode::operator==).
    bool operator==(const CzPath& other) const;
    bool operator!=(const CzPath& other) const { return !(*this == other); }

    // Selection.
    void fnSelectNode(int i, int bToggle);
    void fnDeselectNode(int i);
    void fnSelectAllNodes();
    void fnDeselectAllNodes();
    // Nothing for an inverted rectangle or a single point; else
    // fnSelectNode(i, bToggle) for every node inside, edges included.
    void fnSelectNodesByRect(const CRectd& rect, int bToggle);
    // The highest selected index, -1 when none.
    int fnGetTopSelNode() const;
    // The one selected node, -1 when none or several are selected.
    int fnGetExclusiveSelNode() const;

    // Neighbour indexes: they wrap round a closed path and are -1 past the
    // ends of an open one.
    int fnGetPrevNode(int i) const;
    int fnGetNextNode(int i) const;

    // The cached rectangle, refreshed first when stale.
    CRectd fnGetBoundingRect() const;
    // A fresh rectangle, cache untouched: the segment (i, j) when j = i + 1
    // or i is the last node and j = 0, else the whole path; the zero
    // rectangle when the engine refuses.
    CRectd fnCalcBoundingRect(int i, int j) const;
    CRectd fnGetSegBoundingRect(int i, int j) const { return fnCalcBoundingRect(i, j); }

    // Resizing through the engine's resize transforms. A source path, when
    // given, is copied into this one first (a failed copy returns 0); the
    // cache is stale afterwards. The engine's result.
    int fnResize(const tagRSXFORM* pXform, const CzPath* pSrc);
    int fnResize(const CSized& factors, const CPointd& anchor, const CzPath* pSrc);
    int fnResize(CPointd frame[4], const CSized& factors, const CPointd& anchor, const CzPath* pSrc);

    // Moves every node and control point and shifts the cached rectangle
    // with them; an offset within 1e-6 on both axes changes nothing.
    void fnMove(const CPointd& offset);
    // Moves the path so that the chosen point of pRect (the bounding
    // rectangle when null) lands on point, per axis; a scheme outside
    // 0..2 does not move along its axis. Returns the offset.
    CPointd fnMoveTo(const CPointd& point, AlignScheme alignX, AlignScheme alignY, CRectd* pRect);

    // Hit tests at a zoom: handle sizes and tolerances are view pixels,
    // divided by a zoom above 1 and multiplied by minus a zoom below -1.
    // Each returns 1 on a hit, filling *pHit when given (nPath 0), else 0.
    // Control points of any node, then nodes, then the outline.
    int fnHitTest(tagHITINFO* pHit, const CPointd& point, double dZoom, double dTolerance);
    // Square node handles of side m_nNodeHitSize, last node first.
    int fnHitTestNode(tagHITINFO* pHit, const CPointd& point, double dZoom) const;
    // Square control handles of side m_nCtlHitSize, last node first; per
    // node the next control point (when HD_CTLNEXT is set) before the
    // previous one (HD_CTLPREV).
    int fnHitTestCtl(tagHITINFO* pHit, const CPointd& point, double dZoom) const;
    // The engine's hit test within the tolerance.
    int fnHitTestOutline(tagHITINFO* pHit, const CPointd& point, double dZoom, double dTolerance);
    // Stores the handle sizes and shows every node's handle (bits HD_NODE
    // and 8), hiding control handles of inactive control points.
    void fnEnableHitDetail(int nNodeSize, int nCtlSize);
    void fnDisableHitDetail();

    // Queries of the engine: the segment type of (i, j), the node types
    // node i may become, and node i's type (a bad index raises the memory
    // exception).
    int fnQuerySegmentType(int i, int j);
    int fnQueryConvertableNodeTypes(int i);
    int fnQueryNodeType(int i) const;
    // Over the selection: the set of segment types of the segments whose end
    // node is selected, the set of the selected nodes' types, and the node
    // types every selected node may become (0 when none is selected).
    int fnQuerySelSegmentTypes();
    int fnQuerySelNodeTypes() const;
    int fnQuerySelConvertableNodeTypes();

    // Edits through the engine, which records what goes wrong; the cache is
    // stale afterwards. fnAddNode inserts a node where the hit lies (4 spare
    // slots are added when none is left) and keeps the cache: 1 when the
    // node went in and the path's rectangle stayed as it was.
    int fnAddNode(const tagHITINFO& hit);
    int fnAdjustNode(int i, const CPointd& offset);
    int fnAdjustCtlPrev(int i, const CPointd& offset);
    int fnAdjustCtlNext(int i, const CPointd& offset);
    int fnAdjustSelNodes(const CPointd& offset);
    int fnAdjustSegment(const tagHITINFO& hit, const CPointd& offset);
    int fnChangeNodeType(int i, int nType);
    int fnChangeSelNodeType(int nType);
    int fnChangeSegmentType(int i, int j, int nType);
    int fnChangeSelSegmentType(int nType);
    // A bad index raises the memory exception; the selection count follows.
    int fnSubtractNode(int i);
    // Removing every node empties the path without the engine.
    int fnSubtractSelNodes();

    // A straight corner at p (cusp, controls on the node), and a symmetric
    // node whose next control is c and previous control its mirror through
    // p (both on p when c is p within 1e-6). 1, or 0 when no slot can be
    // added.
    int fnAppendLineNode(const CPointd& p);
    int fnAppendSymmetricNode(const CPointd& p, const CPointd& c);
    // The closed flag; the cache goes stale only when the flag changes.
    void fnClosePath();
    void fnOpenPath();

    int fnGetLength(double* pLength);
    int fnGetNodeLength(int i, double* pLength);
    // The points at n distances along the path (fractions of its length).
    int fnGetPoints(CPointd* pOut, int n, const double* pDists);
    int fnMapToXPoint(double y, double* pX);
    int fnMapToXPoints(int n, double* pX);
    int fnMapToYPoint(double x, double* pY);
    int fnMapToYPoints(int n, double* pY);
    int fnReversePath();
    // The point at the fraction d of the length: node 0 at 0 (and below),
    // the end point at 1 (and above); (0, 0) for an empty path.
    CPointd fnGetPoint(double d);
    // Node 0, and the last node of an open path (node 0 of a closed one);
    // (0, 0) for an empty path.
    CPointd fnGetStartPoint() const;
    CPointd fnGetEndPoint() const;
    // Of the bounding rectangle: its top-left corner and its centre.
    CPointd fnGetTopLeft() const;
    CPointd fnGetCenter() const;

    // Masks and outlines of this path alone (see the engine's functions).
    int fnGetMask(tagOUTLINEMEM* pMem, int bEvenOdd);
    int fnGetOutlineCount(tagOUTLINEMEM* pMem, int bAdd, int bWide);
    int fnGetOutlineCount2(tagOUTLINEMEM* pMem, int nFirst, int nStop, int bAdd, int bWide);
    int fnGetOutlineImage(tagOUTLINEMEM* pMem, BYTE byValue, int nMarkSize);
    int fnGetOutlineImage2(tagOUTLINEMEM* pMem, int nFirst, int nStop, BYTE byValue, int nMarkSize);

    // Shapes: the path is emptied, given the spare slots the shape needs and
    // rebuilt by the engine; the cache is stale afterwards. The ellipse
    // takes exactly 4 nodes.
    int fnCreateEllipse(const CRectd& rect, int n);
    int fnCreateArc(const CRectd& rect, const CPointd& start, const CPointd& end, int bCounterClockwise);
    int fnCreatePie(const CRectd& rect, const CPointd& start, const CPointd& end, int bCounterClockwise);
    int fnCreateChord(const CRectd& rect, const CPointd& start, const CPointd& end, int bCounterClockwise);
    // The circular arc of the platform's angle arc: angles in degrees,
    // counted counterclockwise on the screen from the positive x axis (a
    // point at angle a lies at (cx + r cos a, cy - r sin a)); a sweep of 0 or
    // more runs counterclockwise, a negative one clockwise.
    int fnCreateAngleArc(const CPointd& centre, double dRadius, double dStart, double dSweep);
    int fnCreatePolygon(const CRectd& rect, int n, double dConcavity);
    int fnCreatePolygonByCenter(const CPointd& centre, const CPointd& corner, int n, double dConcavity);
    // The curve fitted to the points (the engine's fitting); stale.
    int fnFromPoints(const CPointd* pPoints, int n, double dAccuracy, double dZoom);

    // Transforms: a source path, when given, is copied into this one first
    // (a failed copy returns 0 and transforms nothing); stale afterwards.
    int fnRotate(const tagRTXFORM* pXform, const CzPath* pSrc);
    int fnSkew(const tagSKXFORM* pXform, const CzPath* pSrc);
    int fnApplyMatrix(const tagAEMATRIX3* pMatrix, const CzPath* pSrc);
    int fnEnvelopeTransform(const tagEXFORM* pEnvelope, const CzPath* pSrc);
    int fnDistortTransform(const tagDSXFORM* pDistort, const CzPath* pSrc);

protected:
    CzNode* fnGetTheNode(int i);
    void fnRecalcBoundingRect() { m_bRecalcBound = 1; }
    // The cached sides, stale or not, against a fresh computation.
    int fnVerifyBoundingRect() const;
    int fnVerifySelNodeNo() const;

    mutable BOOL m_bRecalcBound;
    mutable CRectd m_rcBound;
    INT m_nNodeHitSize; // side of the node handle in view pixels; 0: no node hits
    INT m_nCtlHitSize;  // side of the control handle; 0: no control hits
    INT m_nSelNodeNo;

private:
    void CheckNode(int i) const;
    // The shape construction: empty, the capacity as spare slots, build.
    template <class Build> int CreateShape(long long nCapacity, Build&& build);
    // The source copy, the transform, and the stale cache.
    template <class Apply> int TransformWith(const CzPath* pSrc, Apply&& apply);
    int RecountSelNodes();

    friend class CzPaths;
    friend KN_EXPORT CArchive& operator>>(CArchive& ar, CzPath& path);
};

// The engine's capacity callback: the record is the start of a CzPath,
// which gets fnSetEnoughFreeNodeNo(n). 0 for a null record.
KN_EXPORT int fncbSetFreeNodeNo(tagZPATH* pPath, int n);

// The path record: the node count (just 0 for an empty path), the nodes,
// the closed flag, the layer marker (1.0 or 0.0) and three reserved 0.0.
KN_EXPORT CArchive& operator<<(CArchive& ar, const CzPath& path);
// Replaces the path by the record. A count larger than the bytes left, or
// a record cut short, raises the archive's end-of-file exception; a node
// array that cannot be allocated raises the memory exception. The path
// then holds what was read. Nodes come back unselected with hit detail 9;
// the layer flag is set exactly when the marker is within 1e-6 of 1.0.
KN_EXPORT CArchive& operator>>(CArchive& ar, CzPath& path);
