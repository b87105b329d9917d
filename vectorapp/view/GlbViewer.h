#pragma once
// The Global Viewer: a click on the box between a view's scroll bars opens
// a small pop-up that shows the view's whole canvas, reduced until it fits,
// with a rectangle over the part the view shows. The mouse already holds
// that rectangle: moving it scrolls the view live; releasing the button,
// cancelling or losing the focus closes the pop-up. The overview is a
// second view of the same document (never one of its views, never the
// current one) drawn through the same redraw pipeline.

#include "platform/suite/zfccomm/CzDialog.h"
#include "vector/paths/objects/interactive/CzDragRect.h"
#include "vectorapp/view/VxView.h"

class CGlbViewCell;

// The rubber band over the cell: document points and rectangles mapped to
// the cell's client with its zoom and offset, halves away from zero.
class CGlbDragRect : public CzDragRect {
public:
    explicit CGlbDragRect(LOGPEN* pPen) : CzDragRect(pPen) {}
    CRect fnToClient(const CRectd& rc) override;
    CPoint fnToClient(const CPointd& pt) override;
    CGlbViewCell* m_pCell = nullptr;
};

class CGlbViewCell : public CVxView {
    DECLARE_DYNCREATE(CGlbViewCell)
public:
    CGlbViewCell();
    ~CGlbViewCell() override;

    // Shows the owner's document in the owner's display mode at the zoom
    // (any reduction), as a visible child of the parent.
    BOOL fnCreate(CVxView* pOwner, const RECT& rect, int nZoom, CWnd* pParent, UINT nID);
    // Confines the mouse to where the visible part's centre may go, puts it
    // on that centre and starts the rubber band there.
    BOOL fnStartDrag();
    void fnDrawOverlays(CDC* pDC, const RECT& rect) override;

    CVxView* m_pOwner = nullptr;
    CRectd m_rcVisible;
    CGlbDragRect m_drag;
    CGlbViewCell* m_pSelf = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnCancelMode();
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()

    // Ends the gesture: the capture released, the dialog told to close.
    void fnEnd();
    BOOL m_bEnded = FALSE;
};

// The private message that closes the viewer.
constexpr UINT WM_VX_GLBVIEWER_END = 1289;

class CGlbViewerDlg : public CzDialog {
public:
    explicit CGlbViewerDlg(CWnd* pParent = nullptr);
    // Runs the viewer over the owner view; the dialog's result.
    INT_PTR fnRun(CVxView* pOwner);
    // The reduction at which the owner's canvas is smaller than w x h in
    // both directions, from -2 down; 0 when none is.
    static int fnChooseZoom(const CVxView* pOwner, int w, int h);

    CVxView* m_pOwner = nullptr;
    int m_nClientWidth = 0;
    int m_nClientHeight = 0;
    CGlbViewCell* m_pCell = nullptr;

    // For tests: the cell's allocation fails.
    static BOOL s_bFailCell;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg LRESULT OnEndViewer(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
    BOOL m_bPlaced = FALSE;
};
