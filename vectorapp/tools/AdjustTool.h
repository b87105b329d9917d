#pragma once
// The Adjust tool (505): edits the nodes of the one selected path object.
// A click selects a node (Shift toggles it), a band selects the nodes it
// covers, a drag moves the selected nodes, a control point or a curved
// segment; Add Node inserts a node where a segment is clicked, Remove Node
// takes a clicked node out (the whole object when two or fewer remain);
// the bar turns the selected segments into curves or lines, the selected
// nodes into symmetric, smooth or cusp nodes, and opens or closes the
// path. Every edit is one undo step.

#include <memory>

#include "vector/paths/PathRecords.h"
#include "vectorapp/tools/Tool.h"

class CzDragShape;
class CvxObj;
class CzPath;


// The point at a multiple of 15 degrees from the anchor: the horizontal
// distance stays and the vertical one follows the angle, but straight up
// or down the vertical distance stays.
CPointd ConstrainToAngleStep(const CPointd& anchor, const CPointd& p);

class CAdjustTool : public CTool {
public:
    CAdjustTool();
    ~CAdjustTool() override;

    BOOL OnInitDialog() override;
    BOOL fnActivate(BOOL bOn) override;
    void fnOnViewActivate(CView* pView, BOOL bActive) override;
    BOOL fnHasSelection(CView* pView) override;
    void fnShowHandles(CView* pView, CDC* pDC, const RECT* pClip) override;
    void fnHideHandles(CView* pView, CDC* pDC, const RECT* pClip) override;
    void fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) override;
    void fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnDocChange(CView* pView) override;
    LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) override;

    // The index of the view's one selected shape object with one path, or -1.
    static int fnGetEditObj(CView* pView);
    // Fills the hit record and sets the cursor; TRUE when an object was hit.
    BOOL fnHitTest(CView* pView, CPoint point, BOOL bBeep);
    // Draws (bShow) or clears the node marks of the edited object within
    // the canvas part of pClip; bFlag as the path editor takes it.
    static void fnPaintNodeMarks(CView* pView, CDC* pDC, const RECT* pClip, BOOL bShow, BOOL bFlag);
    void fnSelectNodesInRect(CView* pView, CDC* pDC, const CRectd& rect, BOOL bToggle);
    void fnUpdateControls(CView* pView);

    int m_nMode = 711;
    int m_nShownObj = -1;
    int m_nHitObj = -1;
    tagHITINFO m_hit{-1, {0, 0}, 0.0, 0, 0, 0};
    CPointd m_ptLast;
    BOOL m_bMoved = FALSE;
    std::unique_ptr<CzDragShape> m_pBand;

protected:
    afx_msg void OnModeCommand(UINT nId);
    afx_msg void OnSegmentTypeCommand(UINT nId);
    afx_msg void OnNodeTypeCommand(UINT nId);
    afx_msg void OnClosePathCommand(UINT nId);
    DECLARE_MESSAGE_MAP()

private:
    CvxObj* fnEditObj(CView* pView, int* pIndex = nullptr);
    // The undo record of a node edit, when undo is on; FALSE (the error
    // shown) when it cannot be made.
    BOOL fnRecordUndo(CVxView* pView, UINT nNameId);
    void fnStartBand(CVxView* pView, CPoint point);
    // Applies a bar change to the selected segments or nodes.
    void fnChangeSelTypes(BOOL bSegments, int nType, UINT nNameId);
    CPoint m_ptPress;
    BOOL m_bBandDragged = FALSE;
};
