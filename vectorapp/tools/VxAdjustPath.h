#pragma once
// The node edits of a drawing view: a node editor over the view's path
// drawer that changes the path of a document object and keeps every view
// of the document in step. Before a change the affected run of segments
// goes out of the wireframe outline maps (hint 16 with the range), after
// it the run comes back (hint 15); an edit of the whole object sends hints
// 10 and 9 instead. The feedback is drawn in XOR on this view, the
// object's raster is cleared once the change is made, and only the
// affected rectangles are repainted: at once here, through hint 1 in the
// other views. Callers record undo and mark the document themselves.
//
// An editor is made on the stack around each operation. Only one drag runs
// at a time in the program: its range and the area it dirtied are shared.

#include <functional>

#include "vector/paths/objects/interactive/CzAdjustPath.h"
#include "vectorapp/tools/VxPathView.h"
#include "vectorapp/view/VxView.h"

class CvxObj;

// The range of hints 15 and 16: one path and its first and last node.
class COutlineRangeHint : public CVxPathRangeHint {};

// The program's one range hint and the document area the running drag
// has dirtied.
COutlineRangeHint& VxOutlineRange();
CRectd& VxAdjustDirtyRect();

class CVxAdjustPath : public CzAdjustPath {
public:
    // Raises the class library's memory exception without a view window.
    explicit CVxAdjustPath(CVxView* pView);
    ~CVxAdjustPath() override;

    CVxView* fnGetVxView() const { return m_view.m_pVxView; }

    // A drag of what the hit names: the start takes the range out of the
    // outline maps and draws the feedback, the end repaints and puts it back.
    void fnObjBeginAdjust(CDC* pDC, CvxObj* pObj, const tagHITINFO& hit);
    void fnObjEndAdjust(CDC* pDC, CvxObj* pObj, const tagHITINFO& hit);
    // A node at the segment hit, selected; FALSE when the path refused it.
    BOOL fnObjAddNode(CDC* pDC, CvxObj* pObj, const tagHITINFO& hit);
    BOOL fnObjRemoveNode(CDC* pDC, CvxObj* pObj, int nPath, int nNode);
    // The selected segments (nodes) take the type; one selected node uses
    // the single-node forms.
    void fnObjChangeSelSegmentType(CDC* pDC, CvxObj* pObj, int nType);
    void fnObjChangeSelNodeType(CDC* pDC, CvxObj* pObj, int nType);
    // The segment that ends at the node, and the node itself.
    void fnObjChangeSegmentType(CDC* pDC, CvxObj* pObj, int nPath, int nNode, int nType);
    void fnObjChangeNodeType(CDC* pDC, CvxObj* pObj, int nPath, int nNode, int nType);

    CVxPathView m_view;

private:
    CzPath* fnPath(CvxObj* pObj, int nPath);
    // Hints to every view of the document, or to all but this one.
    void fnHint(int nHint, CObject* pHint);
    void fnHintOthers(int nHint, CObject* pHint);
    void fnRange(CzPath* pPath, int nFirst, int nLast, int nHint);
    BOOL fnWireframe() const;
    double fnHandleDoc() const;
    CRectd fnGrow(const CRectd& rc) const;
    CRect fnClient(const CRectd& rc) const;
    CRect fnRangeClient(CzPath* pPath, int nFirst, int nLast) const;
    void fnPaintNow(const CRect& rc);
    // A change of one node's run of segments between hints 16 and 15, and
    // of the selection's segment or node types as a whole.
    void fnChangeInRange(CDC* pDC, CvxObj* pObj, CzPath* path, int first, int last,
                         const std::function<void()>& change);
    void fnChangeSel(CDC* pDC, CvxObj* pObj, int nType, BOOL bSegments);
    // The repaint every drag but a many-node one ends with.
    void fnCommonRepaint(CvxObj* pObj, CzPath* pPath);
};

// The union of the object's raster and geometric paint rectangles.
CRectd VxObjPaintRect(CvxObj* pObj);
