#pragma once
// The vector program's main window: an MDI frame that owns every bar, lays
// them out on a first start and restores the user's layout afterwards, and
// routes the program's notifications to the bars.

#include <functional>

#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/suite/z32fido/Z32Fido.h"
#include "vectorapp/VxBars.h"
#include "vectorapp/document/VxFrameModes.h"
#include "vectorapp/document/VxStatusBar.h"

class CHoardWnd;

// The bar table: the bars the show/hide commands 35001..35007 toggle.
enum VxBarIndex { VXBAR_STD, VXBAR_OPT, VXBAR_PALETTE, VXBAR_LIBRARY, VXBAR_TOOLPANEL, VXBAR_STYLE, VXBAR_STATUS };

class CMainFrame : public CMDIFrameWnd, public IVxFrameModes {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void PostNcDestroy() override;
    // Tells the bars of a notification, in their fixed order.
    virtual LRESULT fnNotify(CWnd* pSender, unsigned nCode, WPARAM wParam, LPARAM lParam);
    BOOL fnCreateBars();
    // The help context of the window under the cursor, when it answers
    // another one than requested (not both 101 or 102); else 0.
    UINT fnHelpHitTest(UINT nRequested);
    // New screen gamma from another program (the family message's token).
    void fnNewScreenGamma(LPARAM lParam);
    void fnDockBars();
    // The Edit and View popups of the document menu and the View popup of
    // the start menu, whose popups have prompts of their own.
    void fnSetMenus(HMENU hDocMenu, HMENU hStartMenu);
    // The suite's entries' prompts come from the suite.
    void GetMessageString(UINT nID, CString& rMessage) const override;
    // Applies the preferences the page edited to the program and every
    // open document; FALSE when an undo level cannot be set (shown).
    BOOL fnApplyPreferences();
    // The two full-screen modes: the active view's child frame maximised
    // with the MDI client covering the screen, or the main window's client
    // area covering it. Nothing when the mode is already as asked.
    void fnFullScreenView(BOOL bOn);
    void fnFullScreenFrame(BOOL bOn);
    // Ends the current tool action and leaves both full-screen modes.
    void fnCancelModes() override;
    // The rules of 33204, 33205, 33207 and the colour palette commands
    // 33218-33222.
    BOOL fnUpdateFrameCommand(CCmdUI* pCmdUI) override;
    // The MDI client window's screen rectangle.
    void fnGetMDIClientRect(RECT* pRect) const;
    // Moves a window back onto the screen when it lies off it.
    static void fnKeepOnScreen(CWnd* pWnd);
    static void fnKeepRectOnScreen(RECT* pRect);
    // The window of a bar-table entry (null before docking): a control bar,
    // or the production library window at VXBAR_LIBRARY.
    CWnd* fnGetBar(int nIndex) const;
    // Shows or hides a bar of the table (the library window through the
    // gallery library, on top of pTop when shown).
    void fnShowBar(int nIndex, BOOL bShow, CWnd* pTop = nullptr);
    // The production library window, when it was made.
    CWnd* fnGetLibraryWindow() const;
    // TRUE for the production library window and the windows inside it.
    BOOL fnIsInLibraryWindow(HWND hWnd) const;

    CVxStatusBar m_wndStatusBar;
    CStdTool m_wndStdTool;
    COptTool m_wndOptTool;
    CEditTool m_wndEditTool;
    CVxObjStyleBar m_wndObjStyle;
    CVxColorPalette m_wndColorPal;
    CTimeCtlPal m_wndTimeCtl;
    int m_bViewFullScreen = 0;
    int m_bFrameFullScreen = 0;
    WINDOWPLACEMENT m_placeView{};
    WINDOWPLACEMENT m_placeFrame{};
    CFrameWnd* m_pFullChild = nullptr; // the child frame maximised for view full screen
    WINDOWPLACEMENT m_placeChild{};
    CRect m_rcFullBorders; // the frame's borders round the MDI client in full screen

    // For tests: the bar (0..6 in creation order, 7 the production library
    // window) whose creation fails.
    static int s_nFailBar;
    // Frame Properties' dialog, for tests: the values to edit and the
    // answer (IDOK applies them). Empty: the dialog itself.
    using FramePropsAsk = std::function<INT_PTR(struct tagFRAMEPROPBLOCK& values)>;
    static FramePropsAsk s_fnAskFrameProps;
    // The family message zfdRegister answered (0 until registered).
    UINT m_nFamilyMessage = 0;
    // Set once the window is made. Until then a window that goes away leaves
    // the object to whoever asked for the frame.
    BOOL m_bMade = FALSE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnDropFiles(HDROP hDropInfo);
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
    afx_msg LRESULT OnCommNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDisplayChange(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnSysColorChange();
    afx_msg void OnFontChange();
    afx_msg void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    afx_msg void OnHelpContents();
    afx_msg void OnAbout();
    afx_msg void OnSuiteCommand(UINT nID);
    afx_msg void OnBarCommand(UINT nID);
    afx_msg void OnUpdateBarCommand(CCmdUI* pCmdUI);
    afx_msg void OnTimePanelCommand();
    afx_msg void OnUpdateTimePanelCommand(CCmdUI* pCmdUI);
    afx_msg void OnLibraryButton();
    afx_msg void OnUpdateLibraryButton(CCmdUI* pCmdUI);
    afx_msg void OnStylePanelButton();
    afx_msg void OnUpdateStylePanelButton(CCmdUI* pCmdUI);
    afx_msg void OnBarsDialog();
    afx_msg void OnFilePreferences();
    afx_msg void OnFrameProperties();
    afx_msg void OnRestore();
    afx_msg void OnUpdateRestore(CCmdUI* pCmdUI);
    afx_msg void OnImportText();
    afx_msg void OnWebPage(UINT nID);
    afx_msg void OnMediaPlayer();
    afx_msg void OnWindowArrange(UINT nID);
    afx_msg void OnCloseAll();
    afx_msg void OnFullScreenViewCommand();
    afx_msg void OnFullScreenFrameCommand();
    afx_msg void OnUpdateFrameCommand(CCmdUI* pCmdUI);
    afx_msg void OnPaletteCommand(UINT nID);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* pMMI);
    DECLARE_MESSAGE_MAP()

    // The window's placement, tree width, thumbnail size and the gallery's
    // own settings record go into the settings.
    void fnSaveLibraryState();
    // Left, top, right and bottom widths of the frame round the MDI client,
    // each with the sizing frame (not the left one while rulers show).
    CRect fnFullScreenBorders() const;

    // Edit: the Paste popup by the clipboard, the rest by the view's
    // handlers. View: the zoom popups by the view's zoom range and the
    // Fit in Window By items from the view's fit range.
    void fnPrepareEditMenu(CMenu* pMenu);
    void fnPrepareViewMenu(CMenu* pMenu);

    HMENU m_hMenuEdit = nullptr;
    HMENU m_hMenuView = nullptr;
    HMENU m_hMenuStartView = nullptr;
    CWnd* m_barTable[7] = {};
    // Made by the gallery library with the frame as its owner; it goes with
    // the frame.
    CHoardWnd* m_pLibWindow = nullptr;
    // Its handle: the object goes with its window, so it is used only while
    // the handle is a window.
    HWND m_hLibWindow = nullptr;
};

CMainFrame* VxMainFrame();
// Error module of the frame's commands.
constexpr int VXERR_FRAME = 16013;
class CVxDoc;
// Rebuilds every object's raster of the document (progress in the status
// bar, the times in the debug output).
BOOL RerenderAllObjects(CVxDoc* pDoc);
class CVxView;
// Whether in-place text editing runs in the view.
BOOL VxTextEditing(CVxView* pView);
// Import text file: the file (RTF or plain text) as one text object on top
// of the view's document, centred on the visible canvas, selected, in the
// default style. FALSE when nothing was inserted (the error shown).
BOOL VxImportTextFile(CVxView* pView, const CString& path);
// The file name and filter index the next import offers.
CString& VxImportTextName();
int& VxImportTextFilter();
// The bars' context menu at a screen point: each visible bar checked.
void ShowBarsMenu(int x, int y);
// Largest command line a second start may hand over.
constexpr DWORD VX_MAX_HANDOVER = 32 * 1024;
// The hand-over's text: read within its size and cut at the first NUL;
// FALSE for less than 2 bytes or more than 32 KiB.
BOOL VxReadHandOver(const COPYDATASTRUCT* pData, CString* pText);
// The program's registration with the suite's inter-program library,
// zero-filled: process id, the configuration's name, "VX_CLASS", the
// module path (cut to 259 characters), kind 6, flags 0x24 and the family.
void VxFillRegistration(ZFDREGISTEREX* pRecord, const Z32CFGBLOCK& block, DWORD dwProcessId,
                        const char* pszModulePath);
// Gamma values another program sends: three, each finite and 0.1..10.
BOOL VxGammaUsable(const double* pValues, int nBytes);
