#pragma once
// The suite's colour box: a small window that shows one colour.
//
// Its parent hears of it through the common notification (0x607) with the
// box's identifier as sub-code and the colour as lParam: code 14 when the
// colour was set by a program (fnSetColor), code 7 when the user changed
// it (the colour menu on a right click, whose "More Colors..." opens the
// picker). A left click sends the parent a command (the identifier) and
// changes nothing. Code 12 from the parent sets the colour filter the box
// shows its colour through.

#include "platform/mfc/CWnd.h"
#include "platform/suite/z32base/Buf32.h"

#define ZFC_BOX_CHANGED 7
#define ZFC_BOX_SET 14
#define ZFC_FILTER_CHANGED 12

class KN_EXPORT COneColorBox : public CWnd {
    DECLARE_DYNAMIC(COneColorBox)
public:
    COneColorBox();
    ~COneColorBox() override;

    // A child window of the parent over the rectangle.
    BOOL fnCreate(CWnd* pParent, const RECT& rect, UINT nID, DWORD dwStyle, DWORD dwExStyle);
    // The cursor over the box: 1 the arrow, 2 the hand.
    void fnSetCursorType(int nType);
    int fnGetCursorType() const { return m_nCursorType; }
    COLORREF fnGetColor() const { return m_colour; }
    void fnSetColor(COLORREF colour);
    int fnGetFilter() const { return m_nFilter; }
    // A 24-bit picture of the client area in the shown colour, or null
    // before the window has a size.
    HBUF32 fnGetBuffer() const { return m_hBuffer; }

protected:
    void Notify(int code);
    void MakeBuffer();
    BOOL UserChange(COLORREF colour);

    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg LRESULT OnZFCCommNotify(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    COLORREF m_colour = RGB(255, 255, 255);
    int m_nCursorType = 1;
    int m_nFilter = 0;
    HBUF32 m_hBuffer = nullptr;
};

// The suite's colour menu at the cursor: the colour menu's standard colours
// and "More Colors..." (the picker). The chosen colour passes through the
// colour filter (0 none). Nonzero when the colour changed.
KN_EXTERN_C int ShowColorPopupMenu(HWND owner, COLORREF* colour, int filter);
