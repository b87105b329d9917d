#pragma once
// The list display: the items of the current folder as rows of a report
// list with the columns a host set up for the gallery (texts from the
// host's callback, code 0x10000000). A header click sorts by that column,
// a second click reverses; a click on the only selected entry starts its
// name editing after one second.

#include "gallery/core/ViewSettings.h"
#include "platform/mfc/AfxWin.h"

class CZFolder;
class CZItem;
class CZGalleryDoc;

class KN_EXPORT CzListView : public CListView {
    DECLARE_DYNCREATE(CzListView)
public:
    CzListView();
    ~CzListView() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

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
    DECLARE_MESSAGE_MAP()

    void ConfirmDelete();
    void ShowMenu(const CPoint& at, bool full);
    void StartEditTimer(int entry, UINT ms);
};
