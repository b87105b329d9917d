// The vector program's application object.

#include "vectorapp/VxApp.h"

#include <climits>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "platform/kernel/Modules.h"
#include "platform/kernel/Paths.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CRecentFileList.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/suite/vuza32/Vuza32.h"
#include "platform/suite/z32fido/Z32Fido.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/PrevInst.h"
#include "platform/user/User.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxSaveDlg.h"
#include "vectorapp/document/VxFileDlgs.h"
#include "vectorapp/VxOpenDlg.h"
#include "vectorapp/document/VxChild.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNewDlg.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/view/VxView.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"

// Set to 1 as InitInstance begins and back to 0 just before the command line is queued; a start
// that fails on the way leaves it at 1.
int g_vxStarting = 0;
// fnQueueCommandLine sets it once a name is in the queue, OnIdle tests it, and fnOpenQueued clears
// it before taking names out.
int g_vxOpenPending = 0;

namespace {
constexpr int kModuleApp = 16011;
// zlCheckPrevInst and zlExitInstance must get the same tag, or the claim on the single running
// copy would not be the one released.
constexpr const char* kInstanceTag = "ZVX1.0";
// The longest path the system opens.
constexpr size_t kPathLimit = PATH_MAX;
} // namespace

CVxApp* VxApp() {
    return static_cast<CVxApp*>(AfxGetApp());
}

// The range entry passes the chosen ID on, from which OnOpenRecentFile works out the list index.
// The update entry names the first ID only, because that one call rebuilds the whole block of
// recent files.
BEGIN_MESSAGE_MAP(CVxApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND_EX_RANGE(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, OnOpenRecentFile)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FIRST, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

CVxApp::CVxApp() : CWinApp("Vectoria") {}

CVxApp::~CVxApp() {
    DeleteQueue(m_hOpenQueue);
    m_hOpenQueue = nullptr;
    zfdUnregister(static_cast<DWORD>(::getpid()));
}

int CVxApp::fnGetConfig(void* pBlock) {
    return z32CfgGetConfig(m_hInstance, pBlock);
}

int CVxApp::fnVideoInit() {
    return zVideoInit();
}

// Cuts the module path at its last slash: "/opt/vx/prog" gives "/opt/vx", and a path without a
// slash gives ".". An empty answer means the path could not be read; InitInstance then passes null
// to the plug-in search and uses "." for the palette help.
std::string CVxApp::fnProgramFolder() {
    char module[PATH_MAX] = {0};
    if (!GetModuleFileName(nullptr, module, sizeof module))
        return std::string();
    std::string folder = module;
    const size_t slash = folder.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

BOOL CVxApp::fnCheckMemory() {
    return zlCheckMinMemory(0, 2048000);
}

// Walks the text once, with "at" on the next unread character. The line /n "a b.vec" c.vec gives
// two names, "a b.vec" and "c.vec", when no file "/n" exists. Null or blank text gives an empty
// list.
std::vector<std::string> CVxApp::fnCommandLineNames(const char* pszText) {
    std::vector<std::string> names;
    if (!pszText)
        return names;
    const std::string text = pszText;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        if (at >= text.size())
            break;
        std::string word;
        if (text[at] == '"') {
            // A quote that is never closed takes the rest of the line as one name.
            const size_t end = text.find('"', at + 1);
            word = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            at = end == std::string::npos ? text.size() : end + 1;
        } else {
            size_t end = at;
            while (end < text.size() && text[end] != ' ' && text[end] != '\t')
                ++end;
            word = text.substr(at, end - at);
            at = end;
        }
        // A switch is a word like "/n": it starts with a slash, has no
        // further slash and names no file. Absolute paths start with a slash
        // too, so those are kept as names.
        if (!word.empty() && word[0] == '/' && word.find('/', 1) == std::string::npos &&
            ::access(word.c_str(), F_OK) != 0)
            continue;
        names.push_back(word);
    }
    return names;
}

int CVxApp::fnQueueCommandLine(const char* pszText) {
    std::vector<std::string> names;
    try {
        // The split is finished before anything is queued, so running out of memory here records
        // the error and leaves the queue as it was.
        names = fnCommandLineNames(pszText);
    } catch (const std::bad_alloc&) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleApp, 1, 1);
        return 0;
    }
    for (const std::string& name : names) {
        // Names kept are shorter than kPathLimit, so with its NUL each fits the kPathLimit + 1
        // buffer that fnOpenQueued reads into.
        if (name.size() >= kPathLimit) {
            // Longer than any path the system opens: say which one is dropped.
            fnShowMissingFile(name.c_str());
            continue;
        }
        // A failed add drops this name and the ones after it. Those already queued stay, with the
        // pending flag set, and the answer is still 1.
        if (!AddQueue(m_hOpenQueue, name.c_str()))
            break;
        g_vxOpenPending = 1;
    }
    return 1;
}

void CVxApp::fnShowMissingFile(const char* pszName) {
    std::string shown = pszName ? pszName : "";
    // The first 50 characters, never half of one.
    size_t cut = 0;
    // In UTF-8 every byte of the form 10xxxxxx continues a character, so only the other bytes are
    // counted. The loop stops on the first byte of character 51: fifty two-byte characters stay
    // whole at 100 bytes, and a 51st makes cut 100 and adds the dots.
    for (int chars = 0; cut < shown.size(); ++cut)
        if ((static_cast<unsigned char>(shown[cut]) & 0xC0) != 0x80 && ++chars > 50)
            break;
    if (cut < shown.size())
        shown = shown.substr(0, cut) + "...";
    char format[256] = {0};
    // When the suite has no text 4027 the buffer stays empty and the message is the bare name.
    c32GetString(4027, format, sizeof format);
    CString text;
    text.Format(format[0] ? format : "%s", shown.c_str());
    C32MBREC request{};
    request.pszCaption = VxString(IDS_APPNAME);
    request.uStyle = MB_OK | MB_ICONEXCLAMATION;
    request.pszText = text;
    request.dwCode = 4027;
    request.dwModule = kModuleApp;
    c32ShowMb(&request);
    c32ResetDLLErrInfo();
}

// FALSE lets the framework offer the command to other handlers, TRUE ends the routing. An empty
// entry therefore counts as handled although nothing opens.
BOOL CVxApp::OnOpenRecentFile(UINT nID) {
    if (!m_pRecentFileList)
        return FALSE;
    const int index = static_cast<int>(nID) - ID_FILE_MRU_FIRST;
    if (index < 0 || index >= m_pRecentFileList->GetSize())
        return FALSE;
    // A copy, not a reference: Remove shifts the list's entries, and the name is still needed
    // afterwards for the missing-file message.
    const CString name = (*m_pRecentFileList)[index];
    if (name.IsEmpty())
        return TRUE;
    if (::access(name, F_OK) == 0) {
        // Reset first, so that afterwards the flag speaks of this open alone. A file the user
        // declined to open keeps its entry; one that failed for another reason loses it.
        g_vxOpenCancelled = 0;
        if (!OpenDocumentFile(name) && !g_vxOpenCancelled)
            m_pRecentFileList->Remove(index);
        return TRUE;
    }
    m_pRecentFileList->Remove(index);
    fnShowMissingFile(name);
    return TRUE;
}

// The base class writes the entries of the list, which was loaded with room for 9; those beyond
// the user's count are then deleted. With a count of 4, the IDs from ID_FILE_MRU_FIRST + 4 up to
// ID_FILE_MRU_LAST go.
void CVxApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI) {
    CWinApp::OnUpdateRecentFileMenu(pCmdUI);
    const int count = VxPreferences().m_nMRU;
    if (!pCmdUI->m_pMenu || count > 15)
        return;
    HMENU menu = pCmdUI->m_pMenu->GetSafeHmenu();
    const int before = ::GetMenuItemCount(menu);
    for (UINT id = ID_FILE_MRU_FIRST + static_cast<UINT>(count); id <= ID_FILE_MRU_LAST; ++id)
        ::DeleteMenu(menu, id, MF_BYCOMMAND);
    // The menu's walk goes on after the entries left.
    const int removed = before - ::GetMenuItemCount(menu);
    // The framework is still looping over this popup by position. If five entries were deleted,
    // its index moves back by five and its limit becomes the new item count; otherwise it would
    // skip items below the list or run past the end.
    pCmdUI->m_nIndex -= static_cast<UINT>(removed);
    pCmdUI->m_nIndexMax = static_cast<UINT>(::GetMenuItemCount(menu));
}

// Lowering the count from 9 to 4 deletes items 4 to 8 from the File popups and empties those list
// entries. Raising it from 4 to 9 empties entries 4 to 8, so that the slots shown again start
// blank. The new count is kept even without a list.
int CVxApp::fnSetRecentFileCount(int nCount) {
    if (m_pRecentFileList) {
        const int size = m_pRecentFileList->GetSize();
        if (nCount < m_nRecentCount) {
            std::vector<HMENU> menus;
            // The shared document menu and the main window's present menu are both trimmed, each
            // with its File popup at position 0.
            if (m_pTemplate && m_pTemplate->m_hMenuShared)
                menus.push_back(::GetSubMenu(m_pTemplate->m_hMenuShared, 0));
            if (m_pMainWnd && m_pMainWnd->m_hWnd)
                menus.push_back(::GetSubMenu(::GetMenu(m_pMainWnd->m_hWnd), 0));
            for (HMENU file : menus)
                if (file)
                    for (int i = nCount; i < 9; ++i)
                        ::DeleteMenu(file, ID_FILE_MRU_FIRST + static_cast<UINT>(i), MF_BYCOMMAND);
            for (int i = nCount; i < size && i < 9; ++i)
                (*m_pRecentFileList)[i].Empty();
        } else if (nCount > m_nRecentCount) {
            for (int i = m_nRecentCount; i < size && i < 9; ++i)
                (*m_pRecentFileList)[i].Empty();
        }
    }
    m_nRecentCount = nCount;
    return 1;
}

int CVxApp::fnSplashAllowed(const char* pszText) {
    if (!pszText || !*pszText)
        return 1;
    const char* at = std::strstr(pszText, "/n");
    if (!at)
        at = std::strstr(pszText, "/N");
    if (!at)
        return 1;
    // The first match alone decides: "a.vec /n" gives 0, while "/new" gives 1 because an "e"
    // follows.
    return at[2] == ' ' || at[2] == '\0' ? 0 : 1;
}

BOOL CVxApp::fnSplashScan(std::string& line) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        if (line[i] == '/' && i + 1 < line.size() && (line[i + 1] == 'N' || line[i + 1] == 'n')) {
            line.erase(i, 2);
            return FALSE;
        }
        if (line[i] == '/' || line[i] == '-') {
            if (i + 1 >= line.size())
                break; // a switch character at the very end
            // Any other word starting with a slash or dash is skipped up to the next blank, so the
            // "/n" inside "/home/nick" is not taken for the switch.
            const size_t blank = line.find(' ', i);
            if (blank == std::string::npos)
                break;
            i = blank;
            continue;
        }
        ++i;
    }
    return TRUE;
}

void CVxApp::fnUnregisterUI() {
    Vuza32Unregister(m_hInstance);
}

// The scan works on the stored command line itself, so a switch it finds is gone from the text
// queued later. InitInstance destroys the window once the frame is up or could not be made.
void CVxApp::fnShowSplash() {
    if (!fnSplashScan(m_strCommandLine))
        return;
    RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    m_hwndSplash = z32CfgShowSplash(&screen, m_hInstance);
}

// The steps depend on each other: resources before any text is shown, the instance check before
// anything is set up, settings before the frame, and the queue before names can arrive. Returning
// FALSE ends the program through ExitInstance.
BOOL CVxApp::InitInstance() {
    g_vxStarting = 1;
    // The resource module holds every template and string of the program.
    if (!VxRcGetModule())
        return FALSE;
    m_strCommandLine = m_lpCmdLine ? m_lpCmdLine : "";
    // One running copy: a second start raises the first, hands its command
    // line over and ends.
    if (HWND first = zlCheckPrevInst("VX_CLASS", kInstanceTag)) {
        // The first copy may be running without a window yet; this start then ends without handing
        // anything over.
        if (first != ZL_PREVINST_NOWINDOW && ::IsWindow(first)) {
            if (::IsIconic(first))
                ::ShowWindow(first, SW_RESTORE);
            ::SetForegroundWindow(first);
            COPYDATASTRUCT data{};
            data.dwData = 0;
            // The size includes the closing NUL: "a.vec" is sent as 6 bytes. An empty line is 1
            // byte, which the receiver's two-byte minimum turns away.
            data.cbData = static_cast<DWORD>(m_strCommandLine.size() + 1);
            data.lpData = m_strCommandLine.data();
            // The result is not looked at: whether the first copy answers, hangs or takes longer
            // than 10 seconds, this start ends.
            DWORD_PTR result = 0;
            ::SendMessageTimeoutA(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                  10000, &result);
        }
        return FALSE;
    }
    // Set only after the check found no other copy, so that a second start passing through
    // ExitInstance does not release the first one's claim.
    m_bHoldsInstance = TRUE;
    if (!fnCheckMemory()) {
        char text[256] = {0};
        c32GetString(1001, text, sizeof text);
        C32MBREC request{};
        request.pszCaption = m_pszAppName;
        request.uStyle = MB_OK | MB_ICONSTOP | MB_SYSTEMMODAL;
        request.pszText = text;
        c32ShowMb(&request);
        return FALSE;
    }
    // The suite UI library; its answer does not stop the start.
    Vuza32Register(m_hInstance);
    std::memset(&m_uiBlock, 0, sizeof m_uiBlock);
    if (!fnGetConfig(&m_uiBlock))
        return FALSE;
    // Comes before the recent files are loaded, since the framework reads them from under this
    // key.
    SetRegistryKey(IDS_REGKEY);
    VxPreferences().fnLoad(m_pszAppName);
    VxVideoConfig().fnLoad(m_pszAppName);
    // Nine entries are always loaded; the user's smaller count only limits what the menu shows.
    // m_nRecentCount starts from that count so that fnSetRecentFileCount can tell a rise from a
    // fall.
    LoadStdProfileSettings(9);
    m_nRecentCount = VxPreferences().m_nMRU;
    if (fnVideoInit() < 1)
        return FALSE;
    m_pTemplate = new CMultiDocTemplate(IDR_VXTYPE, RUNTIME_CLASS(CVxDoc), RUNTIME_CLASS(CVxMDIChild),
                                        RUNTIME_CLASS(CVxView));
    AddDocTemplate(m_pTemplate);
    EnableShellOpen();

    // Program-wide initialisation.
    const std::string programFolder = fnProgramFolder();
    FindGradientPlugin(programFolder.empty() ? nullptr : programFolder.c_str());
    if (VxGradientPluginPath().empty()) {
        VxMessageBoxId(IDS_NO_GFILL, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    VxUIConfig().fnLoad(m_pszAppName);
    VxLastNewFrameFmt().fnLoad(m_pszAppName);
    LoadDefaultStyle();
    // An incomplete list is accepted; only a failure that leaves no frame size at all ends the
    // start.
    if (!BuildFrameSizeList() && VxFrameSizes().empty()) {
        c32SetDLLErrInfo(nullptr, 1001, 2, 16065, 1, 1);
        ShowLastError();
        return FALSE;
    }
    if (!RegisterVxClipboardFormats()) {
        ShowLastError();
        return FALSE;
    }
    m_hOpenQueue = CreateQueue(static_cast<DWORD>(::getpid()), 0);
    if (!m_hOpenQueue) {
        ShowLastError();
        return FALSE;
    }
    VxReadScreenResolution();

    auto* frame = new CMainFrame;
    // Set before LoadFrame, so the frame can be reached through m_pFrame while its window is being
    // made; m_pMainWnd follows only on success.
    m_pFrame = frame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        // A frame that was never made is not deleted with its window.
        m_pFrame = nullptr;
        delete frame;
        if (m_hwndSplash)
            ::DestroyWindow(m_hwndSplash);
        m_hwndSplash = nullptr;
        return FALSE;
    }
    m_pMainWnd = frame;
    g_vxSaveDialog = VxRunSaveDialog;
    HMENU startMenu = ::GetMenu(frame->m_hWnd);
    frame->fnSetMenus(m_pTemplate->m_hMenuShared, startMenu);
    if (startMenu)
        z32CfgAddMenuItems(frame->m_hWnd, m_hInstance, frame->m_hWnd, startMenu);
    // The suite's entries go into both menus, the one shown without documents and the one
    // documents share.
    if (m_pTemplate->m_hMenuShared)
        z32CfgAddMenuItems(frame->m_hWnd, m_hInstance, frame->m_hWnd, m_pTemplate->m_hMenuShared);
    // The bars learn the saved button and tool-tip settings.
    const CUIConfig& ui = VxUIConfig();
    frame->fnNotify(nullptr, VXN_BUTTONSIZE, static_cast<WPARAM>(ui.m_bBigButton), 0);
    frame->fnNotify(nullptr, VXN_BUTTONCOLOR, static_cast<WPARAM>(ui.m_bColorButton), 0);
    frame->fnNotify(nullptr, VXN_TOOLTIPS, static_cast<WPARAM>(ui.m_bToolTip), 0);
    m_strPaletteHelp = (programFolder.empty() ? std::string(".") : programFolder) + "/swatchbar.hlp";
    const int show = VxUIConfig().m_nShowCmd;
    frame->fnDockBars();
    if (VxUIConfig().m_libWindow.m_nVisible) {
        frame->fnShowBar(VXBAR_LIBRARY, TRUE);
        // Takes the activation back from the library window just shown.
        frame->SetActiveWindow();
    }
    // A saved minimised state is not repeated: the window comes up restored.
    frame->ShowWindow(show == SW_SHOWMINIMIZED ? SW_RESTORE : show);
    frame->UpdateWindow();
    if (m_hwndSplash)
        ::DestroyWindow(m_hwndSplash);
    m_hwndSplash = nullptr;
    frame->DrawMenuBar();
    g_vxStarting = 0;
    // Names are only queued here. They open from OnIdle, once the message loop runs and the frame
    // is on screen.
    if (!m_strCommandLine.empty())
        fnQueueCommandLine(m_strCommandLine.c_str());
    return TRUE;
}

int CVxApp::ExitInstance() {
    zVideoExit();
    if (m_bHoldsInstance)
        zlExitInstance(kInstanceTag);
    m_bHoldsInstance = FALSE;
    return CWinApp::ExitInstance();
}

// Empties the queue in one call, opening each name in turn. A name that merely fails to open does
// not stop the rest; a cancelled one discards them.
void CVxApp::fnOpenQueued() {
    std::vector<char> name(kPathLimit + 1);
    g_vxOpenCancelled = 0;
    // Cleared first: a name handed over while an open shows its messages
    // sets it again and waits for the next idle cycle instead of being left
    // in the queue unseen.
    g_vxOpenPending = 0;
    for (;;) {
        const int got = GetFromQueue(m_hOpenQueue, name.data(), static_cast<int>(name.size()));
        if (got <= 0)
            break;
        // Asked before the open, because the open may run message boxes during which more names
        // arrive. Those are left for the next call, which the pending flag brings about.
        const BOOL last = IsQueueEmpty(m_hOpenQueue);
        if (!OpenDocumentFile(name.data()) && g_vxOpenCancelled) {
            ClearQueue(m_hOpenQueue);
            break;
        }
        if (last)
            break;
    }
}

// A TRUE answer makes the framework call again without waiting for a message, so drawing, then
// tools, then queued files get their turn.
BOOL CVxApp::OnIdle(LONG lCount) {
    // Drawing first: while rectangles wait, nothing else happens.
    if (d32DispatchQueue()) {
        CWinApp::OnIdle(lCount);
        return TRUE;
    }
    // A temporary tool whose key was let go gives way to the tool before it.
    if (CVxView* view = VxCurrentView(); view && IsTemporaryToolKeyUp())
        SwitchTemporaryTool(view, 0);
    if (g_vxOpenPending)
        fnOpenQueued();
    const BOOL more = CWinApp::OnIdle(lCount);
    // Names handed over while an open showed its messages wait for another
    // idle cycle: ask for one.
    return more || g_vxOpenPending;
}

// The framework's own message boxes come through here and so look like the suite's; the help ID is
// dropped.
int CVxApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT) {
    return zlShowMessageText(nullptr, nType, lpszPrompt);
}

void CVxApp::OnFileNew() {
    CVxNewDlg dialog(m_pMainWnd);
    if (dialog.DoModal() != IDOK)
        return;
    // A null name makes the template create a new, untitled document.
    m_pTemplate->OpenDocumentFile(nullptr);
}

void CVxApp::OnFileOpen() {
    CVxOpenDlg dialog(nullptr, nullptr, m_pMainWnd);
    if (dialog.DoModal() != IDOK)
        return;
    // All paths are taken out of the dialog before the first one opens; a document that fails does
    // not keep the others from opening.
    std::vector<CString> paths;
    for (POSITION pos = dialog.GetStartPosition(); pos;)
        paths.push_back(dialog.GetNextPathName(pos));
    for (const CString& path : paths)
        OpenDocumentFile(path);
}
