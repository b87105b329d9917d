#pragma once
// The MDI sample: a multiple-document program on the class library. Its
// documents are text lines kept through an archive and shown in a scroll
// view; the main frame has a tool bar, a status bar, a dialog bar and a
// bar that only floats, each child frame a dialog bar of its own; bars
// float in the sample's own floating frame. Tools holds an Options sheet
// and a wizard, View an "Outline" mini frame split into a tree and a
// list. The handlers note what they did in the sample's log.

#include <set>
#include <string>
#include <vector>

#include "examples/mfc-mdi-sample/MdiSampleIds.h"
#include "platform/mfc/AfxWin.h"

// What the handlers did, in order ("view:shared", "doc:serialize" ...).
std::vector<std::string>& MdiLog();
void MdiNote(const std::string& entry);
// Who handles ID_TEST_SHARED: any of "view", "doc", "template", "child",
// "frame", "app" (all of them at first).
std::set<std::string>& SharedHandlers();
// A handler of ID_TEST_SHARED: takes the command (noting it) while `who`
// is switched on.
BOOL TakeShared(const char* who);

class CTextDoc : public CDocument {
    DECLARE_DYNCREATE(CTextDoc)
public:
    CTextDoc();
    // The lines; a new document has one.
    std::vector<CString> m_lines;
    // A save throws after writing this many lines (-1: never).
    static int s_throwAfterLines;

    BOOL OnNewDocument() override;
    void DeleteContents() override;
    void OnIdle() override;
    int m_nIdles = 0;
    void Serialize(CArchive& ar) override;

    afx_msg void OnTestDoc();
    afx_msg BOOL OnShared(UINT nID);
    afx_msg void OnAddLine();
    DECLARE_MESSAGE_MAP()
};

class CTextView : public CScrollView {
    DECLARE_DYNCREATE(CTextView)
public:
    CTextDoc* GetDocument() const { return static_cast<CTextDoc*>(m_pDocument); }
    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    BOOL m_bChecked = FALSE;
    int m_nUpdates = 0;
    CPoint m_ptOriginSeen; // the window origin OnDraw's DC had, in device units

    afx_msg void OnTestView();
    afx_msg BOOL OnShared(UINT nID);
    afx_msg void OnTestCheck();
    afx_msg void OnUpdateTestCheck(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

protected:
    CTextView() = default;
};

// The template of the text documents: it handles ID_TEST_SHARED too.
class CTextTemplate : public CMultiDocTemplate {
public:
    using CMultiDocTemplate::CMultiDocTemplate;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
};

class CChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CChildFrame)
public:
    CDialogBar m_wndChildBar;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnTestChild();
    afx_msg BOOL OnShared(UINT nID);
    DECLARE_MESSAGE_MAP()
};

// The floating frame of the main frame's bars: a press on the caption
// brings it up, a double click docks a bar that may dock and hides one
// that may not; it keeps on the screen and grows to 2048 x 2048 at most.
class CSampleFloatFrame : public CMiniDockFrameWnd {
    DECLARE_DYNCREATE(CSampleFloatFrame)
public:
    afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* pMMI);
    DECLARE_MESSAGE_MAP()
};

// A fixed floating frame: four thick frame edges that do not size
// (their hit codes answer nowhere) and no Size in its system menu.
class CFixedFloatFrame : public CMiniDockFrameWnd {
    DECLARE_DYNCREATE(CFixedFloatFrame)
public:
    static constexpr DWORD kStyle = 0x80C83300; // popup, caption, sysmenu, sync-active, 4 thick, blocked menu, snap
    BOOL Create(CWnd* pParent, DWORD dwBarStyle) override;
    void RecalcLayout(BOOL bNotify = TRUE) override;
    afx_msg LRESULT OnNcHitTest(CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CToolBar m_wndToolBar;
    CStatusBar m_wndStatusBar;
    CDialogBar m_wndDialogBar;
    CDialogBar m_wndFloatBar; // floats only
    // The profile the bars' layout is kept under, loaded at the start and
    // saved when the frame closes.
    static constexpr const char* kBarProfile = "Bars";

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnClose();
    afx_msg void OnTestFrame();
    afx_msg BOOL OnShared(UINT nID);
    afx_msg void OnToolsOptions();
    afx_msg void OnToolsWizard();
    afx_msg void OnViewOutline();
    afx_msg void OnUpdateViewOutline(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

public:
    // The outline, made the first time it is shown (it goes with the frame).
    CFrameWnd* m_pOutline = nullptr;
};

class CMdiSampleApp : public CWinApp {
public:
    CMdiSampleApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    CMainFrame* m_pFrame = nullptr;
    CTextTemplate* m_pTemplate = nullptr;

    afx_msg void OnTestApp();
    afx_msg BOOL OnShared(UINT nID);
    afx_msg void OnAppAbout();
    DECLARE_MESSAGE_MAP()
};
