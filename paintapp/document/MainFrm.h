#pragma once
// The paint program's main window: an MDI frame with the program's eight
// bars and the gallery window, which keeps their layout in the settings,
// answers the suite's common notice and broadcasts the program's notices.

#include <string>

#include "paintapp/dialogs/strip/FrameStripBar.h"
#include "paintapp/document/FrbBars.h"
#include "paintapp/document/FrbStatus.h"
#include "platform/mfc/CMDIFrameWnd.h"

class CHoardWnd;

// The tool bar's buttons: their commands in the order of the pictures of
// bitmaps 151-154 (ID_SEPARATOR for a separator), and their loading: the
// big pictures (151, 24 x 22) or the small ones (152, 16 x 15), from 153 and
// 154 in button colour mode 2. FALSE when the bitmap is missing.
constexpr int FRB_TOOLBAR_BUTTONS = 26;
extern const UINT kFrbToolBarButtons[FRB_TOOLBAR_BUTTONS];
class CToolBar;
BOOL FrbLoadToolBarButtons(CToolBar& bar, BOOL bBig, int nColourMode);

class CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;
    // Sends (or posts) a notice to the bars in their order, then to the
    // active view.
    void fnBroadcast(UINT msg, WPARAM wParam, LPARAM lParam, BOOL bPost);
    // Start-up step 16: docks, floats and shows the bars and makes the
    // gallery window.
    void fnLayoutBars(int nShowCmd);
    // Writes the window placement and the bars' state (close, end of session).
    void fnSaveLayout();
    // The common notice at the frame.
    LRESULT fnCommNotify(WPARAM wParam, LPARAM lParam);
    // Moves a window back so that an icon's size of it shows on the screen.
    static void fnKeepOnScreen(CWnd* pWnd);
    static void fnKeepRectOnScreen(RECT* pRect);
    // Receives a command line handed over by a later copy (WM_COPYDATA).
    BOOL fnReceiveHandOver(const COPYDATASTRUCT* pData);

    CFrbStatus m_wndStatus;
    CStdTool m_wndToolBar;
    COptTool m_wndOptTool;
    CEditTool m_wndEditTool;
    CNavigator m_wndNavigator;
    CFrameStripBar m_wndFrameStrip;
    CFrbColorPalette m_wndPalette;
    CFrbPaintManager m_wndPaintManager;
    CHoardWnd* m_pGallery = nullptr;
    HWND m_hGallery = nullptr; // its window, to tell whether it still lives
    int m_bGalleryShown = 1;
    UINT m_nFamilyMessage = 0;
    BOOL m_bMade = FALSE;

    // Tests: the creation step (0 status bar .. 7 paint-tool manager, 8 the
    // filter catalog) that fails; -1 none.
    static int s_nFailStep;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnDropFiles(HDROP hDropInfo);
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
    afx_msg LRESULT OnCommNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDisplayChange(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFrbColor(WPARAM wParam, LPARAM lParam);
    afx_msg void OnEnterIdle(UINT nWhy, CWnd* pWho);
    afx_msg void OnBarToggle(UINT nID);
    afx_msg void OnUpdateBarToggle(CCmdUI* pCmdUI);
    afx_msg void OnPreferences();
    afx_msg void OnMediaPlayer();
    afx_msg void OnToolBars();
    afx_msg void OnWebPage(UINT nID);
    afx_msg void OnCloseAll();
    // 33207 (the colour bar's button): the foreground and background
    // colours change places.
    afx_msg void OnSwapColors();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

    CControlBar* fnBarOfToggle(UINT nID);
};

CMainFrame* FrbMainFrame();

// The address of a web command (33504-33506), and the media player's
// command of the profile; both run as argument vectors without a shell.
// 1 when the program was started.
int FrbRunProgram(const std::vector<std::string>& args);
