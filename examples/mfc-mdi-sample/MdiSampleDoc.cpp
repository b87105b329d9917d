// The MDI sample's text documents, their scroll view, the child frame and
// the floating frames of the bars.

#include "examples/mfc-mdi-sample/MdiSampleApp.h"

// Text documents: a file holds a header string, the count of lines and
// the lines.

namespace {

// Keeps the text documents, draws them and gives their windows and floating bars their behaviour.
// Changes to a document's lines end in UpdateAllViews, and the view draws again from m_lines,
// holding no copy of the text. Serialize writes and reads the same sequence, beginning with this
// header. The handlers of ID_TEST_SHARED ask TakeShared and so pass the command on when switched
// off; the template does the same in OnCmdMsg. The two floating frames adjust what the library's
// docking frame does.
const char kFileHeader[] = "Kinovia sample text 1";

} // namespace

IMPLEMENT_DYNCREATE(CTextDoc, CDocument)

BEGIN_MESSAGE_MAP(CTextDoc, CDocument)
ON_COMMAND(ID_TEST_DOC, OnTestDoc)
ON_COMMAND_EX(ID_TEST_SHARED, OnShared)
ON_COMMAND(ID_TEST_ADD_LINE, OnAddLine)
END_MESSAGE_MAP()

int CTextDoc::s_throwAfterLines = -1;

CTextDoc::CTextDoc() = default;

BOOL CTextDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return FALSE;
    // The base class has called DeleteContents by now, so the document has exactly this one line
    // even when its object is used again.
    m_lines.push_back("A new document");
    return TRUE;
}

void CTextDoc::OnIdle() {
    ++m_nIdles;
}

void CTextDoc::DeleteContents() {
    // The framework calls this before a document is filled anew; the loading branch of Serialize
    // only appends and relies on the empty list.
    m_lines.clear();
    CDocument::DeleteContents();
}

void CTextDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        MdiNote("doc:store");
        ar << CString(kFileHeader);
        // The width of the stored count depends on its size, so it must be read back with
        // ReadCount and not with a plain >>.
        ar.WriteCount(m_lines.size());
        int written = 0;
        for (const CString& line : m_lines) {
            // Tested before each line: with the limit 2 and five lines, two are written and the
            // third throws, though the stored count says 5. A limit of 0 throws right after the
            // count, and one equal to the number of lines never does.
            if (s_throwAfterLines >= 0 && written == s_throwAfterLines)
                AfxThrowArchiveException(CArchiveException::genericException, GetPathName());
            ar << line;
            ++written;
        }
    } else {
        MdiNote("doc:load");
        CString header;
        ar >> header;
        // A foreign file is turned away before a line is added. The framework reports badIndex to
        // the user as an unexpected file format.
        if (header != kFileHeader)
            AfxThrowArchiveException(CArchiveException::badIndex, GetPathName());
        DWORD_PTR count = ar.ReadCount();
        // If the file ends before `count` lines are read, >> throws and so ends the loop.
        for (DWORD_PTR i = 0; i < count; ++i) {
            CString line;
            ar >> line;
            m_lines.push_back(line);
        }
    }
}

void CTextDoc::OnTestDoc() {
    MdiNote("doc:doc");
}

BOOL CTextDoc::OnShared(UINT) {
    return TakeShared("doc");
}

void CTextDoc::OnAddLine() {
    CString line;
    line.Format("Line %d", static_cast<int>(m_lines.size()) + 1);
    m_lines.push_back(line);
    SetModifiedFlag();
    UpdateAllViews(nullptr);
}

// The scroll view: 1000 x 800 pixels of text lines.

IMPLEMENT_DYNCREATE(CTextView, CScrollView)

BEGIN_MESSAGE_MAP(CTextView, CScrollView)
ON_COMMAND(ID_TEST_VIEW, OnTestView)
ON_COMMAND_EX(ID_TEST_SHARED, OnShared)
ON_COMMAND(ID_TEST_CHECK, OnTestCheck)
ON_UPDATE_COMMAND_UI(ID_TEST_CHECK, OnUpdateTestCheck)
END_MESSAGE_MAP()

void CTextView::OnInitialUpdate() {
    // The scroll view needs its mapping mode and size before the base class does its first update.
    // The size must match the rectangle drawn in OnDraw.
    SetScrollSizes(MM_TEXT, CSize(1000, 800));
    CScrollView::OnInitialUpdate();
}

void CTextView::OnDraw(CDC* pDC) {
    // The scroll view has already shifted the origin for its position: scrolled down by 100
    // pixels, this gives 0, -100.
    m_ptOriginSeen = pDC->GetViewportOrg();
    // The edges of the document, to see the scrolling.
    CGdiObject* pOld = pDC->SelectStockObject(NULL_BRUSH);
    pDC->Rectangle(0, 0, 1000, 800);
    // The device context belongs to the caller and has to get its own brush back.
    pDC->SelectObject(pOld);
    CTextDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    // Lines stand 16 pixels apart below a margin of 4, so the third one is drawn at 36.
    int y = 4;
    for (const CString& line : pDoc->m_lines) {
        pDC->TextOut(4, y, line);
        y += 16;
    }
}

void CTextView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
    // The first update counts too, because the base class's OnInitialUpdate calls OnUpdate.
    ++m_nUpdates;
    CScrollView::OnUpdate(pSender, lHint, pHint);
}

void CTextView::OnTestView() {
    MdiNote("view:view");
}

BOOL CTextView::OnShared(UINT) {
    return TakeShared("view");
}

void CTextView::OnTestCheck() {
    m_bChecked = !m_bChecked;
}

void CTextView::OnUpdateTestCheck(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(m_bChecked);
}

// The document hands on to its template what it does not handle itself. The template answers
// ID_TEST_SHARED here without a message map, and other commands go to the base class.
BOOL CTextTemplate::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (nID == ID_TEST_SHARED && SharedHandlers().count("template")) {
        if (nCode == CN_COMMAND) {
            // With pHandlerInfo set, the framework only asks whether there is a handler. The
            // answer is TRUE, but the command must not run or be noted.
            if (!pHandlerInfo)
                TakeShared("template");
            return TRUE;
        }
        if (nCode == static_cast<int>(CN_UPDATE_COMMAND_UI)) {
            // For this code pExtra points to the CCmdUI of the menu item or button. TRUE then
            // stops the routing, so the item stays enabled.
            static_cast<CCmdUI*>(pExtra)->Enable(TRUE);
            return TRUE;
        }
    }
    return CMultiDocTemplate::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Child frames, with a dialog bar of their own.

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
ON_WM_CREATE()
ON_COMMAND(ID_TEST_CHILD, OnTestChild)
ON_COMMAND_EX(ID_TEST_SHARED, OnShared)
END_MESSAGE_MAP()

int CChildFrame::OnCreate(LPCREATESTRUCT lpcs) {
    if (CMDIChildWnd::OnCreate(lpcs) == -1)
        return -1;
    if (!m_wndChildBar.Create(this, IDD_CHILD_BAR, CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY, IDW_CHILD_DIALOGBAR))
        return -1;
    return 0;
}

void CChildFrame::OnTestChild() {
    MdiNote("child:child");
}

BOOL CChildFrame::OnShared(UINT) {
    return TakeShared("child");
}

// Floating frames.

IMPLEMENT_DYNCREATE(CSampleFloatFrame, CMiniDockFrameWnd)

BEGIN_MESSAGE_MAP(CSampleFloatFrame, CMiniDockFrameWnd)
ON_WM_NCLBUTTONDBLCLK()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

void CSampleFloatFrame::OnNcLButtonDblClk(UINT nHitTest, CPoint point) {
    CControlBar* pBar = GetBar();
    // A dock style without any side comes from EnableDocking(0), as the main frame calls it for
    // m_wndFloatBar. Bars that may dock go to the base class, which docks them.
    if (nHitTest == HTCAPTION && pBar && !(pBar->m_dwDockStyle & CBRS_ALIGN_ANY)) {
        // A bar that cannot dock hides.
        SendMessage(WM_CLOSE);
        return;
    }
    CMiniDockFrameWnd::OnNcLButtonDblClk(nHitTest, point);
}

void CSampleFloatFrame::OnGetMinMaxInfo(MINMAXINFO* pMMI) {
    CMiniDockFrameWnd::OnGetMinMaxInfo(pMMI);
    // Set after the base class has filled the structure, so that these values win. The second
    // limits sizing by the mouse.
    pMMI->ptMaxSize = CPoint(2048, 2048);
    pMMI->ptMaxTrackSize = CPoint(2048, 2048);
}

IMPLEMENT_DYNCREATE(CFixedFloatFrame, CMiniDockFrameWnd)

BEGIN_MESSAGE_MAP(CFixedFloatFrame, CMiniDockFrameWnd)
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

BOOL CFixedFloatFrame::Create(CWnd* pParent, DWORD dwBarStyle) {
    return CreateWithStyle(pParent, kStyle, dwBarStyle);
}

void CFixedFloatFrame::RecalcLayout(BOOL bNotify) {
    CMiniDockFrameWnd::RecalcLayout(bNotify);
    // A layout can run before a bar has been put into the frame; the menu is then left for a later
    // one.
    if (!GetBar())
        return;
    // FALSE gives the window's own copy of the system menu, so the changes touch no other window.
    CMenu* pSysMenu = GetSystemMenu(FALSE);
    if (!pSysMenu)
        return;
    pSysMenu->DeleteMenu(SC_SIZE, MF_BYCOMMAND);
    CString strHide;
    if (strHide.LoadString(AFX_IDS_HIDE)) {
        // Deleted only once the new text is loaded, so the frame always keeps a close command.
        // Deleting before appending also keeps repeated layouts from adding a second entry.
        pSysMenu->DeleteMenu(SC_CLOSE, MF_BYCOMMAND);
        pSysMenu->AppendMenu(MF_STRING | MF_ENABLED, SC_CLOSE, strHide);
    }
}

LRESULT CFixedFloatFrame::OnNcHitTest(CPoint point) {
    LRESULT nHit = CMiniDockFrameWnd::OnNcHitTest(point);
    // No edge sizes the frame.
    if (nHit >= HTLEFT && nHit <= HTBOTTOMRIGHT)
        return HTNOWHERE;
    // Codes outside the edges' range, 10 to 17, pass unchanged: HTCAPTION is 2, so the frame can
    // still be dragged by its caption.
    return nHit;
}
