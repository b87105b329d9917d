#pragma once
// capdesk's classes: the application, its one document and view, the
// subclassed capture window, the main frame with its bars, the status bar
// and the playback window.

#include <string>
#include <vector>

#include "capture/app/CapDesk.h"
#include "capture/app/core/Shuttle.h"
#include "capture/app/core/StatusBar.h"
#include "platform/mfc/CDialogBar.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CStatusBar.h"
#include "platform/mfc/CToolBar.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"

class CRecentFileList;

// The tip window of a dialog: a tool's text below the cursor, hidden once
// the cursor has left the tool (checked every 500 ms).
class CVCapTipWnd {
public:
    CVCapTipWnd() = default;
    CVCapTipWnd(const CVCapTipWnd&) = delete;
    CVCapTipWnd& operator=(const CVCapTipWnd&) = delete;
    ~CVCapTipWnd();
    bool CreateTip(HWND parent);
    void ShowTip(HWND tool, UINT textId);
    void ShowTipText(HWND tool, const std::string& text);
    void CheckCursor();
    bool Shown() const;
    HWND Window() const { return m_window; }
    const std::string& Text() const { return m_text; }

private:
    HWND m_window = nullptr;
    HWND m_parent = nullptr;
    HWND m_tool = nullptr;
    RECT m_toolRect{};
    std::string m_text;
};

class CVCapApp : public CWinApp {
public:
    CVCapApp();
    BOOL InitApplication() override;
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CDocument* OpenDocumentFile(LPCSTR path) override;
    void AddToRecentFileList(LPCSTR path) override;
    // The recent-file list again with `count` entries (its files kept).
    void ResetRecentFileList(int count);
    afx_msg void OnFileOpen();

    bool m_holdsInstance = false;  // the single-instance lock is this copy's
    void CloseSplash();
    static constexpr UINT_PTR kSplashTimer = 2;
    bool m_splash = false;
    HWND m_hSplash = nullptr;
    int m_cfgHelpId = 0;  // the suite's tools stand for this id in help requests
    bool m_splashWanted = true;
    bool m_secondInstance = false;
    CRecentFileList* m_pRecent = nullptr;
    int m_firstCommand = 0;  // the first view's command (for tests)

    DECLARE_MESSAGE_MAP()
};

class CVCapDoc : public CDocument {
    DECLARE_DYNCREATE(CVCapDoc)
public:
    BOOL IsModified() override { return m_modified; }
    void SetModifiedFlag(BOOL modified = TRUE) override { m_modified = modified; }
    BOOL OnNewDocument() override;

private:
    BOOL m_modified = FALSE;
};

class CCapWnd : public CWnd {
public:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CVCapMovieWnd : public CWnd {
public:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// Posted to the view when its background picture could not be drawn.
inline constexpr UINT kBackgroundLost = WM_APP + 72;

class CVCapView : public CView {
    DECLARE_DYNCREATE(CVCapView)
public:
    void OnDraw(CDC* pDC) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Centres the visible child (the preview size).
    void LayoutChildren();

    CVCapMovieWnd* m_pMovie = nullptr;
    CCapWnd* m_pCapWnd = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnBackgroundLost(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

class CVCapStatusBar : public CStatusBar {
public:
    // Mode command 42802, 42803, 42804 or 42822; returns the previous one.
    int SetStatusMode(int command);
    int SetStatusLayout(int layout);
    void SetStatusText(const std::string& text);
    void ShowPlayPosition();
    // The deck's time code in the position pane, with the marks when asked.
    void ShowDeckTimes(bool marks);
    void StartProgress(const std::string& text, long total, bool abortable);
    bool StepProgress(long done);
    void EndProgress(bool completed);
    int Layout() const { return m_layout; }
    int Mode() const { return m_mode; }
    std::string PaneText(UINT id) const;
    capdesk::ProgressMeter m_meter;

protected:
    // Menu help: the bar's text turns it into one pane until it is empty.
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    int m_layout = -1;
    int m_mode = 0;
    int m_progressMode = 0;
    int m_helpLayout = -1;  // the layout before menu help, -1 for none
    std::vector<CString> m_helpTexts;
};

// The row a bitmap button draws from its strip: kind 0 push (normal,
// pressed, disabled), 1 play (those three for each of four groups; state 0-3
// drawn from group 0, 1, 3, 2), 2 toggle (up, up pressed, down, down
// pressed, disabled).
int BitmapButtonRow(int kind, bool disabled, bool pressed, bool down, int playState);

// The control bar: Stop, Play, Record, the six step buttons, Repeat, Mark
// In and Mark Out as bitmap buttons of the chosen look; its play button
// shows Play or Pause over a file or the deck, and Freeze or Unfreeze over
// the live picture.
class CVCapControlBar : public CDialogBar {
public:
    // Subclasses the buttons and loads the look of the settings.
    void SetUpButtons();
    // Every button's bitmap of the look, and the bar laid out again.
    void SetButtonLook(bool colour, bool large);
    // 0 Play (42774), 1 Pause (42784), 2 Unfreeze (42787), 3 Freeze
    // (42776): the button's command, text and picture; the state before.
    int SetPlayButtonState(int state);
    int PlayButtonState() const { return m_playState; }
    // Repeat's down look; the state before.
    bool SetRepeatState(bool on);
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

private:
    void LayOut();
    int m_playState = 0;
    bool m_repeat = false;
    bool m_colour = true, m_large = true;
};

// The shuttle bar: a slider from the centre that plays the file or moves
// the deck faster or slower, forward or backward.
class CVCapShuttleBar : public CDialogBar {
public:
    // The slider's reach: ±20 over the deck, ±10 over a file.
    void SetShuttleRange(bool deck);
    // The bar laid out for the buttons' size (the colour does not change it).
    void SetShuttleLook(bool colour, bool large);
    void MoveTo(int position);
    void ShowRate(int value);
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    const capdesk::ShuttleState& State() const { return m_state; }
    bool Released() const { return m_released; }

protected:
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()

private:
    capdesk::ShuttleState m_state;
    int m_reach = 0;
    bool m_colour = true, m_large = true;
    bool m_released = true;
};

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // The caption is the program's own (RefreshCaption), never the document's.
    void OnUpdateFrameTitle(BOOL) override {}

    // The view commands.
    void ShowPlayback();
    void ShowPreview(bool overlay);
    void Transport(UINT command);
    void SetVolumeLevel(int level);
    int VolumeLevel() const;
    void ChooseDriver(int index);
    void RefreshCaption();
    capdesk::FrameState UpdateState() const;
    // Docks the bars where they were left (or where they go first).
    void DockBarsAtStart();
    void GetMessageString(UINT nID, CString& rMessage) const override;
    // The bars' menu (TOOLBARMENU) at a screen point.
    void ShowBarMenu(POINT screen);
    CControlBar* BarOfMenuItem(UINT id);

    CVCapStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CVCapControlBar m_wndControlBar;
    CVCapShuttleBar m_wndShuttleBar;
    UINT_PTR m_timer = 0;
    bool m_startMaximised = false;
    DWORD m_volume = 0xFFFFFFFF;
    void* m_deviceNotify = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    afx_msg void OnMenuSelect(UINT itemId, UINT flags, HMENU menu);
    afx_msg void OnDropFiles(HDROP drop);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg LRESULT OnDeviceChange(WPARAM event, LPARAM data);
    DECLARE_MESSAGE_MAP()
};

CMainFrame* MainFrame();
CVCapApp* CapApp();

// The file operations of the playback view.
bool StartFilePlayback();
void EndFilePlayback();
void CloseFilePlayback();
// Gives the open file's information back to the video library.
void ReleaseFileInfo();
void LayoutVideoWindow();
