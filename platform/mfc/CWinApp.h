#pragma once
// The application object: one per program (and one per library that keeps
// its own). It is the program's thread object, knows the program's name,
// instance and command line, shows its message boxes (DoMessageBox) and
// keeps its settings (the profile functions).
//
// Profile: after SetRegistryKey the settings live in the registry under
// HKEY_CURRENT_USER\Software\<key>\<application name>\<section>; without a
// key, in an INI file named after the program in the Windows folder.
// A null entry deletes the section, a null value the entry.

#include "platform/kernel/Registry.h"
#include "platform/mfc/AfxModuleState.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWinThread.h"
#include "platform/user/User.h"

class CDocManager;
class CDocTemplate;
class CDocument;
class CRecentFileList;

class KN_EXPORT CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    LPCSTR m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    LPCSTR m_pszExeName = nullptr;
    LPCSTR m_pszHelpFilePath = nullptr;
    LPCSTR m_pszProfileName = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;

    // Program start: fills the members from the module and command line;
    // then InitApplication and InitInstance. AfxWinMain runs all of it.
    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    int ExitInstance() override;
    int Run() override;
    BOOL OnIdle(LONG lCount) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Message boxes of the class library go through here; the result is
    // the button pressed.
    virtual int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt);
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = 0x0001);

    // Resources along the chain.
    HCURSOR LoadCursor(LPCSTR lpszResourceName) const;
    HCURSOR LoadCursor(UINT nIDResource) const;
    HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const;
    HCURSOR LoadOEMCursor(UINT nIDCursor) const;
    HICON LoadIcon(LPCSTR lpszResourceName) const;
    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadStandardIcon(LPCSTR lpszIconName) const;

    // Settings.
    void SetRegistryKey(LPCSTR lpszRegistryKey);
    void SetRegistryKey(UINT nIDRegistryKey);
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    BOOL GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE* ppData, UINT* pBytes);
    BOOL WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE pData, UINT nBytes);
    // HKEY_CURRENT_USER\Software\<key>\<application name>, opened (made
    // when missing); null without a registry key. The caller closes it.
    HKEY GetAppRegistryKey();
    HKEY GetSectionKey(LPCSTR lpszSection);

    // The name used before InitInstance sets anything else: the one given
    // to the constructor, else the program's file name without extension.
    CString m_strAppName;

    // Documents (CWinAppDocuments.cpp): the templates, File New and Open,
    // a path opened twice activating its document, recent files, saving
    // and closing all, shell file types and help.
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    virtual CDocument* OpenDocumentFile(LPCSTR lpszFileName);
    virtual void AddToRecentFileList(LPCSTR lpszPathName);
    virtual BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);
    int GetOpenDocumentCount();
    BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                          CDocTemplate* pTemplate);
    // The recent-file list of nMaxMRU entries (at most 16) in the section
    // "Recent File List" ("File1"...), and the help file beside the program.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();
    void RegisterShellFileTypes(BOOL bCompat = FALSE);
    void UnregisterShellFileTypes();
    void EnableShellOpen();
    BOOL Enable3dControls();
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnAppExit();
    afx_msg BOOL OnOpenRecentFile(UINT nID);
    afx_msg void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    afx_msg void OnHelp();
    afx_msg void OnHelpIndex();
    afx_msg void OnHelpFinder();
    afx_msg void OnHelpUsing();
    afx_msg void OnContextHelp();

    CDocManager* m_pDocManager = nullptr;
    CRecentFileList* m_pRecentFileList = nullptr;
    UINT m_nMaxMRU = 0;

protected:
    DECLARE_MESSAGE_MAP()

private:
    CString m_strExeName;
    CString m_strProfileName;
    CString m_strRegistryKey;
    CString m_strCmdLine;
    CString m_strHelpPath;
    friend KN_EXPORT int AFXAPI AfxWinMain(HINSTANCE, HINSTANCE, LPSTR, int);
    friend KN_EXPORT BOOL AFXAPI AfxWinInit(HINSTANCE, HINSTANCE, LPSTR, int);
};

KN_EXPORT CWinApp* AFXAPI AfxGetApp();
KN_EXPORT LPCSTR AFXAPI AfxGetAppName();
// Fills the application object's members from the module and command line.
KN_EXPORT BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
// A program's start: AfxWinInit, InitApplication, InitInstance, Run.
KN_EXPORT int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
// Ends the thread's message loop.
KN_EXPORT void AFXAPI AfxPostQuitMessage(int nExitCode);
// Temporary wrappers of the thread (windows, DCs, GDI objects, menus) go.
KN_EXPORT void AFXAPI AfxUnlockTempMaps();
// The program's idle point: the window layer calls it when a loop is
// about to wait; it runs the application's idle steps (installed by
// AfxWinInit and by the test harness that starts an application).
KN_EXPORT void AFXAPI AfxHookIdle(CWinThread* pThread);
