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

class KN_EXPORT CListView : public CCtrlView {
    DECLARE_DYNCREATE(CListView)
public:
    CListView();
    CListCtrl& GetListCtrl() const { return *reinterpret_cast<CListCtrl*>(const_cast<CListView*>(this)); }
};

class KN_EXPORT CTreeView : public CCtrlView {
    DECLARE_DYNCREATE(CTreeView)
public:
    CTreeView();
    CTreeCtrl& GetTreeCtrl() const { return *reinterpret_cast<CTreeCtrl*>(const_cast<CTreeView*>(this)); }
};
