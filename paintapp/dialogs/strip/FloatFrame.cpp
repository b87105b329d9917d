/*
 * Runs the floating frame window of a docked-out control bar, with special sizing when that bar is
 * the frame strip. Hit testing leaves the strip side borders to pull and turns its top and bottom
 * into caption; other bars get no sizing border. A press on a side border starts a drag that moves
 * only an outline on the screen, snapped to whole cells. The window itself is resized when
 * fnEndSizing applies the last outline, while a lost capture drops it. Pending work of the active
 * view is finished before the frame closes.
 */
#include "paintapp/dialogs/strip/FloatFrame.h"

#include "paintapp/dialogs/strip/FrameStripBar.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CString.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"

IMPLEMENT_DYNCREATE(CSRMiniDockFrameWnd, CMiniDockFrameWnd)

namespace {
constexpr int kModule = 14401;
SIZE SizingFrame() {
    return SIZE{::GetSystemMetrics(SM_CXFRAME), ::GetSystemMetrics(SM_CYFRAME)};
}
} // namespace

BOOL CSRMiniDockFrameWnd::Create(CWnd* pParent, DWORD dwBarStyle) {
    // Always a sizing frame (never one whose border only moves it).
    return CreateWithStyle(pParent,
                           WS_POPUP | WS_CAPTION | WS_SYSMENU | MFS_SYNCACTIVE | MFS_4THICKFRAME | MFS_BLOCKSYSMENU |
                               FWS_SNAPTOBARS,
                           dwBarStyle);
}

// The strip counts as held when it is either the frame's owner or its bar. Window handles are
// compared, so two different CWnd objects for one window still match.
BOOL CSRMiniDockFrameWnd::fnHoldsStrip() const {
    CFrameStripBar* strip = FrbFrameStrip();
    if (!strip || !strip->m_hWnd)
        return FALSE;
    if (CWnd* owner = GetOwner(); owner && owner->m_hWnd == strip->m_hWnd)
        return TRUE;
    CControlBar* bar = GetBar();
    return bar && bar->m_hWnd == strip->m_hWnd;
}

void CSRMiniDockFrameWnd::RecalcLayout(BOOL bNotify) {
    CMiniDockFrameWnd::RecalcLayout(bNotify);
    if (!m_hWnd || !GetBar())
        return;
    CMenu* sys = GetSystemMenu(FALSE);
    if (!sys)
        return;
    if (!fnHoldsStrip())
        sys->DeleteMenu(SC_SIZE, MF_BYCOMMAND);
    CString hide;
    if (hide.LoadString(AFX_IDS_HIDE)) {
        // Deleting before appending keeps a single entry however often the layout is recalculated.
        // The new text keeps the SC_CLOSE id, so choosing it still arrives as a close command.
        sys->DeleteMenu(SC_CLOSE, MF_BYCOMMAND);
        sys->AppendMenu(MF_STRING | MF_ENABLED, SC_CLOSE, hide);
    }
}

// Turns a wanted outer width into one that fits the strip's cells: both side borders come off, the
// rest becomes a cell count, and the borders go back on. Without a strip the width is returned
// unchanged.
int CSRMiniDockFrameWnd::fnSnap(int w) {
    CFrameStripBar* strip = FrbFrameStrip();
    const int f = SizingFrame().cx;
    if (!strip)
        return w;
    return 2 * f + strip->fnFitWidth(strip->m_state.cellsFor(w - 2 * f));
}

void CSRMiniDockFrameWnd::fnFinishPending() {
    if (CFrbView* v = FrbActiveView())
        v->fnFinishPending(TRUE);
}

void CSRMiniDockFrameWnd::fnEndSizing(BOOL bApply) {
    const BOOL had = m_nSizing != 0;
    m_nSizing = 0; // before the release, which tells us the capture went
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    if (m_pDragDC) {
        const SIZE frame = SizingFrame();
        // The outline is drawn by inversion, so drawing the same rectangle again erases it.
        m_pDragDC->DrawDragRect(&m_rectDrag, frame, nullptr, frame);
        ::ReleaseDC(nullptr, m_pDragDC->Detach());
        // The DC was detached above because it came from GetDCEx and must be released; the CDC
        // destructor would delete a handle it still held.
        delete m_pDragDC;
        m_pDragDC = nullptr;
    }
    if (!had)
        return;
    CFrameStripBar* strip = FrbFrameStrip();
    if (!bApply) {
        // The drag was taken from us: the strip keeps the cells it had.
        if (strip && strip->m_state.cellCount != m_nCellsBefore) {
            strip->m_state.cellCount = m_nCellsBefore;
            strip->fnRecalc();
        }
        return;
    }
    if (strip && strip->IsFloating())
        SetWindowPos(nullptr, m_rectDrag.left, m_rectDrag.top, m_rectDrag.Width(), m_rectDrag.Height(),
                     SWP_NOACTIVATE | SWP_NOZORDER);
    RecalcLayout(FALSE);
}

LRESULT CSRMiniDockFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCHITTEST: {
        const LRESULT hit = CMiniDockFrameWnd::WindowProc(message, wParam, lParam);
        if (fnHoldsStrip())
            return hit == HTTOP || hit == HTBOTTOM ? HTCAPTION : hit;
        // HTLEFT to HTBOTTOMRIGHT covers all eight borders and corners.
        return hit >= HTLEFT && hit <= HTBOTTOMRIGHT ? HTNOWHERE : hit;
    }
    case WM_NCLBUTTONDOWN:
        if ((wParam == HTLEFT || wParam == HTRIGHT) && fnHoldsStrip()) {
            GetWindowRect(&m_rectDrag);
            HDC dc = ::GetDCEx(nullptr, nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
            if (!dc) {
                c32SetDLLErrInfo(nullptr, 1001, 2, kModule, wParam == HTLEFT ? 2 : 4, 1);
                zlShowErrMessage(m_hWnd);
                return 0;
            }
            m_pDragDC = new CDC;
            m_pDragDC->Attach(dc);
            const SIZE frame = SizingFrame();
            m_pDragDC->DrawDragRect(&m_rectDrag, frame, nullptr, frame);
            CFrameStripBar* strip = FrbFrameStrip();
            m_nCellsBefore = strip ? strip->m_state.cellCount : 0;
            SetCapture();
            // 1 means the left side is dragged, 2 the right, 0 no drag.
            m_nSizing = wParam == HTLEFT ? 1 : 2;
            return 0;
        }
        m_nSizing = 0;
        break;
    case WM_MOUSEMOVE:
        if (m_nSizing && ::GetCapture() == m_hWnd) {
            CFrameStripBar* strip = FrbFrameStrip();
            // The cast to short keeps the sign, as a captured mouse can be left of or above the
            // client area.
            POINT pt{short(LOWORD(lParam)), short(HIWORD(lParam))};
            ClientToScreen(&pt);
            const int p = strip ? strip->m_state.pitch() : 1;
            CRect r = m_rectDrag;
            if (m_nSizing == 1)
                r.left = r.right - fnSnap(r.right - (pt.x - p / 2));
            else
                r.right = r.left + fnSnap(pt.x + p / 2 - r.left);
            if (r != m_rectDrag && m_pDragDC) {
                const SIZE frame = SizingFrame();
                m_pDragDC->DrawDragRect(&r, frame, &m_rectDrag, frame);
                m_rectDrag = r;
            }
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (m_nSizing && ::GetCapture() == m_hWnd) {
            fnEndSizing(TRUE);
        }
        break;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        if (m_nSizing)
            fnEndSizing(FALSE);
        break;
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION) {
            CControlBar* bar = GetBar();
            if (bar && bar->m_dwDockStyle == 0) {
                fnFinishPending();
                // WM_CLOSE sent directly bypasses the WM_SYSCOMMAND case, so pending work is
                // finished here first.
                SendMessage(WM_CLOSE);
                return 0;
            }
        }
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam itself, so they are masked off: 0xF063 still
        // matches SC_CLOSE, 0xF060.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            fnFinishPending();
        break;
    default:
        break;
    }
    return CMiniDockFrameWnd::WindowProc(message, wParam, lParam);
}
