#pragma once
// The MDI sample's inspector: a mini frame beside the main frame, split
// into a tree of the open documents and a list of the active document's
// lines. Its splitter keeps views it swaps out: a view made for a pane
// that has one hides the old one under the id 0xE9FF.

#include "platform/mfc/AfxWin.h"

class CInspectorTree : public CTreeView {
    DECLARE_DYNCREATE(CInspectorTree)
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
};

class CInspectorList : public CListView {
    DECLARE_DYNCREATE(CInspectorList)
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
};

class CInspectorSplitter : public CSplitterWnd {
public:
    BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) override;
};

class CInspectorFrame : public CMiniFrameWnd {
    DECLARE_DYNCREATE(CInspectorFrame)
public:
    static constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | MFS_THICKFRAME | MFS_SYNCACTIVE;
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    CInspectorSplitter m_wndSplitter;
};
