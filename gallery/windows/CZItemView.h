#pragma once
// The thumbnail view: the items of the document's current folder as a grid
// of cells (thumbnail, optional raised border and name strip). The user
// selects with the mouse (Shift and Ctrl extend), renames in place, deletes,
// plays the films of animated thumbnails, opens the item menu and scrolls by
// rows. The selection, thumbnail size, display style and item font are the
// module's (HWState) and shared with the description view, which derives
// from this class and lays the same cells out in one column.

#include <vector>

#include "gallery/core/CZFolder.h"
#include "gallery/windows/HWState.h"
#include "gallery/windows/ItemSearch.h"
#include "platform/gdi/DrawDib.h"
#include "platform/mfc/AfxWin.h"
#include "platform/mfc/Templates.h"

class CZGalleryDoc;
class CZItem;
class CMenu;

// The in-place name editor: Return tells the parent (message 3333).
class KN_EXPORT CZNameEdit : public CEdit {
public:
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    DECLARE_MESSAGE_MAP()
};

class KN_EXPORT CZItemView : public CView, public gallery::SearchPane {
    DECLARE_DYNCREATE(CZItemView)
public:
    CZItemView();
    ~CZItemView() override;

    using CView::IsSelected;

    virtual void Reserved() {}
    // 1 and 2 empty the selection and lay out at once; 4 lays out at the
    // next paint; any other code lays out at once.
    virtual void Refresh(int code);
    // Removes the selected items; 1 on success.
    virtual int DeleteSelected(int bNotifyHost);
    virtual void OnFontChanged();

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;

    CZGalleryDoc* GetGalleryDocument() const;
    CZItemArray* GetItems() const;
    void LayoutItems();
    int HitTest(CPoint point) const;
    // The cell under the point as a tool tip's tool (id = item index), -1
    // off the cells.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
    int IsSelected(int index) const;
    void AddToSelection(int index);
    void RemoveFromSelection(int index);
    void ClearSelection();
    void SelectRange(int first, int last, int bRedraw);
    void SetItemSelect(int index, int bSelect, int bHighlight, int bUpdate);
    int EnsureVisible(int index, int bSelect);
    void BeginRename(CZItem* item, const CRect& rect);
    int EndRename();
    void SetThumbnailSize(int index);
    int GetThumbnailSize() const;
    void EnableAnimation(int bOn);
    CRect GetThumbRect(const CRect& cell) const;
    CRect GetNameRect(const CRect& cell) const;
    CRect GetDescriptionRect(const CRect& cell) const;
    // The click on a cell (both buttons); 1 when a drag ended in a drop.
    int ClickAt(UINT nFlags, CPoint point);
    // The item menu at a screen point (the cursor when null); `full` keeps
    // the import entries.
    void ShowContextMenu(UINT menuId, const CPoint* point, int bFull);
    // Opens the confirmation and deletes the selection.
    void ConfirmDelete();
    BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll);

    // Dragging and dropping items.
    DROPEFFECT OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DROPEFFECT OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    void OnDragLeave() override;
    BOOL OnDrop(COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) override;
    // Moves the selected items before or after the item at the drop index;
    // 0 without items or selection.
    int MoveSelectionTo(int dropIndex);
    // Drags the selection out; 1 when the drag ended in a drop.
    int StartDrag();
    // Selects the last n items (none for 0).
    void SelectLast(int n);
    int m_bInternalDrag = 0;
    // The search through the Search dialog while it is open.
    gallery::ItemSearch m_search;

    // What the search asks of the view.
    CWnd* PaneWindow() override;
    int SelectedPosition() override;
    CZItem* ShownItemAt(int position) override;
    void ClearPaneSelection() override;
    void ShowHit(CZFolder* folder, int index, CZItem* item, bool changed) override;
    void ShowPosition(int position) override;

    // Layout, open for tests and for the description view.
    int m_nCellWidth = 0, m_nCellHeight = 0;
    int m_nLeftMargin = 6, m_nTopMargin = 7;
    int m_nHGap = 8, m_nVGap = 9;
    int m_nFirstIndex = 0;
    int m_nTopRow = 0;
    int m_nPageRows = 0;
    int m_nColumns = 0;
    int m_nRows = 0;
    int m_nClientWidth = 0;
    int m_nDescriptionWidth = 80;
    int m_nDescriptionOffset = 0;
    int m_nTotalRows = 0;
    int m_bSingleColumn = 0;
    int m_nAnchor = -1;
    int m_nDropIndex = -1;
    UINT_PTR m_nTimer = 0;
    int m_bLayoutPending = 1;
    CArray<CRect, const CRect&> m_rects;
    CZNameEdit m_nameEdit;
    CZFolder* m_pHeaderFolder = nullptr;

protected:
    void ComputeCell();
    // The cells from the first index up to the last laid-out one.
    int LastLaidOut() const;
    bool IsLaidOut(int index) const { return index >= m_nFirstIndex && index <= LastLaidOut(); }
    void DrawHighlight(CDC* dc, int index, int bSelected);
    void LayOutNow();
    DROPEFFECT AnswerDrag(COleDataObject* data, CPoint point, bool enter);
    COleDropTarget m_dropTarget;
    void SetScrollBar();
    void Scroll(UINT code, UINT position);
    int PageRowsFor(int clientHeight) const;
    CZItem* SingleSelected() const;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg LRESULT OnFolderAtPoint(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNameEnter(WPARAM wParam, LPARAM lParam);
    afx_msg void OnNameKillFocus();
    afx_msg void OnMenu();
    afx_msg void OnDelete();
    afx_msg void OnRename();
    afx_msg void OnPreferences();
    afx_msg void OnSort();
    afx_msg void OnImport(UINT nID);
    afx_msg void OnHostCommand(UINT nID);
    void OnItemProcedure(UINT nID);
    afx_msg void OnProperties() { OnItemProcedure(5909); }
    afx_msg void OnEdit() { OnItemProcedure(5921); }
    afx_msg void OnFind() { OnItemProcedure(5927); }
    afx_msg void OnAnimateAll();
    afx_msg void OnPlayItem();
    afx_msg void OnUpdatePlayItem(CCmdUI* pCmdUI);
    afx_msg void OnUpdateAnimateAll(CCmdUI* pCmdUI);
    afx_msg void OnFolderCommand();
    afx_msg void OnSearch();
    afx_msg LRESULT OnFindReplace(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDropFiles(HDROP hDropInfo);
    afx_msg BOOL OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

    HDRAWDIB m_hDrawDib = nullptr;
    CPen m_penSelected, m_penPlain;
    CBrush m_brushSelected, m_brushPlain;
};

// What the gallery window does to folders beyond their public calls:
// sorting, copying and placing sub-trees, writing a folder as a new file
// and renumbering items after a move.
struct KN_EXPORT CZFolderAccess {
    static int Sort(CZFolder* f, int* keys, int count, int first, int last) {
        return f->Sorting(keys, count, first, last);
    }
    static int CopyItems(CZFolder* to, CZFolder* from) { return to->CopyItems(from); }
    static int CopyRecursive(CZFolder* to, CZFolder* from) { return to->CopyRecursive(from); }
    static int Insert(CZFolder* parent, CZFolder* ref, CZFolder* child, int bAfter) {
        return parent->Insert(ref, child, bAfter);
    }
    static IStorage* CreateFile2(CZFolder* f, const char* path) { return f->CreateFile2(path); }
    static void SetIndex(CZItem* item, int index);
};

// The gallery window's shared item operations: commands that every item
// pane handles the same way.
namespace gallery {
// The import request of a command (5888..5890) for the current folder.
void RunImportCommand(UINT id);
// The Preferences dialog applied to the module's display state; true on OK.
bool RunPreferences(CWnd* owner);
// Sorts the current folder through the Sort dialog.
void RunSort(CWnd* owner);
} // namespace gallery
