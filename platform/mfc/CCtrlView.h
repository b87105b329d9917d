#pragma once
// Views that are a control: the window is the control of the class named
// (a list view, a tree view), which draws itself; the view is attached to
// a document and a frame as any view is.

#include "platform/mfc/CView.h"
#include "platform/mfc/CommonCtrls.h"

class KN_EXPORT CCtrlView : public CView {
    DECLARE_DYNCREATE(CCtrlView)
public:
    CCtrlView(LPCSTR lpszClass, DWORD dwStyle);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDraw(CDC* pDC) override;

    CString m_strClass;
    DWORD m_dwDefaultStyle;

protected:
    CCtrlView();
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

// The control's calls go through a control object on the view's window
// (the window's object stays the view).
class KN_EXPORT CListView : public CCtrlView {
    DECLARE_DYNCREATE(CListView)
public:
    CListView();
    CListCtrl& GetListCtrl() const {
        m_ctrl.m_hWnd = m_hWnd;
        return m_ctrl;
    }

private:
    mutable CListCtrl m_ctrl;
};

class KN_EXPORT CTreeView : public CCtrlView {
    DECLARE_DYNCREATE(CTreeView)
public:
    CTreeView();
    CTreeCtrl& GetTreeCtrl() const {
        m_ctrl.m_hWnd = m_hWnd;
        return m_ctrl;
    }

private:
    mutable CTreeCtrl m_ctrl;
};
