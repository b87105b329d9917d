#pragma once
// Property sheets and wizards of the class library, over the window
// layer's sheets. A page is a dialog of its own template; the sheet tells
// it through virtual functions:
//  - OnSetActive when it is shown (from the second time on it first fills
//    its controls again, UpdateData(FALSE)); FALSE keeps it from showing;
//  - OnKillActive before it is left, or before OK applies: UpdateData(TRUE),
//    so a failed validation keeps the page and the focus where it failed;
//  - OnApply for OK and Apply (OnOK by default), FALSE keeps the sheet;
//    Apply is offered once a page called SetModified;
//  - OnReset for Cancel (OnCancel by default), after OnQueryCancel agreed;
//  - in a wizard OnWizardBack and OnWizardNext (0 goes on, -1 stays, a
//    page's template id jumps there) and OnWizardFinish (FALSE stays).
// DoModal returns IDOK, ID_WIZFINISH after a wizard's Finish, IDCANCEL, or
// -1 when the sheet cannot be made (a page's template is missing).

#include <vector>

#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"
#include "platform/user/PropertySheet.h"

#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025

class CTabCtrl;

class KN_EXPORT CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    explicit CPropertyPage(LPCSTR lpszTemplateName, UINT nIDCaption = 0);
    void Construct(UINT nIDTemplate, UINT nIDCaption = 0);
    void Construct(LPCSTR lpszTemplateName, UINT nIDCaption = 0);

    // Offers Apply (or takes it back) for this page's changes.
    void SetModified(BOOL bChanged = TRUE);
    void CancelToClose();
    LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    virtual BOOL OnQueryCancel();
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    virtual BOOL OnWizardFinish();
    void OnOK() override;
    void OnCancel() override;

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // A page's keys are the sheet's (its buttons, F1).
    BOOL PreTranslateMessage(MSG* pMsg) override;

    PROPSHEETPAGE m_psp{};
    CString m_strCaption;
    BOOL m_bFirstSetActive = TRUE;
    BOOL m_bChanged = FALSE;
};

class KN_EXPORT CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    CPropertySheet();
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    void Construct(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    void Construct(LPCSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    // Pages are added and removed before the sheet runs.
    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    void RemovePage(int nPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage) const;
    // The page shown (while the sheet runs), else the one it starts with.
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage);
    void SetTitle(LPCSTR lpszText, UINT nStyle = 0);
    CTabCtrl* GetTabControl() const;

    void SetWizardMode();
    BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
    void SetWizardButtons(DWORD dwFlags);
    void SetFinishText(LPCSTR lpszText);
    void PressButton(int nButton);
    void EndDialog(int nEndID);

    virtual INT_PTR DoModal();
    // Modeless: the sheet stays after OK or Cancel (GetActivePage then
    // answers null) until the program destroys it.
    virtual BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = static_cast<DWORD>(-1), DWORD dwExStyle = 0);
    // Called when the sheet's window is made, its pages' first one shown;
    // an override calls this first, then changes the sheet's controls.
    virtual BOOL OnInitDialog();
    // The sheet's keys (Tab, Enter, Esc, F1) go to the sheet and its page.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    PROPSHEETHEADER m_psh{};
    CString m_strCaption;
    CWnd* m_pParentWnd = nullptr;
    BOOL m_bModeless = FALSE;

protected:
    afx_msg LRESULT HandleInitDialog(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // The page records the window layer gets; null when a template is missing.
    BOOL BuildPages();
    std::vector<CPropertyPage*> m_pages;
    std::vector<PROPSHEETPAGE> m_built;
    UINT m_nStartPage = 0;
};
