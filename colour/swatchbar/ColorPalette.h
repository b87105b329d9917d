#pragma once
// The colour palette bar: a control bar holding the Map, Wash, Swatch and
// Custom pages in a tab control. Full-sized with the tabs it cannot dock
// and floats; compact (55 x 300, no tabs) it docks at the left or right
// edge. A colour picked on any page reaches every page and the host
// (common notification code 9); the host's filter changes (code 12) reach
// every page too. The host shows, docks and floats the bar and keeps its
// page and compact state in its own settings.

#include "colour/swatchbar/PalettePage.h"
#include "platform/mfc/CommonCtrls.h"
#include "platform/suite/zfcdlgbr/CzDialogBar.h"

#define IDD_SWATCH_BAR 3202
#define IDC_SWATCH_TAB 3225
#define IDS_SWATCH_TITLE 32201
#define IDS_SWATCH_TAB_MAP 3221 // Map, Wash, Swatch, Custom: 3221..3224

class CFrameWnd;

class KN_EXPORT CzColorPalette : public CzDialogBar {
    DECLARE_DYNAMIC(CzColorPalette)
public:
    CzColorPalette();
    ~CzColorPalette() override;

    // The bar in the frame, hidden and not dockable. nCreateFlag goes to
    // the pages' red, green and blue fields (the vector program passes 0,
    // the paint program 1).
    BOOL fnCreate(CFrameWnd* pFrame, int nCreateFlag);
    int fnGetCurPageNo() const { return m_nCurPage; }
    // Refused, with the bad field reported, while the current page holds an
    // invalid number.
    void fnSetCurPageNo(int nPage);
    BOOL fnIsCompacted();
    // Turning compact mode on is refused like a page switch; leaving it
    // while docked makes the bar float.
    void fnSetCompacted(BOOL bCompact);

    CColorPalPageDlg* fnGetPage(int nPage) const {
        return nPage >= 0 && nPage < 4 ? m_pages[nPage] : nullptr;
    }
    CTabCtrl& fnGetTab() { return m_tab; }

    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void DoDataExchange(CDataExchange* pDX) override;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;

protected:
    CSize PageSize() const;

    afx_msg LRESULT OnZFCCommNotify(WPARAM wParam, LPARAM lParam);
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPopupMenuCmd(UINT nID);
    afx_msg void OnUpdateMenu(CCmdUI* pCmdUI);
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    DECLARE_MESSAGE_MAP()

protected:
    CColorPalPageDlg* m_pages[4] = {nullptr, nullptr, nullptr, nullptr};
    int m_nCurPage = 0;
    CTabCtrl m_tab;
    int m_nCreateFlag = 0;
};

// The help file of the bar: "swatchbar.hlp" beside the host program.
KN_EXTERN_C const char* gfnGetHelpFile();
