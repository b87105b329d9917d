// The main frame's menus: the Edit and View menus prepared as they open,
// the status prompts of their popups and of the suite's entries, help
// contents, the About box and the suite's own commands.

#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CMenu.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/suite/z32comm/Help.h"
#include "platform/user/User.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxApp.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxView.h"

namespace {

// Positions of the popups in the Edit and View menus.
constexpr int kPastePopup = 6;
// Positions count from 0 and include separators, so a change to the menu resource must be matched
// here.
constexpr int kZoomInPopup = 1;
constexpr int kZoomOutPopup = 2;
constexpr int kFitByPopup = 4;
constexpr int kDocColorPopup = 11;
constexpr int kStartColorPopup = 1;

// The first id of a menu also tells OnInitMenuPopup which menu is opening, so the first item of
// Edit and of View must keep its id.
constexpr UINT kEditFirst = 33101;
constexpr UINT kEditLast = 33200;
constexpr UINT kViewFirst = 33201;
constexpr UINT kFitByPrompt = 33340;
constexpr UINT kColorPalettePrompt = 33223;
constexpr UINT kPastePrompt = 57637; // the standard Paste command's

// Works by position because an item that opens a popup has no command id of its own.
void EnablePopup(HMENU menu, int position, bool on) {
    ::EnableMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
}

// The item of the zoom list that fits the window at a factor.
UINT FitByCommand(int nZoom) {
    // Factor -2 gives 33347, 1 gives 33348 and 2 gives 33349. Factors 0 and -1 would give 33349
    // and 33348 again, so fnPrepareViewMenu leaves them out.
    return static_cast<UINT>(nZoom <= 0 ? nZoom + 33349 : nZoom + 33347);
}

} // namespace

// Needs both a text undo manager in the document and the text tool as the current tool; a null
// view gives FALSE.
BOOL VxTextEditing(CVxView* pView) {
    CVxDoc* doc = pView ? pView->GetDocument() : nullptr;
    return doc && doc->m_pTextUndoMgr && CVxView::fnCurTool()->m_nToolId == VXTOOL_TEXT;
}

void CMainFrame::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
    HMENU menu = pPopupMenu ? pPopupMenu->GetSafeHmenu() : nullptr;
    // The system menu and a missing handle give 0, which matches neither menu.
    const UINT first = menu && !bSysMenu ? ::GetMenuItemID(menu, 0) : 0;
    if (first == kEditFirst) {
        // The Edit menu does not reach the base class; fnPrepareEditMenu updates its items itself.
        fnPrepareEditMenu(pPopupMenu);
        return;
    }
    // For the View menu the base class goes first, so that its own update pass cannot undo the
    // popup states set afterwards.
    CMDIFrameWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
    if (first == kViewFirst)
        fnPrepareViewMenu(pPopupMenu);
}

void CMainFrame::fnPrepareEditMenu(CMenu* pMenu) {
    CVxView* view = VxCurrentView();
    // A drag of the view is not interrupted by its menu.
    if (view && ::GetCapture() == view->m_hWnd)
        return;
    EndToolAction(TRUE);
    HMENU menu = pMenu->GetSafeHmenu();
    bool paste = false;
    // Without a view, or while another program holds the clipboard open, paste stays false and the
    // popup is grayed.
    if (view && ::OpenClipboard(view->m_hWnd)) {
        paste = IsObjectClipboardAvailable() != FALSE;
        ::CloseClipboard();
    }
    if (VxTextEditing(view)) {
        EnablePopup(menu, kPastePopup, false);
        return;
    }
    EnablePopup(menu, kPastePopup, paste);
    // Does the base class's update pass for the Edit commands alone. Separators have id 0 and
    // popups 0xFFFFFFFF, so both fall outside the range and the popup state set above stays.
    CCmdUI state;
    state.m_pMenu = pMenu;
    state.m_nIndexMax = static_cast<UINT>(::GetMenuItemCount(menu));
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = ::GetMenuItemID(menu, static_cast<int>(state.m_nIndex));
        if (state.m_nID < kEditFirst || state.m_nID > kEditLast)
            continue;
        state.m_pSubMenu = nullptr;
        // TRUE grays an item that has no handler.
        state.DoUpdate(this, TRUE);
    }
}

void CMainFrame::fnPrepareViewMenu(CMenu* pMenu) {
    HMENU menu = pMenu->GetSafeHmenu();
    CVxView* view = VxCurrentView();
    // With no view the range stays 1 to 1, which grays both zoom popups.
    int lowest = 1, highest = 1;
    if (view)
        view->fnGetZoomRange(&lowest, &highest);
    // Factors above 1 enable the Zoom In popup, and factors of 0 or below the Zoom Out popup.
    EnablePopup(menu, kZoomInPopup, view && highest > 1);
    EnablePopup(menu, kZoomOutPopup, view && lowest <= 0);
    HMENU fitBy = ::GetSubMenu(menu, kFitByPopup);
    if (!view || !fitBy) {
        EnablePopup(menu, kFitByPopup, false);
        return;
    }
    // The list is built anew at each opening. Position 0 is deleted repeatedly because the
    // remaining items move up.
    while (::GetMenuItemCount(fitBy) > 0)
        ::DeleteMenu(fitBy, 0, MF_BYPOSITION);
    view->fnGetFitZoomRange(&lowest, &highest);
    // An empty range means no factor fits, so the popup and the Fit in Window command are both
    // grayed.
    if (highest < lowest) {
        EnablePopup(menu, kFitByPopup, false);
        ::EnableMenuItem(menu, ID_VX_FIT_WINDOW, MF_BYCOMMAND | MF_GRAYED);
        return;
    }
    // The resource menu serves only as a source of item texts; AppendMenuA copies them, so it can
    // be destroyed after the loop.
    CMenu list;
    const bool listed = list.LoadMenu(IDR_ZOOM_LIST) != FALSE;
    HMENU items = listed ? ::GetSubMenu(list.GetSafeHmenu(), 0) : nullptr;
    bool appended = false;
    // Runs from the largest factor down: a range of -3 to 2 lists 2, 1, -2, -3.
    for (int zoom = highest; zoom >= lowest; --zoom) {
        if (zoom == 0 || zoom == -1)
            continue;
        const UINT id = FitByCommand(zoom);
        char text[64] = {0};
        appended = items && ::GetMenuStringA(items, id, text, sizeof text, MF_BYCOMMAND) > 0 &&
                   ::AppendMenuA(fitBy, MF_STRING, id, text);
    }
    if (listed)
        list.DestroyMenu();
    EnablePopup(menu, kFitByPopup, appended);
}

void CMainFrame::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
    CVxApp* app = VxApp();
    if (app)
        app->m_nPendingHelpId = 0;
    // Windows reports a closed menu with flags 0xFFFF and no menu handle; these flags also contain
    // MF_POPUP, hence the separate test.
    const bool closed = nFlags == 0xFFFF && !hSysMenu;
    // For a popup, nItemID is its position and hSysMenu the menu that holds it, not an id and the
    // system menu.
    if (!closed && (nFlags & MF_POPUP)) {
        UINT prompt = 0;
        const int position = static_cast<int>(nItemID);
        if (hSysMenu && hSysMenu == m_hMenuEdit && position == kPastePopup)
            prompt = kPastePrompt;
        else if (hSysMenu && hSysMenu == m_hMenuView)
            prompt = position == kZoomInPopup    ? ID_VX_ZOOM_IN
                     : position == kZoomOutPopup ? ID_VX_ZOOM_OUT
                     : position == kFitByPopup   ? kFitByPrompt
                     : position == kDocColorPopup ? kColorPalettePrompt
                                                  : 0;
        else if (hSysMenu && hSysMenu == m_hMenuStartView && position == kStartColorPopup)
            prompt = kColorPalettePrompt;
        if (prompt) {
            // The base class has no prompt for a popup, so the tracked id and the text are set
            // here and its handler is skipped.
            m_nIDTracking = prompt;
            SetMessageText(prompt);
            return;
        }
    }
    // The suite's entries are prompted by the suite (GetMessageString).
    if (app && !closed && !(nFlags & MF_POPUP) && !(nItemID >= Z32CFG_FIRST_COMMAND && nItemID <= 60049))
        app->m_nPendingHelpId = nItemID;
    CMDIFrameWnd::OnMenuSelect(nItemID, nFlags, hSysMenu);
}

void CMainFrame::GetMessageString(UINT nID, CString& rMessage) const {
    // Ids of the suite's range are looked up in the suite first; when it has no text, the base
    // class answers.
    if (nID >= Z32CFG_FIRST_COMMAND && nID <= 60049) {
        char text[260] = {0};
        if (z32CfgGetMenuHelp(nID, text, sizeof text) > 0) {
            rMessage = text;
            return;
        }
    }
    CMDIFrameWnd::GetMessageString(nID, rMessage);
}

void CMainFrame::OnHelpContents() {
    CVxApp* app = VxApp();
    const std::string file = app ? app->fnHelpFile() : std::string();
    z32MyWinHelp(m_hWnd, file.c_str(), HELP_FINDER, 0);
}

void CMainFrame::OnAbout() {
    z32CfgAbout(AfxGetInstanceHandle(), VxRcGetModule(), m_hWnd);
}

void CMainFrame::OnSuiteCommand(UINT nID) {
    z32CfgMenuCommand(AfxGetInstanceHandle(), nID);
}

// Stores the popups that OnMenuSelect compares against: Edit and View at positions 1 and 2 of the
// document menu, View at 1 of the start menu. It must be called again if those menus are replaced.
// A missing menu gives a null handle, which OnMenuSelect ignores.
void CMainFrame::fnSetMenus(HMENU hDocMenu, HMENU hStartMenu) {
    m_hMenuEdit = hDocMenu ? ::GetSubMenu(hDocMenu, 1) : nullptr;
    m_hMenuView = hDocMenu ? ::GetSubMenu(hDocMenu, 2) : nullptr;
    m_hMenuStartView = hStartMenu ? ::GetSubMenu(hStartMenu, 1) : nullptr;
}
