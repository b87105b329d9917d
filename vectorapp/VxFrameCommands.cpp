// The main frame's commands: the web pages and the media player, window
// arrangement and Close All, and the two full-screen modes.

#include "platform/kernel/Handles.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Process.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/user/User.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxApp.h"
#include "vectorapp/document/VxChild.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxView.h"

namespace {

// The version keys of the Help menu's web pages: the suite maker's home
// page, the suite's home page and technical support.
const char* WebKey(UINT nID) {
    switch (nID) {
    case ID_VX_WEB_MAKER:
        return "ZLHOME";
    case ID_VX_WEB_SUITE:
        return "PDHOME";
    case ID_VX_WEB_SUPPORT:
        return "TSURL";
    default:
        return nullptr;
    }
}

} // namespace

// Turns the menu id into a version key and reads the address under that key from the running
// module. An unknown id, a failed lookup or an empty value ends quietly; the user gets a message
// only when the address was found but could not be opened.
void CMainFrame::OnWebPage(UINT nID) {
    const char* key = WebKey(nID);
    if (!key)
        return;
    char module[MAX_PATH] = {0};
    ::GetModuleFileNameA(AfxGetInstanceHandle(), module, sizeof module);
    char address[2048] = {0};
    if (!z32CfgGetVersionValue(module, key, address, sizeof address) || !address[0])
        return;
    // The address goes to the desktop's opener as one argument: no shell,
    // no command line made from it.
    if (!kn::OpenAddress(address))
        ShowMessageById(m_hWnd, IDS_NO_BROWSER, 0, VXERR_FRAME, 1, 0);
}

void CMainFrame::OnMediaPlayer() {
    // Tried in this order; the first one that starts ends the search.
    static const char* const kPlayers[] = {"mplayer", "mplay32"};
    for (const char* name : kPlayers) {
        const std::string program = kn::FindProgramOnPath(name);
        if (program.empty())
            continue;
        PROCESS_INFORMATION info{};
        // A program that is found but does not start falls through to the next name. Both handles
        // are closed at once because nothing waits for the player, and closing them does not stop
        // it.
        if (kn::StartProcess(program, {name}, "", &info)) {
            ::CloseHandle(info.hThread);
            ::CloseHandle(info.hProcess);
            return;
        }
    }
    ShowMessageById(m_hWnd, IDS_NO_PLAYER, 0, VXERR_FRAME, 2, 0);
}

// Safe to call with no mode on, since both full-screen methods return at once when the state
// already matches.
void CMainFrame::fnCancelModes() {
    if (CVxView* view = VxCurrentView())
        CVxView::fnCurTool()->fnOnCancelMode(view);
    fnFullScreenView(FALSE);
    fnFullScreenFrame(FALSE);
}

void CMainFrame::OnWindowArrange(UINT nID) {
    // The modes end first because the full-screen view has moved the frame and maximized a child,
    // and leaving it later would put old placements over the new arrangement.
    fnCancelModes();
    switch (nID) {
    case ID_WINDOW_CASCADE:
        MDICascade(MDITILE_SKIPDISABLED);
        break;
    case ID_WINDOW_TILE_HORZ:
        MDITile(MDITILE_HORIZONTAL);
        break;
    case ID_WINDOW_TILE_VERT:
        MDITile(MDITILE_VERTICAL);
        break;
    case ID_WINDOW_ARRANGE:
        MDIIconArrange();
        break;
    default:
        break;
    }
}

void CMainFrame::OnCloseAll() {
    fnCancelModes();
    // SaveAllModified asks about changed documents before one is closed, and a cancelled question
    // leaves them open. It must come first, because CloseAllDocuments does not ask.
    CDocTemplate* tmpl = VxApp()->m_pTemplate;
    if (!tmpl || !tmpl->SaveAllModified())
        return;
    tmpl->CloseAllDocuments(FALSE);
}

void CMainFrame::fnGetMDIClientRect(RECT* pRect) const {
    ::GetWindowRect(m_hWndMDIClient, pRect);
}

// Measures how far the frame window reaches beyond the MDI client on each side and adds the sizing
// border. With the window's left at 0, the client's at 6 and fx 4, the left border is 10; visible
// rulers bring it back to 6.
CRect CMainFrame::fnFullScreenBorders() const {
    CRect window, client;
    GetWindowRect(&window);
    ::GetWindowRect(m_hWndMDIClient, &client);
    const int fx = ::GetSystemMetrics(SM_CXFRAME), fy = ::GetSystemMetrics(SM_CYFRAME);
    CRect borders(client.left - window.left + fx, client.top - window.top + fy, window.right - client.right + fx,
                  window.bottom - client.bottom + fy);
    CVxView* view = VxCurrentView();
    if (view && view->m_bShowRulers)
        borders.left -= fx;
    return borders;
}

void CMainFrame::fnFullScreenView(BOOL bOn) {
    // Reduced to 0 or 1 for the comparison below. A repeated call must stop there, or the saved
    // placements would be overwritten with full-screen ones.
    bOn = bOn ? TRUE : FALSE;
    if (bOn == (m_bViewFullScreen != 0))
        return;
    if (bOn) {
        // Windows requires length to be set before GetWindowPlacement. This is taken before the
        // restore below, so it also remembers a maximized frame.
        m_placeView.length = sizeof m_placeView;
        GetWindowPlacement(&m_placeView);
        CVxView* view = VxCurrentView();
        m_pFullChild = view ? view->GetParentFrame() : nullptr;
        if (m_pFullChild) {
            m_placeChild.length = sizeof m_placeChild;
            m_pFullChild->GetWindowPlacement(&m_placeChild);
            // Set before maximizing, so that messages sent during MDIMaximize already find it on.
            CVxMDIChild::s_bFullScreen = TRUE;
            MDIMaximize(m_pFullChild);
        }
        if (IsZoomed())
            ShowWindow(SW_RESTORE);
        const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
        // The frame first takes the plain screen size so that the borders are measured in that
        // layout.
        SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
        m_rcFullBorders = fnFullScreenBorders();
        // The flag and m_rcFullBorders must be set before the next SetWindowPos, since
        // OnGetMinMaxInfo uses them to allow a window larger than the screen. With a 1024x768
        // screen and borders 10, 60, 10, 30, the window goes to -10, -60 and measures 1044x858.
        m_bViewFullScreen = TRUE;
        SetWindowPos(nullptr, -m_rcFullBorders.left, -m_rcFullBorders.top,
                     cx + m_rcFullBorders.left + m_rcFullBorders.right,
                     cy + m_rcFullBorders.top + m_rcFullBorders.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // Cleared before the placement is put back, so that OnGetMinMaxInfo gives the ordinary limits
    // again.
    m_bViewFullScreen = FALSE;
    CVxMDIChild::s_bFullScreen = FALSE;
    SetWindowPlacement(&m_placeView);
    CVxView* view = VxCurrentView();
    // The saved pointer is compared with the current view's frame before it is used, so a child
    // closed in the meantime is not touched.
    if (m_pFullChild && view && view->GetParentFrame() == m_pFullChild && ::IsWindow(m_pFullChild->m_hWnd)) {
        m_pFullChild->SetWindowPlacement(&m_placeChild);
        m_pFullChild->ShowWindow(m_placeChild.showCmd);
    }
    m_pFullChild = nullptr;
}

void CMainFrame::fnFullScreenFrame(BOOL bOn) {
    bOn = bOn ? TRUE : FALSE;
    if (bOn == (m_bFrameFullScreen != 0))
        return;
    if (bOn) {
        m_placeFrame.length = sizeof m_placeFrame;
        GetWindowPlacement(&m_placeFrame);
        if (IsZoomed())
            ShowWindow(SW_RESTORE);
        const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
        SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
        // Kept for OnGetMinMaxInfo; the position itself comes from the client origin below.
        m_rcFullBorders = fnFullScreenBorders();
        m_bFrameFullScreen = TRUE;
        // The client area, not the window, covers the screen.
        CPoint origin(0, 0);
        ClientToScreen(&origin);
        CRect window;
        GetWindowRect(&window);
        // The caption, menu and border sizes at the left and top. If the client starts at 4, 42 in
        // a window at 0, 0, the window moves to -4, -42; a window 1024 wide with a client of 1016
        // grows to 1032.
        const int dx = origin.x - window.left, dy = origin.y - window.top;
        CRect client;
        GetClientRect(&client);
        SetWindowPos(nullptr, -dx, -dy, cx + window.Width() - client.Width(), cy + window.Height() - client.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SetForegroundWindow();
        return;
    }
    m_bFrameFullScreen = FALSE;
    SetWindowPlacement(&m_placeFrame);
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* pMMI) {
    CMDIFrameWnd::OnGetMinMaxInfo(pMMI);
    if (!m_bViewFullScreen && !m_bFrameFullScreen)
        return;
    // Either mode lets the window grow beyond the screen by its borders.
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    const CRect& b = m_rcFullBorders;
    // The same sum as in fnFullScreenView: 1024 with borders of 10 and 10 gives 1044.
    pMMI->ptMaxSize.x = pMMI->ptMaxTrackSize.x = cx + b.left + b.right;
    pMMI->ptMaxSize.y = pMMI->ptMaxTrackSize.y = cy + b.top + b.bottom;
    pMMI->ptMaxPosition.x -= b.left;
    pMMI->ptMaxPosition.y -= b.top;
}
