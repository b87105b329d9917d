/*
 * Builds the paint program's main window and ties its bars, gallery window and active view
 * together. OnCreate makes the bars hidden or in default places, and fnLayoutBars then docks,
 * floats and shows them from the stored settings, so it needs a frame whose creation has
 * succeeded. While the window lives, notices go out through fnBroadcast and questions come in
 * through fnCommNotify. Command lines from other copies are queued by fnReceiveHandOver, and
 * dropped files are opened directly. OnClose stores the layout while the windows still exist, and
 * OnDestroy then takes the parts down in a fixed order.
 */
#include "paintapp/document/MainFrm.h"
#include "paintapp/dialogs/strip/FloatFrame.h"

#include <cmath>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "effects/filtercatalog/FilterCatalog.h"
#include "gallery/windows/CHoardWnd.h"
#include "paintapp/dialogs/MacroBarsDlgs.h"
#include "paintapp/document/FrbApp.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbPrint.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/OpenRequest.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/Tool.h"
#include "platform/kernel/Modules.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CMenu.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32base/Queue.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/IconButtons.h"
#include "platform/suite/z32fido/Z32Fido.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/SysColor.h"
#include "platform/user/Drops.h"
#include "platform/user/Messages.h"
#include "platform/user/User.h"

extern char** environ;

int CMainFrame::s_nFailStep = -1;

namespace {

// Set early in OnCreate and cleared at the end of OnDestroy, so FrbMainFrame gives null outside
// that span and callers have to allow for it.
CMainFrame* g_mainFrame = nullptr;
constexpr int kModule = 14005;

// The view's mapping callbacks of the selection library.
void CALLBACK SelRect(void* pObject, POINT* pFirst, POINT* pSecond, int, int bSize) {
    auto* view = static_cast<CFrbView*>(pObject);
    if (!view)
        return;
    // Two kinds of input: with bSize 0 the pair are positions and go through the view's full
    // image-to-client mapping; otherwise they are extents, which are only scaled, because an
    // origin offset would falsify a width or height.
    if (!bSize) {
        *pFirst = view->fnImageToClient(*pFirst);
        *pSecond = view->fnImageToClient(*pSecond);
        return;
    }
    for (POINT* p : {pFirst, pSecond}) {
        // Mode 2 shrinks and mode 1 enlarges. With factor 4 an extent of 40 becomes 10 in mode 2
        // and 160 in mode 1. The division drops the remainder, so an extent of 3 becomes 0. Other
        // modes leave the extent as it is.
        if (view->m_zoom.nMode == 2) {
            p->x /= view->m_zoom.nFactor;
            p->y /= view->m_zoom.nFactor;
        } else if (view->m_zoom.nMode == 1) {
            p->x *= view->m_zoom.nFactor;
            p->y *= view->m_zoom.nFactor;
        }
    }
}

// The opposite direction to SelRect: client points become image points, written back into the
// caller's array. A null view or a count of 0 leaves the array untouched.
void CALLBACK SelPoints(void* pObject, POINT* pPoints, int nCount) {
    auto* view = static_cast<CFrbView*>(pObject);
    for (int i = 0; view && i < nCount; ++i)
        pPoints[i] = view->fnClientToImage(pPoints[i]);
}

} // namespace

CMainFrame* FrbMainFrame() {
    return g_mainFrame;
}

// The first string is both the program to look up on PATH and the child's argv[0]. The result
// tells only whether the start succeeded; the program's exit status is discarded.
int FrbRunProgram(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty())
        return 0;
    // These pointers borrow the strings of args, which must therefore stay alive and unchanged
    // until the spawn call has returned. The child gets its own copy.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument list has no count, so the null pointer is what ends it.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns an error number directly, 0 for success, and is not checked through
    // errno.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    // Not waited for; reaped when it ends so that it leaves no zombie.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return 1;
}

const UINT kFrbToolBarButtons[FRB_TOOLBAR_BUTTONS] = {
    57600, 57601, 33001, 57603, ID_SEPARATOR, 33003, 33006, ID_SEPARATOR, 33101, 33102, ID_SEPARATOR, 33104, 33105,
    33106, ID_SEPARATOR, 33117, 33123, ID_SEPARATOR, 33202, 33203, ID_SEPARATOR, 33334, 33306, 33302, 33307, 33335};

// Picks the strip by size and colour mode, then makes each button 7 pixels larger than its picture
// both ways: 31 x 29 for the big ones, 23 x 22 for the small. A missing strip returns before the
// bar is changed.
BOOL FrbLoadToolBarButtons(CToolBar& bar, BOOL bBig, int nColourMode) {
    const UINT id = nColourMode == 2 ? (bBig ? 153 : 154) : (bBig ? 151 : 152);
    HBITMAP strip = ::LoadBitmapA(Get_FBRC_InstanceHandle(), MAKEINTRESOURCE(id));
    if (!strip)
        return FALSE;
    const SIZE image = bBig ? SIZE{24, 22} : SIZE{16, 15};
    bar.SetSizes(SIZE{image.cx + 7, image.cy + 7}, image);
    return bar.SetBitmap(strip) && bar.SetButtons(kFrbToolBarButtons, FRB_TOOLBAR_BUTTONS);
}

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_DROPFILES()
ON_WM_COPYDATA()
ON_WM_ENTERIDLE()
ON_MESSAGE(FRB_COMMNOTIFY, OnCommNotify)
ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
ON_COMMAND_RANGE(35051, 35058, OnBarToggle)
ON_UPDATE_COMMAND_UI_RANGE(35051, 35058, OnUpdateBarToggle)
ON_COMMAND(33004, OnPreferences)
ON_COMMAND(33012, OnMediaPlayer)
ON_COMMAND(33205, OnToolBars)
ON_COMMAND_RANGE(33504, 33506, OnWebPage)
ON_COMMAND(33401, OnCloseAll)
ON_COMMAND(33207, OnSwapColors)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
    // Floating bars get the program's own frame.
    m_pFloatingFrameClass = RUNTIME_CLASS(CSRMiniDockFrameWnd);
    // Sub-codes 4, 5, 10 and 13 of the common notice write where lParam
    // points: another program may not send it here.
    kn::RefuseFromOtherPrograms(FRB_COMMNOTIFY);
}

// OnDestroy normally has cleared the pointer already. The comparison keeps the end of one frame
// object from clearing the pointer to another.
CMainFrame::~CMainFrame() {
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

// Gives the window the fixed class name FRB_CLASS, the same name OnCreate puts in its registration
// record. The class is a copy of the one the base chose, registered on the first call and found
// again on later ones. If it can't be registered, the window is still created, under the base's
// class.
BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CMDIFrameWnd::PreCreateWindow(cs))
        return FALSE;
    WNDCLASSA wc{};
    if (!::GetClassInfoA(AfxGetInstanceHandle(), "FRB_CLASS", &wc)) {
        if (!cs.lpszClass || !::GetClassInfoA(AfxGetInstanceHandle(), cs.lpszClass, &wc))
            return TRUE;
        wc.lpszClassName = "FRB_CLASS";
        if (!::RegisterClassA(&wc))
            return TRUE;
    }
    cs.lpszClass = "FRB_CLASS";
    return TRUE;
}

// In MFC the base step deletes the frame object. It is skipped while m_bMade is unset, so after a
// failed OnCreate the object remains with whoever made it.
void CMainFrame::PostNcDestroy() {
    if (m_bMade)
        CMDIFrameWnd::PostNcDestroy();
}

// Any return of -1 makes window creation fail, and m_bMade is then still FALSE. The order matters:
// the status bar comes first because it becomes the progress display, and docking is set up once
// the bars exist.
int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
    if (CMDIFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    g_mainFrame = this;
    CFrbApp* app = FrbApp();
    {
        // Announces this process to the suite's other programs. The message number that comes back
        // is what WindowProc compares incoming messages with.
        ZFDREGISTEREX record{};
        record.dwProcessId = DWORD(::getpid());
        if (app && app->m_pConfig) {
            // The record starts zeroed and at most size minus 1 characters are copied, so a name
            // that is too long is cut and still ends in a NUL. The module path below is handled
            // the same way.
            std::memcpy(record.szConfigName, app->m_pConfig->szName,
                        strnlen(app->m_pConfig->szName, sizeof record.szConfigName - 1));
            record.dwFamily = app->m_pConfig->dwFamily;
        }
        std::strcpy(record.szClassName, "FRB_CLASS");
        char module[MAX_PATH] = {};
        ::GetModuleFileNameA(nullptr, module, sizeof module);
        std::memcpy(record.szModulePath, module, strnlen(module, sizeof record.szModulePath - 1));
        record.bKind = 6;
        record.dwFlags = 0x24;
        m_nFamilyMessage = zfdRegister(&record, 1);
    }
    const FrbSettings& s = FrbSettingsValues();
    const DWORD tips = g_bFrbToolTip ? CBRS_TOOLTIPS | CBRS_FLYBY : 0;
    // Lets a test break creation at a chosen step, as if the bar itself had failed. The test
    // stands before each create call, so the bar of the failing step is not made.
    auto fails = [](int step) { return CMainFrame::s_nFailStep == step; };
    if (fails(0) || !m_wndStatus.fnCreate(this))
        return -1;
    FrbSetProgress(&m_wndStatus);
    if (fails(1) || !m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | CBRS_TOP | CBRS_BORDER_BOTTOM | tips,
                                           CRect(0, 0, 0, 0), IDW_FRB_TOOLBAR))
        return -1;
    m_wndToolBar.SetWindowText("Standard");
    if (!FrbLoadToolBarButtons(m_wndToolBar, g_bFrbBigButton, g_nFrbButtonColor))
        return -1;
    struct Bar {
        CFrbStandInBar* bar;
        UINT id;
        DWORD side;
        const char* title;
    } bars[] = {{&m_wndOptTool, IDW_FRB_OPTIONBAR, CBRS_TOP | CBRS_BORDER_BOTTOM, "Options"},
                {&m_wndEditTool, IDW_FRB_COLORBAR, CBRS_LEFT | CBRS_BORDER_ANY, "Colours"},
                {&m_wndNavigator, IDW_FRB_NAVIGATOR, CBRS_TOP, "Navigator"}};
    // The loop uses up steps 2, 3 and 4, which leaves 5 for the frame strip after it. A bar added
    // to the array shifts that number, while the literal 6, 7 and 8 further down stay put and
    // would have to be changed by hand.
    int step = 2;
    for (const Bar& b : bars) {
        if (fails(step++) || !b.bar->Create(this, b.id, b.side | CBRS_BORDER_3D | tips, b.id))
            return -1;
        b.bar->SetWindowText(b.title);
    }
    if (fails(step) || !m_wndFrameStrip.Create(this, IDW_FRB_FRAMESTRIP))
        return -1;
    // Hidden for now; fnLayoutBars decides from the settings whether it shows.
    m_wndNavigator.ShowWindow(SW_HIDE);
    m_wndFrameStrip.ShowWindow(SW_HIDE);
    if (fails(6) || !m_wndPalette.fnCreate(this, 1))
        return -1;
    m_wndPalette.ShowWindow(SW_HIDE);
    if (fails(7) || !m_wndPaintManager.fnCreate(this, "Paint Tools", 0, 3, 1, nullptr))
        return -1;
    m_wndPaintManager.ShowWindow(SW_HIDE);
    if (fails(8) || !vfInit())
        return -1;
    // The tool panels read the engine's tools, so they come after the manager.
    if (!m_wndOptTool.fnCreatePanels() || !m_wndEditTool.fnCreateControls())
        return -1;
    int options = 1;
    // Hands the selection library the two mapping callbacks above. Both expect the object pointer
    // they are called with to be a CFrbView.
    sel32Init(0, SelRect, SelPoints, &options);
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    m_wndOptTool.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    m_wndEditTool.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    // No permitted side means that the navigator cannot be docked; fnLayoutBars floats it.
    m_wndNavigator.EnableDocking(0);
    m_wndPalette.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    m_wndPaintManager.EnableDocking(CBRS_ALIGN_ANY);
    // In MFC this call creates the frame's dock bars, so the subclassing that follows has to come
    // after it.
    EnableDocking(CBRS_ALIGN_ANY);
    // The dock bars paint in the button face colour and follow system colour changes.
    zlSubClassDockBar(this, CBRS_ALIGN_ANY);
    fnBroadcast(WM_FRB_DOCVIEW, 0, 0, FALSE);
    DragAcceptFiles(TRUE);
    (void)s;
    // Set last, when every step has passed: from here on PostNcDestroy lets the base delete the
    // object.
    m_bMade = TRUE;
    return 0;
}

// Works in layers: default docking first, then the saved bar state over it, then each bar's stored
// visibility. Settings that are absent therefore leave a usable default arrangement.
void CMainFrame::fnLayoutBars(int nShowCmd) {
    CConfig& c = FrbConfig();
    DockControlBar(&m_wndToolBar, AFX_IDW_DOCKBAR_TOP);
    DockControlBar(&m_wndOptTool, AFX_IDW_DOCKBAR_TOP);
    m_wndFrameStrip.SetBarStyle(m_wndFrameStrip.GetBarStyle() | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM);
    DockControlBar(&m_wndFrameStrip, AFX_IDW_DOCKBAR_BOTTOM);
    DockControlBar(&m_wndEditTool, AFX_IDW_DOCKBAR_LEFT);
    // Compact form for the default docking; the stored form is applied further down, after the bar
    // state has been loaded.
    m_wndPalette.fnSetCompacted(TRUE);
    DockControlBar(&m_wndPalette, AFX_IDW_DOCKBAR_LEFT);
    // Must use the same name as SaveBarState in OnClose, and comes after the default docking so
    // that saved positions replace the defaults.
    LoadBarState("General");
    ShowControlBar(&m_wndToolBar, c.fnGetInt(FRB_SEC_TOOLBAR, "IsVisible", 1) != 0, FALSE);
    ShowControlBar(&m_wndStatus, c.fnGetInt(FRB_SEC_STATUSBAR, "IsVisible", 1) != 0, FALSE);
    ShowControlBar(&m_wndOptTool, c.fnGetInt(FRB_SEC_OPTIONBAR, "IsVisible", 1) != 0, FALSE);
    ShowControlBar(&m_wndEditTool, c.fnGetInt(FRB_SEC_COLORBAR, "IsVisible", 1) != 0, FALSE);
    ShowControlBar(&m_wndFrameStrip, c.fnGetInt(FRB_SEC_FRAMESTRIP, "IsVisible", 1) != 0, FALSE);
    const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
    const int caption = ::GetSystemMetrics(SM_CYCAPTION), menu = ::GetSystemMetrics(SM_CYMENU);
    CRect statusRect, stripRect;
    m_wndStatus.GetWindowRect(&statusRect);
    m_wndFrameStrip.GetWindowRect(&stripRect);
    // Default place for a navigator that the saved state did not float: left of the gallery's
    // default 216-pixel column and above the status bar and frame strip. nav.left - nav.right is
    // the negative width, so on a 1920-pixel screen a 200-pixel navigator starts at 1920 - 216 -
    // 200 - 5 = 1499.
    if (!m_wndNavigator.IsFloating()) {
        CRect nav;
        m_wndNavigator.GetWindowRect(&nav);
        CPoint at(screenW - 216 + nav.left - nav.right - 5,
                  screenH - nav.Height() - statusRect.Height() - stripRect.Height() - caption - 2);
        FloatControlBar(&m_wndNavigator, at, CBRS_ALIGN_TOP);
    }
    ShowControlBar(&m_wndNavigator, c.fnGetInt(FRB_SEC_NAVIGATOR, "IsVisible", 1) != 0, FALSE);
    // -1 stands for no stored value. It counts as compact here and marks the first run for the
    // placing near the end.
    const int compactStored = c.fnGetInt(FRB_SEC_PALETTE, "Compact", -1);
    m_wndPalette.fnSetCurPageNo(c.fnGetInt(FRB_SEC_PALETTE, "PageMode", 0));
    m_wndPalette.fnSetCompacted(compactStored == -1 ? 1 : compactStored);
    ShowControlBar(&m_wndPalette, c.fnGetInt(FRB_SEC_PALETTE, "IsVisible", 1) != 0, FALSE);
    // The gallery window.
    const int gx = c.fnGetInt(FRB_SEC_GALLERY, "Left", screenW - 216);
    const int gy = c.fnGetInt(FRB_SEC_GALLERY, "Top", menu + caption);
    const int gw = c.fnGetInt(FRB_SEC_GALLERY, "Width", 216);
    // By default the gallery fills the height that remains: with a 1080-pixel screen, status bar
    // 20, strip 60, menu 20 and caption 20, that is 1080 - 120 - 1 = 959.
    const int gh = c.fnGetInt(FRB_SEC_GALLERY, "Height",
                              screenH - statusRect.Height() - stripRect.Height() - menu - caption - 1);
    m_bGalleryShown = c.fnGetInt(FRB_SEC_GALLERY, "IsVisible", 1);
    if (CreateHW(m_pGallery, FrbString(20012).c_str(), gx, gy, gw, gh, c.fnGetInt(FRB_SEC_GALLERY, "TreeWidth", 90),
                 this, 0) == 1 &&
        m_pGallery) {
        // Taken now because OnDestroy must be able to test the window without touching the gallery
        // object, which may be gone by then.
        m_hGallery = reinterpret_cast<CWnd*>(m_pGallery)->m_hWnd;
        fnKeepOnScreen(reinterpret_cast<CWnd*>(m_pGallery));
    }
    // The paint-tool manager floats at the centre, hidden until a brush is chosen.
    m_wndPaintManager.fnSetCurPageNo(c.fnGetInt(FRB_SEC_PAINTMANAGER, "PageMode", 0));
    // This flag holds the user's wish, apart from whether the manager is on screen at the moment:
    // the manager shows only if the flag is set and the current tool has a brush panel.
    g_bFrbPaintManagerShown = c.fnGetInt(FRB_SEC_PAINTMANAGER, "IsVisible", 0);
    if (!m_wndPaintManager.IsFloating())
        FloatControlBar(&m_wndPaintManager, CPoint(screenW / 2, screenH / 2), CBRS_ALIGN_TOP);
    ShowControlBar(&m_wndPaintManager, FALSE, FALSE);
    FrbResetCurrentTool();
    // The stored id, or 508 if there is none, is clamped before use. The test below asks
    // GetCurrentTool for the tool in force and does not rely on the stored number.
    SetCurrentTool(FrbClampToolId(c.fnGetInt(FRB_SEC_TOOLS, "ToolID", 508)));
    if (IsBrushPanel(GetCurrentTool()) && g_bFrbPaintManagerShown)
        ShowControlBar(&m_wndPaintManager, TRUE, FALSE);
    // The docked bars need their final positions before the first-run code below reads their
    // rectangles.
    RecalcLayout();
    if (compactStored == -1 && (m_wndPalette.GetStyle() & WS_VISIBLE)) {
        // First run: the palette just below the colour bar.
        CRect colour, palette;
        m_wndEditTool.GetWindowRect(&colour);
        m_wndPalette.GetWindowRect(&palette);
        // A colour bar at left 0 with bottom 500 and a palette of 60 x 300 give the rectangle 0,
        // 498 to 60, 798. The 2 pixels of overlap put the palette directly against the colour bar.
        CRect place(colour.left, colour.bottom - 2, colour.left + palette.Width(), colour.bottom - 2 + palette.Height());
        DockControlBar(&m_wndPalette, AFX_IDW_DOCKBAR_LEFT, &place);
        RecalcLayout();
    }
    // A stored position may lie outside the present screen, for instance after a change to a
    // smaller one.
    fnKeepOnScreen(this);
    (void)nShowCmd;
}

// Needs the bars' windows to be alive: a bar without a window is stored as not visible.
void CMainFrame::fnSaveLayout() {
    CConfig& c = FrbConfig();
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (GetWindowPlacement(&wp)) {
        // This is the restored rectangle, which Windows keeps even while the frame is maximized or
        // minimized, so those states don't overwrite the normal size.
        const RECT& r = wp.rcNormalPosition;
        c.fnWriteInt(FRB_SEC_GENERAL, "Left", r.left);
        c.fnWriteInt(FRB_SEC_GENERAL, "Top", r.top);
        c.fnWriteInt(FRB_SEC_GENERAL, "Width", r.right - r.left);
        c.fnWriteInt(FRB_SEC_GENERAL, "Height", r.bottom - r.top);
        UINT show = wp.showCmd;
        // A frame closed while minimized is stored as restored, so that the next start doesn't
        // open as an icon. Other states, such as maximized, are kept.
        if (show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE)
            show = SW_RESTORE;
        c.fnWriteInt(FRB_SEC_GENERAL, "ShowCmd", int(show));
    }
    // Reads the bar's own style bit, which stays set when only the parent is hidden.
    // IsWindowVisible would report 0 for all bars of a hidden frame.
    auto visible = [](CWnd& w) { return w.m_hWnd && (w.GetStyle() & WS_VISIBLE) ? 1 : 0; };
    c.fnWriteInt(FRB_SEC_TOOLBAR, "IsVisible", visible(m_wndToolBar));
    c.fnWriteInt(FRB_SEC_STATUSBAR, "IsVisible", visible(m_wndStatus));
    c.fnWriteInt(FRB_SEC_OPTIONBAR, "IsVisible", visible(m_wndOptTool));
    c.fnWriteInt(FRB_SEC_COLORBAR, "IsVisible", visible(m_wndEditTool));
    c.fnWriteInt(FRB_SEC_NAVIGATOR, "IsVisible", visible(m_wndNavigator));
    c.fnWriteInt(FRB_SEC_FRAMESTRIP, "IsVisible", visible(m_wndFrameStrip));
    m_wndFrameStrip.fnSaveSettings(c);
    c.fnWriteInt(FRB_SEC_PALETTE, "IsVisible", visible(m_wndPalette));
    c.fnWriteInt(FRB_SEC_PALETTE, "PageMode", m_wndPalette.fnGetCurPageNo());
    // Without a palette window, 1 is written, the same form fnLayoutBars assumes when nothing is
    // stored.
    c.fnWriteInt(FRB_SEC_PALETTE, "Compact", m_wndPalette.m_hWnd ? (m_wndPalette.fnIsCompacted() ? 1 : 0) : 1);
    // Stores the user's wish and not the momentary state; otherwise closing with a tool that has
    // no brush panel would turn the manager off for good.
    c.fnWriteInt(FRB_SEC_PAINTMANAGER, "IsVisible", g_bFrbPaintManagerShown);
    c.fnWriteInt(FRB_SEC_PAINTMANAGER, "PageMode", m_wndPaintManager.fnGetCurPageNo());
    c.fnWriteInt(FRB_SEC_GALLERY, "IsVisible", m_bGalleryShown);
    // The colour picker's sixteen custom colours.
    COLORREF custom[16] = {};
    CTool* picker = m_wndOptTool.fnGetPanel(505);
    // Sub-code 6 asks the panel to fill the array. Only the answer 16 counts as filled; otherwise
    // the stored colours stay and are not overwritten with the zeros from above.
    if (picker && picker->m_hWnd && picker->SendMessage(FRB_COMMNOTIFY, MAKEWPARAM(0, 6), LPARAM(custom)) == 16)
        for (int i = 0; i < 16; ++i)
            c.fnWriteInt(FRB_SEC_TOOLS, ("CustomColor" + std::to_string(i)).c_str(), int(custom[i]));
    if (m_pGallery) {
        CRect r;
        reinterpret_cast<CWnd*>(m_pGallery)->GetWindowRect(&r);
        c.fnWriteInt(FRB_SEC_GALLERY, "Left", r.left);
        c.fnWriteInt(FRB_SEC_GALLERY, "Top", r.top);
        c.fnWriteInt(FRB_SEC_GALLERY, "Width", r.Width());
        c.fnWriteInt(FRB_SEC_GALLERY, "Height", r.Height());
        c.fnWriteInt(FRB_SEC_GALLERY, "TreeWidth", GetTreeVwWidth(m_pGallery));
        c.fnWriteInt(FRB_SEC_GALLERY, "ThumbSize", GetThumbSize(m_pGallery));
    }
}

// If the user doesn't agree to stop a macro, the window stays open and nothing is written. The
// state is saved before the base's OnClose because that may destroy the bars. If the base then
// keeps the frame open, the saved state simply remains.
void CMainFrame::OnClose() {
    if (!ConfirmStopMacro())
        return;
    SaveBarState("General");
    fnSaveLayout();
    CMDIFrameWnd::OnClose();
}

void CMainFrame::OnDestroy() {
    FrbFreeDrawBuffers();
    // Another progress display may have been set since; only the frame's own status bar is
    // withdrawn, before its window is destroyed below.
    if (FrbProgress() == &m_wndStatus)
        FrbSetProgress(nullptr);
    if (m_pGallery) {
        // The gallery window is owned by the frame: it may have been destroyed,
        // and its object deleted, before the frame.
        const bool alive = ::IsWindow(m_hGallery) &&
                           CWnd::FromHandlePermanent(m_hGallery) == reinterpret_cast<CWnd*>(m_pGallery);
        // The handle is tested before the object is used, and the permanent handle map must still
        // lead to the same object, since a window handle can be reused. If either test fails, null
        // is passed on.
        CHoardWnd* gallery = alive ? m_pGallery : nullptr;
        CloseHoardWindow(gallery);
    }
    m_pGallery = nullptr;
    m_hGallery = nullptr;
    // The bars go before vfEnd because their tool panels read the engine's tools, the reverse of
    // the order in OnCreate.
    for (CWnd* bar : std::initializer_list<CWnd*>{&m_wndToolBar, &m_wndOptTool, &m_wndEditTool, &m_wndNavigator,
                                                  &m_wndFrameStrip, &m_wndPalette, &m_wndPaintManager, &m_wndStatus})
        if (bar->m_hWnd)
            bar->DestroyWindow();
    vfEnd();
    FrbFreePrintSettings();
    CMDIFrameWnd::OnDestroy();
    if (CFrbApp* app = FrbApp())
        app->fnSaveSettings();
    // Cleared last, so that code running during the teardown can still reach the frame.
    g_mainFrame = nullptr;
}

// With bPost the notice arrives after this call has returned, so an lParam that points to a
// caller's local data may only be sent, not posted.
void CMainFrame::fnBroadcast(UINT msg, WPARAM wParam, LPARAM lParam, BOOL bPost) {
    auto deliver = [&](CWnd& w, UINT m, WPARAM wp, LPARAM lp) {
        if (!w.m_hWnd)
            return;
        if (bPost)
            w.PostMessage(m, wp, lp);
        else
            w.SendMessage(m, wp, lp);
    };
    // The option bar's window stands for the whole group: before it exists no bar is addressed,
    // and only the active view gets the notice.
    if (m_wndOptTool.m_hWnd) {
        for (CWnd* bar : std::initializer_list<CWnd*>{&m_wndOptTool, &m_wndEditTool, &m_wndToolBar, &m_wndStatus,
                                                      &m_wndNavigator, &m_wndFrameStrip})
            deliver(*bar, msg, wParam, lParam);
        // The palette and the paint-tool manager get this one colour notice in another form, as
        // the common notice with sub-code 9 and low word 0 (0x90000). lParam is unchanged.
        if (msg == WM_FRB_COLOR && wParam == 1) {
            deliver(m_wndPalette, FRB_COMMNOTIFY, 0x90000, lParam);
            deliver(m_wndPaintManager, FRB_COMMNOTIFY, 0x90000, lParam);
        } else {
            deliver(m_wndPalette, msg, wParam, lParam);
            deliver(m_wndPaintManager, msg, wParam, lParam);
        }
    }
    if (CFrbView* view = FrbActiveView())
        if (view->m_hWnd)
            deliver(*view, msg, wParam, lParam);
}

LRESULT CMainFrame::fnCommNotify(WPARAM wParam, LPARAM lParam) {
    // The high word is the sub-code and the low word its argument: 0x50003 is sub-code 5 with
    // argument 3. The limit also catches values above 32 bits, whose upper part HIWORD would drop,
    // so that 0x100050003 would otherwise pass for sub-code 5.
    if (wParam >= 0x110000)
        return 0;
    const int sub = int(HIWORD(wParam)), low = int(LOWORD(wParam));
    switch (sub) {
    case 0: {
        CMenu menu;
        if (menu.LoadMenu(110)) {
            if (CMenu* popup = menu.GetSubMenu(0))
                popup->TrackPopupMenu(TPM_RIGHTBUTTON, LOWORD(lParam), HIWORD(lParam), this);
        }
        return 0;
    }
    case 4:
        if (lParam)
            *reinterpret_cast<int*>(lParam) = g_nFrbButtonColor;
        return 0;
    // The colour goes out through lParam, and the result is 2 even if lParam is null. The low word
    // is the index given to GetToolColor.
    case 5:
        if (lParam)
            *reinterpret_cast<COLORREF*>(lParam) = GetToolColor(low);
        return 2;
    // Both belong to the colour bar, which gets the notice unchanged; without its window the
    // answer is 0.
    case 6:
    case 9:
        return m_wndEditTool.m_hWnd ? m_wndEditTool.SendMessage(FRB_COMMNOTIFY, wParam, lParam) : 0;
    case 10:
        if (lParam)
            *reinterpret_cast<HCURSOR*>(lParam) = ::LoadCursorA(nullptr, IDC_CROSS);
        return 0;
    case 11:
        return 20000;
    case 13:
        if (lParam)
            *reinterpret_cast<int*>(lParam) = GetColorFilterMode();
        return 0;
    case 15: {
        const COLORREF cr = COLORREF(lParam);
        BYTE rgb[3] = {GetRValue(cr), GetGValue(cr), GetBValue(cr)};
        m_wndStatus.fnShowColor(low == 0 ? ZST_COLOR_RGB : ZST_COLOR_GREY, rgb);
        return 0;
    }
    case 16:
        m_wndStatus.fnClearMessage();
        return 0;
    default:
        return 0;
    }
}

LRESULT CMainFrame::OnCommNotify(WPARAM wParam, LPARAM lParam) {
    return fnCommNotify(wParam, lParam);
}

LRESULT CMainFrame::OnFrbColor(WPARAM, LPARAM) {
    return 0;
}

// TRUE means that the hand-over was dealt with, even if the line was refused with a message; FALSE
// is returned only for no data at all. The frame comes to the front before the contents are looked
// at, so a single byte serves just to raise the window.
BOOL CMainFrame::fnReceiveHandOver(const COPYDATASTRUCT* pData) {
    if (!pData || pData->cbData == 0)
        return FALSE;
    ::SetForegroundWindow(m_hWnd);
    if (IsIconic())
        ShowWindow(SW_SHOWNORMAL);
    else
        UpdateWindow();
    if (pData->cbData <= 1 || !pData->lpData)
        return TRUE;
    if (g_bFrbMacroRecording) {
        zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(24063).c_str());
        return TRUE;
    }
    // At most cbData bytes, up to the first NUL; a line the parser would
    // refuse is refused here, naming its start.
    const char* bytes = static_cast<const char*>(pData->lpData);
    // The search is bounded by cbData because the sender's block need not contain a NUL. Ten bytes
    // holding a.bmp, a NUL and leftovers give a length of 5; without a NUL all ten are used.
    const void* nul = std::memchr(bytes, 0, pData->cbData);
    const size_t length = nul ? size_t(static_cast<const char*>(nul) - bytes) : size_t(pData->cbData);
    if (length == 0)
        return TRUE;
    std::string line(bytes, length);
    if (length > size_t(FRB_CMDLINE_MAX)) {
        c32SetDLLErrInfo((line.substr(0, 40) + "...").c_str(), 4027, 2, kModule, 1, 1);
        zlShowErrMessage(nullptr);
        return TRUE;
    }
    CFrbApp* app = FrbApp();
    // The line is only queued here, since the sender is blocked in SendMessage until this handler
    // returns. The flag and the idle message get the queue looked at later from the program's own
    // loop.
    if (app && app->m_hQueue && AddQueue(app->m_hQueue, line.c_str())) {
        app->m_bPendingFiles = TRUE;
        PostMessage(WM_KICKIDLE);
    }
    return TRUE;
}

BOOL CMainFrame::OnCopyData(CWnd*, COPYDATASTRUCT* pCopyDataStruct) {
    return fnReceiveHandOver(pCopyDataStruct);
}

void CMainFrame::OnDropFiles(HDROP hDropInfo) {
    const UINT count = ::DragQueryFileA(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::string> files;
    for (UINT i = 0; i < count; ++i) {
        // The first call returns the length without the NUL, the second needs room for it, and the
        // resize removes it again. All names are copied before DragFinish releases the drop
        // handle.
        UINT n = ::DragQueryFileA(hDropInfo, i, nullptr, 0);
        std::string name(n + 1, '\0');
        ::DragQueryFileA(hDropInfo, i, name.data(), n + 1);
        name.resize(n);
        files.push_back(name);
    }
    ::DragFinish(hDropInfo);
    ::SetForegroundWindow(m_hWnd);
    for (const std::string& f : files) {
        // Reset for each file, so that nothing set in the request while one file was opened
        // carries over to the next.
        ResetOpenRequest(0);
        FrbOpenRequest().nKind = FRB_OPEN_ANY;
        if (AfxGetApp())
            AfxGetApp()->OpenDocumentFile(f.c_str());
    }
}

// Windows sends this while a modal dialog or a menu waits for input, when the main loop doesn't
// run; the display queue keeps moving this way.
void CMainFrame::OnEnterIdle(UINT nWhy, CWnd* pWho) {
    d32DispatchQueue();
    CMDIFrameWnd::OnEnterIdle(nWhy, pWho);
}

// Moves without resizing: only left and top are decided, and right and bottom follow from the
// saved width and height. With a 1920-pixel screen and 32-pixel icons, a window from 1910 to 2310
// moves to 1888 to 2288, and one from -500 to -100 moves to -368 to 32.
void CMainFrame::fnKeepRectOnScreen(RECT* pRect) {
    const int icon = ::GetSystemMetrics(SM_CXICON), iconH = ::GetSystemMetrics(SM_CYICON);
    const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
    const int w = pRect->right - pRect->left, h = pRect->bottom - pRect->top;
    if (pRect->right < icon)
        pRect->left = icon - w;
    else if (pRect->left > screenW - icon)
        pRect->left = screenW - icon;
    if (pRect->bottom < iconH)
        pRect->top = iconH - h;
    else if (pRect->top > screenH - iconH)
        pRect->top = screenH - iconH;
    pRect->right = pRect->left + w;
    pRect->bottom = pRect->top + h;
}

void CMainFrame::fnKeepOnScreen(CWnd* pWnd) {
    if (!pWnd || !pWnd->m_hWnd)
        return;
    CRect rect;
    pWnd->GetWindowRect(&rect);
    RECT moved = rect;
    fnKeepRectOnScreen(&moved);
    // The size is left out of the call, and a window that is already in reach is not touched.
    if (moved.left != rect.left || moved.top != rect.top)
        pWnd->SetWindowPos(nullptr, moved.left, moved.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CMainFrame::OnDisplayChange(WPARAM wParam, LPARAM lParam) {
    // A floating bar sits in a small frame of its own, so it is that frame which is moved. Docked
    // bars are skipped because they go with the main window.
    for (CControlBar* bar : std::initializer_list<CControlBar*>{&m_wndToolBar, &m_wndOptTool, &m_wndFrameStrip,
                                                                &m_wndEditTool, &m_wndPalette, &m_wndNavigator,
                                                                &m_wndPaintManager})
        if (bar->m_hWnd && bar->IsFloating())
            fnKeepOnScreen(bar->GetParentFrame());
    if (m_pGallery)
        fnKeepOnScreen(reinterpret_cast<CWnd*>(m_pGallery));
    disp32SetDevType(-1);
    return Default();
    (void)wParam;
    (void)lParam;
}

// 35058, the gallery, has no entry because it is not a control bar; both toggle handlers deal with
// it before they call this.
CControlBar* CMainFrame::fnBarOfToggle(UINT nID) {
    switch (nID) {
    case 35051:
        return &m_wndEditTool;
    case 35052:
        return &m_wndOptTool;
    case 35053:
        return &m_wndToolBar;
    case 35054:
        return &m_wndStatus;
    case 35055:
        return &m_wndNavigator;
    case 35056:
        return &m_wndFrameStrip;
    case 35057:
        return &m_wndPalette;
    default:
        return nullptr;
    }
}

void CMainFrame::OnBarToggle(UINT nID) {
    if (nID == 35058) {
        // The flag changes even when there is no gallery window, and fnSaveLayout stores the flag,
        // so the choice holds for the next start.
        m_bGalleryShown = !m_bGalleryShown;
        if (m_pGallery)
            reinterpret_cast<CWnd*>(m_pGallery)->ShowWindow(m_bGalleryShown ? SW_SHOW : SW_HIDE);
        return;
    }
    if (CControlBar* bar = fnBarOfToggle(nID))
        if (bar->m_hWnd)
            ShowControlBar(bar, (bar->GetStyle() & WS_VISIBLE) == 0, FALSE);
}

void CMainFrame::OnUpdateBarToggle(CCmdUI* pCmdUI) {
    if (pCmdUI->m_nID == 35058) {
        pCmdUI->SetCheck(m_bGalleryShown);
        return;
    }
    CControlBar* bar = fnBarOfToggle(pCmdUI->m_nID);
    pCmdUI->SetCheck(bar && bar->m_hWnd && (bar->GetStyle() & WS_VISIBLE));
    const UINT id = pCmdUI->m_nID;
    // While a macro is recorded, the colour bar, navigator and frame strip cannot be toggled;
    // their check marks still follow the actual state.
    pCmdUI->Enable(!(g_bFrbMacroRecording && (id == 35051 || id == 35055 || id == 35056)));
}

void CMainFrame::OnPreferences() {
    if (CFrbApp* app = FrbApp())
        app->fnPreferences();
}

void CMainFrame::OnToolBars() {
    CToolBarsDlg dialog(this);
    dialog.DoModal();
}

void CMainFrame::OnMediaPlayer() {
    CConfig& c = FrbConfig();
    std::string command = c.fnGetString(FRB_SEC_GENERAL, "MediaPlayer", "");
    // The profile's command line as an argument vector: words split at
    // blanks, double quotes grouping; no shell.
    std::vector<std::string> args;
    std::string word;
    // any tells an empty quoted word from a run of blanks. A line of play, two blanks, -f and a
    // pair of quotes with nothing between gives three arguments, the last one empty; the second
    // blank adds none.
    bool quoted = false, any = false;
    for (char ch : command) {
        if (ch == '"') {
            quoted = !quoted;
            any = true;
        } else if ((ch == ' ' || ch == '\t') && !quoted) {
            if (any)
                args.push_back(word);
            word.clear();
            any = false;
        } else {
            word += ch;
            any = true;
        }
    }
    // The last word has no blank after it to end it. An unclosed quote also ends here, with
    // everything after it in one word.
    if (any)
        args.push_back(word);
    if (args.empty()) {
        zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(24069).c_str());
        return;
    }
    if (!FrbRunProgram(args)) {
        c32SetDLLErrInfo(args[0].c_str(), 4027, 2, kModule, 3, 1);
        zlShowErrMessage(nullptr);
    }
}

void CMainFrame::OnWebPage(UINT nID) {
    if (!zlCheckMinMemory(1, 0x80000))
        return;
    static const char* const kKeys[] = {"ZLHOME", "PDHOME", "TSURL"};
    char module[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, module, sizeof module);
    char address[1024] = {};
    // The message map admits 33504 to 33506 only, which keeps the index within 0 to 2. The address
    // travels as one argument, so characters special to a shell have no effect. A missing address
    // and a failed start show the same message.
    if (!z32CfgGetVersionValue(module, kKeys[nID - 33504], address, sizeof address) || !address[0] ||
        !FrbRunProgram({"xdg-open", address}))
        zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(24069).c_str());
}

void CMainFrame::OnCloseAll() {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    POSITION pos = app->GetFirstDocTemplatePosition();
    while (pos) {
        CDocTemplate* t = app->GetNextDocTemplate(pos);
        // If saving is cancelled for one template, its documents stay open and the loop goes on
        // with the next template.
        if (t && t->SaveAllModified())
            t->CloseAllDocuments(FALSE);
    }
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The message number is known only at run time. It is 0 until OnCreate has registered the
    // program, and the first test keeps message 0 from being taken for a suite message in that
    // time.
    if (m_nFamilyMessage && message == m_nFamilyMessage) {
        if (wParam == ZFD_PEER_GAMMA) {
            double gamma[3] = {};
            // Another program's values: out of range they change nothing.
            if (zfdReceiveFromPeer(lParam, ZFD_PEER_GAMMA, gamma, sizeof gamma) == int(sizeof gamma) &&
                disp32NewScreenGamma(gamma[0], gamma[1], gamma[2])) {
                // Reached only if exactly three doubles arrived and the display module accepted
                // them. Bars and active view hear of it first, as sub-code 18 of the common
                // notice, then every view of each open document is updated.
                fnBroadcast(FRB_COMMNOTIFY, 0x120000, reinterpret_cast<LPARAM>(m_hWnd), FALSE);
                zlPaletteChangeForDialogs();
                CDocIterator docs;
                while (CDocument* d = docs.fnGetNext())
                    d->UpdateAllViews(nullptr);
            }
        }
        return 0;
    }
    return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}

void CMainFrame::OnSwapColors() {
    // Both colours are read before either is set; setting one first would leave the two slots with
    // the same colour.
    const COLORREF fore = GetToolColor(1), back = GetToolColor(3);
    SetToolColor(1, back);
    SetToolColor(3, fore);
}
