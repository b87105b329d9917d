// The style sheet and its tabs.

#include "vectorapp/style/StylePSheet.h"

#include "platform/mfc/CDialogBar.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/user/User.h"
#include "platform/user/controls/TabControl.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/resources/VxStyleRes.h"
#include "vectorapp/style/ObjStylePage.h"

IMPLEMENT_DYNAMIC(CzStylePSheet, CDialog)

CzStylePSheet::CzStylePSheet(CWnd* pOwner, int nInitialPage)
    : m_nInitialPage(nInitialPage), m_pOwner(pOwner) {}

// A delayed update still waiting for this sheet is cancelled first, so the timer cannot call a
// sheet that is gone. The pages are plain pointers and are not deleted here; whoever added them
// keeps them alive as long as the sheet uses them and frees them afterwards.
CzStylePSheet::~CzStylePSheet() {
    if (VxDelayTimer().fnIsOwner(this))
        VxDelayTimer().fnReset();
    if (m_hWnd)
        DestroyWindow();
}

// The three vectors run in parallel: one index gives the page, its dialog template and its title
// string. Pages must be added before fnCreateSheet, which makes the windows and tabs in one pass.
BOOL CzStylePSheet::fnAddPage(CObjStylePage* pPage, int nTemplate, int nTitle) {
    m_pages.push_back(pPage);
    m_templates.push_back(nTemplate);
    m_titles.push_back(nTitle);
    m_nPages = static_cast<int>(m_pages.size());
    return TRUE;
}

// Works in a fixed order: sheet window, tab control, page windows, measuring, tabs, final layout.
// The pages must exist before they can be measured, and the tabs before their height is known. On
// FALSE the windows made so far remain until the destructor destroys the sheet.
BOOL CzStylePSheet::fnCreateSheet(CWnd* pParent, DWORD dwStyle, UINT nID) {
    if (m_nPages == 0)
        return FALSE;
    if (!Create(IDD_STYLE_SHEET, pParent))
        return FALSE;
    // Clears the high-word style bits the caller did not ask for, then sets the requested ones.
    // WS_CHILD is left out of the removal mask. For WS_CHILD | WS_VISIBLE the mask is 0xAFFF0000.
    ModifyStyle(0xFFFF0000 & ~dwStyle & ~WS_CHILD, dwStyle);
    SetDlgCtrlID(static_cast<int>(nID));
    m_hTab = CreateWindowExA(
        0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE | WS_GROUP | WS_CLIPSIBLINGS | TCS_TOOLTIPS, 0, 0, 0, 0,
        m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_STYLE_TAB)), nullptr, nullptr);
    if (!m_hTab)
        return FALSE;
    for (int i = 0; i < m_nPages; ++i)
        if (!m_pages[i]->fnCreatePage(static_cast<UINT>(m_templates[i]), this))
            return FALSE;
    // The page added last sets the size for all, with 4 pixels more on each side: a 200 by 150
    // page gives 208 by 158. A larger page should therefore be added last.
    CRect last;
    m_pages.back()->GetWindowRect(&last);
    last.InflateRect(4, 4);
    const int w = last.Width(), h = last.Height();
    if (pParent)
        ::SendMessage(m_hTab, WM_SETFONT, static_cast<WPARAM>(pParent->SendMessage(WM_GETFONT)), 0);
    for (int i = 0; i < m_nPages; ++i) {
        CString title;
        title.LoadString(static_cast<UINT>(m_titles[i]));
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(static_cast<const char*>(title));
        if (::SendMessage(m_hTab, TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(&item)) < 0)
            return FALSE;
    }
    // TCM_ADJUSTRECT with TRUE turns a display area into the window size around it. This first
    // sizing gives the tabs their layout, so that the height of tab 0 can be read next.
    RECT r{0, 0, w, h};
    ::SendMessage(m_hTab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    ::SetWindowPos(m_hTab, nullptr, 0, 0, w, r.bottom - r.top, SWP_NOZORDER | SWP_NOMOVE);
    RECT item{};
    ::SendMessage(m_hTab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // Page height, tab height and one pixel between them: 158 + 20 + 1 = 179.
    const int tabH = h + (item.bottom - item.top) + 1;
    ::SetWindowPos(m_hTab, nullptr, 0, 0, w, tabH, SWP_NOZORDER | SWP_NOMOVE);
    // The message returns the previously selected tab, or -1. A -1 is accepted when page 0 was
    // asked for and is a failure for other pages.
    if (::SendMessage(m_hTab, TCM_SETCURSEL, m_nInitialPage, 0) < 0 && m_nInitialPage != 0)
        return FALSE;
    // The pages are stacked at the same place under the tabs and hidden; the current one is then
    // shown on its own.
    for (CObjStylePage* page : m_pages)
        page->SetWindowPos(nullptr, item.left, item.bottom + 1, 0, 0,
                           SWP_NOZORDER | SWP_NOSIZE | SWP_HIDEWINDOW | SWP_NOACTIVATE);
    if (CObjStylePage* page = fnGetCurPage())
        ::SetWindowPos(page->m_hWnd, HWND_TOP, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    SetWindowPos(nullptr, 0, 0, w, tabH, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    return TRUE;
}

// Gives -1 before the tab control exists, which fnGetCurPage turns into a null page.
int CzStylePSheet::fnGetCurSel() const {
    return m_hTab ? static_cast<int>(::SendMessage(m_hTab, TCM_GETCURSEL, 0, 0)) : -1;
}

CObjStylePage* CzStylePSheet::fnGetCurPage() const {
    const int i = fnGetCurSel();
    return i >= 0 && i < m_nPages ? m_pages[i] : nullptr;
}

CObjStylePage* CzStylePSheet::fnGetPage(int nIndex) const {
    return nIndex >= 0 && nIndex < m_nPages ? m_pages[nIndex] : nullptr;
}

// Does not hide the page shown before; fnSetCurPage and the TCN_SELCHANGING branch do that first.
// An index out of range is ignored.
void CzStylePSheet::fnShowPage(int nIndex) {
    CObjStylePage* page = fnGetPage(nIndex);
    if (!page)
        return;
    page->fnUpdateDependentControls();
    // Above the tab control, whose display area it covers.
    ::SetWindowPos(page->m_hWnd, HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ::RedrawWindow(page->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // In a dialog bar the focus goes back to the main window, so that typing continues there;
    // elsewhere it goes to the tabs.
    CWnd* parent = GetParent();
    if (parent && parent->IsKindOf(RUNTIME_CLASS(CDialogBar))) {
        if (CWnd* main = AfxGetMainWnd())
            main->SetFocus();
    } else {
        ::SetFocus(m_hTab);
    }
}

BOOL CzStylePSheet::fnSetCurPage(int nIndex) {
    // The timer is dealt with while the old tab is still selected, because a delayed update
    // applies whichever page is current when it arrives.
    if (VxDelayTimer().fnIsRunning())
        VxDelayTimer().fnStopNotify();
    // Fetched before the selection moves. TCM_SETCURSEL sends no TCN_SELCHANGING or TCN_SELCHANGE,
    // so hiding and showing is done here, and the old page is not collected.
    CObjStylePage* old = fnGetCurPage();
    if (!m_hTab || ::SendMessage(m_hTab, TCM_SETCURSEL, nIndex, 0) < 0)
        return FALSE;
    if (old && old != fnGetPage(nIndex))
        old->ShowWindow(SW_HIDE);
    fnShowPage(nIndex);
    return TRUE;
}

int CzStylePSheet::fnEnablePages(BOOL bOn) {
    for (CObjStylePage* page : m_pages)
        page->fnEnableControls(bOn);
    return m_nPages;
}

BOOL CzStylePSheet::fnLoadPages() {
    BOOL ok = TRUE;
    // The call stands before "&& ok", so the remaining pages are loaded even after one has failed.
    for (CObjStylePage* page : m_pages)
        ok = page->fnLoadFromStyle() && ok;
    return ok;
}

// Collecting now covers what a pending delayed update would have done, so the timer is reset. The
// parent is not told; the caller acts on the returned flags.
int CzStylePSheet::fnCollectCurPage(BOOL bReport) {
    if (VxDelayTimer().fnIsOwner(this))
        VxDelayTimer().fnReset();
    CObjStylePage* page = fnGetCurPage();
    return page ? page->fnCollect(bReport) : VXCOLLECT_UNCHANGED;
}

void CzStylePSheet::fnApplyCurPage() {
    CObjStylePage* page = fnGetCurPage();
    if (!page)
        return;
    const int f = page->fnCollect(TRUE);
    // Changed and invalid are separate bits. The modified mark is cleared before the parent hears
    // of the change.
    if (f & VXCOLLECT_CHANGED) {
        page->fnSetModified(FALSE, 0);
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_VX_PAGECHANGE, 0, 0);
    }
}

LRESULT CzStylePSheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_VX_PAGECHANGE:
        // A nonzero wParam asks for a delayed update through the timer, and the change is applied
        // at once if the timer does not start. Zero means an immediate change, left to the timer's
        // fnStop when this sheet already has an update waiting.
        if (wParam != 0) {
            if (!VxDelayTimer().fnStart(this, static_cast<UINT>(wParam)))
                fnApplyCurPage();
        } else if (VxDelayTimer().fnIsOwner(this)) {
            VxDelayTimer().fnStop(this);
        } else {
            fnApplyCurPage();
        }
        return 0;
    case WM_VX_DELAYEDUPDATE:
        fnApplyCurPage();
        return 0;
    case WM_LBUTTONDOWN:
        if (ForwardLButtonToDialogBar(
                this, static_cast<UINT>(wParam),
                CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)))))
            return 0;
        break;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CzStylePSheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr || hdr->hwndFrom != m_hTab)
        return CDialog::OnNotify(wParam, lParam, pResult);
    // Sent while the old tab is still selected, so fnGetCurPage gives the page being left. A
    // result of 1 makes the tab control refuse the change, which keeps an invalid value in view.
    if (hdr->code == TCN_SELCHANGING) {
        if (VxDelayTimer().fnIsOwner(this))
            VxDelayTimer().fnReset();
        CObjStylePage* page = fnGetCurPage();
        const int f = page ? page->fnCollect(TRUE) : VXCOLLECT_UNCHANGED;
        if (f & VXCOLLECT_CHANGED) {
            page->fnSetModified(FALSE, 0);
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_VX_PAGECHANGE, IDC_STYLE_TAB, 0);
        }
        *pResult = (f & VXCOLLECT_INVALID) ? 1 : 0;
        // Hidden here because at TCN_SELCHANGE the new tab is already current.
        if (!(f & VXCOLLECT_INVALID) && page)
            page->ShowWindow(SW_HIDE);
        return TRUE;
    }
    if (hdr->code == TCN_SELCHANGE) {
        if (CWnd* parent = GetParent())
            if (CFrameWnd* frame = parent->GetParentFrame())
                frame->BringWindowToTop();
        fnShowPage(fnGetCurSel());
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

// Goes past CDialog's version, leaving the dialog keys to the window that hosts the sheet.
BOOL CzStylePSheet::PreTranslateMessage(MSG* pMsg) {
    return CWnd::PreTranslateMessage(pMsg);
}

// Empty, because CDialog's versions would end the dialog, and an embedded sheet must not close on
// Enter or Escape.
void CzStylePSheet::OnOK() {}

void CzStylePSheet::OnCancel() {}
