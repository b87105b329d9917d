#pragma once
// The drawing view's stand-in until the drawing view of the program comes:
// it shows the current frame of its document at actual size, centred, and
// keeps the program-wide current view and document.

#include "platform/mfc/CScrollView.h"

class CVxDoc;

class CVxView : public CScrollView {
    DECLARE_DYNCREATE(CVxView)
public:
    CVxView();
    ~CVxView() override;
    CVxDoc* GetDocument() const;
    // Zoom factor: 1, 2..8 enlarge, -2..-8 reduce; always 1 here.
    int fnGetZoom() const { return m_nZoom; }

    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

    int m_nZoom = 1;
    int m_nRepaints = 0; // how often a hint asked for a repaint

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// The current view and document: set when a view is activated, cleared when
// the last view closes.
CVxView* VxCurrentView();
CVxDoc* VxCurrentDoc();
void VxSetCurrentView(CVxView* pView);
