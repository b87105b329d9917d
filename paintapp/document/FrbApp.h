#pragma once
// The paint program's application object: one running copy, the command
// line and the hand-over from later copies, the settings stages, idle work
// and the file-opening commands.

#include <string>

#include "paintapp/document/OpenRequest.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/Queue.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/suite/z32video/VioRecords.h"

class CMainFrame;
class CFRBDocTemplate;

class CFrbApp : public CWinApp {
public:
    CFrbApp();
    ~CFrbApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnIdle(LONG lCount) override;
    int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Parses the command line and opens its file. FALSE when nothing was
    // opened.
    BOOL OpenFromCommandLine(const char* pszText, int nLength);
    // The settings stages.
    BOOL fnLoadSettings();
    BOOL fnApplyStartupSettings();
    // Writes the settings and releases what the stages made (main frame
    // destruction). Nothing is written before start-up completed.
    void fnSaveSettings();
    // Command 33004.
    void fnPreferences();
    // Pending-files work of the idle time.
    void fnOpenQueued();
    // The running copy's window class and tag.
    static constexpr const char* kClass = "FRB_CLASS";
    static constexpr const char* kTag = "FRB10";

    // Tests: the start-up step (1..23) that fails; 0 none.
    static int s_nFailStep;

    std::string m_strProgramFolder;
    std::string m_strFilterHelp;
    std::string m_strPaletteHelp;
    char m_szDefPath[260] = {};
    HWND m_hwndSplash = nullptr;
    Z32CFGBLOCK* m_pConfig = nullptr;
    HQUEUE32 m_hQueue = nullptr;
    BOOL m_bPendingFiles = FALSE;
    VIOSAVEINFO* m_pSaveInfo = nullptr;
    CFRBDocTemplate* m_pTemplate = nullptr;
    BOOL m_bStarted = FALSE;
    BOOL m_bHoldsInstance = FALSE;
    BOOL m_bPfm = FALSE;
    int m_nMarquee = 1;
    int m_nPresentPending = 0;

protected:
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnOpenVideo();
    afx_msg void OnPrintSetup();
    afx_msg void OnOpenImages();
    afx_msg void OnUpdateMacroDisabled(CCmdUI* pCmdUI);
    afx_msg BOOL OnOpenRecentFile(UINT nID);
    DECLARE_MESSAGE_MAP()

    BOOL fnFail(int nStep) const { return s_nFailStep == nStep; }
    void fnReleaseStages();
};

CFrbApp* FrbApp();
