/*
 * Runs the bar that holds four pages behind a tab control and shows one of them at a time.
 * Creating the bar window leads into OnCreate, which makes the tab control, then the pages, then
 * one tab per page, so tab index and page index are the same number. Tab clicks and menu commands
 * both end in fnSetCurPageNo, which moves m_nCurPage unless the page being left holds an invalid
 * field. The compact state lives in the pages, and PageSize, CalcFixedLayout and OnSize read it
 * from the current one, so it must change there before any layout is done.
 */
#include "colour/swatchbar/ColorPalette.h"

#include <cstring>
#include <new>
#include <string>

#include "colour/swatchbar/CustomPage.h"
#include "colour/swatchbar/MapWashPages.h"
#include "colour/swatchbar/PaletteFile.h"
#include "colour/swatchbar/SwatchPage.h"
#include "platform/kernel/Modules.h"
#include "platform/mfc/CDataExchange.h"
#include "platform/mfc/CDockBar.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CMenu.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/Resources.h"
#include "platform/user/User.h"

namespace {

// A static of this code lies inside the module the code is linked into, so its address finds that
// module's resources rather than those of the host program.
HINSTANCE Self() {
    static int anchor;
    return kn::ModuleFromAddress(&anchor);
}

// The buffer starts zeroed, so a missing string gives empty text; a string over 255 characters is
// cut.
std::string LoadText(UINT id) {
    char text[256] = {0};
    LoadStringA(Self(), id, text, sizeof text);
    return text;
}

char g_helpFile[MAX_PATH] = {0};

// Turns a failed allocation into an error record and a null pointer, which OnCreate can test. The
// place number tells the four calls apart in the record; other exceptions pass through.
template <typename Page> CColorPalPageDlg* NewPage(int place) {
    try {
        return new Page;
    } catch (const std::bad_alloc&) {
        c32SetDLLErrInfo(nullptr, 1001, 2, SWATCHBAR_MODULE, 1, place);
        return nullptr;
    }
}

} // namespace

// Until OnCreate has stored a full path, or if that path was too long to store, the bare file name
// is returned.
const char* gfnGetHelpFile() {
    return g_helpFile[0] ? g_helpFile : "swatchbar.hlp";
}

IMPLEMENT_DYNAMIC(CzColorPalette, CzDialogBar)

BEGIN_MESSAGE_MAP(CzColorPalette, CzDialogBar)
ON_MESSAGE(ZFC_COMMNOTIFY, OnZFCCommNotify)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_INITMENUPOPUP()
ON_COMMAND_RANGE(ID_SWATCH_PAGE_MAP, ID_SWATCH_COMPACT, OnPopupMenuCmd)
ON_UPDATE_COMMAND_UI_RANGE(ID_SWATCH_PAGE_MAP, ID_SWATCH_PAGE_CUSTOM, OnUpdateMenu)
END_MESSAGE_MAP()

CzColorPalette::CzColorPalette() = default;

// The pages and the tab control are children of the bar, so their windows go first, while their
// objects still exist. Each pointer is cleared after the delete because destroying the bar can
// still send messages to handlers that look at m_pages.
CzColorPalette::~CzColorPalette() {
    for (CColorPalPageDlg*& page : m_pages) {
        if (page && page->m_hWnd)
            page->DestroyWindow();
        delete page;
        page = nullptr;
    }
    if (m_tab.m_hWnd)
        m_tab.DestroyWindow();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CzColorPalette::fnCreate(CFrameWnd* pFrame, int nCreateFlag) {
    // Must be set before Create: OnCreate runs inside that call and passes the flag on to the
    // pages.
    m_nCreateFlag = nCreateFlag;
    if (!Create(pFrame, IDD_SWATCH_BAR,
                WS_CHILD | CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_FLYBY | CBRS_TOOLTIPS, IDD_SWATCH_BAR))
        return FALSE;
    ShowWindow(SW_HIDE); // the host shows it
    m_tab.SetFont(GetFont());
    // The bar starts full-sized, and in that state it may dock at no side; fnSetCompacted changes
    // this along with the mode.
    EnableDocking(0);
    SetWindowText(LoadText(IDS_SWATCH_TITLE).c_str());
    gfnGetPaletteCursor();
    return TRUE;
}

// Returning -1 makes the window creation fail. Pages made up to then stay in m_pages and are freed
// by the destructor.
int CzColorPalette::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CzDialogBar::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (!g_helpFile[0]) {
        char path[MAX_PATH] = {0};
        GetModuleFileNameA(nullptr, path, sizeof path);
        char* slash = std::strrchr(path, '/');
        // keep counts the folder with its closing slash: "/opt/app/host" gives 9, so the file name
        // is copied in right after "/opt/app/". Without a slash it is 0 and the bare name is
        // stored.
        const size_t keep = slash ? static_cast<size_t>(slash - path + 1) : 0;
        // The strict comparison leaves room for the terminating null.
        if (keep + std::strlen("swatchbar.hlp") < sizeof g_helpFile) {
            std::memcpy(g_helpFile, path, keep);
            std::strcpy(g_helpFile + keep, "swatchbar.hlp");
        }
    }
    if (!m_tab.Create(WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | WS_CLIPSIBLINGS | TCS_TOOLTIPS,
                      CRect(0, 0, 0, 0), this, IDC_SWATCH_TAB))
        return -1;
    // Each page is made only if the one before it was, so a non-null m_pages[3] proves that all
    // four exist. OnSize relies on this too.
    m_pages[0] = NewPage<CColorPalMapDlg>(2);
    if (m_pages[0])
        m_pages[1] = NewPage<CColorPalWashDlg>(4);
    if (m_pages[1])
        m_pages[2] = NewPage<CColorPalSwatchDlg>(6);
    if (m_pages[2])
        m_pages[3] = NewPage<CColorPalCustomDlg>(8);
    if (!m_pages[3])
        return -1;
    for (int i = 0; i < 4; ++i) {
        if (!m_pages[i]->fnCreatePage(this, i, FALSE, m_nCreateFlag))
            return -1;
        TCITEM item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        // The title ids follow one another in page order: i = 2 loads 3223. The text is a named
        // variable because pszText points into it until InsertItem returns.
        std::string text = LoadText(IDS_SWATCH_TAB_MAP + i).substr(0, 32);
        item.pszText = text.data();
        item.iImage = -1;
        if (m_tab.InsertItem(i, &item) < 0)
            return -1;
    }
    m_nCurPage = 0;
    m_tab.SetCurSel(0);
    m_pages[0]->ShowWindow(SW_SHOW);
    return 0;
}

// OnCreate has normally made the tab control already; attaching is left for the case where m_tab
// has no window yet, since one object cannot hold two.
void CzColorPalette::DoDataExchange(CDataExchange* pDX) {
    CzDialogBar::DoDataExchange(pDX);
    if (!m_tab.m_hWnd)
        DDX_Control(pDX, IDC_SWATCH_TAB, m_tab);
}

// The fixed size stands in while the current page has no window, so that a layout can be worked
// out during creation.
CSize CzColorPalette::PageSize() const {
    const CColorPalPageDlg* page = m_pages[m_nCurPage];
    return page && page->m_hWnd ? page->fnGetPageSize() : CSize(216, 144);
}

// The current page answers for the bar, because fnSetCompacted switches the four pages together.
BOOL CzColorPalette::fnIsCompacted() {
    return m_pages[m_nCurPage] ? m_pages[m_nCurPage]->fnIsCompacted() : FALSE;
}

CSize CzColorPalette::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    const CSize page = PageSize();
    if (fnIsCompacted()) {
        m_sizeDefault = CSize(page.cx + 4, page.cy + 4);
    } else {
        CRect rect(0, 0, page.cx, page.cy);
        // With TRUE, AdjustRect grows the page area to the tab control around it. The 8 added
        // below is a margin of 4 on each side, matching the offset at which OnSize puts the tab
        // control.
        if (m_tab.m_hWnd)
            m_tab.AdjustRect(TRUE, &rect);
        m_sizeDefault = CSize(rect.Width() + 8, rect.Height() + 8);
    }
    return CzDialogBar::CalcFixedLayout(bStretch, bHorz);
}

void CzColorPalette::OnSize(UINT nType, int cx, int cy) {
    CzDialogBar::OnSize(nType, cx, cy);
    // WM_SIZE can arrive while the bar is still being created; the last page is tested because it
    // is made last.
    if (!m_tab.m_hWnd || !m_pages[3] || !m_pages[3]->m_hWnd)
        return;
    // The compact area is fixed, 53 by 298 at (2, 2), and does not depend on cx and cy.
    CRect pageRect(2, 2, 55, 300);
    if (!fnIsCompacted()) {
        const CSize page = PageSize();
        CRect rect(0, 0, page.cx, page.cy);
        m_tab.AdjustRect(TRUE, &rect);
        m_tab.SetWindowPos(nullptr, 4, 4, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        m_tab.GetClientRect(&pageRect);
        m_tab.AdjustRect(FALSE, &pageRect);
        // The pages are children of the bar, not of the tab control, so the area must be turned
        // into the bar's coordinates.
        m_tab.MapWindowPoints(this, &pageRect);
    }
    // Hidden pages are placed too, so a page switch needs no new layout. They go to the top of the
    // window order because the tab control is a sibling that covers the same area.
    for (CColorPalPageDlg* page : m_pages)
        page->SetWindowPos(&CWnd::wndTop, pageRect.left, pageRect.top, pageRect.Width(), pageRect.Height(),
                           SWP_NOACTIVATE);
}

void CzColorPalette::fnSetCurPageNo(int nPage) {
    if (nPage == m_nCurPage || nPage < 0 || nPage > 3)
        return;
    CColorPalPageDlg* current = m_pages[m_nCurPage];
    // After a click the tab control has already moved its selection, so it is set back to the page
    // that stays.
    if (current->fnIsInvalid()) {
        m_tab.SetCurSel(m_nCurPage);
        current->fnReportInvalid();
        return;
    }
    current->ShowWindow(SW_HIDE);
    m_nCurPage = nPage;
    m_pages[nPage]->ShowWindow(SW_SHOW);
    // Needed when the switch comes from the menu or the host. SetCurSel sends no TCN_SELCHANGE, so
    // OnNotify is not entered again.
    m_tab.SetCurSel(nPage);
}

void CzColorPalette::fnSetCompacted(BOOL bCompact) {
    // Reduced to TRUE or FALSE so that a value such as 2 does not count as a change from TRUE.
    bCompact = bCompact ? TRUE : FALSE;
    if (bCompact == fnIsCompacted())
        return;
    if (bCompact && m_pages[m_nCurPage]->fnIsInvalid()) {
        m_pages[m_nCurPage]->fnReportInvalid();
        return;
    }
    // The pages change first, since the layout calls below ask them for the state and size.
    for (CColorPalPageDlg* page : m_pages)
        page->fnSetCompacted(bCompact);
    m_tab.ShowWindow(bCompact ? SW_HIDE : SW_SHOW);
    EnableDocking(bCompact ? CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT : 0);
    // Called for m_sizeDefault, which it recomputes for the new state; the returned size is not
    // needed.
    CalcFixedLayout(TRUE, TRUE);
    SetWindowPos(nullptr, 0, 0, m_sizeDefault.cx, m_sizeDefault.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The pages lay themselves out again for the new state.
    for (CColorPalPageDlg* page : m_pages) {
        CRect r;
        page->GetClientRect(&r);
        // Sent by hand because the system sends WM_SIZE only when a window's size really changes.
        page->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.Width(), r.Height()));
    }
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // A full-sized bar may not stay docked, so leaving compact mode while docked makes it float.
    if (!bCompact && m_pDockBar && !IsFloating() && m_pDockContext)
        m_pDockContext->ToggleDocking();
    // Asked again because the toggle above may just have made the bar float; the frame around it
    // must then fit the new size.
    if (IsFloating())
        if (CFrameWnd* frame = GetParentFrame())
            frame->RecalcLayout();
}

BOOL CzColorPalette::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == IDC_SWATCH_TAB && header->code == TCN_SELCHANGE) {
        const int selected = m_tab.GetCurSel();
        if (selected != m_nCurPage) {
            // Where the focus was before the old page hid.
            const bool onTabs = ::GetFocus() == m_tab.m_hWnd;
            if (CFrameWnd* frame = GetParentFrame())
                frame->BringWindowToTop();
            fnSetCurPageNo(selected);
            // The switch may have been refused, so the page is compared again. Focus stays on the
            // tabs if it was there, which lets the arrow keys go on moving along them.
            if (m_nCurPage == selected && !onTabs)
                ::SetFocus(reinterpret_cast<HWND>(zfcRunCallBack(0, 0, 0, 0)));
        }
    }
    return CzDialogBar::OnNotify(wParam, lParam, pResult);
}

INT_PTR CzColorPalette::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    const CColorPalPageDlg* page = m_pages[m_nCurPage];
    if (page && page->m_hWnd) {
        CRect area;
        page->GetWindowRect(&area);
        ScreenToClient(&area);
        if (area.PtInRect(point)) {
            // The page expects a point relative to itself: with the page at (8, 30), the bar's
            // point (20, 50) becomes (12, 20).
            const CPoint inPage(point.x - area.left, point.y - area.top);
            const INT_PTR hit = page->OnToolHitTest(inPage, pTI);
            if (hit > 0 && pTI)
                pTI->hwnd = m_hWnd;
            return hit;
        }
    }
    return CzDialogBar::OnToolHitTest(point, pTI);
}

LRESULT CzColorPalette::OnZFCCommNotify(WPARAM wParam, LPARAM lParam) {
    const UINT code = HIWORD(wParam);
    if (code == 9 || code == 12) {
        // Codes 9 and 12 go down to every level of child windows and stop here; other codes go to
        // the base class.
        SendMessageToDescendants(ZFC_COMMNOTIFY, wParam, lParam, TRUE, TRUE);
        return 0;
    }
    return CzDialogBar::OnZFCCommNotify(wParam, lParam);
}

void CzColorPalette::OnPopupMenuCmd(UINT nID) {
    // The page commands are consecutive, so subtracting the first gives the page index; an index
    // outside 0 to 3 is ignored by fnSetCurPageNo.
    if (nID == ID_SWATCH_COMPACT)
        fnSetCompacted(!fnIsCompacted());
    else
        fnSetCurPageNo(static_cast<int>(nID) - ID_SWATCH_PAGE_MAP);
}

void CzColorPalette::OnUpdateMenu(CCmdUI* pCmdUI) {
    pCmdUI->SetRadio(static_cast<int>(pCmdUI->m_nID) - ID_SWATCH_PAGE_MAP == m_nCurPage);
}

// Marks the current page as a popup opens. Items are found by id, so a popup without the page
// commands stays as it is.
void CzColorPalette::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu) {
    if (!bSysMenu && pPopupMenu)
        pPopupMenu->CheckMenuRadioItem(ID_SWATCH_PAGE_MAP, ID_SWATCH_PAGE_CUSTOM,
                                       ID_SWATCH_PAGE_MAP + m_nCurPage, MF_BYCOMMAND);
}
