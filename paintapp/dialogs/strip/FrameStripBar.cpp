// The frame strip bar and its five controls.
#include "paintapp/dialogs/strip/FrameStripBar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/PaintBaseTool.h"
#include "paintapp/tools/PlayCommands.h"
#include "platform/gdi/DrawDib.h"
#include "platform/gdi/Gdi.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/TimeCode.h"
#include "platform/user/Modal.h"
#include "platform/user/User.h"

// Runs a bar of five child controls that show the active document's frames as a ruler, play range,
// cue flags, thumbnails and scroll bar. The bar owns the master StripState and each control works
// on its own copy. A control changes its copy and sends a STRIPN code; the bar reads that copy
// back, recalculates and pushes the result to all five. Document and view notices reach the bar
// first, which updates the state before it forwards them, so controls can rely on their copy.
// These calls use SendMessage, so a control's copy may already be replaced when its notification
// returns.
UINT CFrameStripBar::s_nFailControl = 0;

namespace {

constexpr UINT kRulerTimer = 290;
constexpr UINT kRepeatTimer = 281;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kGreen = 0x00FF00;
constexpr int kModule = 14401;

// Set at the end of a successful Create and cleared in WM_DESTROY, so FrbFrameStrip returns null
// before the first and after the second.
CFrameStripBar* g_strip = nullptr;

// Falls back to the system arrow when the resource cannot be loaded, because SetCursor with a null
// handle would hide the pointer.
HCURSOR ProgramCursor(int nId) {
    HCURSOR c = ::LoadCursorA(Get_FBRC_InstanceHandle(), MAKEINTRESOURCEA(nId));
    return c ? c : ::LoadCursorA(nullptr, IDC_ARROW);
}
HCURSOR SizeCursor() {
    return ::LoadCursorA(nullptr, IDC_SIZEWE);
}

// The shapes of the ruler's marker and of a cue flag, at x.
void MarkerPoints(int x, POINT pts[3]) {
    // With x = 100 the corners are (100,15), (112,15) and the tip (106,9). CTimeRuler::fnOnMarker
    // tests a box with the same numbers, so a change of shape has to be made in both places.
    pts[0] = {x + 0, 6 + 9};
    pts[1] = {x + 12, 6 + 9};
    pts[2] = {x + 6, 0 + 9};
}
void FlagPoints(int x, int dy, POINT pts[3]) {
    // The flag stands on the left edge of its frame and is 6 pixels wide. The cue bar's
    // WM_LBUTTONDOWN uses the same 6 pixels to decide whether a flag was grabbed.
    pts[0] = {x + 0, 6 + dy};
    pts[1] = {x + 6, 6 + dy};
    pts[2] = {x + 0, 0 + dy};
}
void FillTriangle(HDC hdc, const POINT pts[3], HBRUSH brush) {
    // The region belongs to this function and is deleted after the fill, while the brush stays the
    // caller's. If no region can be made, nothing is drawn.
    HRGN rgn = ::CreatePolygonRgn(pts, 3, WINDING);
    if (rgn) {
        ::FillRgn(hdc, rgn, brush);
        ::DeleteObject(rgn);
    }
}
void Line(HDC hdc, int x0, int y0, int x1, int y1) {
    ::MoveToEx(hdc, x0, y0, nullptr);
    ::LineTo(hdc, x1, y1);
}
void SunkenFrame(HDC hdc, const RECT& client) {
    RECT r = client;
    ::FillRect(hdc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
    ::DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT);
}
BOOL Plays(CFrbView* v) {
    return v && (v->fnIsPlaying() || v->fnIsAreaPlaying());
}
BOOL InRect(const RECT& r, POINT pt) {
    // Right and bottom are outside, as usual for a RECT, so an empty rectangle contains no point.
    return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}
POINT PointOf(LPARAM lParam) {
    // The casts to short keep the sign. While the mouse is captured, a point left of the window
    // arrives as a negative value: 0xFFF6 must become -10, not 65526, or dragging to the left
    // would scroll to the right.
    return POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
}

} // namespace

CFrameStripBar* FrbFrameStrip() {
    return g_strip;
}

// ---- the common base -------------------------------------------------------------

BOOL CStripCtrl::fnCreate(CWnd* pBar, UINT nId, DWORD dwExStyle) {
    // Makes creation of the control with this id fail on demand, which sends
    // CFrameStripBar::Create down its error path.
    if (CFrameStripBar::s_nFailControl == nId)
        return FALSE;
    // The bar's whole client area is only a starting size; fnLayout places the control once all
    // five exist.
    RECT rc{};
    pBar->GetClientRect(&rc);
    return CreateEx(dwExStyle, nullptr, nullptr, WS_CHILD | WS_VISIBLE, rc, pBar, nId);
}

// Looks the view up anew for every event, since the active view can change between two messages. A
// non-null result has a window and a document, so callers use GetDocument without testing it
// again.
CFrbView* CStripCtrl::fnView() {
    CFrbView* v = FrbActiveView();
    return v && v->m_hWnd && v->GetDocument() ? v : nullptr;
}

CFrbDoc* CStripCtrl::fnDoc() {
    CFrbView* v = fnView();
    return v ? v->GetDocument() : nullptr;
}

// The bar handles the code before this returns. For STRIPN_STATECHANGED and STRIPN_SCROLLED it
// copies this control's whole m_state and then writes the recalculated state back, so m_state must
// be complete before the call and any value needed from before it must be saved first.
void CStripCtrl::fnNotify(int nCode) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), nCode), reinterpret_cast<LPARAM>(m_hWnd));
}

// The two pixels taken off each side are the width of the sunken edge that the controls draw
// around themselves.
RECT CStripCtrl::fnInner() const {
    RECT r{};
    ::GetClientRect(m_hWnd, &r);
    ::InflateRect(&r, -2, -2);
    return r;
}

// Scrolls just far enough to show frame f and returns TRUE only if the visible range moved. FALSE
// means that f was visible already or that the strip stands at its limit; the cue bar uses this to
// start and stop its repeat timer.
BOOL CStripCtrl::fnScrollTo(int f) {
    StripState& s = m_state;
    if (f >= s.firstVisible && f <= s.lastVisible)
        return FALSE;
    // A frame to the left becomes the first visible one, a frame to the right the last. With
    // visibleSpan 10 and frames 1 to 10 visible, f = 15 gives 15 + 1 - 10 = 6, so 6 to 15 are
    // shown, unless clampFirst limits it.
    const int first = f < s.firstVisible ? s.clampFirst(f) : s.clampFirst(f + 1 - s.visibleSpan);
    if (first == s.firstVisible)
        return FALSE;
    s.firstVisible = first;
    s.fnRecalc();
    fnNotify(STRIPN_SCROLLED);
    return TRUE;
}

LRESULT CStripCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(m_hWnd, &ps);
        fnPaint(hdc, ps.rcPaint);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // each control paints all of itself
    // Derived controls call this handler first in their own WM_LBUTTONDOWN, so that a click also
    // raises the frame that holds the bar.
    case WM_LBUTTONDOWN:
        if (CFrameWnd* frame = GetParentFrame())
            frame->BringWindowToTop();
        break;
    case WM_NOTIFY: {
        // The strip's tool tip asks the control it covers for its text; the
        // bar (and through it the main frame) has it.
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        CWnd* bar = GetParent();
        if (hdr && bar && (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW))
            return bar->SendMessage(WM_NOTIFY, wParam, lParam);
        break;
    }
    // The state crosses as raw bytes in both directions, so StripState has to stay trivially
    // copyable; a member that owns memory would be duplicated without its owner knowing. Setting
    // the state does not repaint, so the sender must invalidate the controls itself.
    case WM_STRIP_SETSTATE:
        if (lParam)
            std::memcpy(&m_state, reinterpret_cast<const void*>(lParam), sizeof m_state);
        return 0;
    case WM_STRIP_GETSTATE:
        if (lParam)
            std::memcpy(reinterpret_cast<void*>(lParam), &m_state, sizeof m_state);
        return 0;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- the time ruler -----------------------------------------------------------------

CTimeRuler::~CTimeRuler() {
    if (m_hFont)
        ::DeleteObject(m_hFont);
}

BOOL CTimeRuler::fnOnMarker(POINT pt) const {
    if (!fnView() || m_nDragged < m_state.firstVisible || m_nDragged > m_state.lastVisible)
        return FALSE;
    // The marker's tip is 6 pixels right of x, so it lies at xOf + 8, the offset at which fnPaint
    // draws the ticks. fnDragTo and the click handler subtract the same 8 before they ask for a
    // frame.
    const int x = m_state.xOf(m_nDragged) + 2;
    return pt.x >= x && pt.x <= x + 12 && pt.y >= 9 && pt.y <= 15;
}

void CTimeRuler::fnPaint(HDC hdc, const RECT&) {
    RECT client{};
    GetClientRect(&client);
    ::FillRect(hdc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    // Created on the first paint and kept until the destructor. If creation fails, the device
    // context's own font is used.
    if (!m_hFont)
        m_hFont = ::CreateFontA(8, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ oldFont = m_hFont ? ::SelectObject(hdc, m_hFont) : nullptr;
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, ::GetSysColor(COLOR_WINDOWTEXT));
    HPEN shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    HPEN light = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ oldPen = ::SelectObject(hdc, shadow);
    const StripState& s = m_state;
    const std::vector<int> subTicks = StripSubTicks(s.step, s.pitch());
    // Each tick is a shadow line with a highlight line one pixel to its right, which looks
    // engraved. The highlight pen stays selected afterwards, so later drawing has to select its
    // own pen.
    auto tick = [&](int x, int h) {
        ::SelectObject(hdc, shadow);
        Line(hdc, x, 15, x, 15 - h);
        ::SelectObject(hdc, light);
        Line(hdc, x + 1, 15, x + 1, 15 - h);
    };
    // The last positive rate is kept in m_dRate, so the labels keep their scale when the document
    // goes away. If there has never been one, 60 is used.
    if (CFrbDoc* d = fnDoc())
        m_dRate = d->m_fRate > 0 ? d->m_fRate : m_dRate;
    const double rate = m_dRate > 0 ? m_dRate : 60.0;
    int nextLabel = 8;
    m_labels.clear();
    for (int i = 0; i < s.cellCount && s.firstVisible + i * s.step <= s.lastVisible; ++i) {
        const int x = i * s.pitch() + 8;
        const int frame = s.firstVisible + i * s.step;
        bool labelled = false;
        // A label is drawn only where the previous one has ended. With a pitch of 40 and text 50
        // wide, the label at x = 8 sets nextLabel to 8 + 50 + 4 = 62, so the cell at 48 goes
        // without and the cell at 88 gets the next.
        if (x >= nextLabel) {
            char text[32] = {};
            // Frames are numbered from 1 and the time code from 0, so frame 1 is passed as 0.
            zlTimeCodeGetString(frame - 1, rate, 2, text);
            SIZE ext{};
            ::GetTextExtentPoint32A(hdc, text, int(std::strlen(text)), &ext);
            // Text that would run past the right edge is left out instead of cut, but its cell
            // still gets the tall tick.
            if (x + 2 + ext.cx <= client.right) {
                ::TextOutA(hdc, x + 2, -1, text, int(std::strlen(text)));
                m_labels.push_back(RECT{x + 2, -1, x + 2 + int(ext.cx), -1 + int(ext.cy)});
            }
            nextLabel = x + int(ext.cx) + 4;
            labelled = true;
        }
        tick(x, labelled ? 15 : 6);
        for (int k : subTicks)
            if (frame + k <= s.lastVisible)
                tick(x + int(float(k) * s.framePixels()), 3);
    }
    // Drawn after the ticks so that the marker lies on top of them. During a drag m_nDragged may
    // be outside the visible range, and then no marker is shown.
    if (fnView() && m_nDragged >= s.firstVisible && m_nDragged <= s.lastVisible) {
        const int x = s.xOf(m_nDragged) + 2;
        POINT pts[3];
        MarkerPoints(x, pts);
        HBRUSH red = ::CreateSolidBrush(kRed);
        FillTriangle(hdc, pts, red);
        ::DeleteObject(red);
        // Both outline pens are deleted below only after the shadow pen has been selected again,
        // because a pen must not be deleted while it is selected into a device context.
        HPEN dark = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_3DDKSHADOW));
        HPEN redPen = ::CreatePen(PS_SOLID, 1, kRed);
        ::SelectObject(hdc, dark);
        Line(hdc, x + 1, 14, x + 11, 14);
        ::LineTo(hdc, x + 6, 9);
        ::LineTo(hdc, x + 1, 14);
        ::SelectObject(hdc, redPen);
        Line(hdc, x + 4, 13, x + 9, 13);
        ::LineTo(hdc, x + 6, 10);
        ::LineTo(hdc, x + 2, 14);
        ::SelectObject(hdc, shadow);
        ::DeleteObject(dark);
        ::DeleteObject(redPen);
    }
    ::SelectObject(hdc, oldPen);
    ::DeleteObject(shadow);
    ::DeleteObject(light);
    if (oldFont)
        ::SelectObject(hdc, oldFont);
}

// Moves the view and remembers the frame in m_nLastSent, which the drag timer and fnEndDrag
// compare with m_nDragged so as not to send the same frame twice. Without a view m_nLastSent stays
// as it was.
void CTimeRuler::fnGoTo(int f) {
    CFrbView* v = fnView();
    if (!v)
        return;
    v->fnSetUpdating(1);
    v->fnGoToFrame(f, TRUE);
    v->fnSetUpdating(0);
    m_nLastSent = f;
}

void CTimeRuler::fnDragTo(int x) {
    const int f = m_state.frameAt(x - 8);
    if (f == m_nDragged)
        return;
    m_nDragged = f;
    // Inside the visible range the marker is painted at once, so it keeps up with the mouse while
    // the view follows on the slower timer. Outside it, the strip scrolls and the repeat timer
    // takes over.
    if (f >= m_state.firstVisible && f <= m_state.lastVisible) {
        Invalidate(FALSE);
        UpdateWindow();
        return;
    }
    fnScrollTo(f);
    SetRepeatTimer(this, TRUE);
}

// Ends a drag for every cause: button release, cancel, or lost capture noticed by the timer.
// m_bDragging is cleared before the last fnGoTo so that a WM_FRB_FRAME notice arriving during that
// call may set m_nDragged again.
void CTimeRuler::fnEndDrag() {
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    m_bDragging = FALSE;
    KillTimer(kRulerTimer);
    SetRepeatTimer(this, FALSE);
    // The marker may have moved since the last 200 ms tick, so without this step the view could
    // stop short of the frame on which the marker was released.
    if (m_nDragged != m_nLastSent)
        fnGoTo(m_nDragged);
    Invalidate(FALSE);
}

LRESULT CTimeRuler::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: {
        CStripCtrl::WindowProc(message, wParam, lParam);
        CFrbView* v = fnView();
        if (!v)
            return 0;
        v->fnFinishPending(TRUE);
        const POINT pt = PointOf(lParam);
        if (fnOnMarker(pt)) {
            SetCapture();
            m_bDragging = TRUE;
            // The view is moved at most once per tick, about five times a second, however fast the
            // mouse moves, because showing a frame costs more than moving the marker.
            SetTimer(kRulerTimer, 200, nullptr);
        } else {
            // A click left of the first tick gives a negative offset and a click at the far right
            // may give a frame past the end. The clamp keeps the target visible, so a plain click
            // does not scroll the strip.
            m_nDragged = std::clamp(m_state.frameAt(pt.x - 8), m_state.firstVisible, m_state.lastVisible);
            fnGoTo(m_nDragged);
            Invalidate(FALSE);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        // While the repeat timer is active it drives the scrolling, and mouse moves are ignored so
        // that they do not add extra steps.
        if (m_bDragging && ::GetCapture() == m_hWnd && !SetRepeatTimer(nullptr, FALSE))
            fnDragTo(PointOf(lParam).x);
        return 0;
    case WM_TIMER:
        // WM_CAPTURECHANGED does nothing here, so a lost capture is noticed at the next tick, and
        // that ends the drag. The ruler timer runs for the whole drag, so such a tick does come. A
        // tick with no drag belongs to a leftover timer, which is killed by its own id.
        if (!m_bDragging || ::GetCapture() != m_hWnd) {
            if (m_bDragging)
                fnEndDrag();
            else
                KillTimer(UINT_PTR(wParam));
            return 0;
        }
        if (wParam == kRulerTimer) {
            if (m_nDragged != m_nLastSent)
                fnGoTo(m_nDragged);
        } else if (wParam == kRepeatTimer) {
            POINT pt;
            ::GetCursorPos(&pt);
            ::ScreenToClient(m_hWnd, &pt);
            // The timer is stopped first, and fnDragTo starts it again if the frame under the
            // pointer is still out of view. If the first visible frame did not change, the strip
            // is at its end and the timer is stopped for good.
            const int before = m_state.firstVisible;
            SetRepeatTimer(this, FALSE);
            fnDragTo(pt.x);
            if (m_state.firstVisible == before)
                SetRepeatTimer(this, FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
        if (m_bDragging)
            fnEndDrag();
        return 0;
    case WM_CAPTURECHANGED:
        return 0;
    case WM_SETCURSOR: {
        // WM_SETCURSOR carries no position, so the pointer is read and converted to client
        // coordinates.
        POINT pt;
        ::GetCursorPos(&pt);
        ::ScreenToClient(m_hWnd, &pt);
        if (fnOnMarker(pt)) {
            ::SetCursor(SizeCursor());
            return TRUE;
        }
        break;
    }
    // The bar pushes its state before it forwards this notice, so m_state.current is already the
    // new frame. During a drag the marker stays with the mouse.
    case WM_FRB_FRAME:
        if (!m_bDragging)
            m_nDragged = m_nLastSent = m_state.current;
        Invalidate(FALSE);
        return 0;
    case WM_FRB_DOCVIEW:
        if (lParam)
            m_nDragged = m_nLastSent = m_state.current;
        Invalidate(FALSE);
        return 0;
    default:
        break;
    }
    return CStripCtrl::WindowProc(message, wParam, lParam);
}

// ---- the mark range bar -------------------------------------------------------------

BOOL CMarkRangeBar::fnBand(RECT* pOut) const {
    if (!fnView() || m_nStart < 0 || m_nEnd < 0)
        return FALSE;
    const StripState& s = m_state;
    // Both ends belong to the range and may be in either order during a drag. Start 12 and end 5
    // give lo = 5 and hi = 13, one past the last frame, so the band runs from the left edge of
    // frame 5 to the right edge of frame 12.
    const int lo = std::min(m_nStart, m_nEnd), hi = std::max(m_nStart, m_nEnd) + 1;
    if (lo > s.lastVisible || hi <= s.firstVisible)
        return FALSE;
    RECT r = fnInner();
    // An end that lies outside the visible range leaves the band at the inner edge of the control,
    // which shows that the range goes on.
    if (lo > s.firstVisible)
        r.left = s.xOf(lo);
    if (hi <= s.lastCovered)
        r.right = s.xOf(hi);
    *pOut = r;
    return TRUE;
}

int CMarkRangeBar::fnHitEnd(int x) const {
    // An end is hit within a pixel of its edge, on either side of it.
    const StripState& s = m_state;
    if (m_nStart < 0 || m_nEnd < 0)
        return 0;
    auto visible = [&](int f) { return f >= s.firstVisible && f <= s.lastVisible; };
    const float fp = s.framePixels();
    // A frame counts as at least one pixel wide. At 0.4 pixels per frame the right edge is taken
    // as xOf + 1, at 5.7 as xOf + 5. The start is tested first, so it wins when both ends are
    // within reach.
    const int ppf = fp < 1.0f ? 1 : int(fp);
    if (visible(m_nStart) && std::abs(x - s.xOf(m_nStart)) <= 1)
        return 1;
    const int e = s.xOf(m_nEnd) + ppf;
    if (visible(m_nEnd) && x >= e - 1 && x <= e + 1)
        return 2;
    return 0;
}

void CMarkRangeBar::fnPaint(HDC hdc, const RECT&) {
    RECT client{};
    GetClientRect(&client);
    SunkenFrame(hdc, client);
    RECT band;
    if (fnBand(&band)) {
        HBRUSH blue = ::CreateSolidBrush(kBlue);
        const RECT inner = fnInner();
        band.left = std::max(band.left, inner.left);
        band.right = std::min(band.right, inner.right);
        ::FillRect(hdc, &band, blue);
        ::DeleteObject(blue);
    }
}

// Copies the document's range. If either end is missing both become -1, so this control holds a
// whole range or none.
void CMarkRangeBar::fnTakeRange() {
    CFrbDoc* d = fnDoc();
    m_nStart = d ? d->m_nPlayIn : -1;
    m_nEnd = d ? d->m_nPlayOut : -1;
    if (m_nStart < 0 || m_nEnd < 0)
        m_nStart = m_nEnd = -1;
}

// Follows the mouse in its own message loop until the button goes up, then writes the range to the
// document. The moving end is always m_nEnd, so until the loop is over m_nStart may be the larger
// of the two.
void CMarkRangeBar::fnDrag(int x) {
    const int hit = fnHitEnd(x);
    if (hit) {
        // Grabbing the start of 10 to 20 swaps the ends: m_nStart = 20 stays fixed and m_nEnd = 10
        // follows the mouse.
        if (hit == 1)
            std::swap(m_nStart, m_nEnd);
        ::SetCursor(ProgramCursor(211));
    } else {
        // A press away from both ends drops the old range and starts a new one of a single frame.
        m_nStart = m_nEnd = m_state.frameAt(x);
        ::SetCursor(ProgramCursor(210));
    }
    Invalidate(FALSE);
    UpdateWindow();
    if (::GetCapture())
        return;
    SetCapture();
    // BeginModalLoop and EndModalLoop have to pair up, which is why the loop is left only by break
    // and never by return.
    kn::ModalLoop loop;
    loop.kind = kn::ModalKind::Tracking;
    loop.window = m_hWnd;
    loop.owner = m_hWnd;
    kn::BeginModalLoop(loop);
    // Messages dispatched in the loop can destroy this window. The copied handle lets each round,
    // and the code after the loop, test for that before any member is used again.
    HWND self = m_hWnd;
    auto moveTo = [&](int mx) {
        const int f = m_state.frameAt(mx);
        if (f != m_nEnd) {
            m_nEnd = f;
            Invalidate(FALSE);
        }
        // The end moves even while its frame is out of view. The repeat timer then keeps the strip
        // scrolling with the mouse at rest, because each tick calls this again with the current
        // position.
        if (f < m_state.firstVisible || f > m_state.lastVisible) {
            fnScrollTo(f);
            SetRepeatTimer(this, TRUE);
        } else {
            SetRepeatTimer(this, FALSE);
        }
    };
    for (;;) {
        if (!::IsWindow(self) || ::GetCapture() != self)
            break;
        MSG msg;
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!kn::ModalLoopIdle(loop))
                ::WaitMessage();
            continue;
        }
        // The quit message is posted again because this loop has taken it from the queue and the
        // outer loop still needs it to end the program.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(int(msg.wParam));
            break;
        }
        // The right button, cancel and Escape end the drag just as a release does, so the range
        // reached so far is kept.
        if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONDOWN || msg.message == WM_CANCELMODE ||
            (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE))
            break;
        // Other keys are dropped, so no keyboard command can run in the middle of a drag.
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR)
            continue;
        if (msg.message == WM_MOUSEMOVE || (msg.message == WM_TIMER && msg.wParam == kRepeatTimer)) {
            POINT pt;
            ::GetCursorPos(&pt);
            ::ScreenToClient(self, &pt);
            // A move that belongs to this window carries its own position, which is exact for that
            // message. Timer ticks and moves for other windows use the current pointer position.
            if (msg.message == WM_MOUSEMOVE && msg.hwnd == self)
                pt = PointOf(msg.lParam);
            moveTo(pt.x);
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    loop.ended = true;
    kn::EndModalLoop(loop, 1);
    if (!::IsWindow(self))
        return;
    if (::GetCapture() == self)
        ::ReleaseCapture();
    SetRepeatTimer(this, FALSE);
    // The ends may have crossed. The document gets them in ascending order, with m_nPlayIn not
    // after m_nPlayOut.
    if (m_nStart > m_nEnd)
        std::swap(m_nStart, m_nEnd);
    Invalidate(FALSE);
    if (CFrbView* v = fnView()) {
        v->fnFinishPending(TRUE);
        CFrbDoc* d = v->GetDocument();
        d->m_nPlayIn = m_nStart;
        d->m_nPlayOut = m_nEnd;
        d->fnSetChangeFlags(32);
    }
}

LRESULT CMarkRangeBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
        CStripCtrl::WindowProc(message, wParam, lParam);
        if (fnView())
            fnDrag(PointOf(lParam).x);
        return 0;
    case WM_CONTEXTMENU:
    case WM_RBUTTONUP:
        if (CFrbView* v = fnView()) {
            if (message == WM_RBUTTONUP)
                return 0;
            CFrbDoc* d = v->GetDocument();
            // Tested before the range is cleared, so clearing a range that is already empty does
            // not mark the document as changed.
            if (d->m_nPlayIn >= 0 || d->m_nPlayOut >= 0)
                d->fnSetChangeFlags(32);
            m_nStart = m_nEnd = -1;
            d->m_nPlayIn = d->m_nPlayOut = -1;
            Invalidate(FALSE);
        }
        return 0;
    case WM_SETCURSOR: {
        if (!fnView())
            break;
        POINT pt;
        ::GetCursorPos(&pt);
        ::ScreenToClient(m_hWnd, &pt);
        ::SetCursor(ProgramCursor(m_nStart >= 0 && fnHitEnd(pt.x) ? 211 : 210));
        return TRUE;
    }
    case WM_FRB_DOCVIEW:
        if (wParam)
            fnTakeRange();
        Invalidate(FALSE);
        return 0;
    case WM_FRB_FRAMES: {
        // After frames came or went the document has moved its range itself.
        const auto* n = reinterpret_cast<const FrbFramesNotice*>(lParam);
        // For these kinds the notice reports frames added or removed, and the range is read again.
        // Other kinds only repaint the band.
        if (n && n->nKind >= 2 && n->nKind <= 4)
            fnTakeRange();
        Invalidate(FALSE);
        return 0;
    }
    default:
        break;
    }
    return CStripCtrl::WindowProc(message, wParam, lParam);
}

// ---- the cue mark bar -------------------------------------------------------------------

FrbCue* CCueMarkBar::fnDraggedCue() {
    CFrbDoc* d = fnDoc();
    if (!d || m_nDragFrom < 0)
        return nullptr;
    // A cue is identified by frame and name together. The pointer returned leads into the
    // document's vector and is valid only until a cue is added or removed.
    for (FrbCue& c : d->m_cues)
        if (c.nFrame == m_nDragFrom && std::strncmp(c.szName, m_szDragName, sizeof c.szName) == 0)
            return &c;
    return nullptr;
}

void CCueMarkBar::fnPaint(HDC hdc, const RECT&) {
    RECT client{};
    GetClientRect(&client);
    SunkenFrame(hdc, client);
    CFrbDoc* d = fnDoc();
    if (!d)
        return;
    const RECT inner = fnInner();
    ::IntersectClipRect(hdc, inner.left, inner.top, inner.right, inner.bottom);
    HBRUSH blue = ::CreateSolidBrush(kBlue);
    auto flag = [&](int frame) {
        if (frame < m_state.firstVisible || frame > m_state.lastVisible)
            return;
        POINT pts[3];
        FlagPoints(m_state.xOf(frame) + client.left, 1, pts);
        FillTriangle(hdc, pts, blue);
    };
    // The dragged cue is left out at its old place and drawn at m_nDragFrame instead. That is -1
    // while the pointer is outside the control, so the flag vanishes where a drop would delete the
    // cue.
    for (const FrbCue& c : d->m_cues)
        if (!(m_bDragging && c.nFrame == m_nDragFrom && std::strcmp(c.szName, m_szDragName) == 0))
            flag(c.nFrame);
    if (m_bDragging && m_nDragFrame >= 0)
        flag(m_nDragFrame);
    ::DeleteObject(blue);
}

// Dropped inside on another frame the cue moves there, dropped on its own frame it stays, and
// dropped outside the control it is deleted.
void CCueMarkBar::fnDrop(POINT pt, BOOL bInside) {
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    SetRepeatTimer(this, FALSE);
    const BOOL was = m_bDragging;
    m_bDragging = FALSE;
    CFrbView* v = fnView();
    // Looked up again from m_nDragFrom and m_szDragName, as the list may have changed during the
    // drag. If the cue is gone, only the drag state is reset.
    FrbCue* cue = fnDraggedCue();
    if (was && v && cue) {
        CFrbDoc* d = v->GetDocument();
        if (bInside) {
            const int f = m_state.frameAt(pt.x);
            // A cue of the same name there already: this one goes back.
            const bool clash = f != m_nDragFrom && d->fnHasCuePoint(f, m_szDragName);
            if (!clash && f != m_nDragFrom) {
                // Copied by value, because fnRemoveCuePoint changes the vector that cue points
                // into.
                const FrbCue moved = *cue;
                d->fnRemoveCuePoint(m_nDragFrom, m_szDragName);
                d->fnAddCuePoint(f, moved.szName);
                d->fnSetChangeFlags(64);
            }
        } else {
            v->fnFinishPending(TRUE);
            d->fnRemoveCuePoint(m_nDragFrom, m_szDragName);
        }
        if (CMainFrame* main = FrbMainFrame())
            main->fnBroadcast(WM_FRB_CUES, 0, 0, FALSE);
    }
    // Reset only here, since the lookup, the removal and the clash test above still need the frame
    // where the drag began.
    m_nDragFrom = m_nDragFrame = -1;
    Invalidate(FALSE);
}

LRESULT CCueMarkBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: {
        CStripCtrl::WindowProc(message, wParam, lParam);
        CFrbView* v = fnView();
        if (!v)
            return 0;
        CFrbDoc* d = v->GetDocument();
        const POINT pt = PointOf(lParam);
        const int f = m_state.frameAt(pt.x);
        // A click on a frame without a cue adds one and then goes on as if the cue had been there,
        // so a new flag can be dragged with the same press.
        if (!d->fnFindCuePoint(f)) {
            v->fnFinishPending(TRUE);
            if (!d->fnAddCuePoint(f, "&p"))
                return 0;
            if (CMainFrame* main = FrbMainFrame())
                main->fnBroadcast(WM_FRB_CUES, 0, 0, FALSE);
        }
        FrbCue* cue = d->fnFindCuePoint(f);
        if (!cue)
            return 0;
        m_nDragFrom = m_nDragFrame = f;
        // Copies as many bytes as m_szDragName holds, so that array must not be larger than the
        // cue's szName.
        std::memcpy(m_szDragName, cue->szName, sizeof m_szDragName);
        RECT client{};
        GetClientRect(&client);
        const int x = m_state.xOf(f) + client.left;
        // Only a press on the flag itself starts a drag. Where frames are wider than the flag, a
        // press further right in the same frame finds or adds the cue but does not move it.
        if (pt.x >= x && pt.x <= x + 6) {
            SetCapture();
            m_bDragging = TRUE;
            ::SetCursor(ProgramCursor(213));
        }
        Invalidate(FALSE);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!m_bDragging || ::GetCapture() != m_hWnd || SetRepeatTimer(nullptr, FALSE))
            return 0;
        const POINT pt = PointOf(lParam);
        RECT client{};
        GetClientRect(&client);
        const int f = InRect(client, pt) ? m_state.frameAt(pt.x) : -1;
        if (f != m_nDragFrame) {
            m_nDragFrame = f;
            Invalidate(FALSE);
        }
        // Scrolling follows the horizontal position alone, so the strip also scrolls when the
        // pointer is above or below the control.
        const int at = m_state.frameAt(pt.x);
        if (fnScrollTo(at))
            SetRepeatTimer(this, TRUE);
        return 0;
    }
    case WM_TIMER:
        if (!m_bDragging || ::GetCapture() != m_hWnd) {
            if (m_bDragging)
                fnDrop(POINT{-1, -1}, FALSE);
            SetRepeatTimer(this, FALSE);
            return 0;
        }
        if (wParam == kRepeatTimer) {
            POINT pt;
            ::GetCursorPos(&pt);
            ::ScreenToClient(m_hWnd, &pt);
            // fnScrollTo returns FALSE once the frame under the pointer is visible or the strip is
            // at its end, and the timer stops in both cases.
            if (!fnScrollTo(m_state.frameAt(pt.x)))
                SetRepeatTimer(this, FALSE);
            Invalidate(FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_bDragging) {
            const POINT pt = PointOf(lParam);
            RECT client{};
            GetClientRect(&client);
            fnDrop(pt, InRect(client, pt));
        }
        return 0;
    case WM_CANCELMODE:
        if (m_bDragging)
            fnDrop(POINT{-1, -1}, FALSE);
        return 0;
    case WM_LBUTTONDBLCLK: {
        CFrbView* v = fnView();
        if (!v)
            return 0;
        CFrbDoc* d = v->GetDocument();
        const int f = m_state.frameAt(PointOf(lParam).x);
        FrbCue* cue = d->fnFindCuePoint(f);
        auto& edit = FrbPlayDialogHooks().addCue;
        if (!cue || !edit)
            return 0;
        v->fnFinishPending(TRUE);
        int frame = f;
        std::string name = cue->szName;
        // The dialog overwrites name, but the removal below needs the old one. Both strings are
        // copied before the dialog runs, so nothing depends on the cue pointer once it has
        // returned.
        const std::string old = name;
        if (!edit(*v, frame, name))
            return 0;
        d->fnRemoveCuePoint(f, old.c_str());
        d->fnAddCuePoint(f, name.c_str());
        d->fnSetChangeFlags(64);
        Invalidate(FALSE);
        return 0;
    }
    // Answered here while there is a view, because default handling would pass the message on to
    // the parent window.
    case WM_CONTEXTMENU:
        if (fnView())
            return 0;
        break;
    case WM_SETCURSOR:
        if (fnView()) {
            ::SetCursor(ProgramCursor(m_bDragging ? 213 : 212));
            return TRUE;
        }
        break;
    case WM_FRB_CUES:
    case WM_FRB_DOCVIEW:
        Invalidate(FALSE);
        return 0;
    default:
        break;
    }
    return CStripCtrl::WindowProc(message, wParam, lParam);
}

// ---- the thumbnail strip ------------------------------------------------------------------

CThumbStrip::~CThumbStrip() {
    if (m_hDrawDib)
        DrawDibClose(m_hDrawDib);
}

RECT CThumbStrip::fnCellRect(int f) const {
    const StripState& s = m_state;
    RECT r{};
    // Only each step-th frame has a cell. With firstVisible 1 and step 5 these are frames 1, 6, 11
    // and so on; frame 7 gives the empty rectangle, which callers take to mean that there is
    // nothing to repaint.
    if (f < s.firstVisible || f > s.lastVisible || (f - s.firstVisible) % s.step)
        return r;
    const RECT inner = fnInner();
    r.left = inner.left + s.xOf(f);
    r.right = r.left + s.thumbWidth + 2;
    r.top = inner.top;
    r.bottom = inner.bottom;
    return r;
}

// Fits the drawn picture size to the document. The order matters: the sizes go into m_state, the
// notification carries them to the bar, and only then does RecalcLayout run, because
// CFrameStripBar::CalcFixedLayout works out the bar's height from the bar's copy of thumbHeight.
void CThumbStrip::fnFit() {
    CFrbDoc* d = fnDoc();
    if (!d)
        return;
    d->fnSetThumbnailSize(m_state.cellWidth, m_state.cellHeight);
    const SIZE drawn = StripDrawnThumb(d->m_nWidth, d->m_nHeight, m_state.cellWidth, m_state.cellHeight,
                                       d->m_nThumbWidth, d->m_nThumbHeight);
    m_nDrawnWidth = m_state.thumbWidth = drawn.cx;
    m_nDrawnHeight = m_state.thumbHeight = drawn.cy;
    fnNotify(STRIPN_STATECHANGED);
    if (CFrameWnd* frame = GetParentFrame())
        frame->RecalcLayout();
}

// Draws one thumbnail per WM_PAINT and invalidates what lies to its right. Paint messages come
// after waiting input, so the program stays responsive while a long strip fills from left to
// right.
void CThumbStrip::fnPaint(HDC hdc, const RECT& update) {
    RECT client{};
    GetClientRect(&client);
    CFrbDoc* d = fnDoc();
    if (!d) {
        ::FillRect(hdc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    ::DrawEdge(hdc, &client, EDGE_SUNKEN, BF_RECT);
    const RECT inner = fnInner();
    ::IntersectClipRect(hdc, inner.left, inner.top, inner.right, inner.bottom);
    const StripState& s = m_state;
    const int startX = std::max(0, int(update.left - inner.left));
    // Starts at the cell under the left edge of the update area. With inner.left 2, update.left
    // 250, pitch 82, step 5 and firstVisible 1, startX is 248, 248 / 82 = 3 cells are skipped and
    // a = 1 + 3 * 5 = 16.
    int a = std::clamp(s.firstVisible + (startX / s.pitch()) * s.step, s.firstVisible, s.lastVisible);
    for (; a <= s.lastVisible; a += s.step) {
        RECT r;
        r.left = inner.left + (a - s.firstVisible) / s.step * s.pitch() + (s.thumbWidth - m_nDrawnWidth) / 2;
        r.top = inner.top + (s.thumbHeight - m_nDrawnHeight) / 2;
        r.right = r.left + m_nDrawnWidth;
        r.bottom = r.top + m_nDrawnHeight;
        RECT meet;
        if (!::IntersectRect(&meet, &r, &update))
            continue;
        // The cell's box around the picture in the face colour.
        RECT box{inner.left + (a - s.firstVisible) / s.step * s.pitch(), inner.top, 0, inner.bottom};
        box.right = box.left + s.pitch();
        ::FillRect(hdc, &box, ::GetSysColorBrush(COLOR_BTNFACE));
        const BYTE* bits = nullptr;
        const BOOL ok = d->fnGetThumbnail(a, &bits) && bits && m_hDrawDib &&
                        DrawDibDraw(m_hDrawDib, hdc, r.left, r.top, m_nDrawnWidth, m_nDrawnHeight,
                                    &d->m_thumbHeader, bits, 0, 0, d->m_nThumbWidth, d->m_nThumbHeight, 0x200);
        // After a failure the rest of the update area is filled and nothing is invalidated, so a
        // picture that cannot be drawn does not cause an endless run of paints.
        if (!ok) {
            RECT rest = update;
            rest.left = std::max(rest.left, r.left);
            ::FillRect(hdc, &rest, ::GetSysColorBrush(COLOR_BTNFACE));
            // With display kind 3 the toggle lets only every other failure show a message,
            // beginning with the first. For other kinds the test stops early, so each failure is
            // shown and the toggle is untouched.
            static int s_toggle = 0;
            int kind = 0, bits2 = 0;
            disp32GetDevInfo(&kind, &bits2);
            if (kind != 3 || (s_toggle ^= 1))
                zlShowErrMessage(m_hWnd);
            return;
        }
        ++m_nDrawn;
        // The cells right of this one come in the next paints.
        RECT next = update;
        // For the first cell next.left is inner.left + pitch. BeginPaint has already validated the
        // old area, so the area invalidated here survives EndPaint and brings the next WM_PAINT.
        next.left = inner.left + ((a - s.firstVisible) / s.step + 1) * s.pitch();
        if (next.left < next.right)
            ::InvalidateRect(m_hWnd, &next, FALSE);
        return;
    }
}

LRESULT CThumbStrip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        m_hDrawDib = DrawDibOpen();
        // Returning -1 makes the window creation fail, and with it CFrameStripBar::Create.
        if (!m_hDrawDib)
            return -1;
        break;
    case WM_DISPLAYCHANGE:
        // The DrawDib handle is tied to the display format, so it is opened anew. If that fails
        // the handle is null, which fnPaint tests before drawing.
        if (m_hDrawDib)
            DrawDibClose(m_hDrawDib);
        m_hDrawDib = DrawDibOpen();
        Invalidate(FALSE);
        break;
    case FRB_COMMNOTIFY:
        if (HIWORD(wParam) == 18)
            Invalidate(FALSE);
        return 0;
    case WM_NCHITTEST:
        // With no view and the left button down, the hit passes to the window beneath, so the
        // press reaches the bar instead of the empty strip.
        if (!fnView() && (::GetKeyState(VK_LBUTTON) & 0x8000))
            return HTTRANSPARENT;
        break;
    case WM_FRB_DOCVIEW:
        if (lParam && wParam && fnView()) {
            fnFit();
            // Cleared at once, because fnPaint replaces one cell at a time and pictures of the
            // previous document would otherwise stay visible until their turn came.
            if (HDC dc = ::GetDC(m_hWnd)) {
                RECT client{};
                GetClientRect(&client);
                ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
                ::ReleaseDC(m_hWnd, dc);
            }
        }
        Invalidate(FALSE);
        return 0;
    case WM_FRB_FRAMES: {
        const auto* n = reinterpret_cast<const FrbFramesNotice*>(lParam);
        if (!n || n->pDoc != fnDoc())
            return 0;
        // Only the cells of the changed frames are repainted. The loop is cut to the visible
        // range, and frames that fall between two cells give an empty rectangle and are skipped.
        if (n->nKind == 1) {
            for (int f = std::max(n->nFrame, int(m_state.firstVisible));
                 f < n->nFrame + n->nCount && f <= m_state.lastVisible; ++f) {
                const RECT r = fnCellRect(f);
                if (r.right > r.left)
                    ::InvalidateRect(m_hWnd, &r, FALSE);
            }
        } else if (n->nKind >= 2 && n->nKind <= 4) {
            Invalidate(FALSE);
        }
        return 0;
    }
    default:
        break;
    }
    return CStripCtrl::WindowProc(message, wParam, lParam);
}

void CFrameStrip::fnContextMenu(POINT screen) {
    HMENU menu = ::LoadMenuA(Get_FBRC_InstanceHandle(), MAKEINTRESOURCEA(112));
    if (!menu)
        return;
    HMENU popup = ::GetSubMenu(menu, 0);
    CFrbView* v = fnView();
    CFrbDoc* d = v ? v->GetDocument() : nullptr;
    if (!v || Plays(v)) {
        ::EnableMenuItem(popup, 0, MF_BYPOSITION | MF_GRAYED);
        ::EnableMenuItem(popup, 1, MF_BYPOSITION | MF_GRAYED);
    } else if (!d || d->m_cues.empty()) {
        ::EnableMenuItem(popup, 1, MF_BYPOSITION | MF_GRAYED);
    }
    ::CheckMenuItem(::GetSubMenu(popup, 2), UINT(m_nSizeMode), MF_BYPOSITION | MF_CHECKED);
    ::CheckMenuItem(::GetSubMenu(popup, 3), UINT(m_nStepMode), MF_BYPOSITION | MF_CHECKED);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND, so the
    // command runs after the menu has been destroyed. Zero means that nothing was chosen.
    const UINT id = UINT(::TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, 0, m_hWnd,
                                          nullptr));
    ::DestroyMenu(menu);
    if (id)
        fnCommand(id);
}

void CFrameStrip::fnCommand(UINT nId) {
    CFrbView* v = fnView();
    CFrbDoc* d = v ? v->GetDocument() : nullptr;
    if (nId >= 35001 && nId <= 35005) {
        // Indexed by nId - 35001, so the order must match the menu ids. The view carries out these
        // commands.
        static const UINT commands[] = {33334, 33306, 33307, 33335, 33321};
        if (v)
            v->SendMessage(WM_COMMAND, commands[nId - 35001], 0);
        return;
    }
    if (nId >= 35011 && nId <= 35014) {
        if (!v || !d || d->m_cues.empty())
            return;
        const std::vector<FrbCue>& cues = d->m_cues;
        const int cur = v->m_nCurFrame;
        int target = -1;
        if (nId == 35011) {
            // If the first cue lies before the document's first frame, the first cue inside the
            // document is taken. With frames 10 to 50 and cues at 3, 12 and 40 the target is 12.
            // If no cue is inside, the loop ends with the last one.
            if (cues.front().nFrame >= d->m_nFirst) {
                target = cues.front().nFrame;
            } else {
                for (const FrbCue& c : cues) {
                    target = c.nFrame;
                    if (c.nFrame >= d->m_nFirst && c.nFrame <= d->m_nLast)
                        break;
                }
            }
        } else if (nId == 35012) {
            // Finds the last cue before the current frame. With cues at 5, 12 and 30 and the
            // current frame 12 the target is 5. This and the search for the next cue rely on the
            // list being in ascending frame order.
            for (size_t i = 0; i < cues.size() && cues[i].nFrame < cur; ++i)
                target = cues[i].nFrame;
        } else if (nId == 35013) {
            for (const FrbCue& c : cues)
                if (c.nFrame > cur) {
                    target = c.nFrame;
                    break;
                }
        } else {
            target = cues.back().nFrame;
        }
        if (target >= 0)
            v->fnGoToFrame(target, TRUE);
        return;
    }
    if (nId >= 35021 && nId <= 35024) {
        m_nSizeMode = int(nId - 35021);
        // The full box of the mode is set first, so the strip has a valid size even without a
        // document. With a view, fnFit then replaces it with the size that suits the picture.
        const SIZE box = StripBoxForMode(m_nSizeMode);
        m_state.cellWidth = m_state.thumbWidth = m_nDrawnWidth = box.cx;
        m_state.cellHeight = m_state.thumbHeight = m_nDrawnHeight = box.cy;
        fnNotify(STRIPN_STATECHANGED);
        if (v)
            fnFit();
        if (CFrameWnd* frame = GetParentFrame())
            frame->RecalcLayout();
        return;
    }
    if (nId >= 35031 && nId <= 35040) {
        m_nStepMode = int(nId - 35031);
        m_state.step = StripStepForMode(m_nStepMode);
        fnNotify(STRIPN_STATECHANGED);
        if (CWnd* bar = GetParent()) {
            RECT client{};
            bar->GetClientRect(&client);
            // A new step changes the layout but not the window's size, so no WM_SIZE would come by
            // itself. It is sent with the present size to make the bar run fnLayout.
            bar->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
            bar->Invalidate(FALSE);
        }
    }
}

LRESULT CFrameStrip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: {
        CStripCtrl::WindowProc(message, wParam, lParam);
        CFrbView* v = fnView();
        if (!v)
            return 0;
        v->fnFinishPending(TRUE);
        // Sets only this control's copy. The notification makes the bar read it back and move the
        // view to that frame.
        m_state.current = m_state.cellFrameAt(std::max(0, int(PointOf(lParam).x)));
        fnNotify(STRIPN_GOTOFRAME);
        return 0;
    }
    case WM_CONTEXTMENU: {
        POINT pt = PointOf(lParam);
        // The position -1, -1 means that the menu was asked for from the keyboard. It then opens
        // at the control's top left corner.
        if (pt.x == -1 && pt.y == -1) {
            pt = POINT{0, 0};
            ClientToScreen(&pt);
        }
        fnContextMenu(pt);
        return 0;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == 0 && LOWORD(wParam) >= 35001 && LOWORD(wParam) <= 35040) {
            fnCommand(LOWORD(wParam));
            return 0;
        }
        break;
    default:
        break;
    }
    return CThumbStrip::WindowProc(message, wParam, lParam);
}

// ---- the scroll bar ---------------------------------------------------------------------

RECT CStripScrollBar::fnBarRect() const {
    return fnInner();
}

// Works out both rectangles from the current state and invalidates the old and new places
// together, so no trace of the old position remains. The marker's area is widened by 10 pixels
// because fnPaint draws the flag 6 pixels to the right of its left edge, whatever the width of the
// rectangle.
void CStripScrollBar::fnRecompute() {
    const RECT r = fnBarRect();
    const int m = ::GetSystemMetrics(SM_CXHSCROLL);
    const RECT oldThumb = m_rcThumb, oldMarker = m_rcMarker;
    m_rcThumb = StripThumbRect(m_state, r, m);
    m_rcMarker = StripMarkerRect(m_state, r, m);
    RECT a, b;
    ::UnionRect(&a, &oldThumb, &m_rcThumb);
    ::UnionRect(&b, &oldMarker, &m_rcMarker);
    ::InflateRect(&b, 10, 0);
    ::InvalidateRect(m_hWnd, &a, FALSE);
    ::InvalidateRect(m_hWnd, &b, FALSE);
}

void CStripScrollBar::fnPaint(HDC hdc, const RECT&) {
    RECT client{};
    GetClientRect(&client);
    ::DrawEdge(hdc, &client, EDGE_SUNKEN, BF_RECT);
    const RECT r = fnBarRect();
    ::IntersectClipRect(hdc, r.left, r.top, r.right, r.bottom);
    // Alternating bits 01010101 and 10101010 give a checkerboard of single pixels. Each row is a
    // WORD because CreateBitmap expects rows aligned to 16 bits, of which 8 are used here.
    static const WORD rows[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    HBITMAP pattern = ::CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH halftone = pattern ? ::CreatePatternBrush(pattern) : nullptr;
    ::SetBrushOrgEx(hdc, 0, 0, nullptr);
    ::FillRect(hdc, &r, halftone ? halftone : ::GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    if (fnView()) {
        HBRUSH red = ::CreateSolidBrush(kRed);
        POINT pts[3];
        FlagPoints(m_rcMarker.left, 2, pts);
        FillTriangle(hdc, pts, red);
        HPEN green = ::CreatePen(PS_SOLID, 1, kGreen);
        HGDIOBJ oldPen = ::SelectObject(hdc, green);
        HGDIOBJ oldBrush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
        ::Rectangle(hdc, m_rcThumb.left, m_rcThumb.top, m_rcThumb.right, m_rcThumb.bottom);
        ::SelectObject(hdc, oldBrush);
        ::SelectObject(hdc, oldPen);
        ::DeleteObject(green);
        RECT inside = m_rcThumb;
        ::InflateRect(&inside, -1, -1);
        ::FillRect(hdc, &inside, ::GetSysColorBrush(COLOR_BTNSHADOW));
        // The flag is drawn again because the fill of the thumb may have covered it.
        FillTriangle(hdc, pts, red);
        ::DeleteObject(red);
    }
    if (halftone)
        ::DeleteObject(halftone);
    if (pattern)
        ::DeleteObject(pattern);
}

LRESULT CStripScrollBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        fnRecompute();
        break;
    case WM_LBUTTONDOWN: {
        CStripCtrl::WindowProc(message, wParam, lParam);
        CFrbView* v = fnView();
        if (!v)
            return 0;
        v->fnFinishPending(TRUE);
        const POINT pt = PointOf(lParam);
        const RECT r = fnBarRect();
        const bool paging = (wParam & (MK_CONTROL | MK_SHIFT)) != 0;
        const bool control = (wParam & MK_CONTROL) != 0;
        if (InRect(m_rcThumb, pt)) {
            SetCapture();
            m_bDragging = TRUE;
            // Keeps the distance from the pointer to the thumb's left edge, so the thumb does not
            // jump when grabbed. Thumb at 40 and press at 47 give -7; a move to 60 then puts the
            // left edge at 53.
            m_nOffset = m_rcThumb.left - pt.x;
            return 0;
        }
        const int w = r.right - r.left;
        // Right of the thumb's left edge the clicked frame becomes the last visible one: frame 50
        // with a span of 10 gives 50 - 10 + 1 = 41. Left of it, the clicked frame becomes the
        // first. With Ctrl or Shift held the strip moves by pages instead.
        if (pt.x >= m_rcThumb.left)
            m_state.firstVisible = paging ? StripPageRight(m_state, control)
                                          : StripScrollFrameAt(m_state, pt.x - r.left, w, false) -
                                                m_state.visibleSpan + 1;
        else
            m_state.firstVisible =
                paging ? StripPageLeft(m_state, control) : StripScrollFrameAt(m_state, pt.x - r.left, w, false);
        // Sent before fnRecompute, because the bar writes the recalculated state back into this
        // control and the rectangles have to be based on that.
        fnNotify(STRIPN_STATECHANGED);
        fnRecompute();
        fnNotify(STRIPN_REPAINT);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!m_bDragging || ::GetCapture() != m_hWnd || !fnView())
            return 0;
        const RECT r = fnBarRect();
        const int x = PointOf(lParam).x + m_nOffset - r.left;
        const int first = m_state.clampFirst(StripScrollFrameAt(m_state, x, r.right - r.left, true));
        // Several pixels can stand for one frame, so the whole bar is redrawn only when the first
        // visible frame really changes.
        if (first != m_state.firstVisible) {
            m_state.firstVisible = first;
            fnNotify(STRIPN_STATECHANGED);
            fnRecompute();
            if (CWnd* bar = GetParent())
                bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            fnNotify(STRIPN_REPAINT);
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        m_bDragging = FALSE;
        return 0;
    case WM_SETCURSOR: {
        if (!fnView())
            break;
        POINT pt;
        ::GetCursorPos(&pt);
        ::ScreenToClient(m_hWnd, &pt);
        if (InRect(m_rcThumb, pt)) {
            ::SetCursor(SizeCursor());
            return TRUE;
        }
        break;
    }
    case WM_FRB_DOCVIEW:
        fnRecompute();
        return 0;
    case WM_FRB_FRAME: {
        // A change of the current frame moves only the marker, so the thumb is neither
        // recalculated nor invalidated.
        const RECT r = fnBarRect();
        const RECT old = m_rcMarker;
        m_rcMarker = StripMarkerRect(m_state, r, ::GetSystemMetrics(SM_CXHSCROLL));
        RECT u;
        ::UnionRect(&u, &old, &m_rcMarker);
        ::InflateRect(&u, 10, 0);
        ::InvalidateRect(m_hWnd, &u, FALSE);
        return 0;
    }
    default:
        break;
    }
    return CStripCtrl::WindowProc(message, wParam, lParam);
}

// ---- the bar ---------------------------------------------------------------------------

CFrameStripBar::CFrameStripBar() : CFrbStandInBar("framestrip") {
    // Until a view is followed the strip stands for an empty range, from frame 1 to the largest
    // frame number allowed.
    m_state.frameCount = m_state.lastFrame = FrbMaxFrames();
    m_state.firstFrame = 1;
    m_state.current = 1;
    m_state.firstVisible = 1;
    m_state.fnRecalc();
}

BOOL CFrameStripBar::Create(CFrameWnd* pFrame, UINT nId) {
    CConfig& c = FrbConfig();
    const int screen = ::GetSystemMetrics(SM_CXSCREEN);
    const int cellsDefault = StripDefaultCells(screen);
    // The stored values are clamped because they select a mode and set the number of cells; a
    // damaged settings entry must not lead outside the known modes.
    m_strip.m_nSizeMode = std::clamp(c.fnGetInt(FRB_SEC_FRAMESTRIP, "SizeMode", 1), 0, kStripSizeModes - 1);
    m_strip.m_nStepMode = std::clamp(c.fnGetInt(FRB_SEC_FRAMESTRIP, "ZoomMode", 0), 0, kStripStepModes - 1);
    m_state.cellCount = std::clamp(c.fnGetInt(FRB_SEC_FRAMESTRIP, "PreviewCell", cellsDefault), 1, 200);
    const SIZE box = StripBoxForMode(m_strip.m_nSizeMode);
    m_state.cellWidth = m_state.thumbWidth = m_strip.m_nDrawnWidth = box.cx;
    m_state.cellHeight = m_state.thumbHeight = m_strip.m_nDrawnHeight = box.cy;
    m_state.step = StripStepForMode(m_strip.m_nStepMode);
    m_state.frameCount = FrbMaxFrames();
    // The state is complete before the window is created, since layout calls during creation
    // already read it. The controls get their copies from fnRecalc at the end.
    m_state.fnRecalc();

    const DWORD tips = g_bFrbToolTip ? CBRS_TOOLTIPS : 0;
    if (!CzDialogBar::Create(pFrame, nId, WS_CHILD | CBRS_BOTTOM | CBRS_BORDER_3D | CBRS_FLYBY | CBRS_SIZE_DYNAMIC | tips,
                             nId))
        return FALSE;
    EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    const std::string title = FrbString(20009);
    if (title.empty()) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 5, 1);
        return FALSE;
    }
    SetWindowText(title.c_str());
    if (!m_ruler.fnCreate(this, IDC_STRIP_RULER, 0) || !m_range.fnCreate(this, IDC_STRIP_RANGE, WS_EX_NOPARENTNOTIFY) ||
        !m_cues.fnCreate(this, IDC_STRIP_CUES, WS_EX_NOPARENTNOTIFY) ||
        !m_strip.fnCreate(this, IDC_STRIP_THUMBS, WS_EX_NOPARENTNOTIFY) ||
        !m_scroll.fnCreate(this, IDC_STRIP_SCROLL, 0)) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 3, 1);
        // Destroying the bar also destroys the controls made so far. g_strip has not been set yet,
        // so no one can reach the half-built bar.
        DestroyWindow();
        return FALSE;
    }
    g_strip = this;
    fnRecalc();
    fnLayout();
    return TRUE;
}

int StripDefaultCells(int nScreenWidth) {
    // Only the exact widths 640 and 800 have their own counts. Any other width, smaller or larger,
    // gives 15.
    return nScreenWidth == 640 ? 9 : nScreenWidth == 800 ? 11 : 15;
}

void CFrameStripBar::fnSaveSettings(CConfig& c) {
    // Settings may be saved after the window has gone. The values that WM_DESTROY put aside are
    // written then.
    const bool live = m_hWnd != nullptr;
    c.fnWriteInt(FRB_SEC_FRAMESTRIP, "PreviewCell", live ? m_state.cellCount : m_nSavedCells);
    c.fnWriteInt(FRB_SEC_FRAMESTRIP, "SizeMode", live ? m_strip.m_nSizeMode : m_nSavedSizeMode);
    c.fnWriteInt(FRB_SEC_FRAMESTRIP, "ZoomMode", live ? m_strip.m_nStepMode : m_nSavedStepMode);
}

// fitWidth may change the cell count to suit the screen. The new count is pushed to the controls
// only if it differs, since layout calls this often.
int CFrameStripBar::fnFitWidth(int n) {
    const int before = m_state.cellCount;
    const int w = m_state.fitWidth(n, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CXFRAME));
    if (m_state.cellCount != before)
        fnRecalc();
    return w;
}

CSize CFrameStripBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    // Floating, the frame's sizing borders hold the bar: it is a whole
    // number of cells wide.
    const int border = IsFloating() ? 0 : 4;
    // The height is the thumbnail's plus 52 pixels, so a thumbnail height of 60 gives 112.
    // fnFitWidth may alter cellCount, so this call can change the state as well as measure it.
    m_sizeDefault = CSize(fnFitWidth(m_state.cellCount) + border, m_state.thumbHeight + 48 + 4);
    return CzDialogBar::CalcFixedLayout(bStretch, bHorz);
}

INT_PTR CFrameStripBar::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    if (!FrbActiveView() || !m_strip.m_hWnd)
        return -1;
    RECT r{};
    ::GetWindowRect(m_strip.m_hWnd, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ::ScreenToClient(m_hWnd, &tl);
    ::ScreenToClient(m_hWnd, &br);
    if (point.x < tl.x || point.x >= br.x || point.y < tl.y || point.y >= br.y)
        return -1;
    if (pTI) {
        // The tool is registered for the thumbnail window, so its rectangle is in that window's
        // client coordinates. The text is asked for when needed, and CStripCtrl::WindowProc passes
        // that request back to the bar.
        pTI->hwnd = m_strip.m_hWnd;
        pTI->uId = IDC_STRIP_THUMBS;
        ::GetClientRect(m_strip.m_hWnd, &pTI->rect);
        pTI->lpszText = LPSTR_TEXTCALLBACKA;
    }
    return IDC_STRIP_THUMBS;
}

// The one place that hands the master state to the controls. It overwrites their copies, so a
// change made in a control is lost unless fnChildCommand has read it back first.
void CFrameStripBar::fnRecalc() {
    m_state.fnRecalc();
    for (CWnd* w : std::initializer_list<CWnd*>{&m_ruler, &m_range, &m_cues, &m_strip, &m_scroll})
        if (w->m_hWnd)
            w->SendMessage(WM_STRIP_SETSTATE, 0, reinterpret_cast<LPARAM>(&m_state));
}

void CFrameStripBar::fnLayout() {
    // The scroll bar is created last, so its handle shows that all five controls exist. WM_SIZE
    // can arrive earlier, while the bar itself is being created.
    if (!m_scroll.m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    const StripLayout l = StripLayoutFor(m_state, client.right - client.left, FrbActiveView() != nullptr);
    const struct {
        CWnd* w;
        RECT r;
    } places[] = {{&m_ruler, l.ruler}, {&m_range, l.range}, {&m_cues, l.cues}, {&m_strip, l.strip},
                  {&m_scroll, l.scroll}};
    for (const auto& p : places)
        ::SetWindowPos(p.w->m_hWnd, nullptr, p.r.left, p.r.top, std::max(0, int(p.r.right - p.r.left)),
                       std::max(0, int(p.r.bottom - p.r.top)), SWP_NOACTIVATE | SWP_NOZORDER);
    m_scroll.fnRecompute();
}

void CFrameStripBar::fnRepaint(std::initializer_list<CWnd*> wnds) {
    for (CWnd* w : wnds)
        if (w->m_hWnd)
            w->Invalidate(FALSE);
}

void CFrameStripBar::fnFollowView(CFrbView* pView, BOOL bDocument) {
    if (pView && pView->GetDocument()) {
        CFrbDoc* d = pView->GetDocument();
        // A view without a current frame is shown at the document's first frame.
        m_state.current = pView->m_nCurFrame == FRB_NO_FRAME ? d->m_nFirst : pView->m_nCurFrame;
        if (bDocument) {
            m_state.firstFrame = d->m_nFirst;
            // At least one frame, so a document whose last frame lies before its first still gives
            // a usable state.
            m_state.frameCount = std::max(1, d->m_nLast - d->m_nFirst + 1);
        }
        // Restores the position saved on the document when its view was deactivated, but never
        // before the first frame.
        m_state.firstVisible = std::max(d->m_nStripPos, int(m_state.firstFrame));
    } else {
        m_state.current = 1;
        m_state.frameCount = FrbMaxFrames();
        m_state.firstFrame = 1;
        m_state.firstVisible = 1;
    }
    fnRecalc();
    fnLayout();
}

void CFrameStripBar::fnChildCommand(UINT nId, int nCode) {
    CWnd* child = GetDlgItem(int(nId));
    auto readBack = [&] {
        if (child)
            child->SendMessage(WM_STRIP_GETSTATE, 0, reinterpret_cast<LPARAM>(&m_state));
    };
    switch (nCode) {
    case STRIPN_STATECHANGED:
        // The sender's state has to be read before fnRecalc, which would otherwise overwrite the
        // change with the bar's old values. No repaint follows here; a sender that needs one also
        // sends STRIPN_REPAINT.
        readBack();
        fnRecalc();
        break;
    case STRIPN_GOTOFRAME:
        readBack();
        if (CFrbView* v = FrbActiveView())
            v->fnGoToFrame(m_state.current, TRUE);
        break;
    case STRIPN_REPAINT:
        fnRepaint({&m_ruler, &m_range, &m_cues, &m_strip});
        break;
    case STRIPN_SCROLLED:
        readBack();
        fnRecalc();
        fnRepaint({&m_ruler, &m_range, &m_cues, &m_strip});
        m_scroll.fnRecompute();
        m_scroll.Invalidate(FALSE);
        break;
    default:
        break;
    }
}

LRESULT CFrameStripBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) >= IDC_STRIP_RULER && LOWORD(wParam) <= IDC_STRIP_SCROLL && HIWORD(wParam) >= 1 &&
            HIWORD(wParam) <= 4) {
            fnChildCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        }
        break;
    case WM_SIZE: {
        const LRESULT r = CFrbStandInBar::WindowProc(message, wParam, lParam);
        fnLayout();
        return r;
    }
    case WM_DESTROY:
        // Kept because fnSaveSettings can run when the window no longer exists.
        m_nSavedCells = m_state.cellCount;
        m_nSavedSizeMode = m_strip.m_nSizeMode;
        m_nSavedStepMode = m_strip.m_nStepMode;
        if (g_strip == this)
            g_strip = nullptr;
        break;
    case WM_FRB_DOCVIEW: {
        CFrbStandInBar::WindowProc(message, wParam, lParam);
        CFrbView* v = lParam ? reinterpret_cast<CFrbView*>(lParam) : nullptr;
        // The state is updated and pushed before the notice goes to the controls, since their
        // handlers read m_state when it arrives.
        fnFollowView(v, wParam != 0);
        m_cues.Invalidate(FALSE);
        for (CWnd* w : std::initializer_list<CWnd*>{&m_ruler, &m_strip, &m_scroll, &m_range})
            if (w->m_hWnd)
                w->SendMessage(message, wParam, lParam);
        return 0;
    }
    case WM_FRB_ACTIVATE:
        // A view that loses the focus keeps its strip position.
        if (!wParam && lParam)
            if (CFrbDoc* d = reinterpret_cast<CFrbView*>(lParam)->GetDocument())
                d->m_nStripPos = m_state.firstVisible;
        break;
    case WM_FRB_FRAME: {
        CFrbStandInBar::WindowProc(message, wParam, lParam);
        auto* v = reinterpret_cast<CFrbView*>(lParam);
        if (v && v == FrbActiveView() && v->GetDocument()) {
            m_state.current = v->m_nCurFrame;
            v->GetDocument()->fnFlushFrameNotify(TRUE);
        }
        // Pushed first, so the ruler and the scroll bar, which mark the current frame, find it in
        // their state when the notice reaches them.
        fnRecalc();
        for (CWnd* w : std::initializer_list<CWnd*>{&m_ruler, &m_scroll})
            if (w->m_hWnd)
                w->SendMessage(message, wParam, lParam);
        return 0;
    }
    case WM_FRB_FRAMES: {
        CFrbStandInBar::WindowProc(message, wParam, lParam);
        const auto* n = reinterpret_cast<const FrbFramesNotice*>(lParam);
        CFrbView* v = FrbActiveView();
        if (!n || !v || n->pDoc != v->GetDocument())
            return 0;
        // When frames were added or removed, the first frame, the count and the current frame are
        // all read again, and the layout follows. For other kinds the state stands and only the
        // thumbnails and the range bar are told.
        if (n->nKind >= 2 && n->nKind <= 4) {
            CFrbDoc* d = n->pDoc;
            m_state.current = v->m_nCurFrame;
            m_state.firstFrame = d->m_nFirst;
            m_state.frameCount = std::max(1, d->m_nLast - d->m_nFirst + 1);
            fnRecalc();
            fnLayout();
            fnRepaint({&m_ruler, &m_cues, &m_scroll});
            m_scroll.fnRecompute();
        }
        for (CWnd* w : std::initializer_list<CWnd*>{&m_strip, &m_range})
            if (w->m_hWnd)
                w->SendMessage(message, wParam, lParam);
        return 0;
    }
    case WM_FRB_CUES:
        CFrbStandInBar::WindowProc(message, wParam, lParam);
        m_cues.Invalidate(FALSE);
        return 0;
    default:
        break;
    }
    return CFrbStandInBar::WindowProc(message, wParam, lParam);
}
