#pragma once
// The MDI sample's outline: a mini frame beside the main frame, split
// into a tree of the open documents and a list of the active document's
// lines. Its splitter keeps views it swaps out: a view made for a pane
// that has one hides the old one under the id 0xE9FF.

#include "platform/mfc/AfxWin.h"

class COutlineTree : public CTreeView {
    DECLARE_DYNCREATE(COutlineTree)
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
};

class COutlineList : public CListView {
    DECLARE_DYNCREATE(COutlineList)
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
};

class COutlineSplitter : public CSplitterWnd {
public:
    BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) override;
};

class COutlineFrame : public CMiniFrameWnd {
    DECLARE_DYNCREATE(COutlineFrame)
public:
    static constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | MFS_THICKFRAME | MFS_SYNCACTIVE;
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    COutlineSplitter m_wndSplitter;
};
