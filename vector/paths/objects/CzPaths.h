#pragma once
// A path list: the class library's pointer array holding CzPath pointers,
// each path owned by the list. The element array is the engine's path
// array (operator tagZPATH**) and the element count its path count. Paths
// are archived by the free operators below, not by Serialize.
//
// Ownership: fnAddPath and fnInsertPath take the path; fnAddPaths and
// fnInsertPaths with the move flag take the other list's paths and empty
// it, without it both lists hold the same paths and the caller must empty
// one of them with fnRemoveAll before either is destroyed or cleared.
// fnRemovePath and fnRemoveAll hand the paths to the caller; fnDeletePath,
// fnDeleteAll, shrinking with fnSetPathNo and destruction delete them.
//
// An index outside the list, or a null element where a path is needed,
// raises the class library's memory exception. Failures that callers
// handle return 0 with the reason in the suite's error record (module
// 19315).

#include "platform/mfc/Arrays.h"
#include "platform/mfc/Geometry.h"
#include "vector/paths/GlyphPath.h"
#include "vector/paths/objects/CzPath.h"

class KN_EXPORT CzPaths : public CPtrArray {
public:
    CzPaths() = default;
    ~CzPaths() override;

    operator tagZPATH**() { return reinterpret_cast<tagZPATH**>(GetData()); }
    operator const tagZPATH**() const {
        return const_cast<const tagZPATH**>(reinterpret_cast<tagZPATH* const*>(GetData()));
    }

    int fnGetPathNo() const { return static_cast<int>(GetSize()); }
    CzPath* fnGetPath(int i) const;

    // Shrinks by deleting paths from the end, or grows to n elements, each
    // new one a new empty path with bCreate (null otherwise). 1, or 0 after
    // recording error 1001: the list then keeps its new length with the
    // paths made so far, the remaining new elements null.
    int fnSetPathNo(int n) { return fnSetPathNo(n, 1); }
    int fnSetPathNo(int n, int bCreate);

    // The list takes the path; 1, or 0 after recording error 1001 with the
    // list unchanged (the caller keeps the path). 0 <= i <= fnGetPathNo().
    int fnAddPath(CzPath* pPath) { return fnInsertPath(fnGetPathNo(), pPath); }
    int fnInsertPath(int i, CzPath* pPath);
    // The other list's paths at the end or at i (see the ownership rules);
    // an empty or null other list gives 1 at once. The list itself is not
    // an other list (memory exception).
    int fnAddPaths(CzPaths* pOther, int bMove) { return fnInsertPaths(fnGetPathNo(), pOther, bMove); }
    int fnInsertPaths(int i, CzPaths* pOther, int bMove);
    void fnDeletePath(int i);
    // Takes element i out without deleting it; a bad index is ignored.
    void fnRemovePath(int i);
    void fnDeleteAll();
    void fnRemoveAll() { RemoveAll(); }

    // The list becomes one path, a copy of pPath; 1, or 0 when either fails.
    int fnCopyPath(const CzPath* pPath);
    // Deep copy of another list; 1, or 0 with the list emptied.
    int fnCopyPaths(const CzPaths* pSrc);

    // Same number of paths, pairwise equal in order.
    bool operator==(const CzPaths& other) const;
    bool operator!=(const CzPaths& other) const { return !(*this == other); }

    // Sums over the paths.
    int fnGetNodeNo() const;
    int fnGetSelNodeNo() const;

    // The path members on every path, first to last.
    void fnSelectAllNodes();
    void fnDeselectAllNodes();
    void fnSelectNodesByRect(const CRectd& rect, int bToggle);
    // The highest index of a path with selected nodes, -1 when none.
    int fnGetTopSelPath() const;
    // The only path with selected nodes, -1 when none or several have some.
    int fnGetExclusiveSelPath() const;
    // (path, node) of the only selected node of the list, else (-1, -1).
    CPoint fnGetExclusiveSelNode() const;

    // The engine's bounding rectangle of all paths into *pRect; its result.
    int fnCalcBoundingRect(CRectd* pRect) const;
    // Union of the paths' cached rectangles; empty ones add nothing, and an
    // empty list gives the zero rectangle.
    CRectd fnGetBoundingRect() const;

    // The path forms over the whole list: a source list, when given, is
    // copied first (a failed copy returns 0); every path's cache is stale
    // afterwards. The engine's result.
    int fnResize(const tagRSXFORM* pXform, const CzPaths* pSrc);
    int fnResize(const CSized& factors, const CPointd& anchor, const CzPaths* pSrc);
    int fnResize(CPointd frame[4], const CSized& factors, const CPointd& anchor, const CzPaths* pSrc);

    // Every path by the same offset.
    void fnMove(const CPointd& offset);
    // As CzPath::fnMoveTo, with the list's bounding rectangle by default.
    CPointd fnMoveTo(const CPointd& point, AlignScheme alignX, AlignScheme alignY, CRectd* pRect);

    // The path tests, trying the paths from the last to the first; the
    // first path that reports a hit ends the search and its index becomes
    // the hit's nPath. fnHitTest tries control points of every path, then
    // nodes of every path, then the outlines.
    int fnHitTest(tagHITINFO* pHit, const CPointd& point, double dZoom, double dTolerance);
    int fnHitTestNode(tagHITINFO* pHit, const CPointd& point, double dZoom) const;
    int fnHitTestCtl(tagHITINFO* pHit, const CPointd& point, double dZoom) const;
    // The engine's hit test over the whole list.
    int fnHitTestOutline(tagHITINFO* pHit, const CPointd& point, double dZoom, double dTolerance);
    // The path members on every path, last to first.
    void fnEnableHitDetail(int nNodeSize, int nCtlSize);
    void fnDisableHitDetail();

    // The path members on the path the hit names (a bad index raises the
    // memory exception).
    int fnAddNode(const tagHITINFO& hit);
    int fnAdjustSegment(const tagHITINFO& hit, const CPointd& offset);
    // The path members on every path, first to last; the first failure ends
    // the loop and is returned (the paths before it stay changed).
    int fnAdjustSelNodes(const CPointd& offset);
    int fnChangeSelNodeType(int nType);
    int fnChangeSelSegmentType(int nType);
    // From the last path to the first; a path left without nodes is deleted.
    int fnSubtractSelNodes();
    // Every path reversed, then the order of the paths.
    int fnReversePaths();

    // The list becomes one path (the others are deleted) built by the path
    // member.
    int fnCreateEllipse(const CRectd& rect, int n);
    int fnCreatePolygon(const CRectd& rect, int n, double dConcavity);
    int fnCreatePolygonByCenter(const CPointd& centre, const CPointd& corner, int n, double dConcavity);
    int fnFromPoints(const CPointd* pPoints, int n, double dAccuracy, double dZoom);

    // The engine's masks and outlines over the whole list.
    int fnGetMask(tagOUTLINEMEM* pMem, int bEvenOdd);
    int fnGetOutlineCount(tagOUTLINEMEM* pMem, int bAdd, int bWide);
    int fnGetOutlineImage(tagOUTLINEMEM* pMem, BYTE byValue, int nMarkSize);

    // The list becomes the glyph's paths, one per contour of the native
    // outline in the buffer (null for none); the extended form adds the
    // decoration bars and scales from the em square (see GlyphPath.h).
    // Error 1001 when the count array cannot be allocated; the engine's
    // result otherwise.
    int fnGlyphToPaths(const CPointd& origin, GLYPHMETRICS* pMetrics, const void* pBuffer, DWORD dwSize);
    int fnGlyphToPathsEx(const CPointd& origin, const void* pBuffer, DWORD dwSize, const tagGLYPHINFO* pInfo);

    // Transforms of the whole list, as fnResize.
    int fnRotate(const tagRTXFORM* pXform, const CzPaths* pSrc);
    int fnSkew(const tagSKXFORM* pXform, const CzPaths* pSrc);
    int fnApplyMatrix(const tagAEMATRIX3* pMatrix, const CzPaths* pSrc);
    int fnEnvelopeTransform(const tagEXFORM* pEnvelope, const CzPaths* pSrc);
    int fnDistortTransform(const tagDSXFORM* pDistort, const CzPaths* pSrc);

    // Path 0's start point and the last path's end point; (0, 0) for an
    // empty list. The top-left corner and the centre of the list's
    // bounding rectangle.
    CPointd fnGetStartPoint() const;
    CPointd fnGetEndPoint() const;
    CPointd fnGetTopLeft() const;
    CPointd fnGetCenter() const;

protected:
    // Marks every path's cache stale.
    void fnRecalcBoundingRect();

private:
    // The source copy, the transform over the list, and the stale caches.
    template <class Apply> int TransformWith(const CzPaths* pSrc, Apply&& apply);
    // fnSetPathNo(1), then the member on path 0.
    template <class Build> int MakeOnePath(Build&& build);
    // The glyph conversion shared by both forms.
    template <class PathCount, class NodeCount, class Convert>
    int GlyphWith(PathCount&& pathCount, NodeCount&& nodeCount, Convert&& convert);
};

// The list record: the path count, then each path record.
KN_EXPORT CArchive& operator<<(CArchive& ar, const CzPaths& paths);
// Replaces the list's paths by the record's. A count larger than the bytes
// left raises the archive's end-of-file exception, like any record cut
// short; the list then holds what was read.
KN_EXPORT CArchive& operator>>(CArchive& ar, CzPaths& paths);
