#pragma once
// Tool bars over the window layer's ToolbarWindow32: buttons with images of
// one bitmap strip and the commands they send, laid out in a row, or in one
// column when the bar lies along a left or right edge.
//
// LoadToolBar reads a TOOLBAR resource (button size and the commands, 0
// for a separator) and the bitmap of the same id. A separator's image
// number is its width. The buttons are enabled and checked at idle time by
// the frame's update handlers; their tool tips and prompts are the
// commands' strings.

#include "platform/mfc/CControlBar.h"

// Button styles of SetButtonInfo and GetButtonStyle.
#define TBBS_BUTTON 0x0000
#define TBBS_SEPARATOR 0x0001
#define TBBS_CHECKBOX 0x0002
#define TBBS_GROUP 0x0004
#define TBBS_CHECKGROUP (TBBS_GROUP | TBBS_CHECKBOX)
#define TBBS_CHECKED 0x0100
#define TBBS_PRESSED 0x0200
#define TBBS_DISABLED 0x0400
#define TBBS_INDETERMINATE 0x1000
#define TBBS_HIDDEN 0x0800
#define TBBS_WRAPPED 0x2000

class KN_EXPORT CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    // dwCtrlStyle: the tool bar control's own styles (TBSTYLE_FLAT).
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = 0x0800, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                  CRect rcBorders = CRect(0, 0, 0, 0), UINT nID = AFX_IDW_TOOLBAR);

    // FALSE when the TOOLBAR resource or its bitmap is missing.
    BOOL LoadToolBar(LPCSTR lpszResourceName);
    BOOL LoadToolBar(UINT nIDResource) { return LoadToolBar(MAKEINTRESOURCE(nIDResource)); }
    BOOL LoadBitmap(LPCSTR lpszResourceName);
    BOOL LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCE(nIDResource)); }
    BOOL SetBitmap(HBITMAP hbmImageWell);
    // Commands of the buttons (ID_SEPARATOR for a separator); null makes
    // nIDCount empty buttons to fill with SetButtonInfo.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    void SetSizes(SIZE sizeButton, SIZE sizeImage);
    void SetHeight(int cyHeight);

    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    UINT GetButtonStyle(int nIndex) const;
    void SetButtonStyle(int nIndex, UINT nStyle);
    void GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const;
    // For a separator iImage is its width.
    void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
    BOOL SetButtonText(int nIndex, LPCSTR lpszText);
    CString GetButtonText(int nIndex) const;

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    CSize CalcDynamicLayout(int nLength, DWORD nMode) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
    void OnBarStyleChange(DWORD dwOldStyle, DWORD dwNewStyle) override;

    CSize m_sizeButton{23, 22};
    CSize m_sizeImage{16, 15};
    HBITMAP m_hbmImageWell = nullptr;
    HINSTANCE m_hInstImageWell = nullptr;
    HRSRC m_hRsrcImageWell = nullptr;
    int m_cyHeight = 0; // SetHeight, 0 for the buttons' own

protected:
    // Places the buttons for the orientation and gives the bar's size.
    CSize CalcLayout(DWORD nMode, int nLength = -1);
    void SetButtonState(int nIndex, UINT nState, UINT nMask);
    // A docked bar with CBRS_GRIPPER shows a ridge before its first button.
    BOOL HasGripper() const { return (m_dwStyle & (CBRS_GRIPPER | CBRS_FLOATING)) == CBRS_GRIPPER; }
    afx_msg void OnPaint();
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnNcPaint();

    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bVertical = FALSE;
    int m_nIndent = -1; // the control's indent: the left border and the gripper
    HIMAGELIST m_hImages = nullptr; // the buttons' images, made from the bitmap
};
