/*
 * Runs property sheets and wizards by filling the window layer's header and page records and
 * passing its messages on to C++ objects. Each page stores its own address in its record; DoModal
 * and Create have BuildPages copy those records, then call PropertySheetA under a window-creation
 * hook that ties the sheet's window to its object. PageProc ties each page's window to its page
 * when that window is made. From then on the sheet's notifications reach the page's OnNotify,
 * which calls the virtual functions and translates their answers. Pages are held by plain pointer
 * and must outlive the sheet's run.
 */
#include "platform/mfc/CPropertySheet.h"

#include <algorithm>

#include "platform/mfc/AfxRes.h"
#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CommonCtrls.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

namespace {

// The pages' dialog procedure: the page's object takes its window over
// when the window layer makes it, then fills its controls.
INT_PTR CALLBACK PageProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    // Only the first message matters here; after subclassing, the page object's own window
    // procedure sees the messages.
    if (message != WM_INITDIALOG)
        return FALSE;
    const auto* psp = reinterpret_cast<const PROPSHEETPAGE*>(lParam);
    // The record's lParam holds the page's address, put there by Construct.
    auto* pPage = psp ? reinterpret_cast<CPropertyPage*>(psp->lParam) : nullptr;
    if (!pPage)
        return TRUE;
    // A page already tied to this window is not subclassed a second time.
    if (pPage->m_hWnd != hWnd && !pPage->SubclassWindow(hWnd))
        return TRUE;
    return pPage->OnInitDialog();
}

// The sheet is the parent of the page's window. Before that window exists the answer is null, and
// the callers then send nothing.
HWND SheetOf(const CPropertyPage* pPage) {
    return pPage->m_hWnd ? ::GetParent(pPage->m_hWnd) : nullptr;
}

} // namespace

// Pages

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) {
    Construct(nIDTemplate, nIDCaption);
}

CPropertyPage::CPropertyPage(LPCSTR lpszTemplateName, UINT nIDCaption) {
    Construct(lpszTemplateName, nIDCaption);
}

void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption) {
    Construct(MAKEINTRESOURCE(nIDTemplate), nIDCaption);
    // Only a numeric template gives a help id; a page built from a template name sets none here.
    m_nIDHelp = nIDTemplate;
}

void CPropertyPage::Construct(LPCSTR lpszTemplateName, UINT nIDCaption) {
    m_lpszTemplateName = lpszTemplateName;
    m_psp = PROPSHEETPAGE{};
    m_psp.dwSize = sizeof m_psp;
    m_psp.dwFlags = PSP_DEFAULT;
    m_psp.pszTemplate = lpszTemplateName;
    m_psp.pfnDlgProc = PageProc;
    // The record points back at this object, so a page must stay at the same address while its
    // sheet runs.
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
    // The title flag is set only if the caption string loads; otherwise BuildPages passes no
    // title.
    if (nIDCaption != 0 && m_strCaption.LoadString(nIDCaption)) {
        m_psp.dwFlags |= PSP_USETITLE;
        m_psp.pszTitle = m_strCaption;
    }
}

void CPropertyPage::SetModified(BOOL bChanged) {
    // The flag is kept even when no window exists yet, but the sheet is told only when there is
    // one.
    m_bChanged = bChanged;
    if (HWND hSheet = SheetOf(this))
        ::SendMessageA(hSheet, bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CPropertyPage::CancelToClose() {
    if (HWND hSheet = SheetOf(this))
        ::SendMessageA(hSheet, PSM_CANCELTOCLOSE, 0, 0);
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam) {
    HWND hSheet = SheetOf(this);
    return hSheet ? ::SendMessageA(hSheet, PSM_QUERYSIBLINGS, wParam, lParam) : 0;
}

BOOL CPropertyPage::OnSetActive() {
    // The first showing filled the controls already.
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply() {
    // OnOK runs before the change flag is cleared, so an override of OnOK can still look at
    // m_bChanged.
    OnOK();
    m_bChanged = FALSE;
    return TRUE;
}

void CPropertyPage::OnReset() {
    OnCancel();
}

BOOL CPropertyPage::OnQueryCancel() {
    return TRUE;
}

LRESULT CPropertyPage::OnWizardBack() {
    return 0;
}

LRESULT CPropertyPage::OnWizardNext() {
    return 0;
}

BOOL CPropertyPage::OnWizardFinish() {
    return TRUE;
}

// A page neither ends nor validates on OK and Cancel: the sheet does.
void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::PreTranslateMessage(MSG* pMsg) {
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    // The sheet gets the key only after CWnd's own handling has declined it.
    HWND hSheet = SheetOf(this);
    return hSheet && ::SendMessageA(hSheet, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(pMsg)) != 0;
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const auto* pNMHDR = reinterpret_cast<const NMHDR*>(lParam);
    // Only notifications sent by the sheet itself are handled here; those from the page's controls
    // go to CDialog.
    if (!pNMHDR || pNMHDR->hwndFrom != SheetOf(this))
        return CDialog::OnNotify(wParam, lParam, pResult);
    // The answer is delivered twice: in DWLP_MSGRESULT, where a dialog's reply to a notification
    // is looked up, and through pResult. Codes without an answer leave it 0.
    LRESULT answer = 0;
    switch (pNMHDR->code) {
    case PSN_SETACTIVE:
        answer = OnSetActive() ? 0 : -1;
        break;
    case PSN_KILLACTIVE:
        // The sense turns round here: the notification takes TRUE as a refusal to leave. If
        // validation fails, OnKillActive returns FALSE, the answer is TRUE and the page stays.
        // PSN_QUERYCANCEL and PSN_WIZFINISH are inverted the same way.
        answer = OnKillActive() ? FALSE : TRUE;
        break;
    case PSN_APPLY:
        answer = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        break;
    case PSN_RESET:
        OnReset();
        break;
    case PSN_QUERYCANCEL:
        answer = OnQueryCancel() ? FALSE : TRUE;
        break;
    case PSN_WIZBACK:
        // Wizard answers go through unchanged, since they may be 0, -1 or a template id to jump
        // to.
        answer = OnWizardBack();
        break;
    case PSN_WIZNEXT:
        answer = OnWizardNext();
        break;
    case PSN_WIZFINISH:
        answer = OnWizardFinish() ? FALSE : TRUE;
        break;
    case PSN_HELP:
        // Help becomes an ordinary ID_HELP command, so the page's command handling deals with it.
        SendMessage(WM_COMMAND, ID_HELP);
        break;
    default:
        return CDialog::OnNotify(wParam, lParam, pResult);
    }
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, answer);
    if (pResult)
        *pResult = answer;
    return TRUE;
}

// Sheets

CPropertySheet::CPropertySheet() {
    Construct(static_cast<LPCSTR>(nullptr));
}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) {
    Construct(nIDCaption, pParentWnd, iSelectPage);
}

CPropertySheet::CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
    Construct(pszCaption, pParentWnd, iSelectPage);
}

void CPropertySheet::Construct(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) {
    CString caption;
    caption.LoadString(nIDCaption);
    Construct(static_cast<LPCSTR>(caption), pParentWnd, iSelectPage);
}

void CPropertySheet::Construct(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
    m_strCaption = pszCaption ? pszCaption : "";
    m_pParentWnd = pParentWnd;
    // The wanted page is kept apart from the header, because BuildPages writes a limited value
    // into the header on each run.
    m_nStartPage = iSelectPage;
    m_psh = PROPSHEETHEADER{};
    m_psh.dwSize = sizeof m_psh;
    m_psh.dwFlags = PSH_PROPSHEETPAGE;
    m_psh.nStartPage = iSelectPage;
}

CPropertySheet::~CPropertySheet() {
    // The window is destroyed only if the permanent map still ties the handle to this object.
    if (m_hWnd && kn::mfc::WindowMap().LookupPermanent(m_hWnd) == this)
        DestroyWindow();
}

// Null and a page already listed are ignored, so a page has one index at most. The sheet stores
// the pointer and does not delete the page.
void CPropertySheet::AddPage(CPropertyPage* pPage) {
    if (pPage && std::find(m_pages.begin(), m_pages.end(), pPage) == m_pages.end())
        m_pages.push_back(pPage);
}

void CPropertySheet::RemovePage(CPropertyPage* pPage) {
    m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), pPage), m_pages.end());
}

void CPropertySheet::RemovePage(int nPage) {
    if (nPage >= 0 && nPage < GetPageCount())
        m_pages.erase(m_pages.begin() + nPage);
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<size_t>(nPage)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const {
    auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

// Before the window exists this is the starting page, or null if that index has no page.
// Afterwards the sheet's current page window is matched against the listed pages. Pages not yet
// shown may have a null handle, so a null reply must not be compared with them.
CPropertyPage* CPropertySheet::GetActivePage() const {
    if (!m_hWnd)
        return GetPage(static_cast<int>(m_nStartPage));
    HWND hPage = reinterpret_cast<HWND>(::SendMessageA(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
    for (CPropertyPage* pPage : m_pages)
        if (hPage && pPage->m_hWnd == hPage)
            return pPage;
    return nullptr;
}

int CPropertySheet::GetActiveIndex() const {
    CPropertyPage* pPage = GetActivePage();
    return pPage ? GetPageIndex(pPage) : -1;
}

BOOL CPropertySheet::SetActivePage(int nPage) {
    if (nPage < 0 || nPage >= GetPageCount())
        return FALSE;
    // Without a window the choice is only recorded, for BuildPages to use.
    if (!m_hWnd) {
        m_nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    ::SendMessageA(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(nPage), 0);
    // The page being left may refuse, so success is judged by asking which page is really active.
    return GetActiveIndex() == nPage;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage) {
    // A page that is not in the sheet gives index -1, which the range check refuses.
    return SetActivePage(GetPageIndex(pPage));
}

void CPropertySheet::SetTitle(LPCSTR lpszText, UINT nStyle) {
    m_strCaption = lpszText ? lpszText : "";
    // Only the PSH_PROPTITLE bit is taken from nStyle; wizard mode and the other header flags
    // survive.
    m_psh.dwFlags = (m_psh.dwFlags & ~PSH_PROPTITLE) | (nStyle & PSH_PROPTITLE);
    if (m_hWnd)
        ::SendMessageA(m_hWnd, PSM_SETTITLEA, nStyle, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(m_strCaption)));
}

CTabCtrl* CPropertySheet::GetTabControl() const {
    if (!m_hWnd)
        return nullptr;
    return static_cast<CTabCtrl*>(
        CWnd::FromHandle(reinterpret_cast<HWND>(::SendMessageA(m_hWnd, PSM_GETTABCONTROL, 0, 0))));
}

void CPropertySheet::SetWizardMode() {
    // This changes only the header, which is read when the sheet is made, so call it before
    // DoModal or Create.
    m_psh.dwFlags |= PSH_WIZARD;
}

// Without a window the request is dropped, not remembered; the same holds for the finish text and
// PressButton.
void CPropertySheet::SetWizardButtons(DWORD dwFlags) {
    if (m_hWnd)
        ::SendMessageA(m_hWnd, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(dwFlags));
}

void CPropertySheet::SetFinishText(LPCSTR lpszText) {
    if (m_hWnd)
        ::SendMessageA(m_hWnd, PSM_SETFINISHTEXTA, 0, reinterpret_cast<LPARAM>(lpszText));
}

void CPropertySheet::PressButton(int nButton) {
    if (m_hWnd)
        ::SendMessageA(m_hWnd, PSM_PRESSBUTTON, static_cast<WPARAM>(nButton), 0);
}

void CPropertySheet::EndDialog(int nEndID) {
    if (m_hWnd)
        ::EndDialog(m_hWnd, nEndID);
}

// Rebuilds the records for each run, so pages or captions changed since the last run are picked
// up. It fails if a template cannot be found or there are no pages.
BOOL CPropertySheet::BuildPages() {
    m_built.clear();
    for (CPropertyPage* pPage : m_pages) {
        // Works on a copy, so the module handle and help flag set here do not stay in the page's
        // own record.
        PROPSHEETPAGE psp = pPage->m_psp;
        // The page's template comes from the module that has it.
        psp.hInstance = AfxFindResourceHandle(psp.pszTemplate, RT_DIALOG);
        if (!psp.hInstance || !::FindResourceA(psp.hInstance, psp.pszTemplate, RT_DIALOG))
            return FALSE;
        if (m_psh.dwFlags & PSH_HASHELP)
            psp.dwFlags |= PSP_HASHELP;
        // The title pointer is taken afresh, as m_strCaption may have been given another buffer
        // since Construct.
        psp.pszTitle = (psp.dwFlags & PSP_USETITLE) ? static_cast<LPCSTR>(pPage->m_strCaption) : nullptr;
        pPage->m_bFirstSetActive = TRUE;
        m_built.push_back(psp);
    }
    m_psh.dwFlags |= PSH_PROPSHEETPAGE;
    m_psh.nPages = static_cast<UINT>(m_built.size());
    // This points into the vector's storage, so it is set after the last push_back, and m_built
    // must not change while the sheet uses it.
    m_psh.ppsp = m_built.data();
    // Keeps the start within the list: page 5 of a three-page sheet becomes index 2. The
    // subtraction is skipped for an empty list, where it would wrap round.
    m_psh.nStartPage = std::min<UINT>(m_nStartPage, m_psh.nPages ? m_psh.nPages - 1 : 0);
    m_psh.hInstance = AfxGetResourceHandle();
    m_psh.pszCaption = m_strCaption;
    return !m_built.empty();
}

INT_PTR CPropertySheet::DoModal() {
    // A sheet that already has a window cannot be run again.
    if (m_hWnd || !BuildPages())
        return -1;
    CWnd* pParent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    // The owner must be a top-level window, so a child parent is replaced by its root.
    m_psh.hwndParent = pParent ? ::GetAncestor(pParent->m_hWnd, GA_ROOT) : nullptr;
    m_psh.dwFlags &= ~PSH_MODELESS;
    m_bModeless = FALSE;
    // The sheet's window belongs to this object from its creation on.
    kn::mfc::HookWindowCreate(this);
    INT_PTR result = ::PropertySheetA(&m_psh);
    kn::mfc::UnhookWindowCreate();
    // A negative result means failure and 0 means Cancel; a positive one becomes IDOK, or
    // ID_WIZFINISH for a wizard.
    if (result < 0)
        return -1;
    if (result == 0)
        return IDCANCEL;
    return IsWizard() ? ID_WIZFINISH : IDOK;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle) {
    if (m_hWnd || !BuildPages())
        return FALSE;
    // A parent given here replaces the constructor's and is kept; null leaves the earlier one in
    // force.
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    CWnd* pParent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    m_psh.hwndParent = pParent ? pParent->m_hWnd : nullptr;
    m_psh.dwFlags |= PSH_MODELESS;
    m_bModeless = TRUE;
    kn::mfc::HookWindowCreate(this);
    HWND hWnd = reinterpret_cast<HWND>(::PropertySheetA(&m_psh));
    kn::mfc::UnhookWindowCreate();
    // Creation counts only if the hook also tied the new window to this object.
    if (!hWnd || m_hWnd != hWnd)
        return FALSE;
    // The default of -1 leaves the window layer's style alone; another value replaces the whole
    // style.
    if (dwStyle != static_cast<DWORD>(-1))
        ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(dwStyle));
    if (dwExStyle)
        ::SetWindowLongA(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(dwExStyle));
    return TRUE;
}

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg) {
    // Messages for windows outside the sheet are left to the caller's loop.
    if (!m_hWnd || !pMsg || (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)))
        return FALSE;
    return ::SendMessageA(m_hWnd, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(pMsg)) != 0;
}

LRESULT CPropertySheet::HandleInitDialog(WPARAM, LPARAM) {
    return OnInitDialog();
}

BOOL CPropertySheet::OnInitDialog() {
    // The window layer lays the sheet out and shows the first page.
    return static_cast<BOOL>(Default());
}
