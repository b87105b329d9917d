/*
 * Divides a window into a fixed grid of panes with bars between them that the user can drag.
 * CreateStatic sets up the row and column records and CreateView fills one pane at a time; panes
 * are found again by their child window id, not through stored pointers. RecalcLayout turns ideal
 * sizes into current ones and places the panes, and hit testing and painting rely on those current
 * sizes. A drag runs from OnLButtonDown through OnMouseMove to StopTracking, moving only an
 * inverted bar on the screen; the ideal sizes change and the layout runs again only when the drag
 * is accepted.
 */
#include "platform/mfc/CSplitterWnd.h"

#include <algorithm>

#include "platform/mfc/AfxGlobals.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CView.h"

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_KEYDOWN()
ON_WM_CANCELMODE()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

namespace {

// Pane ids give each row 16 columns, so a larger column would run into the next row's ids. Sixteen
// panes also have at most 15 bars between them, which matches the hit code ranges.
constexpr int kMaxPanes = 16;

// The bar cursor: one for the process, of the kind last asked for.
HCURSOR g_hcurLast = nullptr;
UINT g_idcLast = 0;

// Lays out one direction: every entry but the last gets its ideal size, or
// none when that is below its minimum; the last takes the rest.
void LayoutRowCol(CSplitterWnd::CRowColInfo* info, int count, int size, int gap) {
    int pos = 0;
    for (int i = 0; i < count; ++i) {
        int cur;
        if (i == count - 1) {
            cur = size - pos;
        } else {
            // An entry below its minimum collapses to 0 rather than growing to the minimum.
            cur = info[i].nIdealSize < info[i].nMinSize ? 0 : info[i].nIdealSize;
            cur = std::min(cur, size - pos);
        }
        // The gap is added even after the space has run out, so the rest can be negative: with
        // size 100, gap 6 and a first entry of 100, the last would get 100 - 106 = -6 and is set
        // to 0.
        info[i].nCurSize = std::max(0, cur);
        pos += info[i].nCurSize + gap;
    }
}

// Where entry `index` starts.
int StartOf(const CSplitterWnd::CRowColInfo* info, int index, int origin, int gap) {
    int pos = origin;
    for (int i = 0; i < index; ++i)
        pos += info[i].nCurSize + gap;
    return pos;
}

} // namespace

// Borders are drawn on one side only. With bWin4 the splitter leaves 2 pixels around each pane and
// paints the border there; otherwise that width is 0 and CreateView gives the views WS_BORDER
// instead.
CSplitterWnd::CSplitterWnd() {
    if (afxData.bWin4) {
        m_cxSplitter = m_cySplitter = 6;
        m_cxBorderShare = m_cyBorderShare = 0;
        m_cxSplitterGap = m_cySplitterGap = 6;
        m_cxBorder = m_cyBorder = 2;
    } else {
        m_cxSplitter = m_cySplitter = 4;
        m_cxBorderShare = m_cyBorderShare = 1;
        m_cxSplitterGap = m_cySplitterGap = 6;
        m_cxBorder = m_cyBorder = 0;
    }
}

CSplitterWnd::~CSplitterWnd() {
    delete[] m_pColInfo;
    delete[] m_pRowInfo;
}

// Fails while a window exists. The panes stay empty until CreateView is called for them, and the
// grid size is fixed from here on.
BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID) {
    if (!pParentWnd || nRows < 1 || nCols < 1 || nRows > kMaxPanes || nCols > kMaxPanes || m_hWnd)
        return FALSE;
    m_nMaxRows = m_nRows = nRows;
    m_nMaxCols = m_nCols = nCols;
    // An earlier call may have left records behind, for instance when its window couldn't be
    // created.
    delete[] m_pColInfo;
    delete[] m_pRowInfo;
    m_pColInfo = new CRowColInfo[static_cast<size_t>(nCols)];
    m_pRowInfo = new CRowColInfo[static_cast<size_t>(nRows)];
    AfxDeferRegisterClass(AFX_WND);
    // Made empty: the frame's layout sizes it, and the panes follow.
    return CreateEx(0, AFX_WND, nullptr, dwStyle | WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), pParentWnd,
                    nID);
}

// Each pane can be filled once; a second call for the same place returns FALSE. The view starts at
// sizeInit and gets its real place at the next RecalcLayout, which isn't called here.
BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) {
    if (!m_hWnd || row < 0 || row >= m_nRows || col < 0 || col >= m_nCols || !pViewClass)
        return FALSE;
    if (GetDlgItem(IdFromRowCol(row, col)))
        return FALSE; // the pane is taken
    // The size belongs to the whole column and row, so the last view created in a column sets its
    // ideal width.
    m_pColInfo[col].nIdealSize = sizeInit.cx;
    m_pRowInfo[row].nIdealSize = sizeInit.cy;
    auto* pWnd = static_cast<CWnd*>(pViewClass->CreateObject());
    if (!pWnd)
        return FALSE;
    // Without a context the view shows the document of the frame's view.
    CCreateContext context;
    BOOL bInitialUpdate = FALSE;
    if (!pContext) {
        CFrameWnd* pFrame = GetParentFrame();
        CView* pActive = pFrame ? pFrame->GetActiveView() : nullptr;
        // The frame's active view is preferred when it lies inside this splitter; otherwise an
        // active pane that is a view takes its place. If there is no such pane, the frame's view
        // outside the splitter still supplies the document.
        if (!pActive || !IsChild(pActive))
            if (CWnd* pOther = GetActivePane(); pOther && pOther->IsKindOf(RUNTIME_CLASS(CView)))
                pActive = static_cast<CView*>(pOther);
        context.m_pCurrentDoc = pActive ? pActive->GetDocument() : nullptr;
        context.m_pCurrentFrame = pFrame;
        pContext = &context;
        bInitialUpdate = TRUE;
    }
    DWORD dwStyle = WS_CHILD | WS_VISIBLE | (afxData.bWin4 ? 0 : WS_BORDER);
    CRect rect(CPoint(0, 0), sizeInit);
    if (!pWnd->Create(nullptr, nullptr, dwStyle, rect, this, static_cast<UINT>(IdFromRowCol(row, col)), pContext)) {
        // A view deletes itself when its window goes; one that never had
        // a window is deleted here.
        if (!pWnd->m_hWnd)
            delete pWnd;
        return FALSE;
    }
    // Sent only when the context was made here; a caller that passes its own context gets a view
    // without this message.
    if (bInitialUpdate)
        pWnd->SendMessage(WM_INITIALUPDATE);
    return TRUE;
}

// Reports the size from the last layout, not the ideal one, and gives zeros for a row out of
// range.
void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const {
    cyCur = cyMin = 0;
    if (row >= 0 && row < m_nRows) {
        cyCur = m_pRowInfo[row].nCurSize;
        cyMin = m_pRowInfo[row].nMinSize;
    }
}

// Only stores the values, with negative ones raised to 0; the panes don't move until RecalcLayout
// runs.
void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin) {
    if (row < 0 || row >= m_nRows)
        return;
    m_pRowInfo[row].nIdealSize = std::max(0, cyIdeal);
    m_pRowInfo[row].nMinSize = std::max(0, cyMin);
}

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const {
    cxCur = cxMin = 0;
    if (col >= 0 && col < m_nCols) {
        cxCur = m_pColInfo[col].nCurSize;
        cxMin = m_pColInfo[col].nMinSize;
    }
}

void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin) {
    if (col < 0 || col >= m_nCols)
        return;
    m_pColInfo[col].nIdealSize = std::max(0, cxIdeal);
    m_pColInfo[col].nMinSize = std::max(0, cxMin);
}

// Row 1, column 2 gives the first id plus 18. IsChildPane reverses this, so the two must change
// together.
int CSplitterWnd::IdFromRowCol(int row, int col) const {
    return AFX_IDW_PANE_FIRST + row * 16 + col;
}

// Also null for a valid place where no view has been created yet.
CWnd* CSplitterWnd::GetPane(int row, int col) const {
    if (!m_hWnd || row < 0 || row >= m_nRows || col < 0 || col >= m_nCols)
        return nullptr;
    return GetDlgItem(IdFromRowCol(row, col));
}

// Accepts direct children only, so a window inside a pane doesn't count. An offset of 18 gives row
// 1, column 2; the outputs are written only on success.
BOOL CSplitterWnd::IsChildPane(CWnd* pWnd, int* pRow, int* pCol) {
    if (!pWnd || !pWnd->m_hWnd || ::GetParent(pWnd->m_hWnd) != m_hWnd)
        return FALSE;
    int id = pWnd->GetDlgCtrlID() - AFX_IDW_PANE_FIRST;
    int row = id / 16, col = id % 16;
    // Negative offsets need their own test, since -1 / 16 is 0 and would pass as row 0.
    if (id < 0 || row >= m_nRows || col >= m_nCols)
        return FALSE;
    if (pRow)
        *pRow = row;
    if (pCol)
        *pCol = col;
    return TRUE;
}

// The frame's active view comes first; if it isn't a pane here, the focus window is tried, which
// also finds panes that aren't views.
CWnd* CSplitterWnd::GetActivePane(int* pRow, int* pCol) {
    CFrameWnd* pFrame = GetParentFrame();
    CWnd* pView = pFrame ? pFrame->GetActiveView() : nullptr;
    if (!pView || !IsChildPane(pView, pRow, pCol)) {
        pView = CWnd::FromHandle(::GetFocus());
        if (!pView || !IsChildPane(pView, pRow, pCol))
            return nullptr;
    }
    return pView;
}

// A given pWnd takes precedence over row and col. Views are activated through the frame, so that
// its active view, which GetActivePane asks for, stays in step.
void CSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd) {
    CWnd* pPane = pWnd ? pWnd : GetPane(row, col);
    if (!pPane)
        return;
    CFrameWnd* pFrame = GetParentFrame();
    if (pFrame && pPane->IsKindOf(RUNTIME_CLASS(CView)))
        pFrame->SetActiveView(static_cast<CView*>(pPane));
    else
        pPane->SetFocus();
}

// Layout, hit testing, painting and dragging all start from this rectangle, so they agree on where
// the bars are.
void CSplitterWnd::GetInsideRect(CRect& rect) const {
    GetClientRect(&rect);
}

void CSplitterWnd::RecalcLayout() {
    if (!m_hWnd || !m_pColInfo || !m_pRowInfo)
        return;
    CRect inside;
    GetInsideRect(inside);
    // Both directions must be laid out before any pane is placed, because StartOf adds up the
    // current sizes.
    LayoutRowCol(m_pColInfo, m_nCols, inside.Width(), m_cxSplitterGap);
    LayoutRowCol(m_pRowInfo, m_nRows, inside.Height(), m_cySplitterGap);
    // The moves are collected and carried out together, rather than pane by pane.
    HDWP hDWP = ::BeginDeferWindowPos(m_nRows * m_nCols);
    for (int row = 0; row < m_nRows; ++row)
        for (int col = 0; col < m_nCols; ++col) {
            CWnd* pPane = GetPane(row, col);
            if (!pPane)
                continue;
            int x = StartOf(m_pColInfo, col, inside.left, m_cxSplitterGap);
            int y = StartOf(m_pRowInfo, row, inside.top, m_cySplitterGap);
            int cx = m_pColInfo[col].nCurSize, cy = m_pRowInfo[row].nCurSize;
            // Each pane sits inside the border the splitter draws.
            CRect rect(x + m_cxBorder, y + m_cyBorder, x + cx - m_cxBorder, y + cy - m_cyBorder);
            rect.right = std::max(rect.left, rect.right);
            rect.bottom = std::max(rect.top, rect.bottom);
            // A collapsed row or column gives its panes no area at all, where the border
            // arithmetic alone would leave the other dimension standing.
            if (cx == 0 || cy == 0)
                rect = CRect(x, y, x, y);
            hDWP = ::DeferWindowPos(hDWP, pPane->m_hWnd, nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                                    SWP_NOZORDER | SWP_NOACTIVATE);
        }
    ::EndDeferWindowPos(hDWP);
    // The borders and bars are painted by the splitter itself, so moving the panes doesn't redraw
    // them.
    Invalidate();
}

// A bar fills the gap after its row or column, so the last one has none. With a first column of
// 100 and a gap of 6, x from 100 to 105 hits bar 0.
int CSplitterWnd::HitTest(CPoint pt) const {
    if (!m_pColInfo || !m_pRowInfo)
        return noHit;
    CRect inside;
    GetInsideRect(inside);
    if (!inside.PtInRect(pt))
        return noHit;
    int row = -1, col = -1;
    for (int c = 0; c < m_nCols - 1; ++c) {
        int x = StartOf(m_pColInfo, c, inside.left, m_cxSplitterGap) + m_pColInfo[c].nCurSize;
        if (pt.x >= x && pt.x < x + m_cxSplitterGap)
            col = c;
    }
    for (int r = 0; r < m_nRows - 1; ++r) {
        int y = StartOf(m_pRowInfo, r, inside.top, m_cySplitterGap) + m_pRowInfo[r].nCurSize;
        if (pt.y >= y && pt.y < y + m_cySplitterGap)
            row = r;
    }
    // Where two bars cross, both indexes go into one code with 15 columns to a row: row 1, column
    // 2 is splitterIntersection1 + 17. The tracking code splits it again with / 15 and % 15.
    if (row >= 0 && col >= 0)
        return splitterIntersection1 + row * 15 + col;
    if (row >= 0)
        return vSplitterBar1 + row;
    if (col >= 0)
        return hSplitterBar1 + col;
    return noHit;
}

// Goes from a hit code back to the bar's rectangle, across the whole client. A crossing code
// yields an empty rectangle, which is why StartTracking asks for its two bars separately.
void CSplitterWnd::GetHitRect(int ht, CRect& rect) const {
    CRect inside;
    GetInsideRect(inside);
    rect.SetRectEmpty();
    if (ht >= vSplitterBar1 && ht <= vSplitterBar15) {
        int row = ht - vSplitterBar1;
        int y = StartOf(m_pRowInfo, row, inside.top, m_cySplitterGap) + m_pRowInfo[row].nCurSize;
        rect = CRect(inside.left, y, inside.right, y + m_cySplitterGap);
    } else if (ht >= hSplitterBar1 && ht <= hSplitterBar15) {
        int col = ht - hSplitterBar1;
        int x = StartOf(m_pColInfo, col, inside.left, m_cxSplitterGap) + m_pColInfo[col].nCurSize;
        rect = CRect(x, inside.top, x + m_cxSplitterGap, inside.bottom);
    }
}

void CSplitterWnd::SetSplitCursor(int ht) {
    UINT idc = 0;
    if (ht >= splitterIntersection1 && ht <= splitterIntersection225)
        idc = AFX_IDC_TRACK4WAY;
    else if (ht >= vSplitterBar1 && ht <= vSplitterBar15)
        idc = AFX_IDC_VSPLITBAR;
    else if (ht >= hSplitterBar1 && ht <= hSplitterBar15)
        idc = AFX_IDC_HSPLITBAR;
    // A code that is no bar, such as noHit, gets the arrow and leaves the kept cursor alone.
    if (!idc) {
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        return;
    }
    // One cursor for the process, replaced under the lock when another
    // kind is needed.
    AfxLockGlobals(CRIT_SPLITTERWND);
    if (idc != g_idcLast || !g_hcurLast) {
        // The application's own cursor resource is tried first; a system sizing cursor of the same
        // direction stands in when it can't be loaded.
        HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCE(idc), RT_GROUP_CURSOR);
        HCURSOR hcur = hInst ? ::LoadCursor(hInst, MAKEINTRESOURCE(idc)) : nullptr;
        if (!hcur)
            hcur = ::LoadCursor(nullptr, idc == AFX_IDC_VSPLITBAR ? IDC_SIZENS
                                         : idc == AFX_IDC_HSPLITBAR ? IDC_SIZEWE
                                                                    : IDC_SIZEALL);
        g_hcurLast = hcur;
        g_idcLast = idc;
    }
    // Copied while the lock is held, since another thread may replace the global as soon as it is
    // released.
    HCURSOR hcur = g_hcurLast;
    AfxUnlockGlobals(CRIT_SPLITTERWND);
    ::SetCursor(hcur);
}

void CSplitterWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CSplitterWnd::OnDrawSplitter(CDC* pDC, int nType, const CRect& rect) {
    // Without a device context the area is only marked for repainting, and nothing is drawn now.
    if (!pDC) {
        InvalidateRect(&rect);
        return;
    }
    COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    switch (nType) {
    case splitBorder:
        pDC->Draw3dRect(&rect, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
        if (rect.Width() > 2 && rect.Height() > 2) {
            CRect inner = rect;
            inner.DeflateRect(1, 1);
            pDC->Draw3dRect(&inner, ::GetSysColor(COLOR_WINDOWFRAME), face);
        }
        break;
    default:
        pDC->FillSolidRect(&rect, face);
        break;
    }
}

void CSplitterWnd::OnPaint() {
    CPaintDC dc(this);
    CRect inside;
    GetInsideRect(inside);
    // The background fill also draws the bars, which are simply the gaps left between panes.
    dc.FillSolidRect(&inside, ::GetSysColor(COLOR_BTNFACE));
    if (!m_pColInfo || !m_pRowInfo)
        return;
    for (int row = 0; row < m_nRows; ++row)
        for (int col = 0; col < m_nCols; ++col) {
            int cx = m_pColInfo[col].nCurSize, cy = m_pRowInfo[row].nCurSize;
            // Collapsed panes have no border to draw, and with a border width of 0 the views carry
            // their own.
            if (cx == 0 || cy == 0 || m_cxBorder == 0)
                continue;
            int x = StartOf(m_pColInfo, col, inside.left, m_cxSplitterGap);
            int y = StartOf(m_pRowInfo, row, inside.top, m_cySplitterGap);
            OnDrawSplitter(&dc, splitBorder, CRect(x, y, x + cx, y + cy));
        }
}

void CSplitterWnd::OnInvertTracker(const CRect& rect) {
    // The halftone pattern XORed onto the splitter and its panes.
    CDC* pDC = GetDC();
    CBrush* pBrush = AfxGetHalftoneBrush();
    HBRUSH hOld = pBrush ? static_cast<HBRUSH>(::SelectObject(pDC->m_hDC, pBrush->m_hObject)) : nullptr;
    // PATINVERT is an XOR, so a second call with the same rectangle restores the pixels. Each bar
    // drawn must therefore be inverted exactly once more, at the same place, to erase it.
    pDC->PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
    if (hOld)
        ::SelectObject(pDC->m_hDC, hOld);
    ReleaseDC(pDC);
}

// m_rectLimit bounds the bar's top left corner, not the mouse. It begins where the dragged row or
// column begins, so that its size can't become negative.
void CSplitterWnd::StartTracking(int ht) {
    if (ht == noHit)
        return;
    CRect inside;
    GetInsideRect(inside);
    m_htTrack = ht;
    m_rectLimit = inside;
    m_bTracking2 = FALSE;
    if (ht >= splitterIntersection1 && ht <= splitterIntersection225) {
        int row = (ht - splitterIntersection1) / 15, col = (ht - splitterIntersection1) % 15;
        // At a crossing the first tracker is the row's bar and the second the column's;
        // OnMouseMove and StopTracking depend on that order.
        GetHitRect(vSplitterBar1 + row, m_rectTracker);
        GetHitRect(hSplitterBar1 + col, m_rectTracker2);
        m_rectLimit.top = StartOf(m_pRowInfo, row, inside.top, m_cySplitterGap);
        m_rectLimit.left = StartOf(m_pColInfo, col, inside.left, m_cxSplitterGap);
        m_bTracking2 = TRUE;
    } else {
        GetHitRect(ht, m_rectTracker);
        if (ht >= vSplitterBar1 && ht <= vSplitterBar15)
            m_rectLimit.top = StartOf(m_pRowInfo, ht - vSplitterBar1, inside.top, m_cySplitterGap);
        else
            m_rectLimit.left = StartOf(m_pColInfo, ht - hSplitterBar1, inside.left, m_cxSplitterGap);
    }
    // Leaves room for the bar itself: in a client 300 wide with a gap of 6 its left edge stops at
    // 294.
    m_rectLimit.right -= m_cxSplitterGap;
    m_rectLimit.bottom -= m_cySplitterGap;
    SetCapture();
    // The focus is needed for Escape to reach OnKeyDown during the drag.
    SetFocus();
    // Pending painting is finished before the first inversion; done later, it would wipe out the
    // inverted bar, and the erasing XOR would draw one instead.
    UpdateWindow();
    m_bTracking = TRUE;
    OnInvertTracker(m_rectTracker);
    if (m_bTracking2)
        OnInvertTracker(m_rectTracker2);
    SetSplitCursor(ht);
}

// Does nothing when no drag is running, so it can be called at any time. With bAccept FALSE the
// bars are erased and the sizes stay as they were.
void CSplitterWnd::StopTracking(BOOL bAccept) {
    if (!m_bTracking)
        return;
    // Erased before the flags are cleared, because m_bTracking2 tells whether there is a second
    // bar to remove.
    OnInvertTracker(m_rectTracker);
    if (m_bTracking2)
        OnInvertTracker(m_rectTracker2);
    m_bTracking = m_bTracking2 = FALSE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    if (!bAccept)
        return;
    int ht = m_htTrack;
    if (ht >= splitterIntersection1 && ht <= splitterIntersection225) {
        int row = (ht - splitterIntersection1) / 15, col = (ht - splitterIntersection1) % 15;
        TrackRowSize(m_rectTracker.top, row);
        TrackColumnSize(m_rectTracker2.left, col);
    } else if (ht >= vSplitterBar1 && ht <= vSplitterBar15) {
        TrackRowSize(m_rectTracker.top, ht - vSplitterBar1);
    } else if (ht >= hSplitterBar1 && ht <= hSplitterBar15) {
        TrackColumnSize(m_rectTracker.left, ht - hSplitterBar1);
    }
    RecalcLayout();
}

// The new ideal height is the distance from the row's start to the bar: a row starting at 106 with
// the bar dropped at 180 gets 74. If that is below the row's minimum, the next layout collapses
// the row to 0.
void CSplitterWnd::TrackRowSize(int y, int row) {
    CRect inside;
    GetInsideRect(inside);
    m_pRowInfo[row].nIdealSize = std::max(0, y - StartOf(m_pRowInfo, row, inside.top, m_cySplitterGap));
}

void CSplitterWnd::TrackColumnSize(int x, int col) {
    CRect inside;
    GetInsideRect(inside);
    m_pColInfo[col].nIdealSize = std::max(0, x - StartOf(m_pColInfo, col, inside.left, m_cxSplitterGap));
}

void CSplitterWnd::OnLButtonDown(UINT nFlags, CPoint pt) {
    if (m_bTracking)
        return;
    int ht = HitTest(pt);
    if (ht == noHit) {
        CWnd::OnLButtonDown(nFlags, pt);
        return;
    }
    // Must come before the offset is taken, as it sets the tracker rectangles the offset is
    // measured from.
    StartTracking(ht);
    // The press point's place on the bar stays under the mouse.
    m_ptTrackOffset = CPoint(pt.x - m_rectTracker.left, pt.y - m_rectTracker.top);
    // The row's bar spans the full width, so at a crossing the horizontal offset has to come from
    // the column's bar.
    if (m_bTracking2)
        m_ptTrackOffset.x = pt.x - m_rectTracker2.left;
}

void CSplitterWnd::OnMouseMove(UINT nFlags, CPoint pt) {
    if (!m_bTracking) {
        CWnd::OnMouseMove(nFlags, pt);
        return;
    }
    // A bar at 100 pressed at 103 has offset 3, so with the mouse at 150 its edge goes to 147.
    CPoint to(pt.x - m_ptTrackOffset.x, pt.y - m_ptTrackOffset.y);
    // The inner max keeps the upper bound from falling below the lower one in a very small window,
    // which std::clamp doesn't allow.
    to.x = std::clamp<LONG>(to.x, m_rectLimit.left, std::max(m_rectLimit.left, m_rectLimit.right));
    to.y = std::clamp<LONG>(to.y, m_rectLimit.top, std::max(m_rectLimit.top, m_rectLimit.bottom));
    int ht = m_htTrack;
    BOOL rowBar = (ht >= vSplitterBar1 && ht <= vSplitterBar15) || m_bTracking2;
    BOOL colBar = (ht >= hSplitterBar1 && ht <= hSplitterBar15) || m_bTracking2;
    // A bar that hasn't moved is left alone, which avoids flicker; otherwise it is erased at the
    // old place, moved and drawn again.
    if (rowBar && to.y != m_rectTracker.top) {
        OnInvertTracker(m_rectTracker);
        m_rectTracker.OffsetRect(0, to.y - m_rectTracker.top);
        OnInvertTracker(m_rectTracker);
    }
    CRect& columnTracker = m_bTracking2 ? m_rectTracker2 : m_rectTracker;
    if (colBar && to.x != columnTracker.left) {
        OnInvertTracker(columnTracker);
        columnTracker.OffsetRect(to.x - columnTracker.left, 0);
        OnInvertTracker(columnTracker);
    }
}

void CSplitterWnd::OnLButtonUp(UINT nFlags, CPoint pt) {
    if (!m_bTracking) {
        CWnd::OnLButtonUp(nFlags, pt);
        return;
    }
    // Brings the bar to the release point first, since StopTracking takes the sizes from the
    // tracker rectangles.
    OnMouseMove(nFlags, pt);
    StopTracking(TRUE);
}

void CSplitterWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (m_bTracking && nChar == VK_ESCAPE) {
        StopTracking(FALSE);
        return;
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

// Ends a drag without applying it when the system cancels the mouse capture, for example because a
// dialog opens.
void CSplitterWnd::OnCancelMode() {
    StopTracking(FALSE);
    CWnd::OnCancelMode();
}

BOOL CSplitterWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
    // Over a pane pWnd is that pane, so its cursor is left to the base class; only the splitter's
    // own bars are handled here.
    if (pWnd == this && nHitTest == HTCLIENT && !m_bTracking) {
        CPoint pt;
        ::GetCursorPos(&pt);
        // HitTest works in client coordinates, while GetCursorPos gives screen ones.
        ScreenToClient(&pt);
        int ht = HitTest(pt);
        if (ht != noHit) {
            SetSplitCursor(ht);
            return TRUE;
        }
    }
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}
