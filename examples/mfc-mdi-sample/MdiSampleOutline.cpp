/*
 * Builds a two-pane splitter inside a mini frame and fills its panes with lists.
 * COutlineFrame::OnCreateClient names the view classes at run time, so the splitter creates the
 * views itself. Both views clear and refill themselves in OnInitialUpdate, and nothing here
 * refreshes them later, so what they show is a snapshot.
 */
#include "examples/mfc-mdi-sample/MdiSampleOutline.h"

#include "examples/mfc-mdi-sample/MdiSampleApp.h"

IMPLEMENT_DYNCREATE(COutlineTree, CTreeView)
IMPLEMENT_DYNCREATE(COutlineList, CListView)
IMPLEMENT_DYNCREATE(COutlineFrame, CMiniFrameWnd)

BOOL COutlineTree::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style |= TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS;
    return CTreeView::PreCreateWindow(cs);
}

// The open documents under one root.
void COutlineTree::OnInitialUpdate() {
    CTreeCtrl& tree = GetTreeCtrl();
    tree.DeleteAllItems();
    HTREEITEM root = tree.InsertItem("Documents");
    CWinApp* pApp = AfxGetApp();
    for (POSITION pos = pApp->GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* pTemplate = pApp->GetNextDocTemplate(pos);
        for (POSITION d = pTemplate->GetFirstDocPosition(); d;)
            tree.InsertItem(pTemplate->GetNextDoc(d)->GetTitle(), root);
    }
    // Expanding comes after the inserts, since a root without children has nothing to open.
    tree.Expand(root, TVE_EXPAND);
}

BOOL COutlineList::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style |= LVS_LIST;
    return CListView::PreCreateWindow(cs);
}

// The lines of the active document.
void COutlineList::OnInitialUpdate() {
    CListCtrl& list = GetListCtrl();
    list.DeleteAllItems();
    auto* pMain = static_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    CMDIChildWnd* pChild = pMain ? pMain->MDIGetActive() : nullptr;
    CView* pView = pChild ? pChild->GetActiveView() : nullptr;
    auto* pDoc = pView ? static_cast<CTextDoc*>(pView->GetDocument()) : nullptr;
    // With no main window, active child or view the list stays empty, because the old items are
    // already deleted.
    if (!pDoc)
        return;
    int i = 0;
    for (const CString& line : pDoc->m_lines)
        list.InsertItem(i++, line);
}

BOOL COutlineSplitter::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit,
                                    CCreateContext* pContext) {
    // The pane's present view steps aside, hidden, and is kept.
    if (CWnd* pOld = GetPane(row, col)) {
        // Panes are found by child id, so the old view must give up its id before the base class
        // creates the new one in that place.
        pOld->SetDlgCtrlID(AFX_IDW_PANE_LAST);
        pOld->ShowWindow(SW_HIDE);
    }
    return CSplitterWnd::CreateView(row, col, pViewClass, sizeInit, pContext);
}

BOOL COutlineFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
    if (!m_wndSplitter.CreateStatic(this, 1, 2))
        return FALSE;
    if (!m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(COutlineTree), CSize(120, 100), pContext) ||
        !m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(COutlineList), CSize(100, 100), pContext))
        return FALSE;
    // Column 0 starts 120 wide; squeezed below 40, it is collapsed.
    m_wndSplitter.SetColumnInfo(0, 120, 40);
    return TRUE;
}
