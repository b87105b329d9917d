/*
 * Lets a view be its own control window: the constructors store a window class and style,
 * PreCreateWindow applies them before creation, and painting falls through to the control's own
 * window procedure.
 */
#include "platform/mfc/CCtrlView.h"

#include "platform/user/controls/ListView.h"
#include "platform/user/controls/TreeView.h"

IMPLEMENT_DYNCREATE(CCtrlView, CView)
IMPLEMENT_DYNCREATE(CListView, CCtrlView)
IMPLEMENT_DYNCREATE(CTreeView, CCtrlView)

BEGIN_MESSAGE_MAP(CCtrlView, CView)
ON_WM_PAINT()
END_MESSAGE_MAP()

CCtrlView::CCtrlView() : m_dwDefaultStyle(0) {}

CCtrlView::CCtrlView(LPCSTR lpszClass, DWORD dwStyle) : m_strClass(lpszClass), m_dwDefaultStyle(dwStyle) {}

BOOL CCtrlView::PreCreateWindow(CREATESTRUCT& cs) {
    // An empty class name leaves whatever class cs already carries.
    if (!m_strClass.IsEmpty())
        cs.lpszClass = m_strClass;
    cs.style |= m_dwDefaultStyle;
    return CView::PreCreateWindow(cs);
}

// The control draws itself.
void CCtrlView::OnPaint() {
    Default();
}

void CCtrlView::OnDraw(CDC*) {}

CListView::CListView() : CCtrlView(WC_LISTVIEW, 0) {}

CTreeView::CTreeView() : CCtrlView(WC_TREEVIEW, 0) {}
