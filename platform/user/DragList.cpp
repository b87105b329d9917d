// Drag lists: a list box subclassed to tell its parent about drags of its
// items.

#include "platform/user/DragList.h"

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Threads.h"
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ListBox.h"

namespace {

// The window property that holds the state. Its presence is what marks a list box as already
// subclassed.
constexpr char kStateProp[] = "KnDragList";
constexpr DWORD kScrollInterval = 100; // ms between auto-scroll steps
constexpr int kMarkWidth = 8;          // the insertion arrow
constexpr int kMarkHeight = 9;

// One per drag list, tied to the window's life: MakeDragList allocates it and WM_NCDESTROY deletes
// it.
struct DragListState {
    WNDPROC oldProc = nullptr;
    bool dragging = false;
    // Has a meaning once scrolled is true; any tick count, 0 included, is a valid time.
    DWORD lastScroll = 0;
    bool scrolled = false;
    // The insertion mark drawn last, in the parent's client coordinates.
    HWND markParent = nullptr;
    RECT markRect{};
    bool markShown = false;
};

DragListState* StateOf(HWND hwnd) {
    return static_cast<DragListState*>(GetPropA(hwnd, kStateProp));
}

// Registered on first use and then kept. The parent gets the same number by registering the same
// string.
UINT DragListMessage() {
    static UINT message = RegisterWindowMessageA(DRAGLISTMSGSTRING);
    return message;
}

// Sends synchronously, so info can live on the stack and the parent's answer comes back as the
// result. Without a parent the answer is 0, which refuses a DL_BEGINDRAG. The parent may destroy
// the list box meanwhile, so callers must not rely on their state pointer afterwards.
LRESULT Notify(HWND listBox, UINT notification, POINT screen) {
    HWND parent = GetParent(listBox);
    if (!parent)
        return 0;
    DRAGLISTINFO info{notification, listBox, screen};
    return SendMessageA(parent, DragListMessage(), static_cast<WPARAM>(GetDlgCtrlID(listBox)),
                        reinterpret_cast<LPARAM>(&info));
}

POINT ScreenPoint(HWND hwnd, LPARAM lParam) {
    // The casts to short keep the sign: with the mouse captured, a point left of the client area
    // arrives as 0xFFFB and must become -5, not 65531.
    POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ClientToScreen(hwnd, &pt);
    return pt;
}

void EndDrag(HWND hwnd, DragListState* st, UINT notification, POINT screen) {
    // Cleared before the capture is released, because the release sends WM_CAPTURECHANGED back to
    // DragListProc, which would otherwise report DL_CANCELDRAG ahead of the real ending.
    st->dragging = false;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    Notify(hwnd, notification, screen);
}

LRESULT CALLBACK DragListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DragListState* st = StateOf(hwnd);
    if (!st)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // Copied out so that the original procedure can still be called after the state is gone.
    WNDPROC oldProc = st->oldProc;
    switch (message) {
    case WM_LBUTTONDOWN: {
        // The list box selects the item first: the drag moves the selection.
        LRESULT r = CallWindowProcA(oldProc, hwnd, message, wParam, lParam);
        // Looked up anew after each call that runs foreign code, since the window may have been
        // destroyed and its state deleted in it.
        st = StateOf(hwnd);
        if (st && Notify(hwnd, DL_BEGINDRAG, ScreenPoint(hwnd, lParam))) {
            st = StateOf(hwnd);
            if (!st)
                return r;
            // Taking the capture again ends the list box's own tracking.
            if (GetCapture() == hwnd)
                ReleaseCapture();
            // Set after the release above, so that losing the list box's own capture doesn't count
            // as a cancelled drag.
            st->dragging = true;
            st->scrolled = false;
            SetCapture(hwnd);
        }
        return r;
    }
    case WM_MOUSEMOVE:
        if (st->dragging) {
            // The answer picks the cursor; DL_CURSORSET and unknown values leave it as it is. The
            // move is kept from the list box, so its selection stays put.
            LRESULT cursor = Notify(hwnd, DL_DRAGGING, ScreenPoint(hwnd, lParam));
            if (cursor == DL_STOPCURSOR)
                SetCursor(LoadCursorA(nullptr, IDC_NO));
            else if (cursor == DL_COPYCURSOR || cursor == DL_MOVECURSOR)
                SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (st->dragging) {
            EndDrag(hwnd, st, DL_DROPPED, ScreenPoint(hwnd, lParam));
            return 0;
        }
        break;
    case WM_KEYDOWN:
        if (st->dragging && wParam == VK_ESCAPE) {
            POINT pt{};
            GetCursorPos(&pt);
            EndDrag(hwnd, st, DL_CANCELDRAG, pt);
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        // lParam names the window that gains the capture; the list box taking it again is no loss.
        if (st->dragging && reinterpret_cast<HWND>(lParam) != hwnd) {
            st->dragging = false;
            POINT pt{};
            GetCursorPos(&pt);
            Notify(hwnd, DL_CANCELDRAG, pt);
        }
        break;
    case WM_NCDESTROY:
        // The property goes first and the old procedure is put back before the state is deleted,
        // so nothing can reach the freed state while the list box handles its last message.
        RemovePropA(hwnd, kStateProp);
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc));
        delete st;
        return CallWindowProcA(oldProc, hwnd, message, wParam, lParam);
    default:
        break;
    }
    return CallWindowProcA(oldProc, hwnd, message, wParam, lParam);
}

} // namespace

BOOL MakeDragList(HWND listBox) {
    if (!IsWindow(listBox))
        return FALSE;
    // Only single-selection list boxes can be drag lists.
    LONG style = GetWindowLongA(listBox, GWL_STYLE);
    if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
        return FALSE;
    // A second call must not subclass again: oldProc would then be DragListProc itself, and each
    // message would recurse without end.
    if (StateOf(listBox))
        return TRUE;
    auto* st = new DragListState;
    st->oldProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(listBox, GWLP_WNDPROC));
    // The state is attached before the procedure is swapped, because DragListProc without a state
    // hands messages to DefWindowProcA instead of the list box.
    if (!SetPropA(listBox, kStateProp, st)) {
        delete st;
        return FALSE;
    }
    SetWindowLongPtrA(listBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DragListProc));
    return TRUE;
}

int LBItemFromPt(HWND listBox, POINT screen, BOOL bAutoScroll) {
    if (!IsWindow(listBox))
        return -1;
    POINT pt = screen;
    ScreenToClient(listBox, &pt);
    RECT rc;
    GetClientRect(listBox, &rc);
    if (pt.x < rc.left || pt.x >= rc.right)
        return -1;
    if (pt.y >= rc.top && pt.y < rc.bottom) {
        DWORD hit = static_cast<DWORD>(SendMessageA(listBox, LB_ITEMFROMPOINT, 0, MAKELONG(pt.x, pt.y)));
        // A nonzero high word means the point is not on an item, as in the blank space below the
        // last one.
        return HIWORD(hit) ? -1 : static_cast<int>(LOWORD(hit));
    }
    if (bAutoScroll) {
        // Above or below the list: one item further, no faster than the interval.
        DragListState* st = StateOf(listBox);
        DWORD now = GetTickCount();
        // The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to 20 it is
        // 36 ms, still too soon. A list box without state has no such limit and scrolls at each
        // call.
        if (!st || !st->scrolled || now - st->lastScroll >= kScrollInterval) {
            int top = static_cast<int>(SendMessageA(listBox, LB_GETTOPINDEX, 0, 0));
            int count = static_cast<int>(SendMessageA(listBox, LB_GETCOUNT, 0, 0));
            int next = pt.y < rc.top ? top - 1 : top + 1;
            // At the top edge next is -1 and nothing moves.
            if (next >= 0 && next < count)
                SendMessageA(listBox, LB_SETTOPINDEX, static_cast<WPARAM>(next), 0);
            if (st) {
                st->lastScroll = now;
                st->scrolled = true;
            }
        }
    }
    return -1;
}

void DrawInsert(HWND parent, HWND listBox, int nItem) {
    DragListState* st = StateOf(listBox);
    if (!IsWindow(parent) || !IsWindow(listBox))
        return;
    // The mark drawn before goes first: the parent paints over it.
    if (st && st->markShown) {
        InvalidateRect(st->markParent, &st->markRect, TRUE);
        UpdateWindow(st->markParent);
        st->markShown = false;
    }
    int count = static_cast<int>(SendMessageA(listBox, LB_GETCOUNT, 0, 0));
    // nItem equal to count is allowed and means the gap after the last item.
    if (nItem < 0 || nItem > count)
        return;
    RECT item{};
    if (count == 0) {
        // An empty list has no item rectangle, so the mark goes to the top of the client area.
        GetClientRect(listBox, &item);
        item.bottom = item.top;
    } else if (nItem < count) {
        SendMessageA(listBox, LB_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item));
    } else {
        SendMessageA(listBox, LB_GETITEMRECT, static_cast<WPARAM>(count - 1),
                     reinterpret_cast<LPARAM>(&item));
        item.top = item.bottom;
    }
    RECT lb;
    GetWindowRect(listBox, &lb);
    POINT at{0, item.top};
    ClientToScreen(listBox, &at);
    // Taken from the window rectangle, so that the arrow clears the list box's border too.
    at.x = lb.left;
    ScreenToClient(parent, &at);
    // An arrow pointing at the gap before the item, left of the list box.
    RECT mark{at.x - kMarkWidth - 1, at.y - kMarkHeight / 2, at.x - 1, at.y - kMarkHeight / 2 + kMarkHeight};
    HDC dc = GetDC(parent);
    // With at = (50, 40) the mark spans 41 to 49 across and 36 to 45 down, and the corners are
    // (41, 36), (48, 40) and (41, 44): the tip points right at the gap.
    POINT tri[3] = {{mark.left, mark.top}, {mark.right - 1, at.y}, {mark.left, mark.bottom - 1}};
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Polygon(dc, tri, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    ReleaseDC(parent, dc);
    if (st) {
        // Remembered for the next call, which erases the mark through the parent it was drawn in.
        st->markParent = parent;
        st->markRect = mark;
        st->markShown = true;
    }
}
