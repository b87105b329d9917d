/*
 * Keeps a view's scrolling in step with its window: SetScrollSizes stores the total, page and line
 * sizes, and UpdateBars turns them into scroll bar ranges each time they or the window size
 * change. The scroll position has no member of its own; the window's scroll bars hold it, and the
 * methods read it back from there. Bar messages pass through OnScroll, which works out a distance,
 * to OnScrollBy, which limits it and moves the contents, while the wheel goes straight to
 * OnScrollBy. OnPrepareDC then shifts drawing by the same position, so drawing code can work in
 * document coordinates.
 */
#include "platform/mfc/CScrollView.h"

#include <algorithm>

#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"

IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

namespace {

// Totals are cut to this, so as a distance it reaches the end of the range from any position.
constexpr int kMaxScroll = 32767;

// When hi is below lo the result is lo: a total of 100 in a client of 300 gives hi = -200 and the
// position stays 0.
int Clamp(int v, int lo, int hi) {
    return std::max(lo, std::min(v, std::max(lo, hi)));
}

} // namespace

CScrollView::CScrollView() = default;

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine) {
    // Only MM_TEXT is kept: logical units are pixels.
    (void)nMapMode;
    m_nMapMode = MM_TEXT;
    m_totalLog = CSize(Clamp(sizeTotal.cx, 0, kMaxScroll), Clamp(sizeTotal.cy, 0, kMaxScroll));
    m_totalDev = m_totalLog;
    m_pageDev = sizePage;
    if (m_pageDev.cx <= 0)
        m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy <= 0)
        m_pageDev.cy = m_totalDev.cy / 10;
    m_lineDev = sizeLine;
    if (m_lineDev.cx <= 0)
        m_lineDev.cx = m_pageDev.cx / 10;
    if (m_lineDev.cy <= 0)
        m_lineDev.cy = m_pageDev.cy / 10;
    // Without a window the sizes are only stored; the bars are then set by OnSize once the window
    // gets its size.
    if (m_hWnd) {
        UpdateBars();
        Invalidate(TRUE);
    }
}

// A direction whose bar is hidden counts as position 0, whatever the bar last held.
CPoint CScrollView::GetDeviceScrollPosition() const {
    CPoint pt(0, 0);
    if (!m_hWnd)
        return pt;
    if (GetStyle() & WS_HSCROLL)
        pt.x = GetScrollPos(SB_HORZ);
    if (GetStyle() & WS_VSCROLL)
        pt.y = GetScrollPos(SB_VERT);
    return pt;
}

CPoint CScrollView::GetScrollPosition() const {
    return GetDeviceScrollPosition();
}

void CScrollView::GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const {
    nMapMode = m_nMapMode;
    sizeTotal = m_totalDev;
    sizePage = m_pageDev;
    sizeLine = m_lineDev;
}

// The client passed in must be measured as if no bar were shown. With 17-pixel bars, a total of
// 310 x 395 in a client of 300 x 400 needs the horizontal bar, which leaves a height of 383, so
// the vertical bar is needed too.
void CScrollView::NeededBars(CSize client, BOOL& bHorz, BOOL& bVert) const {
    int sbW = ::GetSystemMetrics(SM_CXVSCROLL), sbH = ::GetSystemMetrics(SM_CYHSCROLL);
    bHorz = m_totalDev.cx > client.cx;
    bVert = m_totalDev.cy > client.cy;
    // One bar takes room from the other direction.
    if (bHorz && !bVert)
        bVert = m_totalDev.cy > client.cy - sbH;
    if (bVert && !bHorz)
        bHorz = m_totalDev.cx > client.cx - sbW;
}

// Showing or hiding a bar resizes the client, which brings WM_SIZE and OnSize back here;
// m_bInsideUpdate stops that nested call.
void CScrollView::UpdateBars() {
    if (m_bInsideUpdate || !m_hWnd)
        return;
    m_bInsideUpdate = TRUE;
    int sbW = ::GetSystemMetrics(SM_CXVSCROLL), sbH = ::GetSystemMetrics(SM_CYHSCROLL);
    CRect rect;
    GetClientRect(&rect);
    CSize client = rect.Size();
    DWORD style = GetStyle();
    // The room of the bars now shown is added back, so that the choice doesn't depend on which
    // bars are already there.
    if (style & WS_VSCROLL)
        client.cx += sbW;
    if (style & WS_HSCROLL)
        client.cy += sbH;
    BOOL bHorz = FALSE, bVert = FALSE;
    NeededBars(client, bHorz, bVert);
    CSize view = client;
    if (bVert)
        view.cx -= sbW;
    if (bHorz)
        view.cy -= sbH;
    // Read before ShowScrollBar changes the style bits that GetDeviceScrollPosition tests.
    CPoint old = GetDeviceScrollPosition();
    CPoint pos(bHorz ? Clamp(old.x, 0, m_totalDev.cx - view.cx) : 0,
               bVert ? Clamp(old.y, 0, m_totalDev.cy - view.cy) : 0);
    ShowScrollBar(SB_HORZ, bHorz);
    ShowScrollBar(SB_VERT, bVert);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    if (bHorz) {
        si.nMin = 0;
        // A bar with a page stops at nMax - nPage + 1, so this range ends at the total less the
        // view: for 1000 and 300, 999 - 300 + 1 = 700, the same limit as the clamp above.
        si.nMax = m_totalDev.cx - 1;
        si.nPage = static_cast<UINT>(std::max(0L, static_cast<long>(view.cx)));
        si.nPos = pos.x;
        SetScrollInfo(SB_HORZ, &si, TRUE);
    }
    if (bVert) {
        si.nMin = 0;
        si.nMax = m_totalDev.cy - 1;
        si.nPage = static_cast<UINT>(std::max(0L, static_cast<long>(view.cy)));
        si.nPos = pos.y;
        SetScrollInfo(SB_VERT, &si, TRUE);
    }
    // The position changed without ScrollWindow moving the pixels, so everything is redrawn.
    if (pos != old)
        Invalidate(TRUE);
    m_bInsideUpdate = FALSE;
}

// Takes an absolute position, and a direction without a bar stays at 0. Nothing is moved or
// redrawn when the limited position equals the present one.
void CScrollView::ScrollToPosition(POINT pt) {
    CPoint old = GetDeviceScrollPosition();
    CRect rect;
    GetClientRect(&rect);
    CPoint pos(0, 0);
    if (GetStyle() & WS_HSCROLL)
        pos.x = Clamp(pt.x, 0, m_totalDev.cx - rect.Width());
    if (GetStyle() & WS_VSCROLL)
        pos.y = Clamp(pt.y, 0, m_totalDev.cy - rect.Height());
    if (pos == old)
        return;
    if (GetStyle() & WS_HSCROLL)
        SetScrollPos(SB_HORZ, pos.x);
    if (GetStyle() & WS_VSCROLL)
        SetScrollPos(SB_VERT, pos.y);
    // The contents move against the position: going from 0 to 40 shifts the pixels by -40.
    ScrollWindow(old.x - pos.x, old.y - pos.y);
}

void CScrollView::OnPrepareDC(CDC* pDC, void* pInfo) {
    CView::OnPrepareDC(pDC, pInfo);
    pDC->SetMapMode(MM_TEXT);
    CPoint pos = GetDeviceScrollPosition();
    // At position 40 the document's row 40 lands on the client's row 0.
    pDC->SetViewportOrg(-pos.x, -pos.y);
}

// The low byte of nScrollCode is the horizontal code and the high byte the vertical one. A byte
// that matches no case, such as the 0xFF the message handlers pass for the other direction, leaves
// that distance at 0.
BOOL CScrollView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll) {
    CPoint pos = GetDeviceScrollPosition();
    CSize scroll(0, 0);
    auto step = [&](BYTE code, int bar, int& delta, int line, int page) {
        switch (code) {
        case SB_TOP:
            delta = -(bar == SB_HORZ ? pos.x : pos.y);
            break;
        case SB_BOTTOM:
            // Deliberately too far; OnScrollBy cuts it to the end of the range.
            delta = kMaxScroll;
            break;
        case SB_LINEUP:
            delta = -line;
            break;
        case SB_LINEDOWN:
            delta = line;
            break;
        case SB_PAGEUP:
            delta = -page;
            break;
        case SB_PAGEDOWN:
            delta = page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // The thumb codes carry an absolute position, turned here into a distance from the
            // present one.
            delta = static_cast<int>(nPos) - (bar == SB_HORZ ? pos.x : pos.y);
            break;
        default:
            break;
        }
    };
    int dx = 0, dy = 0;
    step(LOBYTE(nScrollCode), SB_HORZ, dx, m_lineDev.cx, m_pageDev.cx);
    step(HIBYTE(nScrollCode), SB_VERT, dy, m_lineDev.cy, m_pageDev.cy);
    scroll = CSize(dx, dy);
    return OnScrollBy(scroll, bDoScroll);
}

// Returns whether the position changes, or with bDoScroll FALSE whether it would, without moving
// anything.
BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll) {
    DWORD style = GetStyle();
    if (!(style & WS_HSCROLL))
        sizeScroll.cx = 0;
    if (!(style & WS_VSCROLL))
        sizeScroll.cy = 0;
    CPoint old = GetDeviceScrollPosition();
    CRect rect;
    GetClientRect(&rect);
    CPoint pos(Clamp(old.x + sizeScroll.cx, 0, m_totalDev.cx - rect.Width()),
               Clamp(old.y + sizeScroll.cy, 0, m_totalDev.cy - rect.Height()));
    if (pos == old)
        return FALSE;
    if (bDoScroll) {
        if (style & WS_HSCROLL)
            SetScrollPos(SB_HORZ, pos.x);
        if (style & WS_VSCROLL)
            SetScrollPos(SB_VERT, pos.y);
        ScrollWindow(old.x - pos.x, old.y - pos.y);
    }
    return TRUE;
}

// The frame changes by the difference between the wanted and the present view window: a view 400
// wide that needs 300 turns a frame of 420 into 320. With bShrinkOnly positive differences are
// dropped, each direction by itself.
void CScrollView::ResizeParentToFit(BOOL bShrinkOnly) {
    CFrameWnd* pFrame = GetParentFrame();
    if (!pFrame)
        return;
    CRect rectView;
    GetWindowRect(&rectView);
    CRect want(0, 0, m_totalDev.cx, m_totalDev.cy);
    ::AdjustWindowRectEx(&want, GetStyle() & ~(WS_HSCROLL | WS_VSCROLL), FALSE, GetExStyle());
    CSize delta(want.Width() - rectView.Width(), want.Height() - rectView.Height());
    if (bShrinkOnly) {
        delta.cx = std::min<LONG>(delta.cx, 0);
        delta.cy = std::min<LONG>(delta.cy, 0);
    }
    CRect rectFrame;
    pFrame->GetWindowRect(&rectFrame);
    pFrame->SetWindowPos(nullptr, 0, 0, rectFrame.Width() + delta.cx, rectFrame.Height() + delta.cy,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CScrollView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    UpdateBars();
}

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    // A scroll bar control sends the same message as the view's own bar, but mustn't move the
    // view.
    if (pScrollBar) {
        CView::OnHScroll(nSBCode, nPos, pScrollBar);
        return;
    }
    OnScroll(MAKEWORD(nSBCode, 0xFF), nPos);
}

void CScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    if (pScrollBar) {
        CView::OnVScroll(nSBCode, nPos, pScrollBar);
        return;
    }
    OnScroll(MAKEWORD(0xFF, nSBCode), nPos);
}

BOOL CScrollView::OnMouseWheel(UINT, short zDelta, CPoint) {
    // A turn of 120 gives three lines, negative because turning forward scrolls up. The division
    // comes first, so a turn of less than 120 gives 0 and FALSE.
    int lines = -zDelta / 120 * 3;
    if (lines == 0)
        return FALSE;
    return OnScrollBy(CSize(0, lines * m_lineDev.cy));
}
