#pragma once
// Control bars: tool bars, status bars, dialog bars and the dock bars they
// sit in, along a frame's edges or floating in a small frame of their own.
//
// A bar's style (m_dwStyle, the CBRS_ bits) says where it is aligned, which
// borders it draws, whether it shows tool tips (CBRS_TOOLTIPS) and prompts
// while the mouse is over it (CBRS_FLYBY), and its orientation while
// floating. A bar takes its place in the frame's layout through
// WM_SIZEPARENT, measuring itself with CalcFixedLayout (fixed bars) or
// CalcDynamicLayout (bars that change shape, the dock bars). At idle time a
// bar updates its items through the frame's command route (OnUpdateCmdUI).
// Its commands and notifications go to its owner, the frame.
//
// Docking: EnableDocking names the sides a bar may dock at (0: it only
// floats); pressing on the bar drags it (CDockContext), a double click
// moves it between docked and floating.

#include "platform/mfc/CFrameWnd.h"

// Bar styles.
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_BORDER_3D 0x0080L
#define CBRS_HIDE_INPLACE 0x0008L
#define CBRS_SIZE_DYNAMIC 0x0004L
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_FLOATING 0x0001L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_ORIENT_ANY (CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT)
#define CBRS_ALL 0x0040FFFFL
#define CBRS_NOALIGN 0x00000000L
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)

// CalcDynamicLayout modes.
#define LM_STRETCH 0x01
#define LM_HORZ 0x02
#define LM_MRUWIDTH 0x04
#define LM_HORZDOCK 0x08
#define LM_VERTDOCK 0x10
#define LM_LENGTHY 0x20
#define LM_COMMIT 0x40

class CDockBar;
class CDockContext;

class KN_EXPORT CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    ~CControlBar() override;

    int GetCount() const { return m_nCount; }
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD dwStyle);
    void SetBorders(int cxLeft = 0, int cyTop = 0, int cxRight = 0, int cyBottom = 0);
    CRect GetBorders() const;
    CFrameWnd* GetDockingFrame() const;
    BOOL IsFloating() const;
    // The sides the bar may dock at (CBRS_ALIGN_ bits); 0 lets it only float.
    void EnableDocking(DWORD dwDockStyle);

    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    virtual CSize CalcDynamicLayout(int nLength, DWORD nMode);
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;
    virtual void DelayShow(BOOL bShow);
    virtual BOOL IsVisible() const;
    // Shows or hides a bar whose showing was delayed; the style bits it had.
    virtual DWORD RecalcDelayShow(AFX_SIZEPARENTPARAMS* lpLayout);
    virtual BOOL IsDockBar() const { return FALSE; }
    virtual void OnBarStyleChange(DWORD dwOldStyle, DWORD dwNewStyle);
    // The client rectangle less the bar's borders.
    virtual void CalcInsideRect(CRect& rect, BOOL bHorz) const;
    virtual void DoPaint(CDC* pDC);
    virtual void DrawBorders(CDC* pDC, CRect& rect);

    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    int m_cxLeftBorder = 2;
    int m_cxRightBorder = 2;
    int m_cyTopBorder = 2;
    int m_cyBottomBorder = 2;
    int m_cxDefaultGap = 2;
    UINT m_nMRUWidth = 32767;
    BOOL m_bAutoDelete = FALSE;
    UINT m_nStateFlags = 0; // delayHide, delayShow, tempHide, statusSet
    DWORD m_dwStyle = 0;
    DWORD m_dwDockStyle = 0;
    CFrameWnd* m_pDockSite = nullptr;
    CDockBar* m_pDockBar = nullptr;
    CDockContext* m_pDockContext = nullptr;
    int m_nCount = 0;
    void* m_pData = nullptr;
    // The size the user gave a floating bar that changes shape (CBRS_SIZE_DYNAMIC).
    CSize m_sizeMRUFloat{0, 0};

    enum StateFlags { delayHide = 1, delayShow = 2, tempHide = 4, statusSet = 8 };

protected:
    CControlBar();
    // Creates the bar's window (the class library's bar class unless given).
    // dwCtrlStyle: the window class's own style bits.
    BOOL CreateBar(LPCSTR lpszClass, DWORD dwStyle, CWnd* pParentWnd, UINT nID, const RECT& rect, DWORD dwExStyle = 0,
                   DWORD dwCtrlStyle = 0);
    void ResetTimer(UINT nEvent, UINT nTime);
    // The bar's size when it lies along a side (horizontal or not), as
    // CalcFixedLayout gives it, with its borders.
    CSize CalcBarSize(CSize inside, BOOL bHorz) const;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint pt);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT nMsg);
    afx_msg LRESULT OnSizeParent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    INT_PTR m_nHitLast = -1; // the button the fly-by prompt shows

    friend class CFrameWnd;
    friend class CDockBar;
    friend class CDockContext;
    friend class CMiniDockFrameWnd;
};
