#pragma once
// Mini frames: popup frames with a small caption, made from the MFS_ bits
// of their style: MFS_THICKFRAME a sizing border, MFS_4THICKFRAME sizing on
// all four edges, MFS_MOVEFRAME a border that moves rather than sizes,
// MFS_SYNCACTIVE a caption that follows the owner's activation,
// MFS_BLOCKSYSMENU no system menu on the caption's icon.
//
// A floating frame (CMiniDockFrameWnd, or the class the docking frame names
// in m_pFloatingFrameClass) holds a floating dock bar with the floated bar:
// its caption is the bar's text, Close hides the bar ("&Hide"), a drag on
// the caption drags the bar (it may dock again), a double click docks it.
// GetOwner() of a floating frame is the first bar floated into it.

#include "platform/mfc/CDockBar.h"

#define MFS_SYNCACTIVE 0x00000100L
#define MFS_4THICKFRAME 0x00000200L
#define MFS_THICKFRAME 0x00000400L
#define MFS_MOVEFRAME 0x00000800L
#define MFS_BLOCKSYSMENU 0x00001000L

class KN_EXPORT CMiniFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMiniFrameWnd)
public:
    CMiniFrameWnd();
    ~CMiniFrameWnd() override;

    BOOL Create(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd = nullptr, UINT nID = 0);
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd = nullptr, UINT nID = 0);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = 0) override;

    DWORD m_dwMiniStyle = 0; // the MFS_ bits it was made with

protected:
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* pMMI);
    afx_msg BOOL OnNcActivate(BOOL bActive);
    afx_msg LRESULT OnFloatStatus(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class KN_EXPORT CMiniDockFrameWnd : public CMiniFrameWnd {
    DECLARE_DYNCREATE(CMiniDockFrameWnd)
public:
    CMiniDockFrameWnd();

    // The frame for bars of dwBarStyle floated from pParent.
    virtual BOOL Create(CWnd* pParent, DWORD dwBarStyle);
    void RecalcLayout(BOOL bNotify = TRUE) override;
    // The first bar in the floating dock bar.
    CControlBar* GetBar() const;

    CDockBar m_wndDockBar;
    BOOL m_bSizing = FALSE; // the user is sizing the frame by its border

protected:
    // Create with a window style of the subclass's own (an own caption and
    // border): the frame, Hide for Close, and the floating dock bar.
    BOOL CreateWithStyle(CWnd* pParent, DWORD dwStyle, DWORD dwBarStyle);

    afx_msg void OnClose();
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};
