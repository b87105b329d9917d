/*
 * Puts several item views into one splitter pane and shows them in turn by handing the pane's
 * control id from view to view. AddView fills the table that ShowView picks from.
 */
#include "gallery/windows/CZSplitter.h"

#include "gallery/windows/CHoardWnd.h"
#include "gallery/windows/CZSplitView.h"
#include "gallery/windows/CzListView.h"
#include "gallery/windows/HWState.h"

BOOL CZSplitter::AddView(int row, int col, CRuntimeClass* pViewClass, CCreateContext* pContext) {
    if (CWnd* old = GetPane(row, col)) {
        old->SetDlgCtrlID(AFX_IDW_PANE_LAST);
        old->ShowWindow(SW_HIDE);
    }
    if (!CreateView(row, col, pViewClass, CSize(150, 200), pContext))
        return FALSE;
    auto* view = static_cast<CView*>(GetPane(row, col));
    int index = -1;
    // CZSplitView derives from CZItemView and IsKindOf accepts derived classes, so it must be
    // tested first, or it would be filed as 1.
    if (view->IsKindOf(RUNTIME_CLASS(CZSplitView)))
        index = 0;
    else if (view->IsKindOf(RUNTIME_CLASS(CZItemView)))
        index = 1;
    else if (view->IsKindOf(RUNTIME_CLASS(CzListView)))
        index = 2;
    if (index >= 0) {
        m_views[index] = view;
        m_nCurrent = index;
    }
    return TRUE;
}

void CZSplitter::ShowView(int row, int col, int index) {
    if (index == m_nCurrent || index < 0 || index > 2 || !m_views[index])
        return;
    CWnd* old = GetPane(row, col);
    // The old view gives the pane's id up before the new one takes it, so two children never hold
    // it together.
    if (old)
        old->SetDlgCtrlID(AFX_IDW_PANE_LAST);
    m_views[index]->SetDlgCtrlID(IdFromRowCol(row, col));
    if (old)
        old->ShowWindow(SW_HIDE);
    m_views[index]->ShowWindow(SW_SHOW);
    m_views[index]->BringWindowToTop();
    RecalcLayout();
    m_nCurrent = index;
}

void CZSplitter::FolderChanged(CZFolder* folder) {
    if (CHoardWnd* w = GetHWState().window)
        w->ReshowForFolder(folder);
}
