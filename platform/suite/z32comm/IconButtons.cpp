// Actions handed to every icon button of a dialog.

#include "platform/suite/z32comm/IconButtons.h"

#include "platform/base/Strings.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/UserDraw.h"
#include "platform/kernel/Process.h"
#include "platform/user/controls/Button.h"
#include "platform/user/User.h"

namespace {

// Travels through the enumeration callbacks as their LPARAM: the action goes in and the count of
// buttons reached comes out.
struct Action {
    int action;
    int reached;
};

// Tests one window by its class name, ignoring case. A name longer than 31 characters arrives cut,
// which still cannot match the 11 characters looked for.
BOOL CALLBACK Visit(HWND child, LPARAM l) {
    char name[32] = {0};
    GetClassNameA(child, name, sizeof name);
    if (_stricmp(name, "ZL32IconBtn") == 0) {
        auto* a = reinterpret_cast<Action*>(l);
        SendMessageA(child, ZIBM_ACTION, static_cast<WPARAM>(a->action), 0);
        ++a->reached;
    }
    return TRUE;
}

} // namespace

// EnumWindows also reports other programs' windows, hence the process test. The window itself is
// visited separately because EnumChildWindows reports only what lies below it.
BOOL CALLBACK VisitTopLevel(HWND window, LPARAM l) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) {
        Visit(window, l);
        EnumChildWindows(window, Visit, l);
    }
    return TRUE;
}

int IButtonAction(HWND dialog, int action) {
    Action a{action, 0};
    if (!dialog) {
        EnumWindows(VisitTopLevel, reinterpret_cast<LPARAM>(&a));
        return a.reached;
    }
    if (!IsWindow(dialog))
        return 0;
    EnumChildWindows(dialog, Visit, reinterpret_cast<LPARAM>(&a));
    return a.reached;
}

BOOL DrawIconButton(HDC dc, HBITMAP bitmap, const RECT* client, const RECT* source, UINT state) {
    if (!dc || !client)
        return FALSE;
    RECT face = *client;
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
    const bool down = (state & (BST_PUSHED | BST_CHECKED)) != 0;
    // BF_ADJUST shrinks face to the area inside the edge; the clipping and the focus rectangle
    // below depend on that.
    DrawEdge(dc, &face, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    if (bitmap && source) {
        const int w = source->right - source->left, h = source->bottom - source->top;
        const int shift = (state & BST_PUSHED) ? 1 : 0;
        // A cell 2 wide in a client 10 wide starts at (10 - 2) / 2 = 4, or at 5 while pushed.
        const int x = client->left + (client->right - client->left - w) / 2 + shift;
        const int y = client->top + (client->bottom - client->top - h) / 2 + shift;
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, bitmap);
        const int saved = SaveDC(dc);
        // Keeps a cell larger than the face off the edge. RestoreDC lifts the clip again.
        IntersectClipRect(dc, face.left, face.top, face.right, face.bottom);
        BitBlt(dc, x, y, w, h, memory, source->left, source->top, SRCCOPY);
        RestoreDC(dc, saved);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    if (state & BST_FOCUS) {
        RECT focus = face;
        InflateRect(&focus, -1, -1);
        DrawFocusRect(dc, &focus);
    }
    return TRUE;
}
