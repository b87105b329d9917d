// The vector program's main frame.

#include "vectorapp/MainFrm.h"

#include <cmath>
#include <cstring>
#include <unistd.h>

#include "gallery/core/CZGalleryDoc.h"
#include "gallery/windows/CHoardWnd.h"
#include "gallery/windows/CzHWSetting.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Registry.h"

#include "platform/mfc/CMenu.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32base/Queue.h"
#include "platform/suite/z32fido/Z32Fido.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/Drops.h"
#include "platform/user/Messages.h"
#include "platform/user/Modal.h"
#include "platform/user/User.h"
#include "vectorapp/VxApp.h"
#include "platform/suite/z32comm/IconButtons.h"
#include "platform/suite/zfccomm/SysColor.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/library/VxLibGallery.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tools/TextTool.h"
#include "vectorapp/view/VxView.h"

// A value from 0 to 7 makes that step of fnCreateBars fail before it creates anything; -1 lets all
// steps run.
int CMainFrame::s_nFailBar = -1;

namespace {

// Set in OnCreate once the base class has made the window and cleared in the destructor, so
// callers of VxMainFrame must expect null before and after.
CMainFrame* g_mainFrame = nullptr;

// Receivers of each notification code, in the fixed order.
enum : unsigned { R_STD = 1, R_STYLE = 2, R_OPT = 4, R_EDIT = 8, R_TIME = 16, R_ALL = 31 };

// Returns a set of R_ bits that fnNotify tests one by one. The time panel's bit is given only as
// part of R_ALL, and a code without an entry reaches no bar.
unsigned Receivers(unsigned code) {
    switch (code) {
    case VXN_BUTTONSIZE:
    case VXN_REPAINT:
    case VXN_BUTTONCOLOR:
    case VXN_TOOLTIPS:
    case VXN_VIEWACTIVATE:
        return R_ALL;
    case VXN_SELCHANGE:
        return R_STD | R_STYLE | R_OPT;
    case VXN_STYLECHANGE:
        return R_STYLE;
    case VXN_DEFSTYLECHANGE:
        return R_STYLE | R_EDIT;
    case VXN_RESERVED80:
    case VXN_VIEWMODE:
        return R_STD;
    case VXN_RESERVED90:
    case VXN_ORIGINCHANGE:
    case VXN_COLORFILTER:
    case VXN_FRAMEPROPS:
        return R_OPT;
    case VXN_TIMECHANGE:
        return R_STYLE | R_OPT;
    default:
        return 0;
    }
}

} // namespace

CMainFrame* VxMainFrame() {
    return g_mainFrame;
}

// Takes the text another program hands over through WM_COPYDATA. The block needs no terminator:
// the text ends at the first zero byte or at cbData, so the five bytes "ab", zero, "cd" give "ab".
// On FALSE the caller's string is left as it was.
BOOL VxReadHandOver(const COPYDATASTRUCT* pData, CString* pText) {
    if (!pData || pData->cbData < 2 || pData->cbData > VX_MAX_HANDOVER || !pData->lpData)
        return FALSE;
    const char* bytes = static_cast<const char*>(pData->lpData);
    const void* nul = std::memchr(bytes, '\0', pData->cbData);
    const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : pData->cbData;
    *pText = CString(std::string(bytes, length).c_str());
    return TRUE;
}

void VxFillRegistration(ZFDREGISTEREX* pRecord, const Z32CFGBLOCK& block, DWORD dwProcessId,
                        const char* pszModulePath) {
    // Zeroing first gives the strings their terminators: the bounded copies below stop at least
    // one byte before the end of their field.
    std::memset(pRecord, 0, sizeof *pRecord);
    pRecord->dwProcessId = dwProcessId;
    // szName may fill its whole array without a terminator, so the length is limited by the source
    // size as well as by the room in the record.
    std::memcpy(pRecord->szConfigName, block.szName,
                strnlen(block.szName, std::min(sizeof block.szName, sizeof pRecord->szConfigName - 1)));
    // Has to be the name PreCreateWindow registers and OnCreate searches for.
    std::strcpy(pRecord->szClassName, "VX_CLASS");
    if (pszModulePath)
        std::memcpy(pRecord->szModulePath, pszModulePath,
                    strnlen(pszModulePath, sizeof pRecord->szModulePath - 1));
    pRecord->bKind = 6;
    pRecord->dwFlags = 0x24;
    pRecord->dwFamily = block.dwFamily;
}

// Accepts exactly three doubles, each finite and from 0.1 to 10.0 inclusive. The byte count is
// checked before the values are read, so a shorter message is refused whole.
BOOL VxGammaUsable(const double* pValues, int nBytes) {
    if (!pValues || nBytes != 3 * static_cast<int>(sizeof(double)))
        return FALSE;
    // NaN needs the isfinite test: it compares false with both limits and would otherwise pass.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(pValues[i]) || pValues[i] < 0.1 || pValues[i] > 10.0)
            return FALSE;
    return TRUE;
}

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_DROPFILES()
ON_WM_COPYDATA()
ON_MESSAGE(ZFC_COMMNOTIFY, OnCommNotify)
ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
ON_WM_TIMER()
ON_WM_SYSCOLORCHANGE()
ON_WM_FONTCHANGE()
ON_WM_MENUSELECT()
ON_WM_INITMENUPOPUP()
ON_COMMAND(ID_VX_HELP_CONTENTS, OnHelpContents)
ON_COMMAND(ID_APP_ABOUT, OnAbout)
ON_COMMAND_RANGE(Z32CFG_FIRST_COMMAND, ID_VX_SUITE_LAST, OnSuiteCommand)
ON_COMMAND_RANGE(ID_VX_BAR_STD, ID_VX_BAR_STATUS, OnBarCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_VX_BAR_STD, ID_VX_BAR_STATUS, OnUpdateBarCommand)
ON_COMMAND(ID_VX_BAR_TIMECTL, OnTimePanelCommand)
ON_COMMAND(ID_VX_BTN_TIMECTL, OnTimePanelCommand)
ON_UPDATE_COMMAND_UI(ID_VX_BTN_TIMECTL, OnUpdateTimePanelCommand)
ON_COMMAND(ID_VX_BTN_LIBRARY, OnLibraryButton)
ON_UPDATE_COMMAND_UI(ID_VX_BTN_LIBRARY, OnUpdateLibraryButton)
ON_COMMAND(ID_VX_BTN_STYLE, OnStylePanelButton)
ON_UPDATE_COMMAND_UI(ID_VX_BTN_STYLE, OnUpdateStylePanelButton)
ON_COMMAND(ID_VX_BAR_DIALOG, OnBarsDialog)
ON_COMMAND(ID_VX_PREFERENCES, OnFilePreferences)
ON_COMMAND(ID_VX_FRAME_PROPS, OnFrameProperties)
ON_COMMAND(ID_VX_RESTORE, OnRestore)
ON_UPDATE_COMMAND_UI(ID_VX_RESTORE, OnUpdateRestore)
ON_COMMAND(ID_VX_IMPORT_TEXT, OnImportText)
ON_COMMAND_RANGE(ID_VX_WEB_MAKER, ID_VX_WEB_SUPPORT, OnWebPage)
ON_COMMAND(ID_VX_MEDIA_PLAYER, OnMediaPlayer)
ON_COMMAND_RANGE(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_VERT, OnWindowArrange)
ON_COMMAND(ID_VX_CLOSE_ALL, OnCloseAll)
ON_COMMAND(ID_VX_FULL_SCREEN, OnFullScreenViewCommand)
ON_COMMAND(ID_VX_REMOVE_MENU, OnFullScreenFrameCommand)
ON_UPDATE_COMMAND_UI(ID_VX_FULL_SCREEN, OnUpdateFrameCommand)
ON_UPDATE_COMMAND_UI(ID_VX_REMOVE_MENU, OnUpdateFrameCommand)
ON_UPDATE_COMMAND_UI(ID_VX_BARS_DIALOG_VIEW, OnUpdateFrameCommand)
ON_COMMAND_RANGE(ID_VX_PALETTE_MAP, ID_VX_PALETTE_COMPACT, OnPaletteCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_VX_PALETTE_MAP, ID_VX_PALETTE_COMPACT, OnUpdateFrameCommand)
ON_WM_GETMINMAXINFO()
ON_COMMAND(ID_VX_BARS_DIALOG_VIEW, OnBarsDialog)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
    // Sub-codes of the common notification write to and read from the
    // address they carry: no other program may send it here.
    kn::RefuseFromOtherPrograms(ZFC_COMMNOTIFY);
    // The class MFC uses for the frames of floating bars, so it must be set before fnDockBars
    // floats the first one.
    m_pFloatingFrameClass = RUNTIME_CLASS(CVxMiniDockFrameWnd);
}

// Either full-screen command leaves its mode as Esc does, ending the tool's
// action as well.
void CMainFrame::OnFullScreenViewCommand() {
    if (m_bViewFullScreen)
        fnCancelModes();
    else
        fnFullScreenView(TRUE);
}

void CMainFrame::OnFullScreenFrameCommand() {
    if (m_bFrameFullScreen)
        fnCancelModes();
    else
        fnFullScreenFrame(TRUE);
}

void CMainFrame::OnUpdateFrameCommand(CCmdUI* pCmdUI) {
    fnUpdateFrameCommand(pCmdUI);
}

// TRUE means that the id is one of these and its state has been set; FALSE leaves the item to the
// caller.
BOOL CMainFrame::fnUpdateFrameCommand(CCmdUI* pCmdUI) {
    const UINT id = pCmdUI->m_nID;
    switch (id) {
    case ID_VX_FULL_SCREEN:
        pCmdUI->SetCheck(m_bViewFullScreen != 0);
        // The two full-screen modes exclude each other: each command is disabled while the other's
        // mode is on, but stays enabled in its own so that it can end it.
        pCmdUI->Enable(!m_bFrameFullScreen);
        return TRUE;
    case ID_VX_REMOVE_MENU:
        pCmdUI->SetCheck(m_bFrameFullScreen != 0);
        pCmdUI->Enable(!m_bViewFullScreen);
        return TRUE;
    case ID_VX_BARS_DIALOG_VIEW:
        pCmdUI->Enable(!m_bViewFullScreen);
        return TRUE;
    default:
        break;
    }
    if (id < ID_VX_PALETTE_MAP || id > ID_VX_PALETTE_COMPACT)
        return FALSE;
    const BOOL shown = m_wndColorPal.m_hWnd && m_wndColorPal.IsWindowVisible();
    pCmdUI->Enable(shown);
    if (!shown)
        return TRUE;
    // Compact is a toggle with a check mark. The other ids are radio items whose distance from
    // ID_VX_PALETTE_MAP is the page number, the same rule OnPaletteCommand uses to choose the
    // page.
    if (id == ID_VX_PALETTE_COMPACT)
        pCmdUI->SetCheck(m_wndColorPal.fnIsCompacted() ? 1 : 0);
    else
        pCmdUI->SetRadio(static_cast<int>(id - ID_VX_PALETTE_MAP) == m_wndColorPal.fnGetCurPageNo());
    return TRUE;
}

void CMainFrame::OnPaletteCommand(UINT nID) {
    if (!m_wndColorPal.m_hWnd || !m_wndColorPal.IsWindowVisible())
        return;
    if (nID == ID_VX_PALETTE_COMPACT)
        m_wndColorPal.fnSetCompacted(!m_wndColorPal.fnIsCompacted());
    else
        m_wndColorPal.fnSetCurPageNo(static_cast<int>(nID - ID_VX_PALETTE_MAP));
}

void CMainFrame::OnBarsDialog() {
    CBarsPanelsDlg dialog(this);
    dialog.DoModal();
}

CMainFrame::~CMainFrame() {
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

// Gives the frame a window class of the fixed name VX_CLASS, copied from the class the base chose,
// so window procedure, icon and cursor stay the same. If copying or registering fails, the window
// is still created, under the base's class name.
BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CMDIFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // The window class the single-instance search looks for.
    WNDCLASSA wc{};
    if (!::GetClassInfoA(AfxGetInstanceHandle(), "VX_CLASS", &wc)) {
        if (!cs.lpszClass || !::GetClassInfoA(AfxGetInstanceHandle(), cs.lpszClass, &wc))
            return TRUE;
        wc.lpszClassName = "VX_CLASS";
        if (!::RegisterClassA(&wc))
            return TRUE;
    }
    cs.lpszClass = "VX_CLASS";
    return TRUE;
}

// Order matters here: window, global pointer and hooks first, then family registration, the saved
// size, and the bars last. -1 makes window creation fail; m_bMade is set only when everything has
// succeeded.
int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
    if (CMDIFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    g_mainFrame = this;
    // The drawing views tell the bars through the frame.
    VxFrameNotifyHook() = [this](CWnd* pSender, unsigned nCode, WPARAM wParam, LPARAM lParam) {
        return fnNotify(pSender, nCode, wParam, lParam);
    };
    VxPlaybackHooks().isPlaying = [this] { return m_wndTimeCtl.fnIsPlaying(); };
    VxPlaybackHooks().stop = [this] { m_wndTimeCtl.StopPlayback(); };
    CVxApp* app = VxApp();
    const DWORD family = app ? app->m_uiBlock.dwFamily : 0;
    const BOOL otherRuns = zfdIsOtherFamilyIsFound("VX_CLASS", family);
    {
        char module[MAX_PATH] = {0};
        ::GetModuleFileNameA(nullptr, module, sizeof module);
        ZFDREGISTEREX record;
        VxFillRegistration(&record, app ? app->m_uiBlock : Z32CFGBLOCK{}, static_cast<DWORD>(::getpid()), module);
        if (!record.szModulePath[0])
            return -1;
        // The value returned is the number of the message that PreTranslateMessage later
        // recognises; with 0 it looks for none.
        m_nFamilyMessage = zfdRegister(&record, 1);
    }
    if (app && CVxApp::fnSplashAllowed(app->m_strCommandLine.c_str()) && !otherRuns)
        app->fnShowSplash();
    const CUIConfig& ui = VxUIConfig();
    if (ui.m_nWidth > 0 && ui.m_nHeight > 0)
        SetWindowPos(&CWnd::wndTop, ui.m_nX, ui.m_nY, ui.m_nWidth, ui.m_nHeight, SWP_NOACTIVATE);
    if (!fnCreateBars())
        return -1;
    DragAcceptFiles(TRUE);
    m_bMade = TRUE;
    return 0;
}

// MFC's frame deletes itself here. When OnCreate did not finish, that is skipped, so the object
// stays valid for the code that is still creating it.
void CMainFrame::PostNcDestroy() {
    if (m_bMade)
        CMDIFrameWnd::PostNcDestroy();
}

// Creates the children in numbered steps and stops at the first failure, which OnCreate turns into
// -1. The tool bars and panels end up hidden and undocked; fnDockBars places and shows them later.
BOOL CMainFrame::fnCreateBars() {
    const DWORD tips = VxUIConfig().m_bToolTip ? CBRS_TOOLTIPS | CBRS_FLYBY : 0;
    auto fails = [](int step) { return CMainFrame::s_nFailBar == step; };
    auto title = [](CWnd& bar, UINT id) { bar.SetWindowText(VxString(id)); };
    if (fails(0) || !m_wndStatusBar.fnCreate(this))
        return FALSE;
    if (fails(1) || !m_wndStdTool.fnCreate(this, IDW_STDTOOL, tips))
        return FALSE;
    title(m_wndStdTool, IDS_STDTOOL_TITLE);
    if (fails(2) || !m_wndTimeCtl.Create(this, IDW_TIMECTL, CBRS_LEFT | CBRS_BORDER_ANY | CBRS_BORDER_3D | tips,
                                         IDW_TIMECTL))
        return FALSE;
    title(m_wndTimeCtl, IDS_TIMECTL_TITLE);
    if (fails(3) || !m_wndObjStyle.Create(this, IDW_OBJSTYLE, CBRS_FLYBY | CBRS_TOOLTIPS, IDW_OBJSTYLE))
        return FALSE;
    title(m_wndObjStyle, IDS_OBJSTYLE_TITLE);
    if (fails(4) || !m_wndOptTool.fnCreate(this, IDW_OPTTOOL,
                                           CBRS_TOP | CBRS_BORDER_BOTTOM | CBRS_BORDER_3D | tips))
        return FALSE;
    title(m_wndOptTool, IDS_OPTTOOL_TITLE);
    if (fails(5) || !m_wndEditTool.fnCreate(this, IDW_EDITTOOL, tips))
        return FALSE;
    title(m_wndEditTool, IDS_EDITTOOL_TITLE);
    if (fails(6) || !m_wndColorPal.fnCreate(this))
        return FALSE;
    // The production library: the gallery document, then its window where
    // the user left it, with the gallery's own settings of the last run.
    CreateGalleryDoc();
    // Installed before the library starts, so that it can reach the frame. The second hook goes
    // through g_mainFrame and gives null when there is no frame.
    VxLibraryFrameHooks().showBarsMenu = ShowBarsMenu;
    VxLibraryFrameHooks().libraryWindow = [] { return g_mainFrame ? g_mainFrame->fnGetLibraryWindow() : nullptr; };
    InitProductionLibrary();
    {
        // Read before the window exists because CreateHW needs the tree width, and applied after
        // it by SetHWSetting.
        CzHWSetting setting;
        setting.fnReadInfoFromRegistry(HKEY_CURRENT_USER, VxString(IDS_REGKEY_GALLERY));
        const CLibWindowUI& place = VxUIConfig().m_libWindow;
        if (fails(7) ||
            !CreateHW(m_pLibWindow, VxString(IDS_LIBRARY_TITLE), place.m_nX, place.m_nY, place.m_nWidth,
                      place.m_nHeight, static_cast<int>(setting.m_nTreeWidth), this, 0) ||
            !m_pLibWindow)
            return FALSE;
        // Kept beside the pointer so that fnGetLibraryWindow can ask the system whether the window
        // still exists without touching an object that may be gone.
        m_hLibWindow = m_pLibWindow->m_hWnd;
        SetHWSetting(&setting);
    }
    for (CControlBar* bar : std::initializer_list<CControlBar*>{&m_wndStdTool, &m_wndTimeCtl, &m_wndObjStyle,
                                                                &m_wndOptTool, &m_wndEditTool, &m_wndColorPal})
        bar->ShowWindow(SW_HIDE);
    // These masks are the sides each bar may dock to. 0 allows none, so the style and time panels
    // only float; the palette's sides are set in fnDockBars.
    m_wndStdTool.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    m_wndOptTool.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    m_wndEditTool.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    m_wndObjStyle.EnableDocking(0);
    m_wndTimeCtl.EnableDocking(0);
    // This call creates the frame's dock bars, so it has to come before zlSubClassDockBar and
    // before any DockControlBar.
    EnableDocking(CBRS_ALIGN_ANY);
    zlSubClassDockBar(this, CBRS_ALIGN_ANY);
    return TRUE;
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent) {
    if (!VxDelayTimer().OnTimer())
        CMDIFrameWnd::OnTimer(nIDEvent);
}

void CMainFrame::OnSysColorChange() {
    IButtonAction(nullptr, ZIB_RELOAD);
    zlNotifySysColorChange();
    CMDIFrameWnd::OnSysColorChange();
}

// The Text tool lists the installed fonts; it reads them again.
void CMainFrame::OnFontChange() {
    CTool* text = VxTools().fnGetTool(VXTOOL_TEXT);
    if (text && text->m_hWnd)
        text->PostMessage(WM_VX_FONTCHANGE);
    CMDIFrameWnd::OnFontChange();
}

// Finds what lies under the cursor for help. The result is the full answer of the window that
// replied, or 0 for nothing, for a foreign window or for the topic already requested.
UINT CMainFrame::fnHelpHitTest(UINT nRequested) {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    HWND hwnd = ::WindowFromPoint(cursor);
    // Floating bars and the library are not children of the frame but are owned by it, hence the
    // root owner test.
    if (!hwnd || (hwnd != m_hWnd && !::IsChild(m_hWnd, hwnd) && ::GetAncestor(hwnd, GA_ROOTOWNER) != m_hWnd))
        return 0;
    LRESULT answer = 0;
    // From the innermost window outwards, the first non-zero answer wins. The point is converted
    // again for each window, since client coordinates differ.
    for (; hwnd; hwnd = ::GetParent(hwnd)) {
        POINT p = cursor;
        ::ScreenToClient(hwnd, &p);
        answer = ::SendMessageA(hwnd, WM_HELPHITTEST, 0, MAKELPARAM(p.x, p.y));
        if (answer != 0)
            break;
    }
    if (answer <= 0)
        return 0;
    // A tool's button: the current tool's options tell what lies there.
    if ((answer & 0xFFFF) >= VXTOOL_OBJECT && (answer & 0xFFFF) <= VXTOOL_ZOOM) {
        CTool* tool = CVxView::fnCurTool();
        answer = 0;
        if (tool && tool->m_hWnd) {
            POINT p = cursor;
            ::ScreenToClient(tool->m_hWnd, &p);
            answer = ::SendMessageA(tool->m_hWnd, WM_HELPHITTEST, 0, MAKELPARAM(p.x, p.y));
        }
        if (answer <= 0)
            return 0;
    }
    const UINT got = static_cast<UINT>(answer);
    // Only the low word is the id, while the whole value is returned. 101 and 102 count as one
    // topic: with 101 requested, an answer of 102 gives 0.
    const UINT id = got & 0xFFFF;
    const bool bothFrames = (id == 101 || id == 102) && (nRequested == 101 || nRequested == 102);
    return id != nRequested && !bothFrames ? got : 0;
}

void ShowBarsMenu(int x, int y) {
    CMainFrame* frame = VxMainFrame();
    if (!frame || frame->m_bViewFullScreen || frame->m_bFrameFullScreen)
        return;
    CMenu menu;
    if (!menu.LoadMenu(IDR_BARS_POPUP))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup) {
        // The seven command ids follow the bar indexes, so bar i has ID_VX_BAR_FIRST + i. The time
        // panel has no index and is checked separately.
        for (int i = 0; i < 7; ++i) {
            CWnd* bar = frame->fnGetBar(i);
            const bool shown = bar && bar->m_hWnd && bar->IsWindowVisible();
            popup->CheckMenuItem(ID_VX_BAR_FIRST + i, MF_BYCOMMAND | (shown ? MF_CHECKED : MF_UNCHECKED));
        }
        const bool time = frame->m_wndTimeCtl.m_hWnd && frame->m_wndTimeCtl.IsWindowVisible();
        popup->CheckMenuItem(ID_VX_BAR_TIMECTL, MF_BYCOMMAND | (time ? MF_CHECKED : MF_UNCHECKED));
        // The call returns after the menu closes; the chosen command reaches the frame as
        // WM_COMMAND, for OnBarCommand or OnTimePanelCommand.
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, frame);
    }
    if (CVxApp* app = VxApp())
        app->m_nPendingHelpId = 0;
    menu.DestroyMenu();
}

// Valid indexes are 0 to 6, others give null. For the library the table only tells that a window
// was there when the bars were docked; the pointer comes from fnGetLibraryWindow, which checks
// that it is alive.
CWnd* CMainFrame::fnGetBar(int nIndex) const {
    if (nIndex == VXBAR_LIBRARY)
        return m_barTable[nIndex] ? fnGetLibraryWindow() : nullptr;
    return nIndex >= 0 && nIndex < 7 ? m_barTable[nIndex] : nullptr;
}

CWnd* CMainFrame::fnGetLibraryWindow() const {
    return m_pLibWindow && m_hLibWindow && ::IsWindow(m_hLibWindow) ? m_pLibWindow : nullptr;
}

// hWnd may be null, as GetFocus and GetActiveWindow return null when another program has the
// input.
BOOL CMainFrame::fnIsInLibraryWindow(HWND hWnd) const {
    CWnd* library = fnGetLibraryWindow();
    return library && hWnd && (hWnd == library->m_hWnd || ::IsChild(library->m_hWnd, hWnd));
}

void CMainFrame::fnShowBar(int nIndex, BOOL bShow, CWnd* pTop) {
    CWnd* bar = fnGetBar(nIndex);
    if (!bar || !bar->m_hWnd)
        return;
    // The library is not a CControlBar, so it must not reach the cast below and has its own show
    // and close calls. Only its show call uses pTop.
    if (nIndex == VXBAR_LIBRARY) {
        if (bShow)
            ShowHoardWindow(m_pLibWindow, pTop, nullptr, 0);
        else
            CloseHoardWindow(m_pLibWindow);
        return;
    }
    ShowControlBar(static_cast<CControlBar*>(bar), bShow, FALSE);
}

// Moves the rectangle just far enough that a strip as wide or high as an icon stays on the screen;
// its size never changes. With an icon of 32 and an area 1024 wide, a left edge of 1100 becomes
// 992.
void CMainFrame::fnKeepRectOnScreen(RECT* pRect) {
    const int icon = ::GetSystemMetrics(SM_CXICON), iconH = ::GetSystemMetrics(SM_CYICON);
    const int areaW = ::GetSystemMetrics(SM_CXFULLSCREEN), areaH = ::GetSystemMetrics(SM_CYFULLSCREEN);
    const int w = pRect->right - pRect->left, h = pRect->bottom - pRect->top;
    if (pRect->right < icon)
        pRect->left = icon - w;
    else if (pRect->left > areaW - icon)
        pRect->left = areaW - icon;
    if (pRect->bottom < iconH)
        pRect->top = iconH - h;
    else if (pRect->top > areaH - iconH)
        pRect->top = areaH - iconH;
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
    // SetWindowPos is skipped when nothing moved. For a top-level window it takes screen
    // coordinates, so callers pass a bar's floating frame, not a docked bar.
    if (moved.left != rect.left || moved.top != rect.top)
        pWnd->SetWindowPos(nullptr, moved.left, moved.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainFrame::fnDockBars() {
    CUIConfig& ui = VxUIConfig();
    DockControlBar(&m_wndStdTool, AFX_IDW_DOCKBAR_TOP);
    DockControlBar(&m_wndOptTool, AFX_IDW_DOCKBAR_TOP);
    DockControlBar(&m_wndEditTool, AFX_IDW_DOCKBAR_LEFT);
    m_wndColorPal.fnSetCompacted(TRUE);
    m_wndColorPal.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    DockControlBar(&m_wndColorPal, AFX_IDW_DOCKBAR_RIGHT);
    for (CControlBar* bar : std::initializer_list<CControlBar*>{&m_wndStdTool, &m_wndStatusBar, &m_wndOptTool,
                                                                &m_wndTimeCtl, &m_wndColorPal, &m_wndObjStyle})
        ShowControlBar(bar, FALSE, FALSE);
    // Version 2 means that an earlier run may have saved a bar state under this name. Without it
    // the bars are placed by default and shown from m_barVisible, and the version is set so that
    // the state OnClose saves is used next time.
    const bool restore = ui.m_nVxUIVersion == 2;
    if (restore)
        LoadBarState("VX_UI_PALPOS");
    else
        ui.m_nVxUIVersion = 2;
    if (!restore) {
        ShowControlBar(&m_wndStdTool, ui.m_barVisible[CUIConfig::STD_TOOL] != 0, FALSE);
        ShowControlBar(&m_wndStatusBar, ui.m_barVisible[CUIConfig::STATUS_BAR] != 0, FALSE);
    }
    // The settings hold the tool as an offset from 500, so 7 selects tool 507. OnClose subtracts
    // the same 500.
    m_wndOptTool.fnSelectTool(500 + ui.m_nActiveTool);
    if (!restore) {
        ShowControlBar(&m_wndOptTool, ui.m_barVisible[CUIConfig::OPT_TOOL] != 0, FALSE);
        ShowControlBar(&m_wndEditTool, ui.m_barVisible[CUIConfig::EDIT_TOOL] != 0, FALSE);
    }
    if (!m_wndTimeCtl.IsFloating())
        FloatControlBar(&m_wndTimeCtl, CPoint(0, 0), CBRS_ALIGN_TOP);
    if (!m_wndObjStyle.IsFloating())
        FloatControlBar(&m_wndObjStyle, CPoint(0, 0), CBRS_ALIGN_TOP);
    if (!restore) {
        // The style panel floats left of the production library window with
        // its bottom on the status bar's top, the time panel at the same
        // height at the left edge; the library window then reaches from the
        // attribute toolbar down to the style panel's bottom.
        // The panel's floating frame takes its size from the panel while
        // the panel is shown, so it is measured that way.
        CRect styleRect, library, status, options;
        ShowControlBar(&m_wndObjStyle, TRUE, FALSE);
        m_wndObjStyle.GetParentFrame()->GetWindowRect(&styleRect);
        m_pLibWindow->GetWindowRect(&library);
        // The style bit is read instead of IsWindowVisible, which answers FALSE for a visible bar
        // while the frame itself is still hidden.
        if (m_wndStatusBar.GetStyle() & WS_VISIBLE) {
            m_wndStatusBar.GetWindowRect(&status);
        } else {
            GetWindowRect(&status);
            status.top = status.bottom;
        }
        // With the library's left edge at 800, a panel of 200 by 400 and the status bar's top at
        // 700, the panel goes to (600, 300).
        const CPoint at(library.left - styleRect.Width(), status.top - styleRect.Height());
        FloatControlBar(&m_wndObjStyle, at, CBRS_ALIGN_TOP);
        FloatControlBar(&m_wndTimeCtl, CPoint(0, at.y), CBRS_ALIGN_TOP);
        m_wndOptTool.GetWindowRect(&options);
        if (!(m_wndOptTool.GetStyle() & WS_VISIBLE))
            options.bottom = library.top;
        m_pLibWindow->SetWindowPos(nullptr, library.left, options.bottom, library.Width(),
                                   status.top - options.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowControlBar(&m_wndTimeCtl, m_wndOptTool.fnGetCurToolId() == 507, FALSE);
        ShowControlBar(&m_wndObjStyle, ui.m_barVisible[CUIConfig::OBJ_STYLE] != 0, FALSE);
    }
    m_wndColorPal.fnSetCurPageNo(ui.m_nColorPalPage);
    m_wndColorPal.fnSetCompacted(ui.m_bColorPalCompact);
    if (!restore)
        ShowControlBar(&m_wndColorPal, ui.m_barVisible[CUIConfig::COLOR_PAL] != 0, FALSE);
    fnKeepOnScreen(fnGetLibraryWindow());
    // fnGetBar hands out the bars from this table. The time panel has no entry, so code that walks
    // the table must treat it separately, as OnDisplayChange does.
    m_barTable[VXBAR_STD] = &m_wndStdTool;
    m_barTable[VXBAR_OPT] = &m_wndOptTool;
    m_barTable[VXBAR_PALETTE] = &m_wndColorPal;
    m_barTable[VXBAR_LIBRARY] = fnGetLibraryWindow();
    m_barTable[VXBAR_TOOLPANEL] = &m_wndEditTool;
    m_barTable[VXBAR_STYLE] = &m_wndObjStyle;
    m_barTable[VXBAR_STATUS] = &m_wndStatusBar;
    VxDelayTimer().fnBind(this);
    // Needed before the measurements below, since docked bars get their final places only when the
    // layout is recalculated.
    RecalcLayout();
    if (!restore && (m_wndColorPal.GetStyle() & WS_VISIBLE)) {
        // The palette docked at the left, directly below the tool panel.
        CRect panel;
        m_wndEditTool.GetWindowRect(&panel);
        CRect palette;
        m_wndColorPal.GetWindowRect(&palette);
        CRect place(panel.left, panel.bottom, panel.left + palette.Width(), panel.bottom + palette.Height());
        DockControlBar(&m_wndColorPal, AFX_IDW_DOCKBAR_LEFT, &place);
        RecalcLayout();
    }
    fnKeepOnScreen(this);
    SetFocus();
}

// Acts on some codes itself, then passes the code to the bars in the fixed order standard, style,
// options, edit, time. The value is 0 in every case, and a code above VXN_LAST does nothing.
LRESULT CMainFrame::fnNotify(CWnd* pSender, unsigned nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode > VXN_LAST)
        return 0;
    switch (nCode) {
    case VXN_BUTTONCOLOR:
        // The high word of the first parameter is the sub-code, here 2. The value comes from
        // lParam, or from wParam when lParam is 0.
        if (m_wndColorPal.m_hWnd)
            m_wndColorPal.PostMessage(ZFC_COMMNOTIFY, 0x20000, lParam ? lParam : static_cast<LPARAM>(wParam));
        break;
    case VXN_TOOLTIPS:
        if (m_wndColorPal.m_hWnd)
            m_wndColorPal.PostMessage(ZFC_COMMNOTIFY, 0x30000, lParam ? lParam : static_cast<LPARAM>(wParam));
        if (fnGetLibraryWindow())
            HWEnableToolTips(static_cast<int>(lParam ? lParam : static_cast<LPARAM>(wParam)) != 0);
        break;
    case VXN_VIEWACTIVATE:
        if (m_wndTimeCtl.fnIsPlaying())
            m_wndTimeCtl.StopPlayback();
        break;
    case VXN_COLORFILTER: {
        // Maps 0, 1, 2 to 1, 2, 0, the same numbering OnCommNotify answers with for sub-code 13. A
        // larger wParam skips the palette, but the options bar is still told below.
        static const LPARAM kFilter[3] = {1, 2, 0};
        if (wParam <= 2 && m_wndColorPal.m_hWnd)
            m_wndColorPal.SendMessage(ZFC_COMMNOTIFY, 0xC0000, kFilter[wParam]);
        break;
    }
    default:
        break;
    }
    const unsigned receivers = Receivers(nCode);
    const int code = static_cast<int>(nCode);
    if (receivers & R_STD)
        m_wndStdTool.fnOnNotify(pSender, code, wParam, lParam);
    if (receivers & R_STYLE)
        m_wndObjStyle.fnOnNotify(pSender, code, wParam, lParam);
    if (receivers & R_OPT)
        m_wndOptTool.fnOnNotify(pSender, code, wParam, lParam);
    if (receivers & R_EDIT)
        m_wndEditTool.fnOnNotify(pSender, code, wParam, lParam);
    if (receivers & R_TIME)
        m_wndTimeCtl.fnOnNotify(pSender, code, wParam, lParam);
    return 0;
}

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg) {
    // Playback ends before a queued command or close request is carried out, so neither runs while
    // it is still going on.
    if (m_wndTimeCtl.fnIsPlaying() && (pMsg->message == WM_COMMAND || pMsg->message == WM_CLOSE))
        m_wndTimeCtl.StopPlayback();
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_DELETE) {
        // Delete deletes where the focus is: in the library, not in the drawing.
        if (fnIsInLibraryWindow(::GetFocus())) {
            ::DispatchMessageA(pMsg);
            return TRUE;
        }
        EndToolAction(FALSE);
    }
    // The number is 0 when registration gave none, and WM_NULL is 0 as well, so the first test
    // keeps that message from being swallowed.
    if (m_nFamilyMessage && pMsg->message == m_nFamilyMessage) {
        // Consumed in every case; only new screen gamma for this window acts.
        if (LOWORD(pMsg->wParam) == ZFD_PEER_GAMMA && pMsg->hwnd == m_hWnd)
            fnNewScreenGamma(pMsg->lParam);
        return TRUE;
    }
    if (m_wndTimeCtl.fnIsPlaying() || fnIsInLibraryWindow(::GetActiveWindow())) {
        // Keys typed there are not the frame's commands.
        HACCEL accelerators = m_hAccelTable;
        // The base class translates accelerators only when a table is set. It is taken out for
        // this one call and put back at once, because the shortcuts must work again for the next
        // message.
        m_hAccelTable = nullptr;
        const BOOL done = CMDIFrameWnd::PreTranslateMessage(pMsg);
        m_hAccelTable = accelerators;
        return done;
    }
    return CMDIFrameWnd::PreTranslateMessage(pMsg);
}

void CMainFrame::fnNewScreenGamma(LPARAM lParam) {
    double gamma[3] = {0, 0, 0};
    const int got = zfdReceiveFromPeer(lParam, ZFD_PEER_GAMMA, gamma, sizeof gamma);
    // The values come from another program: out of range they do nothing.
    if (!VxGammaUsable(gamma, got))
        return;
    // The gamma is set before anything is redrawn, or the redraws would still use the old values.
    disp32NewScreenGamma(gamma[0], gamma[1], gamma[2]);
    RedrawAllDocuments();
    m_wndColorPal.PostMessage(ZFC_COMMNOTIFY, 0x120000, reinterpret_cast<LPARAM>(m_hWnd));
    fnNotify(nullptr, VXN_REPAINT, 0, 0);
}

// Only queues the names; nothing is opened here. A queue that takes no more ends the loop, the
// names already accepted stay, and the drop handle is still released afterwards.
void CMainFrame::OnDropFiles(HDROP hDropInfo) {
    const UINT count = ::DragQueryFileA(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    if (count > 0) {
        if (IsIconic())
            ShowWindow(SW_RESTORE);
        SetForegroundWindow();
        CVxApp* app = VxApp();
        for (UINT i = 0; i < count; ++i) {
            const UINT length = ::DragQueryFileA(hDropInfo, i, nullptr, 0);
            std::string name(length + 1, '\0');
            ::DragQueryFileA(hDropInfo, i, name.data(), length + 1);
            name.resize(length);
            if (!app || !AddQueue(app->m_hOpenQueue, name.c_str()))
                break;
            g_vxOpenPending = 1;
        }
    }
    ::DragFinish(hDropInfo);
}

// FALSE tells the sender that the text was refused. The sender waits in SendMessage until this
// returns, so the command line is only queued.
BOOL CMainFrame::OnCopyData(CWnd*, COPYDATASTRUCT* pCopyDataStruct) {
    CString text;
    if (!VxReadHandOver(pCopyDataStruct, &text))
        return FALSE;
    // A message box or dialog that waits for the user stays in front: it
    // comes forward instead of the frame, which would cover it.
    HWND front = m_hWnd;
    if (const kn::ModalLoop* loop = kn::CurrentModalLoop())
        if ((loop->kind == kn::ModalKind::MessageBox || loop->kind == kn::ModalKind::Dialog) &&
            ::IsWindow(loop->window))
            front = loop->window;
    ::SetForegroundWindow(front);
    if (IsIconic())
        ShowWindow(SW_RESTORE);
    else
        UpdateWindow();
    if (CVxApp* app = VxApp())
        app->fnQueueCommandLine(text);
    // A sent message does not end the program's wait for input: without
    // this the names would wait for the next key or mouse move.
    PostMessage(WM_KICKIDLE);
    return TRUE;
}

LRESULT CMainFrame::OnCommNotify(WPARAM wParam, LPARAM lParam) {
    // Sub-codes go up to 15. HIWORD looks at 16 bits only, so where WPARAM has 64 bits a value
    // such as 0x100000000 would otherwise be taken for sub-code 0.
    if (wParam >= 0x100000)
        return 0;
    switch (HIWORD(wParam)) {
    case 0:
        // Screen positions can be negative left of or above the main monitor; the casts through
        // short keep the sign.
        if (!g_vxStarting)
            ShowBarsMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    case 9:
        if (!g_vxStarting) {
            if (m_wndTimeCtl.fnIsPlaying())
                m_wndTimeCtl.StopPlayback();
            if (m_wndObjStyle.m_hWnd)
                m_wndObjStyle.SendMessage(ZFC_COMMNOTIFY, wParam, lParam);
        }
        return 0;
    case 10:
        if (lParam)
            *reinterpret_cast<HCURSOR*>(lParam) = AfxGetApp()->LoadCursor(IDC_VX_PIPETTE);
        return 0;
    case 11:
        return IDS_APPNAME;
    case 13:
        if (lParam) {
            static const int kFilter[3] = {1, 2, 0};
            const int filter = VxPreferences().m_nColorFilter;
            *reinterpret_cast<int*>(lParam) = filter >= 0 && filter <= 2 ? kFilter[filter] : 0;
        }
        return 0;
    case 15:
        if (lParam) {
            const auto* colour = reinterpret_cast<const BYTE*>(lParam);
            m_wndStatusBar.fnShowColor(LOWORD(wParam) == 0 ? ZST_COLOR_RGB : ZST_COLOR_GREY, colour);
        }
        return 0;
    default:
        return 0;
    }
}

LRESULT CMainFrame::OnDisplayChange(WPARAM, LPARAM) {
    for (int i = 0; i < 7; ++i) {
        // Docked bars need no care, as they move with the frame; only floating frames are checked.
        // The library is not a CControlBar and is handled after the loop.
        auto* bar = i != VXBAR_LIBRARY ? static_cast<CControlBar*>(m_barTable[i]) : nullptr;
        if (bar && bar->IsFloating())
            fnKeepOnScreen(bar->GetParentFrame());
    }
    fnKeepOnScreen(fnGetLibraryWindow());
    if (m_wndTimeCtl.m_hWnd && m_wndTimeCtl.IsFloating())
        fnKeepOnScreen(m_wndTimeCtl.GetParentFrame());
    disp32SetDevType(-1);
    return Default();
}

void CMainFrame::OnBarCommand(UINT nID) {
    const int index = static_cast<int>(nID - ID_VX_BAR_FIRST);
    if (CWnd* bar = fnGetBar(index))
        fnShowBar(index, !bar->IsWindowVisible());
}

void CMainFrame::OnUpdateBarCommand(CCmdUI* pCmdUI) {
    CWnd* bar = fnGetBar(static_cast<int>(pCmdUI->m_nID - ID_VX_BAR_FIRST));
    pCmdUI->Enable(bar != nullptr);
    pCmdUI->SetCheck(bar && bar->IsWindowVisible());
}

void CMainFrame::OnTimePanelCommand() {
    if (!m_wndTimeCtl.m_hWnd)
        return;
    // The panel belongs to the Moving Path tool: with another tool current,
    // the command selects that tool and shows the panel.
    if (m_wndOptTool.fnGetCurToolId() == 507) {
        ShowControlBar(&m_wndTimeCtl, !m_wndTimeCtl.IsWindowVisible(), FALSE);
        return;
    }
    m_wndOptTool.fnSelectTool(507);
    ShowControlBar(&m_wndTimeCtl, TRUE, FALSE);
}

void CMainFrame::OnUpdateTimePanelCommand(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(m_wndTimeCtl.m_hWnd && m_wndTimeCtl.IsWindowVisible());
}

void CMainFrame::OnLibraryButton() {
    OnBarCommand(ID_VX_BAR_LIBRARY);
}

void CMainFrame::OnUpdateLibraryButton(CCmdUI* pCmdUI) {
    CWnd* library = fnGetLibraryWindow();
    pCmdUI->SetCheck(library && library->IsWindowVisible());
}

void CMainFrame::OnStylePanelButton() {
    OnBarCommand(ID_VX_BAR_STYLE);
}

void CMainFrame::OnUpdateStylePanelButton(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(m_wndObjStyle.m_hWnd && m_wndObjStyle.IsWindowVisible());
}

// Does nothing once the library window is gone, so it has to run while the frame is still alive,
// as OnClose does. If GetHWSetting fails, the registry keeps the earlier record.
void CMainFrame::fnSaveLibraryState() {
    CWnd* library = fnGetLibraryWindow();
    if (!library)
        return;
    CUIConfig& ui = VxUIConfig();
    CRect rect;
    library->GetWindowRect(&rect);
    ui.m_libWindow.m_nVisible = library->IsWindowVisible() ? 1 : 0;
    ui.m_libWindow.m_nX = rect.left;
    ui.m_libWindow.m_nY = rect.top;
    ui.m_libWindow.m_nWidth = rect.Width();
    ui.m_libWindow.m_nHeight = rect.Height();
    ui.m_nTreeViewWidth = GetTreeVwWidth(m_pLibWindow);
    ui.m_nThumbSizeIndex = GetThumbSize(m_pLibWindow);
    // The gallery window's own record (views, font, columns, the current
    // gallery) under the program's key.
    CzHWSetting setting;
    if (GetHWSetting(&setting))
        setting.fnWriteInfoToRegistry(HKEY_CURRENT_USER, VxString(IDS_REGKEY_GALLERY));
}

void CMainFrame::OnClose() {
    // A minimised frame skips the whole block, so the layout already in the settings and the
    // stored bar state are kept.
    if (!IsIconic()) {
        // The live layout goes into the settings.
        CUIConfig& ui = VxUIConfig();
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(&placement);
        ui.m_nShowCmd = static_cast<int>(placement.showCmd);
        // The normal position is the restored size even when the frame is maximised; showCmd
        // records the maximised state separately.
        ui.m_nX = placement.rcNormalPosition.left;
        ui.m_nY = placement.rcNormalPosition.top;
        ui.m_nWidth = placement.rcNormalPosition.right - placement.rcNormalPosition.left;
        ui.m_nHeight = placement.rcNormalPosition.bottom - placement.rcNormalPosition.top;
        // The order must be that of the CUIConfig bar indexes, because fnDockBars reads the same
        // array by name.
        CControlBar* bars[CUIConfig::BAR_COUNT] = {&m_wndStdTool, &m_wndOptTool, &m_wndEditTool,
                                                   &m_wndStatusBar, &m_wndObjStyle, &m_wndColorPal};
        for (int i = 0; i < CUIConfig::BAR_COUNT; ++i)
            ui.m_barVisible[static_cast<size_t>(i)] = bars[i]->m_hWnd && bars[i]->IsWindowVisible() ? 1 : 0;
        ui.m_nActiveTool = m_wndOptTool.fnGetCurToolId() - 500;
        ui.m_nColorPalPage = m_wndColorPal.fnGetCurPageNo();
        ui.m_bColorPalCompact = m_wndColorPal.fnIsCompacted();
        fnSaveLibraryState();
        SaveBarState("VX_UI_PALPOS");
    }
    // Documents asked first: a cancel keeps the program running.
    if (!AfxGetApp()->SaveAllModified())
        return;
    // From here the close goes through. Settings are written only now, after the documents agreed,
    // and before the base class destroys the frame.
    VxDelayTimer().fnUnbind(this);
    VxSaveAllSettings();
    CMDIFrameWnd::OnClose();
}

void CMainFrame::OnDestroy() {
    VxDelayTimer().fnUnbind(this);
    // The library window, owned by the frame, is gone already.
    m_pLibWindow = nullptr;
    m_hLibWindow = nullptr;
    m_barTable[VXBAR_LIBRARY] = nullptr;
    CMDIFrameWnd::OnDestroy();
    // The hooks hold this frame's address and are emptied while it still exists; the library is
    // released after its window has gone.
    VxFrameNotifyHook() = nullptr;
    VxPlaybackHooks() = VxPlayback{};
    ReleaseProductionLibrary();
    VxLibraryFrameHooks() = VxLibraryFrame{};
    CVxView::FreeRenderBufferCache();
    if (CVxApp* app = VxApp())
        app->fnUnregisterUI();
}
