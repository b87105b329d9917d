#pragma once
// The vector program's application object: one running copy per user,
// start-up in a fixed order in which any failed step ends the program,
// file names queued from the command line, a second start and drops and
// opened one per idle cycle, File New with the New dialog.

#include <string>
#include <vector>

#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/Queue.h"
#include "platform/suite/z32cfg/Z32Cfg.h"

class CMainFrame;
class CMultiDocTemplate;

// The program-wide flags: 1 while the program starts; names wait in the
// open queue.
extern int g_vxStarting;
extern int g_vxOpenPending;

class CVxApp : public CWinApp {
public:
    CVxApp();
    ~CVxApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnIdle(LONG lCount) override;
    int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;

    // Splits a command line into names and queues them: a word in double
    // quotes runs to the next quote, any other to the next blank; switches
    // ("/n": a slash, no further slash, no such file) are skipped. 0 when
    // the copy cannot be made.
    int fnQueueCommandLine(const char* pszText);
    // The names a command line queues, in order.
    static std::vector<std::string> fnCommandLineNames(const char* pszText);
    // 1 unless the text holds "/n" (or "/N" when there is no "/n") followed
    // by a blank or the end.
    static int fnSplashAllowed(const char* pszText);
    // The splash scan: a "/N" or "/n" is cut out of the line and answers
    // FALSE (no splash); TRUE when the line asks for the splash.
    static BOOL fnSplashScan(std::string& line);
    void fnShowSplash();
    // Called by the main frame when it goes: the suite UI library forgets
    // the program.
    void fnUnregisterUI();
    // Opens the queued names, stopping when the user cancelled one.
    void fnOpenQueued();

    // The number of recent files the File menu shows (1..9).
    virtual int fnSetRecentFileCount(int nCount);
    // Says that a file is missing: the suite's text with the name cut to 50
    // characters and "...".
    void fnShowMissingFile(const char* pszName);

    // Help: the framework's requests are routed to a kind and an id, which
    // fnShowHelp turns into a topic of the program's help file (kind 1 the
    // contents, 2 a topic, 3 a popup, 4 a topic in the window "m"; 0 only
    // what the id itself gives).
    void WinHelp(DWORD_PTR dwData, UINT nCmd = 0x0001) override;
    void fnShowHelp(int nKind, UINT nId);
    // The help context of the bar or window under the cursor (the frame's hit
    // test), and of the style panel's control under it; 0 for none.
    virtual UINT fnFrameHelpHitTest(UINT nRequested);
    virtual UINT fnStylePanelHelpId();
    std::string fnHelpFile() const;
    // The menu item under the cursor while a menu is open (0: none).
    UINT m_nPendingHelpId = 0;
    // The colour palette's help file: the program folder's "swatchbar.hlp".
    std::string m_strPaletteHelp;

    // Steps that tests make fail.
    virtual int fnGetConfig(void* pBlock);
    virtual int fnVideoInit();
    virtual BOOL fnCheckMemory();
    // The folder the gradient plug-in is looked for in (the program's).
    virtual std::string fnProgramFolder();

    HQUEUE32 m_hOpenQueue = nullptr;
    HWND m_hwndSplash = nullptr;
    Z32CFGBLOCK m_uiBlock{};
    CMainFrame* m_pFrame = nullptr;
    CMultiDocTemplate* m_pTemplate = nullptr;
    std::string m_strCommandLine;
    BOOL m_bHoldsInstance = FALSE;
    int m_nRecentCount = 9;

    afx_msg void OnFileNew();
    // File Open: the program's dialog; each document chosen opens in turn.
    afx_msg void OnFileOpen();
    afx_msg BOOL OnOpenRecentFile(UINT nID);
    afx_msg void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

private:
    void fnPopupHelp(UINT nId);
};

CVxApp* VxApp();
