#pragma once
// Docking: the dock bars along a frame's edges (real windows with the ids
// 59419 top, 59420 left, 59421 right, 59422 bottom) and the floating dock bar
// inside a floating frame (59423), and the drag that moves a bar between
// them (CDockContext).
//
// A dock bar keeps its bars in rows: m_arrBars holds the bars of each row
// in order, a null entry before and after every row. Docking at a
// rectangle puts the bar in the row its middle falls in (a new row when it
// falls between or outside them), ordered by the rectangle's left (top for
// a side) edge; the layout keeps each bar at its place unless the one
// before it pushes it on.
//
// Dragging a bar draws the halftone drag rectangle: thin and of the bar's
// docked shape over a dock bar that takes it, thick and of the floating
// frame's shape elsewhere. Ctrl floats wherever the bar is, Esc puts it
// back, a release docks or floats it there. A double click docks a
// floating bar where it was docked last, or floats a docked one where it
// floated last.

#include <vector>

#include "platform/mfc/Arrays.h"
#include "platform/mfc/CControlBar.h"

class KN_EXPORT CDockBar : public CControlBar {
    DECLARE_DYNAMIC(CDockBar)
public:
    explicit CDockBar(BOOL bFloating = FALSE);
    ~CDockBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID);

    void DockControlBar(CControlBar* pBar, LPCRECT lpRect = nullptr);
    // Takes the bar out; the row it leaves empty goes too.
    BOOL RemoveControlBar(CControlBar* pBar, int nPosExclude = -1, int nAddPlaceHolder = 0);
    int FindBar(CControlBar* pBar, int nPosExclude = -1) const;
    int GetDockedCount() const;
    int GetDockedVisibleCount() const;
    // The rows as they stand: for each row the bars in order.
    std::vector<std::vector<CControlBar*>> Rows() const;
    void SetRows(const std::vector<std::vector<CControlBar*>>& rows);

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
    BOOL IsDockBar() const override { return TRUE; }
    void DoPaint(CDC* pDC) override;

    CPtrArray m_arrBars;
    BOOL m_bFloating;
    BOOL m_bLayoutQuery = FALSE;
    CRect m_rectLayout;

protected:
    // Where a bar docked at `rect` (in this bar's client coordinates) goes.
    int Insert(CControlBar* pBar, CRect rect, CPoint ptMid);
    BOOL Horizontal() const;

    afx_msg LRESULT OnSizeParent(WPARAM wParam, LPARAM lParam);
    afx_msg void OnNcDestroy();
    DECLARE_MESSAGE_MAP()
};

class KN_EXPORT CDockContext {
public:
    explicit CDockContext(CControlBar* pBar);
    virtual ~CDockContext();

    virtual void StartDrag(CPoint pt);
    void Move(CPoint pt);
    void EndDrag();
    void OnKey(int nChar, BOOL bDown);
    void CancelLoop();
    // Docked: floats where the bar floated last. Floating: docks where it
    // was docked last; a bar that cannot dock stays.
    virtual void ToggleDocking();

    CControlBar* m_pBar;
    CFrameWnd* m_pDockSite;
    DWORD m_dwDockStyle = 0;
    DWORD m_dwOverDockStyle = 0; // the alignment under the mouse, 0 when floating there
    DWORD m_dwStyle = 0;         // the bar's style when the drag began
    BOOL m_bFlip = FALSE;
    BOOL m_bForceFrame = FALSE; // Ctrl: float
    BOOL m_bDragging = FALSE;
    BOOL m_bDitherLast = FALSE;
    CRect m_rectLast;
    CSize m_sizeLast;
    CRect m_rectDragHorz, m_rectDragVert;
    CRect m_rectFrameDragHorz, m_rectFrameDragVert;
    CPoint m_ptLast;
    CPoint m_ptStart;
    // Where the bar was docked last (dock bar id and rectangle in the dock
    // bar) and where it floated last.
    UINT m_uMRUDockID = 0;
    CRect m_rectMRUDockPos;
    DWORD m_dwMRUFloatStyle = 0;
    CPoint m_ptMRUFloatPos{-1, -1};
    CDC* m_pDC = nullptr;

protected:
    BOOL Track();
    void DrawFocusRect(BOOL bRemoveRect = FALSE);
    // The dock bar under the drag rectangle that takes the bar, or null.
    CDockBar* DockBarUnder(CRect rectScreen, DWORD* pdwAlign) const;
    void InitLoop();
    void EndLoop();
};
