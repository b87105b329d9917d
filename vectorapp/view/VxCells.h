#pragma once
// The style pages' small colour controls. A CBufWndEx is either a colour
// cell (mode 1: one colour, changed with the colour picker on a left click
// or the colour menu on a right click) or an image cell (any other mode: a
// preview whose clicks go to the parent as commands). A CColorBoxEx is the
// suite's colour box that either picks colours itself or passes presses to
// its parent. Both take the place of a placeholder control of their parent
// with the same id and tell the parent of clicks with WM_COMMAND (the id)
// and of colour changes with the common notification 0x607.

#include "platform/suite/zfccolor/BufWnd.h"
#include "platform/suite/zfccolor/OneColorBox.h"

// Cell modes; only VXCELL_COLOR changes how a cell behaves.
#define VXCELL_NONE 0
#define VXCELL_COLOR 1
#define VXCELL_GRADIENT 2
#define VXCELL_RAMP 3
#define VXCELL_PICTURE 4
#define VXCELL_TEXTURE 5

// The 0x607 codes of the cells: a colour changed by the user in the high
// word with the id in the low word, and the mouse over a colour cell.
#define VXCELL_CHANGED 7
#define VXCELL_HOVER_WPARAM 0x80000

// The free memory a colour cell needs before it opens the picker.
#define VXCELL_MIN_MEMORY 0x80000

// The picker's filter mode for the ColorFilter preference: 0 -> 1 (NTSC),
// 1 -> 2 (PAL), 2 and any other value -> 0 (unfiltered).
int VxPickerFilterMode(int nColorFilter);

struct VxBufWndCreate {
    BOOL bVisible;
    CWnd* pParent;
    UINT nID;
    int nMode;
    int left, top, right, bottom; // all 0: the placeholder's rectangle
    DWORD dwExStyle;
};

struct VxColorBoxCreate {
    BOOL bVisible;
    CWnd* pParent;
    UINT nID;
    int left, top, right, bottom; // all 0: the placeholder's rectangle
    BOOL bPicking;
};

class CBufWndEx : public CBufWnd {
    DECLARE_DYNAMIC(CBufWndEx)
public:
    CBufWndEx();
    ~CBufWndEx() override;

    BOOL fnCreate(VxBufWndCreate rec);
    int fnSetMode(int nMode);
    int fnGetMode() const { return m_nMode; }
    // Only a colour cell takes a colour; FALSE (nothing changed) otherwise
    // or when its image cannot be made.
    BOOL fnSetColor(COLORREF colour);
    COLORREF fnGetColor() const { return m_colour; }
    BOOL fnSetHandCursor(BOOL bHand);
    BOOL fnSetActivateOnClick(BOOL bActivate);

protected:
    BOOL FillImage(COLORREF colour);
    void TellParent(UINT msg, WPARAM wParam, LPARAM lParam);
    void SendCommand();
    void UserColour(COLORREF colour);

    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()

    int m_nMode = VXCELL_COLOR;
    COLORREF m_colour = 0;
    int m_bActivateOnClick = 1;
    int m_bHandCursor = 1;
};

class CColorBoxEx : public COneColorBox {
    DECLARE_DYNAMIC(CColorBoxEx)
public:
    CColorBoxEx();
    explicit CColorBoxEx(COLORREF colour);

    BOOL fnCreate(VxColorBoxCreate rec);
    // The key state (MK_ flags) of the last left press.
    int fnGetClickFlags() const { return m_nClickFlags; }
    BOOL fnIsPicking() const { return m_bPicking; }

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

    int m_nClickFlags = 0;
    int m_bPicking = 0;
};
