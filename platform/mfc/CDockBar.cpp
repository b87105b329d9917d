// Dock bars: the rows of bars along a frame's edge or in a floating frame.

#include "platform/mfc/CDockBar.h"

#include <algorithm>

#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CMiniFrameWnd.h"

IMPLEMENT_DYNAMIC(CDockBar, CControlBar)

BEGIN_MESSAGE_MAP(CDockBar, CControlBar)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CDockBar::CDockBar(BOOL bFloating) : m_bFloating(bFloating) {
    m_cxLeftBorder = m_cxRightBorder = m_cyTopBorder = m_cyBottomBorder = 0;
    // Nulls separate the rows and also stand at both ends: A and B in one row and C in the next
    // are stored as null, A, B, null, C, null. Insert and RemoveControlBar count on this form.
    m_arrBars.Add(nullptr); // before the first row
}

CDockBar::~CDockBar() {
    // The window is destroyed only while the permanent map still ties the handle to this very
    // object.
    if (m_hWnd && kn::mfc::WindowMap().LookupPermanent(m_hWnd) == this)
        DestroyWindow();
}

BOOL CDockBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    // Dock bars draw no borders of their own.
    DWORD style = (dwStyle & ~CBRS_BORDER_ANY) | WS_CHILD;
    // Created with an empty rectangle; the layout gives the bar its size later.
    return CreateBar(nullptr, style, pParentWnd, nID, CRect(0, 0, 0, 0));
}

// A bar that already points to another dock bar keeps that pointer.
void CDockBar::OnNcDestroy() {
    // The bars still docked here lose their dock bar.
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
        if (auto* pBar = static_cast<CControlBar*>(m_arrBars[i]); pBar && pBar->m_pDockBar == this)
            pBar->m_pDockBar = nullptr;
    CControlBar::OnNcDestroy();
}

// Bars along the top or bottom edge count as horizontal; their rows run left to right and stack
// downwards.
BOOL CDockBar::Horizontal() const {
    return (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
}

// Returns an index into m_arrBars with separators counted: in null, A, null, B, null the bar B is
// at 3. nPosExclude skips one slot for a bar that is listed twice, and -1 skips none.
int CDockBar::FindBar(CControlBar* pBar, int nPosExclude) const {
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
        if (i != nPosExclude && m_arrBars[i] == pBar)
            return static_cast<int>(i);
    return -1;
}

int CDockBar::GetDockedCount() const {
    int n = 0;
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
        if (m_arrBars[i])
            ++n;
    return n;
}

int CDockBar::GetDockedVisibleCount() const {
    int n = 0;
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
        if (auto* pBar = static_cast<CControlBar*>(m_arrBars[i]); pBar && pBar->IsVisible())
            ++n;
    return n;
}

// Gives a copy of the array as rows: null, A, B, null, C, null becomes {A, B} and {C}.
// Neighbouring nulls yield no empty row, and a last row without its closing null is still
// returned.
std::vector<std::vector<CControlBar*>> CDockBar::Rows() const {
    std::vector<std::vector<CControlBar*>> rows;
    std::vector<CControlBar*> row;
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i) {
        if (!m_arrBars[i]) {
            if (!row.empty())
                rows.push_back(row);
            row.clear();
        } else {
            row.push_back(static_cast<CControlBar*>(m_arrBars[i]));
        }
    }
    if (!row.empty())
        rows.push_back(row);
    return rows;
}

// The reverse of Rows. Empty rows are dropped so that no two separators meet. Only the array
// changes; parents and m_pDockBar are left to the caller.
void CDockBar::SetRows(const std::vector<std::vector<CControlBar*>>& rows) {
    m_arrBars.RemoveAll();
    m_arrBars.Add(nullptr);
    for (const auto& row : rows) {
        if (row.empty())
            continue;
        for (CControlBar* pBar : row)
            m_arrBars.Add(pBar);
        m_arrBars.Add(nullptr);
    }
}

// rect and ptMid are in the dock bar's client coordinates. ptMid picks the row and rect's leading
// edge the place within it; the result is the bar's index in m_arrBars.
int CDockBar::Insert(CControlBar* pBar, CRect rect, CPoint ptMid) {
    BOOL bHorz = Horizontal();
    // The row whose span across the bar holds the middle of the rectangle
    // takes the bar, ordered along the row; between rows, or outside them,
    // it starts a row of its own there.
    INT_PTR rowStart = 1;
    while (rowStart < m_arrBars.GetSize()) {
        INT_PTR rowEnd = rowStart;
        while (rowEnd < m_arrBars.GetSize() && m_arrBars[rowEnd])
            ++rowEnd;
        // The limits start crossed, so a row without visible bars ends with lo > hi and is passed
        // over.
        int lo = 32767, hi = -32767;
        for (INT_PTR i = rowStart; i < rowEnd; ++i) {
            auto* p = static_cast<CControlBar*>(m_arrBars[i]);
            if (p == pBar || !p->IsVisible())
                continue;
            CRect r;
            p->GetWindowRect(&r);
            ScreenToClient(&r);
            lo = std::min<int>(lo, bHorz ? r.top : r.left);
            hi = std::max<int>(hi, bHorz ? r.bottom : r.right);
        }
        // With horizontal rows spanning 0 to 26 and 26 to 52, a middle of 13 joins the first row
        // and 26 the second, because hi itself is outside. A middle of -5 starts a row before the
        // first, and 60 one after the last.
        int mid = bHorz ? ptMid.y : ptMid.x;
        if (lo <= hi) {
            if (mid < lo) {
                // Both go in at the same index, so the separator is inserted first and the bar
                // then pushes it right: bar, null, old row.
                m_arrBars.InsertAt(rowStart, static_cast<void*>(nullptr));
                m_arrBars.InsertAt(rowStart, pBar);
                return static_cast<int>(rowStart);
            }
            if (mid < hi) {
                INT_PTR at = rowStart;
                int lead = bHorz ? rect.left : rect.top;
                // The bar goes before the first one that starts at or beyond lead. With bars
                // starting at 0 and 100, a lead of 60 puts it between them; if none qualifies, at
                // stops on the row's separator and the bar ends the row.
                for (; at < rowEnd; ++at) {
                    auto* p = static_cast<CControlBar*>(m_arrBars[at]);
                    if (p == pBar)
                        continue;
                    CRect r;
                    p->GetWindowRect(&r);
                    ScreenToClient(&r);
                    if ((bHorz ? r.left : r.top) >= lead)
                        break;
                }
                m_arrBars.InsertAt(at, pBar);
                return static_cast<int>(at);
            }
        }
        // Steps over the separator to the first bar of the next row.
        rowStart = rowEnd + 1;
    }
    // The array already ends in a null, so the bar and one more null make a complete row; the bar
    // is then second from the end.
    m_arrBars.Add(pBar);
    m_arrBars.Add(nullptr);
    return static_cast<int>(m_arrBars.GetSize() - 2);
}

// lpRect is in screen coordinates. Without it a bar from elsewhere gets a new last row, and a bar
// already docked here stays where it is.
void CDockBar::DockControlBar(CControlBar* pBar, LPCRECT lpRect) {
    CDockBar* pOld = pBar->m_pDockBar;
    CRect rect;
    if (lpRect) {
        rect = *lpRect;
        ScreenToClient(&rect);
    } else {
        pBar->GetWindowRect(&rect);
        ScreenToClient(&rect);
    }
    // The bar takes this dock bar's alignment and its floating state.
    DWORD dwStyle = pBar->GetBarStyle() & ~(CBRS_ALIGN_ANY | CBRS_FLOATING);
    dwStyle |= (m_dwStyle & CBRS_ALIGN_ANY) | (m_bFloating ? CBRS_FLOATING : 0);
    if (pOld == this) {
        int at = FindBar(pBar);
        if (at >= 0) {
            if (!lpRect)
                return;
            RemoveControlBar(pBar, -1, 0);
        }
    }
    if (pBar->GetParent() != this)
        pBar->SetParent(this);
    // Set before the old dock bar lets go: its RemoveControlBar clears m_pDockBar only while that
    // still points to itself, so the new pointer survives.
    pBar->m_pDockBar = this;
    pBar->SetBarStyle(dwStyle);
    if (lpRect)
        Insert(pBar, rect, rect.CenterPoint());
    else {
        m_arrBars.Add(pBar);
        m_arrBars.Add(nullptr);
    }
    // Only the position is set. CalcFixedLayout later reads it as the place wanted along the row
    // and works out the size itself.
    if (lpRect)
        pBar->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    // Remembers the last real docking place, by control id and client rectangle; a floating dock
    // bar does not overwrite it.
    if (!m_bFloating && pBar->m_pDockContext) {
        pBar->m_pDockContext->m_uMRUDockID = static_cast<UINT>(GetDlgCtrlID());
        pBar->m_pDockContext->m_rectMRUDockPos = rect;
    }
    // Leaving the old dock bar last: an empty floating frame then goes.
    if (pOld && pOld != this)
        pOld->RemoveControlBar(pBar, -1, 0);
}

BOOL CDockBar::RemoveControlBar(CControlBar* pBar, int nPosExclude, int) {
    int at = FindBar(pBar, nPosExclude);
    if (at < 0)
        return FALSE;
    // Taking A from null, A, null, B, null leaves two nulls side by side at 0 and 1; the check
    // below drops one, giving null, B, null.
    m_arrBars.RemoveAt(at);
    // A row left empty goes with its separator.
    if (at > 0 && at < m_arrBars.GetSize() && !m_arrBars[at - 1] && !m_arrBars[at])
        m_arrBars.RemoveAt(at);
    if (pBar->m_pDockBar == this)
        pBar->m_pDockBar = nullptr;
    if (m_bFloating && GetDockedCount() == 0) {
        // A floating frame without bars has nothing to show.
        if (CWnd* pFrame = GetParent(); pFrame && pFrame->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd)))
            pFrame->DestroyWindow();
        // Destroying the frame takes this dock bar's window with it, so the method returns without
        // reading another member.
        return TRUE;
    }
    // The remaining bars are all hidden but still docked, so the frame is only hidden and can come
    // back with them.
    if (m_bFloating && GetDockedVisibleCount() == 0)
        if (CWnd* pFrame = GetParent())
            pFrame->ShowWindow(SW_HIDE);
    return TRUE;
}

// Lays out the rows and returns the size they need. along runs within a row and cross over the
// rows; while m_bLayoutQuery is set the bars are measured but not moved.
CSize CDockBar::CalcFixedLayout(BOOL bStretch, BOOL) {
    BOOL bHorz = Horizontal();
    int avail = bHorz ? m_rectLayout.Width() : m_rectLayout.Height();
    // Without a layout rectangle the row length is treated as practically unlimited.
    if (avail <= 0)
        avail = 32767;
    int cross = 0, widest = 0;
    for (const auto& row : Rows()) {
        int along = 0, rowCross = 0;
        for (CControlBar* pBar : row) {
            if (!pBar->IsVisible())
                continue;
            CSize size = m_bFloating ? pBar->CalcDynamicLayout(-1, bHorz ? (LM_HORZ | LM_MRUWIDTH) : LM_MRUWIDTH)
                                     : pBar->CalcDynamicLayout(-1, bHorz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK);
            int length = bHorz ? size.cx : size.cy;
            // A bar keeps its place in the row unless the one before pushes
            // it on, or the row's end pushes it back.
            CRect cur;
            pBar->GetWindowRect(&cur);
            ScreenToClient(&cur);
            // With avail 300 and the bar before ending at 100, a bar 120 long at 80 is pushed on
            // to 100. One at 250 would end at 370, so it is pulled back to 180, but never to
            // before 100.
            int pos = std::max(along, static_cast<int>(bHorz ? cur.left : cur.top));
            // In a floating frame the bars are packed without gaps, whatever their present
            // positions.
            if (m_bFloating)
                pos = along;
            if (pos + length > avail)
                pos = std::max(along, avail - length);
            CRect rect = bHorz ? CRect(pos, cross, pos + size.cx, cross + size.cy)
                               : CRect(cross, pos, cross + size.cx, pos + size.cy);
            if (!m_bLayoutQuery && rect != cur)
                pBar->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                                   SWP_NOZORDER | SWP_NOACTIVATE);
            along = pos + length;
            rowCross = std::max<int>(rowCross, bHorz ? size.cy : size.cx);
            widest = std::max(widest, along);
        }
        // A row with only hidden bars adds 0 and so takes no space.
        cross += rowCross;
    }
    // Bars whose showing or hiding waited for the layout show or hide now.
    if (!m_bLayoutQuery)
        for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
            if (auto* pBar = static_cast<CControlBar*>(m_arrBars[i])) {
                AFX_SIZEPARENTPARAMS layout{};
                // Each bar gets a batch of its own. The handle ended is the one left in layout,
                // because deferring a window can replace it.
                layout.hDWP = ::BeginDeferWindowPos(1);
                pBar->RecalcDelayShow(&layout);
                ::EndDeferWindowPos(layout.hDWP);
            }
    // An empty dock bar is a strip of no thickness along its whole edge,
    // where a dragged bar can still land.
    int lengthOut = (bStretch && !m_bFloating) ? avail : widest;
    // With no visible bars, a stretched dock bar along an 800 wide top edge reports 800 by 0,
    // while a floating one reports 0 by 0.
    if (cross == 0 && m_bFloating)
        lengthOut = 0;
    return bHorz ? CSize(lengthOut, cross) : CSize(cross, lengthOut);
}

// Passes the parent's layout data to CalcFixedLayout through m_bLayoutQuery and m_rectLayout,
// since the base handler's call has no room for them. A null hDWP means the parent only wants
// sizes. Both members are put back afterwards, so an enclosing layout finds its own values again.
LRESULT CDockBar::OnSizeParent(WPARAM wParam, LPARAM lParam) {
    auto* lpLayout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    BOOL bLayoutQuery = m_bLayoutQuery;
    CRect rectLayout = m_rectLayout;
    m_bLayoutQuery = lpLayout->hDWP == nullptr;
    m_rectLayout = lpLayout->rect;
    LRESULT r = CControlBar::OnSizeParent(wParam, lParam);
    m_bLayoutQuery = bLayoutQuery;
    m_rectLayout = rectLayout;
    return r;
}

// Nothing is drawn here; the docked bars are child windows and paint themselves.
void CDockBar::DoPaint(CDC*) {}
