#pragma once
// The node editor: drags nodes, the selected nodes, control points and
// curved segments, inserts and deletes nodes, changes node and segment
// types and selects nodes, keeping the screen in step through a path
// drawer. Every edit erases what the change will affect, changes the path
// and draws the affected parts again, each drawing in one of three styles
// loaded into the drawer first: node handles (m_ldNode), control handles
// with their dotted lines (m_ldCtl) and outlines (m_ldPath). Callers may
// change the styles between calls.
//
// A drag is fnDrawAdjustUI on its first movement, fnAdjust for every
// movement with the movement since the previous one, and fnClearAdjustUI
// at the release. Between the first and the last, class-wide state records
// which control handles the gesture put on screen, so only one gesture may
// run at a time in the process.
//
// Each operation on a list has a form for one path, which behaves as the
// list form on a list of that path alone. Bad indices, a path without its
// node array and a missing drawer or window raise the class library's
// memory exception; what was already erased or drawn stays so. When the
// path refuses an insertion or a deletion, nothing is drawn after the
// erasing. The editor records no error of its own.

#include "platform/base/Export.h"
#include "vector/paths/objects/interactive/CzPathView.h"

class KN_EXPORT CzAdjustPath {
public:
    explicit CzAdjustPath(CzPathView* pPathView);
    CzAdjustPath(const CzAdjustPath&) = default;
    CzAdjustPath& operator=(const CzAdjustPath&) = default;
    virtual ~CzAdjustPath();

    // A drawer without a window raises the memory exception; null is ignored.
    void fnSetPathView(CzPathView* pPathView);
    void fnSetClipRect(const RECT* pRect);
    CWnd* fnGetView();

    // Node handles then control handles, and the reverse; pClip, when
    // given, becomes the drawer's clip rectangle.
    void fnDrawSelectionUI(CDC* pDC, CzPaths* pPaths, const RECT* pClip, BOOL bEnableHit);
    void fnDrawSelectionUI(CDC* pDC, CzPath* pPath, const RECT* pClip, BOOL bEnableHit);
    void fnClearSelectionUI(CDC* pDC, CzPaths* pPaths, const RECT* pClip, BOOL bDisableHit);
    void fnClearSelectionUI(CDC* pDC, CzPath* pPath, const RECT* pClip, BOOL bDisableHit);
    void fnDrawStdCtl(CDC* pDC, CzPaths* pPaths);
    void fnDrawStdCtl(CDC* pDC, CzPath* pPath);

    // The control handles a drag of the hit item changes, shown for the
    // length of the gesture.
    void fnDrawAdjustUI(CDC* pDC, CzPaths* pPaths, const tagHITINFO& hit);
    void fnDrawAdjustUI(CDC* pDC, CzPath* pPath, const tagHITINFO& hit);
    void fnClearAdjustUI(CDC* pDC, CzPaths* pPaths, const tagHITINFO& hit);
    void fnClearAdjustUI(CDC* pDC, CzPath* pPath, const tagHITINFO& hit);

    // Drag steps: the movement in document units since the previous step;
    // one within 1e-6 on both axes does nothing. A node hit drags the
    // selected nodes of every path of the list.
    void fnAdjust(CDC* pDC, CzPaths* pPaths, const tagHITINFO& hit, CPointd offset);
    void fnAdjust(CDC* pDC, CzPath* pPath, const tagHITINFO& hit, CPointd offset);
    // Straight segments are not dragged.
    void fnAdjustSegment(CDC* pDC, CzPath* pPath, const tagHITINFO& hit, CPointd offset);
    void fnAdjustCtl(CDC* pDC, CzPath* pPath, const tagHITINFO& hit, CPointd offset);
    void fnAdjustCtl(CDC* pDC, CzPath* pPath, int nNode, CPointd offset, BOOL bNext);
    void fnAdjustCtlPrev(CDC* pDC, CzPath* pPath, int nNode, CPointd offset);
    void fnAdjustCtlNext(CDC* pDC, CzPath* pPath, int nNode, CPointd offset);
    void fnAdjustNode(CDC* pDC, CzPath* pPath, int nNode, CPointd offset);
    void fnAdjustSelNodes(CDC* pDC, CzPath* pPath, CPointd offset);
    void fnAdjustSelNodes(CDC* pDC, CzPaths* pPaths, CPointd offset);

    // A node at the hit point of a segment, which becomes the one selected node.
    void fnAddNode(CDC* pDC, CzPaths* pPaths, const tagHITINFO& hit);
    void fnAddNode(CDC* pDC, CzPath* pPath, const tagHITINFO& hit);
    void fnSubtractNode(CDC* pDC, CzPaths* pPaths, int nPath, int nNode);
    void fnSubtractNode(CDC* pDC, CzPath* pPath, int nNode);
    void fnSubtractSelNodes(CDC* pDC, CzPaths* pPaths);
    void fnSubtractSelNodes(CDC* pDC, CzPath* pPath);
    // The type of the segment that ends at node nNode.
    void fnChangeSegmentType(CDC* pDC, CzPaths* pPaths, int nPath, int nNode, int nType);
    void fnChangeSegmentType(CDC* pDC, CzPath* pPath, int nNode, int nType);
    void fnChangeNodeType(CDC* pDC, CzPaths* pPaths, int nPath, int nNode, int nType);
    void fnChangeNodeType(CDC* pDC, CzPath* pPath, int nNode, int nType);
    void fnChangeSelSegmentType(CDC* pDC, CzPaths* pPaths, int nType);
    void fnChangeSelSegmentType(CDC* pDC, CzPath* pPath, int nType);
    void fnChangeSelNodeType(CDC* pDC, CzPaths* pPaths, int nType);
    void fnChangeSelNodeType(CDC* pDC, CzPath* pPath, int nType);

    // Selection; afterwards the control handles show only when exactly one
    // node is selected.
    void fnSelectNode(CDC* pDC, CzPaths* pPaths, int nPath, int nNode, BOOL bToggle);
    void fnSelectNode(CDC* pDC, CzPath* pPath, int nNode, BOOL bToggle);
    void fnSelectNodesByRect(CDC* pDC, CzPaths* pPaths, const CRectd& rc, BOOL bToggle);
    void fnSelectNodesByRect(CDC* pDC, CzPath* pPath, const CRectd& rc, BOOL bToggle);
    void fnDeselectNode(CDC* pDC, CzPaths* pPaths, int nPath, int nNode);
    void fnDeselectNode(CDC* pDC, CzPath* pPath, int nNode);
    void fnDeselectAllNodes(CDC* pDC, CzPaths* pPaths);
    void fnDeselectAllNodes(CDC* pDC, CzPath* pPath);

    CLogDraw m_ldNode;
    CLogDraw m_ldCtl;
    CLogDraw m_ldPath;

protected:
    // The drawer, with the style copied in when one is given.
    CzPathView* fnGetPathView(CLogDraw* pStyle);

    CzPathView* m_pPathView = nullptr;

    // The control-handle bits the running gesture put on screen: on the hit
    // node, on the start or previous node and on the end or next node.
    static int m_nCtl;
    static int m_nCtlS;
    static int m_nCtlE;

private:
    CzPathView* Node() { return fnGetPathView(&m_ldNode); }
    CzPathView* Ctl() { return fnGetPathView(&m_ldCtl); }
    CzPathView* Outline() { return fnGetPathView(&m_ldPath); }
    // Everything of the list erased, the change made, everything drawn.
    template <class Change> void RedrawAll(CDC* pDC, CzPaths* pPaths, Change&& change);
};
