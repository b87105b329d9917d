#pragma once
// The style sheet: a tab control over style pages that all edit one style.
// A tab change first collects the page (an invalid typed value keeps the
// old tab); page changes reach the sheet's parent through the delayed-update
// timer for typed values, at once for the rest.

#include <vector>

#include "platform/mfc/CDialog.h"

class CObjStylePage;

class CzStylePSheet : public CDialog {
    DECLARE_DYNAMIC(CzStylePSheet)
public:
    CzStylePSheet(CWnd* pOwner, int nInitialPage);
    ~CzStylePSheet() override;

    BOOL fnAddPage(CObjStylePage* pPage, int nTemplate, int nTitle);
    BOOL fnCreateSheet(CWnd* pParent, DWORD dwStyle, UINT nID);
    int fnGetCurSel() const;
    CObjStylePage* fnGetCurPage() const;
    CObjStylePage* fnGetPage(int nIndex) const;
    BOOL fnSetCurPage(int nIndex);
    int fnEnablePages(BOOL bOn);
    BOOL fnLoadPages();
    int fnCollectCurPage(BOOL bReport);
    HWND fnGetTab() const { return m_hTab; }

    std::vector<int> m_templates;
    std::vector<int> m_titles;
    int m_nPages = 0;
    std::vector<CObjStylePage*> m_pages;
    int m_nInitialPage = 0;

protected:
    // Collects the current page and tells the parent when its style changed.
    void fnApplyCurPage();
    // The new page updated, shown and given the focus.
    void fnShowPage(int nIndex);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    void OnCancel() override;

    HWND m_hTab = nullptr;
    CWnd* m_pOwner = nullptr;
};
