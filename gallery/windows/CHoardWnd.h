#pragma once
// The gallery tool window: one small-caption floating frame per program,
// owned by a host window. A tool bar on top (the gallery list, "Menu", the
// display mode and three import buttons), below it a splitter with the
// folder tree on the left and one of three item views on the right: the
// thumbnails, the descriptions or the list. Closing only hides it.

#include "gallery/windows/CZSplitter.h"
#include "platform/mfc/AfxWin.h"

class CZTreeView;
class CzHWSetting;

class KN_EXPORT CHoardToolBar : public CToolBar {
public:
    CComboBox m_wndGalleries;
    CFont m_font;

protected:
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg void OnPaletteChanged(CWnd* pFocusWnd);
    DECLARE_MESSAGE_MAP()
};

class KN_EXPORT CHoardWnd : public CMiniFrameWnd {
    DECLARE_DYNCREATE(CHoardWnd)
public:
    // popup, caption, system menu, thick mini-frame border
    static constexpr DWORD kStyle = 0x80C80400;

    CHoardWnd();
    ~CHoardWnd() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    CWnd* GetMessageBar() override;
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

    // Hides or shows the three import buttons.
    void ShowImportButtons(int bShow);
    // Shows the item pane that suits the folder's gallery (after a folder
    // or gallery change).
    void ReshowForFolder(CZFolder* folder);
    // Shows item view 0 (description), 1 (thumbnail) or 2 (list) as the
    // display-mode commands do.
    void SwitchDisplayMode(UINT command);
    // The display-mode menu below its button (command 5882).
    afx_msg void OnDisplayModeMenu();
    // The screen point below the left end of the "Menu" button.
    CPoint MenuButtonPoint() const;
    // Selects the document's current gallery in the gallery list.
    void SelectCurrentGallery();
    // Ends a running edit in the shown item pane and commits the
    // description view's annotations (saving the folder when they changed).
    void CommitShownPane();
    // The pane on the right and the tree.
    CWnd* GetItemPane() const;
    CZTreeView* GetTree() const;

    int m_bDescriptionMode = 0;
    int m_nModeIndex = -1;
    CHoardToolBar m_wndToolBar;
    CZSplitter m_wndSplitter;
    int m_bSelectionCancelled = 0;
    BOOL m_bFrameActive = FALSE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnClose();
    afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* pMMI);
    afx_msg LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFolderAtPoint(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFileUpdate(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLibraryWillUpdate(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFindReplace(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    afx_msg void OnModeCommand(UINT nID);
    afx_msg void OnDisplayModeThumbnail();
    afx_msg void OnNextPane();
    afx_msg void OnGallerySelEndOk();
    afx_msg void OnGallerySelEndCancel();
    afx_msg void OnGalleryCloseUp();
    afx_msg void OnUpdateDisplayMode(CCmdUI* pCmdUI);
    afx_msg void OnUpdateImport(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

    // Shows the view of this index in the right pane and hands it the
    // selection of `selection` (item indices).
    void ShowPane(int index, CUIntArray* selection);
    void CloseWindow(bool destroySearch);
};

// The exported window functions; the host keeps the window pointer and
// passes it by reference.
KN_EXPORT int CreateHW(CHoardWnd*& wnd, const char* title, int x, int y, int cx, int cy, int treeWidth,
                       CWnd* owner, int bShow);
KN_EXPORT void ShowHoardWindow(CHoardWnd*& wnd, CWnd* top, const RECT* rect, int treeWidth);
KN_EXPORT void CloseHoardWindow(CHoardWnd*& wnd);
KN_EXPORT int GetTreeVwWidth(CHoardWnd*& wnd);
KN_EXPORT int SetThumbSize(CHoardWnd*& wnd, int index);
KN_EXPORT int GetThumbSize(CHoardWnd*& wnd);
KN_EXPORT int HWEnableToolTips(int bEnable);

// The settings calls of the host interface.
KN_EXPORT int SetHWSetting(CzHWSetting* s);
KN_EXPORT int GetHWSetting(CzHWSetting* s);
KN_EXPORT int InsertColumn(unsigned long g, unsigned long kind, int width, int format, int order);
