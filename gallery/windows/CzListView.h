#pragma once
// The list display: the items of the current folder as rows of a report
// list with the columns a host set up for the gallery (texts from the
// host's callback, code 0x10000000). A header click sorts by that column,
// a second click reverses; a click on the only selected entry starts its
// name editing after one second. The user drags the selected items out,
// drops item data and files in, and searches items; the columns can be
// reordered by dragging their headers.

#include "gallery/core/ViewSettings.h"
#include "gallery/windows/ItemSearch.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/AfxWin.h"

class CZFolder;
class CZItem;
class CZGalleryDoc;

class KN_EXPORT CzListView : public CListView, public gallery::SearchPane {
    DECLARE_DYNCREATE(CzListView)
public:
    CzListView();
    ~CzListView() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    // Item data and files dragged over the list (no effect for a drag
    // started in it).
    DROPEFFECT OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DROPEFFECT OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    BOOL OnDrop(COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) override;

    CZGalleryDoc* GetGalleryDocument() const;
    void FillItems();
    int InsertItemEntry(int position, CZItem* item);
    void SetupColumns(CZFolder* root);
    void ResetColumns();
    void StoreColumnWidths(const CString& galleryName);
    void EndLabelEdit();
    // The item index of every selected entry, in list order.
    void GetSelectedIndices(CUIntArray& out) const;
    void SelectOnlyRange(int first, int last);
    int SelectItemByData(CZItem* item);
    int DeleteSelected(int bNotifyHost);
    // The sort comparison (the column number in lParamSort).
    static int CALLBACK CompareItems(LPARAM item1, LPARAM item2, LPARAM column);

    // The kind of each column (HW_COLUMN_ bits), 99 at most.
    static constexpr int kMaxColumns = 99;
    LONG m_kinds[kMaxColumns] = {};
    int m_nColumns = 0;
    CZFolder* m_pColumnGallery = nullptr;
    int m_nSortColumn = -1;
    int m_bDescending = 0;
    int m_bEditPending = 0;
    int m_nEditEntry = -1;
    int m_nAnchor = -1;
    // The record the display texts are asked into, shared by every request.
    CzHWGetInfo m_info;
    // The header of the item data dragged over the list.
    CZFolder* m_pHeaderFolder = nullptr;
    COleDropTarget m_dropTarget;
    gallery::ItemSearch m_search;

    // What the search asks of the list.
    CWnd* PaneWindow() override;
    int SelectedPosition() override;
    CZItem* ShownItemAt(int position) override;
    void ClearPaneSelection() override;
    void ShowHit(CZFolder* folder, int index, CZItem* item, bool changed) override;
    void ShowPosition(int position) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg LRESULT OnItemGoing(WPARAM wParam, LPARAM lParam);
    afx_msg void OnRename();
    afx_msg void OnDelete();
    afx_msg void OnMenu();
    afx_msg void OnSearch();
    afx_msg LRESULT OnFindReplace(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDropFiles(HDROP hDropInfo);
    DECLARE_MESSAGE_MAP()

    DROPEFFECT AnswerDrag(COleDataObject* data, bool enter);

    void ConfirmDelete();
    void ShowMenu(const CPoint& at, bool full);
    void StartEditTimer(int entry, UINT ms);
};
