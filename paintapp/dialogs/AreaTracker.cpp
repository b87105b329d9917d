// The play-area preview's rectangle tracker.

#include "paintapp/dialogs/AreaTracker.h"

#include <algorithm>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Modal.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/User.h"

namespace {

// Per handle: x source (0 left + 1, 1 right), y source (0 top + 1, 1
// bottom), centre x, centre y, inset x, inset y, x-mirror, y-mirror.
struct HandleRow {
    int xRight, yBottom, centreX, centreY, insetX, insetY, mirrorX, mirrorY;
};
// Rows 0 to 3 are the corners clockwise from the top left, 4 to 7 the edge middles from the top. A
// middle handle is its own mirror on the axis it does not move; Track relies on this.
constexpr HandleRow kHandles[8] = {
    {0, 0, 0, 0, 0, 0, 1, 3},  {1, 0, 0, 0, -1, 0, 0, 2}, {1, 1, 0, 0, -1, -1, 3, 1}, {0, 1, 0, 0, 0, -1, 2, 0},
    {0, 0, 1, 0, 0, 0, 4, 6},  {1, 0, 0, 1, -1, 0, 7, 5}, {0, 1, 1, 0, 0, -1, 6, 4},  {0, 0, 0, 1, 0, 0, 5, 7},
};

// Indexed by HitTest's result, handles first and the inside last. All trackers share the array,
// and each constructor fills it again.
HCURSOR g_cursors[9] = {};

void LoadCursors() {
    static const int ids[9] = {AFX_IDC_TRACKNWSE, AFX_IDC_TRACKNESW, AFX_IDC_TRACKNWSE, AFX_IDC_TRACKNESW,
                               AFX_IDC_TRACKNS,   AFX_IDC_TRACKWE,   AFX_IDC_TRACKNS,   AFX_IDC_TRACKWE,
                               AFX_IDC_TRACK4WAY};
    for (int i = 0; i < 9; ++i) {
        LPCSTR name = MAKEINTRESOURCEA(ids[i]);
        g_cursors[i] = ::LoadCursorA(AfxFindResourceHandle(name, RT_GROUP_CURSOR), name);
    }
    LPCSTR move = MAKEINTRESOURCEA(30988);
    ::LoadCursorA(AfxFindResourceHandle(move, RT_GROUP_CURSOR), move);
}

// Rectangles that only touch do not overlap: one ending at 10 and one starting at 10 give false.
bool Overlaps(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

CAreaTracker::CAreaTracker() {
    LoadCursors();
}

// With the rectangle 10,20,110,80 and size 5, handle 2 is 105,75,110,80, and handle 4 starts at x
// = 11 + (110 - 5 - 11) / 2 = 58. Numbers outside 0 to 7 are clamped.
RECT CAreaTracker::GetHandleRect(int nHandle) const {
    const HandleRow& h = kHandles[std::clamp(nHandle, 0, 7)];
    const int s = m_nHandleSize;
    const int sx = h.xRight ? m_rect.right : m_rect.left + 1;
    const int sy = h.yBottom ? m_rect.bottom : m_rect.top + 1;
    const int x = sx + s * h.insetX + (m_rect.right - s - (m_rect.left + 1)) * h.centreX / 2;
    const int y = sy + s * h.insetY + (m_rect.bottom - s - (m_rect.top + 1)) * h.centreY / 2;
    return RECT{x, y, x + s, y + s};
}

// Picks the handle to test first when a small rectangle's handles overlap. Corner i of the bounds
// lies opposite handle i, so a rectangle in the bottom right corner yields handle 0, which can
// still pull it towards the free space. The edges follow the same idea.
int CAreaTracker::fnFirstHandle() const {
    const int s = m_nHandleSize;
    const RECT& b = m_bounds;
    const RECT corners[4] = {{b.right - s, b.bottom - s, b.right, b.bottom},
                             {b.left, b.bottom - s, b.left + s, b.bottom},
                             {b.left, b.top, b.left + s, b.top + s},
                             {b.right - s, b.top, b.right, b.top + s}};
    for (int i = 0; i < 4; ++i)
        if (Overlaps(corners[i], m_rect))
            return i;
    if (m_rect.bottom > b.bottom - s)
        return 4;
    if (m_rect.left < b.left + s)
        return 5;
    if (m_rect.top < b.top + s)
        return 6;
    if (m_rect.right > b.right - s)
        return 7;
    return 2;
}

// The search wraps round from the preferred handle, so 4 gives 4, 5, 6, 7, 0, 1, 2, 3, and the
// first match wins.
int CAreaTracker::HitTest(int x, int y) const {
    if (!Inside(m_rect, x, y))
        return kOutside;
    const int k = fnFirstHandle();
    for (int i = 0; i < 8; ++i) {
        const int handle = (k + i) % 8;
        if (Inside(GetHandleRect(handle), x, y))
            return handle;
    }
    return kInside;
}

// R2_NOT inverts the pixels, so a second Draw of the same rectangle erases the first; Track
// depends on that. The caller's mapping, clipping and objects come back with RestoreDC.
void CAreaTracker::Draw(HDC dc) const {
    const int saved = ::SaveDC(dc);
    ::SetMapMode(dc, MM_TEXT);
    ::SetViewportOrgEx(dc, 0, 0, nullptr);
    ::SetWindowOrgEx(dc, 0, 0, nullptr);
    ::SetROP2(dc, R2_NOT);
    ::IntersectClipRect(dc, m_bounds.left, m_bounds.top, m_bounds.right, m_bounds.bottom);
    ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    ::SelectObject(dc, ::GetStockObject(HOLLOW_BRUSH));
    ::Rectangle(dc, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
    ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
    for (int i = 0; i < 8; ++i) {
        const RECT h = GetHandleRect(i);
        // Without a pen the rectangle covers one pixel less each way.
        ::Rectangle(dc, h.left, h.top, h.right + 1, h.bottom + 1);
    }
    ::RestoreDC(dc, saved);
}

BOOL CAreaTracker::SetCursor(HWND hOwner, UINT nHitTest) const {
    if (nHitTest != HTCLIENT)
        return FALSE;
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(hOwner, &p);
    const int hit = HitTest(p.x, p.y);
    // A negative hit means outside and must be ruled out before it is used as an index.
    if (hit < 0 || !g_cursors[hit])
        return FALSE;
    ::SetCursor(g_cursors[hit]);
    return TRUE;
}

// Moving keeps the size and shifts the rectangle back: 80 to 120 in bounds ending at 100 becomes
// 60 to 100. Resizing first clamps each edge, which needs bounds in ascending order, then applies
// the minimum size.
void CAreaTracker::AdjustRect(int nHit, RECT* pRect) {
    RECT& r = *pRect;
    const RECT& b = m_bounds;
    const int mw = m_nMinWidth, mh = m_nMinHeight;
    if (nHit == kInside) {
        const int w = r.right - r.left, h = r.bottom - r.top;
        if (r.left < b.left)
            r.left = b.left;
        else if (r.right > b.right)
            r.left = b.right - w;
        if (r.top < b.top)
            r.top = b.top;
        else if (r.bottom > b.bottom)
            r.top = b.bottom - h;
        r.right = r.left + w;
        r.bottom = r.top + h;
        return;
    }
    r.left = std::clamp<LONG>(r.left, b.left, b.right);
    r.right = std::clamp<LONG>(r.right, b.left, b.right);
    r.top = std::clamp<LONG>(r.top, b.top, b.bottom);
    r.bottom = std::clamp<LONG>(r.bottom, b.top, b.bottom);
    // The edge on the handle's side gives way and the opposite one stays: with left 20 and minimum
    // width 16, a right edge dragged to 5 ends at 36.
    switch (nHit) {
    case 1:
        r.top = std::min<LONG>(r.top, r.bottom - mh);
        r.right = std::max<LONG>(r.right, r.left + mw);
        break;
    case 2:
    case 5:
    case 6:
        r.right = std::max<LONG>(r.right, r.left + mw);
        r.bottom = std::max<LONG>(r.bottom, r.top + mh);
        break;
    case 3:
        r.bottom = std::max<LONG>(r.bottom, r.top + mh);
        r.left = std::min<LONG>(r.left, r.right - mw);
        break;
    default: // 0, 4, 7
        r.left = std::min<LONG>(r.left, r.right - mw);
        r.top = std::min<LONG>(r.top, r.bottom - mh);
        break;
    }
}

// Drags until the button is released or the capture is lost, and returns TRUE only if the
// rectangle changed. The window is brought up to date first, because the first Draw in the loop
// has to erase the rectangle already on screen.
BOOL CAreaTracker::Track(HWND hOwner, int x, int y) {
    const int hit = HitTest(x, y);
    if (hit < 0 || ::GetCapture())
        return FALSE;
    const RECT start = m_rect;
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    ::SetCapture(hOwner);
    ::UpdateWindow(hOwner);
    HDC dc = ::GetDC(hOwner);
    const HandleRow& row = kHandles[hit == kInside ? 0 : hit];
    const int self = hit == kInside ? 0 : hit;
    // These point at the edges of m_rect that follow the mouse; null means the axis stays fixed,
    // as x does for handle 4. A move uses row 0, the left and top edges.
    LONG* moveX = row.mirrorX == self ? nullptr : row.xRight ? &m_rect.right : &m_rect.left;
    LONG* moveY = row.mirrorY == self ? nullptr : row.yBottom ? &m_rect.bottom : &m_rect.top;
    // The grab offset keeps the edge from jumping: grabbed at 13 with the edge at 10, a mouse at
    // 20 puts it at 17.
    const int dx = x - (moveX ? *moveX : (m_rect.left + m_rect.right) / 2);
    const int dy = y - (moveY ? *moveY : (m_rect.top + m_rect.bottom) / 2);
    // A loop of its own, which a test script can drive like any other.
    kn::ModalLoop loop;
    loop.kind = kn::ModalKind::Tracking;
    loop.window = hOwner;
    loop.owner = hOwner;
    kn::BeginModalLoop(loop);
    MSG msg{};
    while (::GetCapture() == hOwner) {
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!kn::ModalLoopIdle(loop))
                ::WaitMessage();
            continue;
        }
        // PeekMessage has removed the quit message, so it is posted again for the outer loop.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_LBUTTONUP ||
            msg.message == WM_RBUTTONDOWN)
            break;
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR)
            continue;
        if (msg.message != WM_MOUSEMOVE) {
            ::DispatchMessageA(&msg);
            continue;
        }
        // While captured, the mouse can be left of or above the window, so the words are read as
        // signed: 0xFFFB is -5.
        const int mx = static_cast<short>(LOWORD(msg.lParam)), my = static_cast<short>(HIWORD(msg.lParam));
        RECT next = m_rect;
        const RECT before = m_rect;
        if (moveX)
            *moveX = mx - dx;
        if (moveY)
            *moveY = my - dy;
        if (hit == kInside) {
            m_rect.right = m_rect.left + w;
            m_rect.bottom = m_rect.top + h;
        }
        next = m_rect;
        AdjustRect(hit, &next);
        // The new edges were written into m_rect itself; the old ones must be back before Draw can
        // erase them.
        m_rect = before;
        if (!::EqualRect(&next, &before)) {
            Draw(dc);
            m_rect = next;
            Draw(dc);
        }
    }
    loop.ended = true;
    kn::EndModalLoop(loop, 0);
    ::ReleaseDC(hOwner, dc);
    // The capture may have passed to another window by now, which must keep it.
    if (::GetCapture() == hOwner)
        ::ReleaseCapture();
    return !::EqualRect(&start, &m_rect);
}
