#pragma once
// Static splitters: a grid of panes (at most 16 x 16) in a frame, each a
// view made by CreateView with the id IdFromRowCol(row, col) = 0xE900 +
// 16 * row + col, and bars between them that the user drags. The layout
// gives each column but the last its ideal width, or none at all when that
// is below its minimum; the last takes the rest (rows the same way). A drag
// moves a halftone tracker within the splitter; letting go makes the new
// place the column's (or row's) ideal size, Esc or a lost capture leaves it.
//
// Panes are found by their ids, so a view given another id (and hidden)
// stays out of the layout, and comes back when it takes the pane's id
// again. The layout members are open to subclasses that draw or lay out
// their own way.

#include "platform/mfc/CWnd.h"

class CView;
struct CCreateContext;

class KN_EXPORT CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    CSplitterWnd();
    ~CSplitterWnd() override;

    BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                      UINT nID = 0xE900);
    // A view of the class in the pane: its ideal size becomes the column's
    // width and the row's height. Without a context the view shows the
    // document of the frame's active view and gets its initial update.
    virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
    void SetColumnInfo(int col, int cxIdeal, int cxMin);

    CWnd* GetPane(int row, int col) const;
    BOOL IsChildPane(CWnd* pWnd, int* pRow, int* pCol);
    virtual int IdFromRowCol(int row, int col) const;
    virtual CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr);
    virtual void SetActivePane(int row, int col, CWnd* pWnd = nullptr);

    virtual void RecalcLayout();

    // The parts of the grid a point is over: 0 nothing, 101 + row the bar
    // below a row, 201 + col the bar right of a column, 301 + 15 * row +
    // col a crossing of the two.
    enum HitTestValue {
        noHit = 0,
        vSplitterBox = 1,
        hSplitterBox = 2,
        bothSplitterBox = 3,
        vSplitterBar1 = 101,
        vSplitterBar15 = 115,
        hSplitterBar1 = 201,
        hSplitterBar15 = 215,
        splitterIntersection1 = 301,
        splitterIntersection225 = 525
    };
    virtual int HitTest(CPoint pt) const;

    struct CRowColInfo {
        int nMinSize = 0;
        int nIdealSize = 0;
        int nCurSize = 0;
    };

    CRuntimeClass* m_pDynamicViewClass = nullptr;
    int m_nMaxRows = 0, m_nMaxCols = 0;
    // The bars, their share of the panes' borders, the space between two
    // panes, and the border drawn around each pane.
    int m_cxSplitter, m_cySplitter;
    int m_cxBorderShare, m_cyBorderShare;
    int m_cxSplitterGap, m_cySplitterGap;
    int m_cxBorder, m_cyBorder;
    int m_nRows = 0, m_nCols = 0;
    BOOL m_bHasHScroll = FALSE, m_bHasVScroll = FALSE;
    CRowColInfo* m_pColInfo = nullptr;
    CRowColInfo* m_pRowInfo = nullptr;
    // Tracking.
    BOOL m_bTracking = FALSE, m_bTracking2 = FALSE;
    CPoint m_ptTrackOffset;
    CRect m_rectLimit;
    CRect m_rectTracker, m_rectTracker2;
    int m_htTrack = noHit;

protected:
    virtual void OnDrawSplitter(CDC* pDC, int nType, const CRect& rect);
    virtual void OnInvertTracker(const CRect& rect);
    virtual void StartTracking(int ht);
    virtual void StopTracking(BOOL bAccept);
    virtual void TrackRowSize(int y, int row);
    virtual void TrackColumnSize(int x, int col);
    // The bar's rectangle of a hit code.
    void GetHitRect(int ht, CRect& rect) const;
    void GetInsideRect(CRect& rect) const;
    void SetSplitCursor(int ht);

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint pt);
    afx_msg void OnMouseMove(UINT nFlags, CPoint pt);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint pt);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnCancelMode();
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()

    enum { splitBorder, splitBar, splitIntersection };
};
