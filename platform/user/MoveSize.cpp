// The move and size loop: while a caption or a frame edge is dragged (or
// SC_MOVE / SC_SIZE is chosen from the keyboard) the window follows the
// mouse or the arrow keys, within the limits WM_GETMINMAXINFO gives. The
// window is moved as it goes; Esc puts it back where it was.

#include <algorithm>

#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Modal.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternal.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

namespace {

// Steps of the arrow keys, in pixels.
constexpr int kKeyStep = 8;

struct MoveSizeState {
    HWND hwnd = nullptr;
    bool moving = true;
    int edge = 0;       // WMSZ_* while sizing; 0 until an arrow key picks one
    bool mouse = false; // started by a press on the caption or frame
    RECT start{};       // window rectangle in its parent's client coordinates
    POINT startPoint{}; // screen
    POINT point{};      // screen, where the tracking stands
    MINMAXINFO limits{};
    bool done = false;
    bool cancelled = false;
};

MoveSizeState* g_running = nullptr;

bool HasLeft(int e) {
    return e == WMSZ_LEFT || e == WMSZ_TOPLEFT || e == WMSZ_BOTTOMLEFT;
}
bool HasRight(int e) {
    return e == WMSZ_RIGHT || e == WMSZ_TOPRIGHT || e == WMSZ_BOTTOMRIGHT;
}
bool HasTop(int e) {
    return e == WMSZ_TOP || e == WMSZ_TOPLEFT || e == WMSZ_TOPRIGHT;
}
bool HasBottom(int e) {
    return e == WMSZ_BOTTOM || e == WMSZ_BOTTOMLEFT || e == WMSZ_BOTTOMRIGHT;
}

// Where the parent's client area is on the screen (WM_MOVING and WM_SIZING
// give screen rectangles; a child's rectangle is kept in its parent's).
POINT ParentOrigin(HWND hwnd) {
    Window* w = Get(hwnd);
    return w && w->parent ? ClientOriginOnScreen(w->parent) : POINT{0, 0};
}

// The rectangle the window should have with the tracking at `point`.
RECT Proposed(const MoveSizeState& st) {
    int dx = st.point.x - st.startPoint.x, dy = st.point.y - st.startPoint.y;
    RECT r = st.start;
    if (st.moving) {
        OffsetRect(&r, dx, dy);
        return r;
    }
    if (HasLeft(st.edge))
        r.left += dx;
    if (HasRight(st.edge))
        r.right += dx;
    if (HasTop(st.edge))
        r.top += dy;
    if (HasBottom(st.edge))
        r.bottom += dy;
    // The limits hold on the edge that is dragged.
    const MINMAXINFO& m = st.limits;
    int width = std::clamp<int>(r.right - r.left, m.ptMinTrackSize.x,
                                std::max(m.ptMinTrackSize.x, m.ptMaxTrackSize.x));
    int height = std::clamp<int>(r.bottom - r.top, m.ptMinTrackSize.y,
                                 std::max(m.ptMinTrackSize.y, m.ptMaxTrackSize.y));
    if (HasLeft(st.edge))
        r.left = r.right - width;
    else
        r.right = r.left + width;
    if (HasTop(st.edge))
        r.top = r.bottom - height;
    else
        r.bottom = r.top + height;
    return r;
}

// Moves or sizes the window to follow the tracking point; the program sees
// the rectangle first (WM_MOVING / WM_SIZING) and may change it.
void Follow(MoveSizeState& st) {
    RECT r = Proposed(st);
    POINT o = ParentOrigin(st.hwnd);
    RECT screen = r;
    OffsetRect(&screen, o.x, o.y);
    SendMessageA(st.hwnd, st.moving ? WM_MOVING : WM_SIZING, st.moving ? 0 : static_cast<WPARAM>(st.edge),
                 reinterpret_cast<LPARAM>(&screen));
    Window* w = Get(st.hwnd);
    if (!w)
        return;
    r = screen;
    OffsetRect(&r, -o.x, -o.y);
    if (EqualRect(&r, &w->rect))
        return;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (st.moving ? SWP_NOSIZE : 0);
    SetWindowPos(st.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
}

// An arrow key: sizing from the keyboard picks its edge with the first one.
void ArrowKey(MoveSizeState& st, UINT key) {
    int dx = key == VK_LEFT ? -kKeyStep : key == VK_RIGHT ? kKeyStep : 0;
    int dy = key == VK_UP ? -kKeyStep : key == VK_DOWN ? kKeyStep : 0;
    if (!st.moving && st.edge == 0)
        st.edge = key == VK_LEFT    ? WMSZ_LEFT
                  : key == VK_RIGHT ? WMSZ_RIGHT
                  : key == VK_UP    ? WMSZ_TOP
                                    : WMSZ_BOTTOM;
    st.point.x += dx;
    st.point.y += dy;
    Follow(st);
}

void HandleMessage(MoveSizeState& st, MSG& msg) {
    switch (msg.message) {
    case WM_MOUSEMOVE:
        if (st.moving || st.edge) {
            st.point = msg.pt;
            Follow(st);
        }
        return;
    case WM_LBUTTONUP:
        if (st.mouse) {
            st.point = msg.pt;
            Follow(st);
            st.done = true;
        }
        return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // From the keyboard a click ends the loop where it stands.
        if (!st.mouse)
            st.done = true;
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        switch (msg.wParam) {
        case VK_ESCAPE:
            st.cancelled = true;
            st.done = true;
            return;
        case VK_RETURN:
            st.done = true;
            return;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            ArrowKey(st, static_cast<UINT>(msg.wParam));
            return;
        default:
            return;
        }
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
        // Input belongs to the loop while it runs.
        return;
    default:
        DispatchMessageA(&msg);
        return;
    }
}

} // namespace

namespace kn::user {

bool RunMoveSizeLoop(Window* w, WPARAM command, LPARAM lParam) {
    if (!w || g_running)
        return false;
    HWND hwnd = w->hwnd;
    UINT kind = static_cast<UINT>(command) & 0xFFF0;
    UINT code = static_cast<UINT>(command) & 0x000F;
    // A minimised or maximised window keeps its place; only a sizing frame sizes.
    if (w->style & (WS_MINIMIZE | WS_MAXIMIZE))
        return false;
    if (kind == SC_SIZE && !(w->style & WS_THICKFRAME))
        return false;
    MoveSizeState st;
    st.hwnd = hwnd;
    st.moving = kind == SC_MOVE;
    st.edge = st.moving ? 0 : static_cast<int>(code);
    st.mouse = st.moving ? code == HTCAPTION : code != 0;
    st.start = w->rect;
    if (st.mouse)
        st.startPoint = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    else
        GetCursorPos(&st.startPoint);
    st.point = st.startPoint;
    if (!st.moving) {
        DefaultMinMax(w, &st.limits);
        SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&st.limits));
        if (!IsWindow(hwnd))
            return false;
    }
    SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    if (!IsWindow(hwnd))
        return false;
    SetCapture(hwnd);
    g_running = &st;
    kn::ModalLoop loop;
    loop.kind = kn::ModalKind::MoveSize;
    loop.window = hwnd;
    loop.owner = hwnd;
    kn::BeginModalLoop(loop);
    while (!st.done) {
        if (!IsWindow(hwnd) || GetCapture() != hwnd)
            break; // the window went, or another window took the mouse
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!kn::ModalLoopIdle(loop) && !st.done)
                WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        HandleMessage(st, msg);
    }
    loop.ended = true;
    g_running = nullptr;
    if (IsWindow(hwnd) && GetCapture() == hwnd)
        ReleaseCapture();
    if (st.cancelled && IsWindow(hwnd))
        SetWindowPos(hwnd, nullptr, st.start.left, st.start.top, st.start.right - st.start.left,
                     st.start.bottom - st.start.top, SWP_NOZORDER | SWP_NOACTIVATE);
    kn::EndModalLoop(loop, st.cancelled ? 0 : 1);
    if (IsWindow(hwnd))
        SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
    return !st.cancelled;
}

void CancelMoveSizeLoop() {
    if (g_running) {
        g_running->cancelled = true;
        g_running->done = true;
    }
}

} // namespace kn::user
