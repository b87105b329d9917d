#pragma once
// The description view: the thumbnail view's cells in one column, each row
// with the item's description beside its cell and an editor for the
// item's annotation (12 editors, bound to the visible rows). All rows
// share one height, which the user changes by dragging a bar between two
// rows; the bar between the description column and the editors sets the
// description's width, and where the bars cross both change at once. The
// bar being dragged is shown as an inverted line until it is let go.
// Edited annotations are written into their items and the folder is
// saved when the view is resized, scrolled, switched away from or hidden.

#include "gallery/windows/CZItemView.h"

class KN_EXPORT CAnnotationEditPool {
public:
    static constexpr int kCount = 12;
    static constexpr UINT kFirstId = 3861;

    BOOL Create(CWnd* parent);
    // Binds editor i to the item of visible row i (null: unbound).
    void Bind(int i, CZItem* item);
    CZItem* Bound(int i) const { return m_items[i]; }
    // Writes an editor's text into its item when it differs; true when it
    // did.
    bool Commit(int i);
    bool CommitAll();
    void UnbindAll(bool clearText);
    // Unbinds and empties every editor showing the item (all with null).
    void Detach(CZItem* item);
    void SetFont(CFont* font);
    CEdit& Editor(int i) { return m_edits[i]; }

private:
    CEdit m_edits[kCount];
    CZItem* m_items[kCount] = {};
};

class KN_EXPORT CZSplitView : public CZItemView {
    DECLARE_DYNCREATE(CZSplitView)
public:
    CZSplitView();

    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;
    void Refresh(int code) override;
    int DeleteSelected(int bNotifyHost) override;
    void OnFontChanged() override;

    // Commits the editors and saves the folder and tree when an annotation
    // changed; true when one did.
    bool CommitAndSave();
    // Writes back (saving the whole gallery when something changed) and
    // unbinds every editor.
    void ReleaseWithCommit();
    // The row height a drag of the bar below `row` to `y` gives.
    int RowHeightForDrag(int y, int row) const;
    int MinRowHeight() const { return m_nTopMargin + m_nCellHeight + 5; }
    // The bar under a point: 101 + row for the bar below a row, 201 for the
    // column bar, 301 + 15 * row where they cross, 0 off the bars.
    int BarHitTest(CPoint point) const;
    // The left column (thumbnail and description): its smallest width and
    // the width the column bar gives it.
    int MinLeftWidth() const { return m_nDescriptionOffset + m_nLeftMargin + m_nCellWidth; }
    int GetLeftWidth() const { return m_nLeftWidth; }
    // The cursor over a bar of this kind (the arrow off the bars).
    static HCURSOR BarCursor(int hit);
    // The lines shown while a bar is dragged (empty when not).
    CRect m_rectRowTracker, m_rectColumnTracker;
    void SetRowHeight(int height);
    int GetRowHeight() const { return m_nRowHeight; }

    CAnnotationEditPool m_editors;
    static constexpr int kRowGap = 3;

protected:
    void BindAndPlace();
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnCancelMode();
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg LRESULT OnItemGoing(WPARAM wParam, LPARAM lParam);
    afx_msg void OnEditorKillFocus(UINT nID);
    DECLARE_MESSAGE_MAP()

    void StartTracking(int hit, CPoint point);
    void MoveTrackers(CPoint point);
    void StopTracking(bool accept);
    void InvertTracker(const CRect& rect);

    int m_nRowHeight = 0;
    int m_nLeftWidth = 0;
    int m_nTrackedBar = 0;
    // From the pointer to the trackers, and where they may go.
    int m_nRowOffset = 0, m_nColumnOffset = 0;
    CRect m_rectLimit;
};
