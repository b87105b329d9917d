/*
 * Carries an application from its start to its end: it fills the application object from the
 * module and the command line, runs it, and serves its idle steps, message boxes, resources and
 * settings. AfxWinMain calls AfxWinInit first, because the steps after it rely on the names,
 * handles and idle hook set there. The current application is found through the module state,
 * which the constructor fills and the destructor clears. Several public text pointers look into
 * private strings of the same object, so a string and its pointer have to be set together.
 */
#include "platform/mfc/CWinApp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/kernel/Modules.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Profile.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/mfc/CWnd.h"
#include "platform/user/Modal.h"

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, OnOpenRecentFile)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

namespace kn::mfc {
// Defined beside the document commands, so that this file needs no knowledge of the document
// manager and recent-file list types.
void ApplicationDocumentsIdle(CWinApp* pApp);
void ApplicationDocumentsExit(CWinApp* pApp);
void ApplicationDocumentsDelete(CWinApp* pApp);
} // namespace kn::mfc

namespace {

// The program's idle point: when its thread's loop is about to wait, the
// application's idle steps run (never inside a modal loop, which has its
// own idle handling).
CWinThread* g_idleThread = nullptr;

// Passes on whether the idle step asked for more. It declines on any other thread, since the hook
// is global while the idle steps belong to the one thread recorded in g_idleThread.
bool IdleHook(void*) {
    CWinThread* pThread = g_idleThread;
    if (!pThread || pThread->m_nThreadID != ::GetCurrentThreadId() || kn::CurrentModalLoop())
        return false;
    return pThread->RunIdleStep() != FALSE;
}

// Gives a file's name without folder and last extension: "C:\Tools\Edit.v2.exe" becomes "Edit.v2".
// Either slash ends the folder part, and a name whose only dot comes first, such as ".notes",
// stays whole.
CString FileTitleOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    return CString(name.c_str());
}

} // namespace

// There is one idle thread at a time: a later call replaces the earlier thread, and null takes the
// hook out again.
void AfxHookIdle(CWinThread* pThread) {
    g_idleThread = pThread;
    if (pThread)
        kn::SetIdleHook(IdleHook, nullptr);
    else
        kn::SetIdleHook(nullptr, nullptr);
}

// The pointer is taken from m_strAppName and not from the argument, so the caller's buffer may go
// away afterwards. Without a name m_pszAppName stays null, which tells AfxWinInit and AfxDllMain
// to fill it in.
CWinApp::CWinApp(LPCSTR lpszAppName) {
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    m_hThread = nullptr;
    m_nThreadID = ::GetCurrentThreadId();
    AFX_MODULE_STATE* pState = kn::mfc::ModuleStateOf(this);
    // From here on AfxGetApp finds this object while its module's state is current. AfxWinInit and
    // AfxDllMain look for it there, so the object has to be constructed before they run.
    pState->m_pCurrentWinApp = this;
    if (m_pszAppName)
        pState->m_lpszCurrentAppName = m_pszAppName;
    // The program's application is the thread object of the program's thread.
    if (!pState->m_bDLL)
        kn::mfc::Thread().pCurrentThread = this;
}

// The documents go first, while AfxGetApp can still find the application. After that each shared
// pointer is cleared only if it still refers to this object, so that the end of one application
// leaves another's registration alone.
CWinApp::~CWinApp() {
    kn::mfc::ApplicationDocumentsDelete(this);
    // Both may be the same state; the second pass then finds the pointer already null and changes
    // nothing.
    for (AFX_MODULE_STATE* pState : {kn::mfc::ModuleStateOf(this), AfxGetAppModuleState()}) {
        if (pState->m_pCurrentWinApp == this) {
            pState->m_pCurrentWinApp = nullptr;
            pState->m_lpszCurrentAppName = nullptr;
        }
    }
    if (g_idleThread == this)
        AfxHookIdle(nullptr);
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    if (t.pCurrentThread == this)
        t.pCurrentThread = nullptr;
}

// TRUE lets AfxWinMain go on to InitInstance; an override that returns FALSE sends it to
// ExitInstance instead.
BOOL CWinApp::InitApplication() {
    return TRUE;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

// The recent files are written before OLE is shut down. When the loop ended on WM_QUIT, the wParam
// returned here is the code that was given to AfxPostQuitMessage.
int CWinApp::ExitInstance() {
    kn::mfc::ApplicationDocumentsExit(this);
    AfxOleTerm();
    return static_cast<int>(m_msgCur.wParam);
}

// Without a main window the quit message is queued before the loop starts, so the loop still ends
// in its usual way instead of being skipped.
int CWinApp::Run() {
    if (!m_pMainWnd) {
        // No main window: nothing keeps the program running.
        AfxPostQuitMessage(0);
    }
    return CWinThread::Run();
}

// Works by the number of the idle pass. Pass 0 runs the base step and the documents' idle work and
// returns TRUE to ask for another pass; pass 1 runs the base step again and returns FALSE; later
// passes do nothing and return FALSE.
BOOL CWinApp::OnIdle(LONG lCount) {
    if (lCount <= 0) {
        CWinThread::OnIdle(lCount);
        kn::mfc::ApplicationDocumentsIdle(this);
        return TRUE;
    }
    if (lCount == 1)
        CWinThread::OnIdle(lCount);
    return lCount < 1;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) {
    return CWinThread::PreTranslateMessage(pMsg);
}

// The help ID is not used here but reaches overrides, since AfxMessageBox passes it on.
int CWinApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT) {
    // The box belongs to the main window's active popup, so that it is
    // modal to whatever the user was working in.
    HWND hWndOwner = nullptr;
    if (CWnd* pMainWnd = AfxGetMainWnd(); pMainWnd && ::IsWindow(pMainWnd->m_hWnd)) {
        hWndOwner = ::GetLastActivePopup(pMainWnd->m_hWnd);
        // A disabled popup is not taken as owner; the box is then shown without one.
        if (hWndOwner && !::IsWindowEnabled(hWndOwner))
            hWndOwner = nullptr;
    }
    // An icon is added only if the caller chose none: MB_YESNO (0x4) becomes 0x34. Kinds outside
    // the list, such as MB_RETRYCANCEL, are shown without an icon.
    if ((nType & MB_ICONMASK) == 0) {
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL:
        case MB_YESNO:
        case MB_YESNOCANCEL:
            nType |= MB_ICONEXCLAMATION;
            break;
        default:
            break;
        }
    }
    return ::MessageBoxA(hWndOwner, lpszPrompt, m_pszAppName, nType);
}

// The main window handles the request when it has a handle; otherwise help opens without an owner,
// on the file AfxWinInit settled on.
void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    CWnd* pMainWnd = AfxGetMainWnd();
    if (pMainWnd && pMainWnd->m_hWnd)
        pMainWnd->WinHelp(dwData, nCmd);
    else
        ::WinHelpA(nullptr, m_pszHelpFilePath, nCmd, dwData);
}

// Resources along the chain

HCURSOR CWinApp::LoadCursor(LPCSTR lpszResourceName) const {
    // The search uses the group type because LoadCursor takes a cursor group and picks the fitting
    // image from it; LoadIcon does the same with RT_GROUP_ICON.
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_GROUP_CURSOR);
    return ::LoadCursorA(hInst, lpszResourceName);
}
HCURSOR CWinApp::LoadCursor(UINT nIDResource) const {
    return LoadCursor(MAKEINTRESOURCE(nIDResource));
}
HCURSOR CWinApp::LoadStandardCursor(LPCSTR lpszCursorName) const {
    // A null instance asks the system for its predefined cursors, so the module chain is not
    // searched.
    return ::LoadCursorA(nullptr, lpszCursorName);
}
HCURSOR CWinApp::LoadOEMCursor(UINT nIDCursor) const {
    return ::LoadCursorA(nullptr, MAKEINTRESOURCE(nIDCursor));
}
HICON CWinApp::LoadIcon(LPCSTR lpszResourceName) const {
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_GROUP_ICON);
    return ::LoadIconA(hInst, lpszResourceName);
}
HICON CWinApp::LoadIcon(UINT nIDResource) const {
    return LoadIcon(MAKEINTRESOURCE(nIDResource));
}
HICON CWinApp::LoadStandardIcon(LPCSTR lpszIconName) const {
    return ::LoadIconA(nullptr, lpszIconName);
}

// Settings

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey) {
    m_strRegistryKey = lpszRegistryKey ? lpszRegistryKey : "";
    // An empty key counts as none. The profile functions test this pointer, not the string, to
    // choose between registry and INI file.
    m_pszRegistryKey = m_strRegistryKey.IsEmpty() ? nullptr : static_cast<LPCSTR>(m_strRegistryKey);
    // The settings now live in the registry under the application's name.
    m_strProfileName = m_pszAppName ? m_pszAppName : "";
    // The application's name is copied at this moment, so a later change of it does not move the
    // settings. If this runs before AfxWinInit, the INI default there is skipped, as the pointer
    // is already set.
    m_pszProfileName = m_strProfileName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
    CString key;
    if (!key.LoadString(nIDRegistryKey))
        return; // no such string: the settings stay where they were
    // CString converts to LPCSTR here, which selects the text overload; that one makes its own
    // copy before key goes away.
    SetRegistryKey(key);
}

// Goes down one level at a time; RegCreateKeyEx opens a key that exists and makes one that does
// not. A failure on the way leaves hAppKey null, and that is returned.
HKEY CWinApp::GetAppRegistryKey() {
    if (!m_pszRegistryKey || !m_pszProfileName)
        return nullptr;
    HKEY hSoftKey = nullptr, hCompanyKey = nullptr, hAppKey = nullptr;
    DWORD dw = 0;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_WRITE | KEY_READ, &hSoftKey) == ERROR_SUCCESS) {
        if (RegCreateKeyEx(hSoftKey, m_pszRegistryKey, 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr,
                           &hCompanyKey, &dw) == ERROR_SUCCESS) {
            RegCreateKeyEx(hCompanyKey, m_pszProfileName, 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr,
                           &hAppKey, &dw);
        }
    } else if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr,
                              &hSoftKey, &dw) == ERROR_SUCCESS) {
        if (RegCreateKeyEx(hSoftKey, m_pszRegistryKey, 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr,
                           &hCompanyKey, &dw) == ERROR_SUCCESS)
            RegCreateKeyEx(hCompanyKey, m_pszProfileName, 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr,
                           &hAppKey, &dw);
    }
    // An open key does not depend on the handles of its parents, so these are closed while hAppKey
    // stays usable.
    if (hSoftKey)
        RegCloseKey(hSoftKey);
    if (hCompanyKey)
        RegCloseKey(hCompanyKey);
    return hAppKey;
}

// Makes the section when it is missing, so even reading a setting can leave an empty section key
// behind. The caller closes the result.
HKEY CWinApp::GetSectionKey(LPCSTR lpszSection) {
    HKEY hAppKey = GetAppRegistryKey();
    if (!hAppKey || !lpszSection)
        return nullptr;
    HKEY hSectionKey = nullptr;
    DWORD dw = 0;
    RegCreateKeyEx(hAppKey, lpszSection, 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr, &hSectionKey, &dw);
    RegCloseKey(hAppKey);
    return hSectionKey;
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) {
    if (!lpszSection || !lpszEntry)
        return static_cast<UINT>(nDefault);
    if (m_pszRegistryKey) {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (!hSecKey)
            return static_cast<UINT>(nDefault);
        DWORD dwValue = 0, dwType = 0, dwCount = sizeof(DWORD);
        LSTATUS lResult = RegQueryValueEx(hSecKey, lpszEntry, nullptr, &dwType,
                                          reinterpret_cast<LPBYTE>(&dwValue), &dwCount);
        RegCloseKey(hSecKey);
        // A value of another type or size counts as missing. A stored -1 comes back as 0xFFFFFFFF,
        // which is -1 again once cast to int.
        if (lResult == ERROR_SUCCESS && dwType == REG_DWORD && dwCount == sizeof(DWORD))
            return dwValue;
        return static_cast<UINT>(nDefault);
    }
    return ::GetPrivateProfileInt(lpszSection, lpszEntry, nDefault, m_pszProfileName);
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) {
    if (!lpszDefault)
        lpszDefault = "";
    if (!lpszSection || !lpszEntry)
        return lpszDefault;
    if (m_pszRegistryKey) {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (!hSecKey)
            return lpszDefault;
        CString strValue;
        DWORD dwType = 0, dwCount = 0;
        // This first query fetches only the type and the size, so that the buffer can be made to
        // measure.
        LSTATUS lResult = RegQueryValueEx(hSecKey, lpszEntry, nullptr, &dwType, nullptr, &dwCount);
        if (lResult == ERROR_SUCCESS && (dwType == REG_SZ || dwType == REG_EXPAND_SZ)) {
            // The stored bytes need not end with a null: the text is read
            // within the size the registry gives, with room for a null.
            std::vector<char> buffer(static_cast<size_t>(dwCount) + 1, '\0');
            // "Hello" stored with its null has dwCount 6: the buffer gets 7 bytes and strnlen
            // finds 5. Stored without the null, dwCount is 5, the buffer 6, and the length is
            // still 5.
            DWORD size = dwCount;
            lResult = RegQueryValueEx(hSecKey, lpszEntry, nullptr, &dwType,
                                      reinterpret_cast<LPBYTE>(buffer.data()), &size);
            if (lResult == ERROR_SUCCESS)
                strValue =
                    CString(buffer.data(), static_cast<int>(strnlen(buffer.data(), std::min(size, dwCount))));
        }
        RegCloseKey(hSecKey);
        // If the value grew between the two queries, the second one fails and the default is
        // returned. REG_EXPAND_SZ text is returned with its %NAME% parts unexpanded.
        if (lResult == ERROR_SUCCESS && (dwType == REG_SZ || dwType == REG_EXPAND_SZ))
            return strValue;
        return lpszDefault;
    }
    // INI values are at most one line; grow the buffer until the value fits.
    std::vector<char> buffer(4096);
    for (;;) {
        DWORD n = ::GetPrivateProfileString(lpszSection, lpszEntry, lpszDefault, buffer.data(),
                                            static_cast<DWORD>(buffer.size()), m_pszProfileName);
        // A result of size - 1 means the text may have been cut, so 4095 characters in the first
        // buffer of 4096 lead to another try with 8192. At 16777216 bytes the doubling stops and
        // the text is returned as far as it fits.
        if (n < buffer.size() - 1 || buffer.size() >= (1u << 24))
            return CString(buffer.data(), static_cast<int>(std::min<size_t>(n, buffer.size() - 1)));
        buffer.assign(buffer.size() * 2, '\0');
    }
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) {
    if (!lpszSection || !lpszEntry)
        return FALSE;
    if (m_pszRegistryKey) {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (!hSecKey)
            return FALSE;
        DWORD value = static_cast<DWORD>(nValue);
        LSTATUS lResult = RegSetValueEx(hSecKey, lpszEntry, 0, REG_DWORD,
                                        reinterpret_cast<const BYTE*>(&value), sizeof(value));
        RegCloseKey(hSecKey);
        return lResult == ERROR_SUCCESS;
    }
    char text[16];
    // The longest value, "-2147483648", needs 12 bytes with its null, so 16 are enough.
    std::snprintf(text, sizeof(text), "%d", nValue);
    return ::WritePrivateProfileString(lpszSection, lpszEntry, text, m_pszProfileName);
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
    if (!lpszSection)
        return FALSE;
    if (m_pszRegistryKey) {
        LSTATUS lResult;
        if (!lpszEntry) {
            // No entry: the whole section goes.
            HKEY hAppKey = GetAppRegistryKey();
            if (!hAppKey)
                return FALSE;
            // Removes the section with its values and subkeys. A section that does not exist
            // counts as deleted.
            lResult = RegDeleteTree(hAppKey, lpszSection);
            RegCloseKey(hAppKey);
            return lResult == ERROR_SUCCESS || lResult == ERROR_FILE_NOT_FOUND;
        }
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (!hSecKey)
            return FALSE;
        if (!lpszValue) {
            // As above, deleting a value that is not there is a success.
            lResult = RegDeleteValue(hSecKey, lpszEntry);
            if (lResult == ERROR_FILE_NOT_FOUND)
                lResult = ERROR_SUCCESS;
        } else {
            // The size includes the closing null, as REG_SZ expects: "abc" is written as 4 bytes.
            lResult = RegSetValueEx(hSecKey, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                                    static_cast<DWORD>(std::strlen(lpszValue) + 1));
        }
        RegCloseKey(hSecKey);
        return lResult == ERROR_SUCCESS;
    }
    // The INI function reads null arguments the same way: a null entry removes the section, a null
    // value the entry.
    return ::WritePrivateProfileString(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
}

// Binary settings exist only in the registry; without a registry key the answer is FALSE. On TRUE
// the caller owns *ppData and frees it with delete[]. Both output pointers must be valid, as they
// are written before any check.
BOOL CWinApp::GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE* ppData, UINT* pBytes) {
    *ppData = nullptr;
    *pBytes = 0;
    if (!m_pszRegistryKey || !lpszSection || !lpszEntry)
        return FALSE;
    HKEY hSecKey = GetSectionKey(lpszSection);
    if (!hSecKey)
        return FALSE;
    DWORD dwType = 0, dwCount = 0;
    LSTATUS lResult = RegQueryValueEx(hSecKey, lpszEntry, nullptr, &dwType, nullptr, &dwCount);
    if (lResult == ERROR_SUCCESS && dwType == REG_BINARY) {
        *ppData = new BYTE[dwCount ? dwCount : 1];
        DWORD size = dwCount;
        lResult = RegQueryValueEx(hSecKey, lpszEntry, nullptr, &dwType, *ppData, &size);
        *pBytes = std::min(size, dwCount);
    }
    RegCloseKey(hSecKey);
    if (lResult == ERROR_SUCCESS && dwType == REG_BINARY)
        return TRUE;
    // Reached with a buffer when the second query failed, and with null when the value was missing
    // or of another type; delete[] accepts both.
    delete[] * ppData;
    *ppData = nullptr;
    *pBytes = 0;
    return FALSE;
}

BOOL CWinApp::WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE pData, UINT nBytes) {
    if (!m_pszRegistryKey || !lpszSection || !lpszEntry)
        return FALSE;
    HKEY hSecKey = GetSectionKey(lpszSection);
    if (!hSecKey)
        return FALSE;
    LSTATUS lResult = RegSetValueEx(hSecKey, lpszEntry, 0, REG_BINARY, pData, nBytes);
    RegCloseKey(hSecKey);
    return lResult == ERROR_SUCCESS;
}

// The program's start

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int nCmdShow) {
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    // A null instance keeps the handles the module state already has.
    if (hInstance) {
        pState->m_hCurrentInstanceHandle = hInstance;
        pState->m_hCurrentResourceHandle = hInstance;
    }
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return TRUE;
    pApp->m_hInstance = pState->m_hCurrentInstanceHandle;
    pApp->m_strCmdLine = lpCmdLine ? lpCmdLine : "";
    // Points into m_strCmdLine, so it holds only as long as that string is left unchanged.
    pApp->m_lpCmdLine = const_cast<LPSTR>(static_cast<LPCSTR>(pApp->m_strCmdLine));
    pApp->m_nCmdShow = nCmdShow;
    pApp->m_nThreadID = ::GetCurrentThreadId();

    std::string module = kn::ModuleFileName(pApp->m_hInstance);
    pApp->m_strExeName = FileTitleOf(module);
    pApp->m_pszExeName = pApp->m_strExeName;
    // A name given to the constructor wins over both sources below.
    if (!pApp->m_pszAppName) {
        // The class library's title string, else the program's name.
        CString title;
        pApp->m_strAppName = title.LoadString(57344) ? title : pApp->m_strExeName;
        pApp->m_pszAppName = pApp->m_strAppName;
    }
    pState->m_lpszCurrentAppName = pApp->m_pszAppName;
    if (!pApp->m_pszHelpFilePath) {
        std::string help = module;
        size_t dot = help.find_last_of('.');
        size_t slash = help.find_last_of('/');
        // The dot must come after the last slash, or it belongs to a folder: "/a.b/Notes" keeps
        // its full length and gives "/a.b/Notes.HLP", while "/a.b/Notes.exe" first loses ".exe".
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            help.resize(dot);
        pApp->m_strHelpPath = (help + ".HLP").c_str();
        pApp->m_pszHelpFilePath = pApp->m_strHelpPath;
    }
    // Already set if SetRegistryKey ran earlier; otherwise a program Notes.exe gets "Notes.INI".
    if (!pApp->m_pszProfileName) {
        pApp->m_strProfileName = pApp->m_strExeName + ".INI";
        pApp->m_pszProfileName = pApp->m_strProfileName;
    }
    kn::mfc::Thread().pCurrentThread = pApp;
    AfxHookIdle(pApp);
    return TRUE;
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    CWinApp* pApp = AfxGetApp();
    if (!pApp || !AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow))
        return -1;
    int nReturnCode;
    // InitInstance runs only if InitApplication succeeded. After a failure of either, a main
    // window that was already made is destroyed before ExitInstance, whose result becomes the exit
    // code.
    if (!pApp->InitApplication() || !pApp->InitInstance()) {
        if (pApp->m_pMainWnd && ::IsWindow(pApp->m_pMainWnd->m_hWnd))
            pApp->m_pMainWnd->DestroyWindow();
        nReturnCode = pApp->ExitInstance();
    } else {
        nReturnCode = pApp->Run();
    }
    // The hook goes before the return, so that a later loop on this thread does not call into an
    // application that has finished.
    AfxHookIdle(nullptr);
    return nReturnCode;
}

// The answer depends on the module state in force: code running under a library's state gets the
// library's application, not the program's.
CWinApp* AfxGetApp() {
    return AfxGetModuleState()->m_pCurrentWinApp;
}

LPCSTR AfxGetAppName() {
    return AfxGetModuleState()->m_lpszCurrentAppName;
}

CWnd* AfxGetMainWnd() {
    CWinThread* pThread = AfxGetThread();
    return pThread ? pThread->GetMainWnd() : nullptr;
}

void AfxPostQuitMessage(int nExitCode) {
    ::PostQuitMessage(nExitCode);
}

void AfxUnlockTempMaps() {
    kn::mfc::DeleteTemporaryMaps();
}

// Goes through the application so that an override of DoMessageBox sees the call; without an
// application the box has no owner.
int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp) {
    CWinApp* pApp = AfxGetApp();
    if (pApp)
        return pApp->DoMessageBox(lpszText, nType, nIDHelp);
    return ::MessageBoxA(nullptr, lpszText, AfxGetAppName(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CString text;
    if (!text.LoadString(nIDPrompt))
        return 0; // no such string: nothing to show
    // -1 stands for "no help ID given"; the prompt's own ID then serves as one.
    if (nIDHelp == static_cast<UINT>(-1))
        nIDHelp = nIDPrompt;
    return AfxMessageBox(text, nType, nIDHelp);
}

BOOL AfxDllMain(HINSTANCE hInstance, DWORD dwReason) {
    AFX_MODULE_STATE* pState = kn::mfc::ModuleStateOf(hInstance);
    CWinApp* pApp = pState->m_pCurrentWinApp;
    if (!pApp)
        return TRUE;
    // Makes the library's state current until this function returns, so that AfxGetApp inside
    // InitInstance and ExitInstance finds the library's application.
    AFX_MANAGE_STATE(pState);
    if (dwReason == DLL_PROCESS_ATTACH) {
        pApp->m_hInstance = hInstance;
        if (!pApp->m_pszAppName) {
            pApp->m_strAppName = FileTitleOf(kn::ModuleFileName(hInstance));
            pApp->m_pszAppName = pApp->m_strAppName;
        }
        pState->m_lpszCurrentAppName = pApp->m_pszAppName;
        // The result goes back to the caller; a DllMain that returns FALSE on attach makes the
        // loading of the library fail.
        return pApp->InitInstance();
    }
    if (dwReason == DLL_PROCESS_DETACH)
        pApp->ExitInstance();
    return TRUE;
}
