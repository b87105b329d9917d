// Menu tracking: popup menus as a modal loop, the menu bar and its
// drawing, and item rectangles.

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/Strings.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/kernel/Errors.h"
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/MenuState.h"
#include "platform/user/Menus.h"
#include "platform/user/Modal.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

namespace {

// --- Drawing ---

HFONT MenuFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Measures the part before the tab only; the shortcut text behind it is measured on its own.
// Without a tab, find gives npos and substr takes the whole text. The caller must have selected
// the menu font into dc.
SIZE TextSize(HDC dc, const std::string& text) {
    RECT r{0, 0, 0, 0};
    std::string label = text.substr(0, text.find('\t'));
    DrawTextA(dc, label.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
    return {r.right - r.left, r.bottom - r.top};
}

constexpr int kPopupItemHeight = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kCheckWidth = 20;

// Stores each item's rectangle and returns the window size. Painting, hit tests and sub-menu
// placement all read these rectangles, so this must run again after the items change. With a label
// 60 wide and a shortcut 40 wide the items are 20 + 60 + 56 + 24 = 160 wide and the window 166.
// Two plain items with a separator between them make it 3 + 18 + 8 + 18 + 3 = 50 high.
void LayoutPopup(HMENU menu, SIZE* size) {
    Menu* m = GetMenuObject(menu);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int width = 0, accelWidth = 0, y = 3;
    if (m) {
        for (MenuItem& it : m->items) {
            int h = (it.type & MFT_SEPARATOR) ? kSeparatorHeight : kPopupItemHeight;
            if (!(it.type & MFT_SEPARATOR)) {
                width = std::max<int>(width, TextSize(dc, it.text).cx);
                size_t tab = it.text.find('\t');
                if (tab != std::string::npos)
                    accelWidth = std::max<int>(accelWidth, TextSize(dc, it.text.substr(tab + 1)).cx);
            }
            // The right edge stays 0 until every item is measured, because all items share the
            // width of the widest.
            it.rect = {3, y, 0, y + h};
            y += h;
        }
    }
    int total = kCheckWidth + width + (accelWidth ? accelWidth + 16 : 0) + 24;
    if (m)
        for (MenuItem& it : m->items)
            it.rect.right = 3 + total;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    *size = {total + 6, y + 3};
}

// Relies on the rectangles from LayoutPopup. It fills the whole client area first, so nothing of
// an earlier highlight remains.
void PaintPopup(HMENU menu, HDC dc, const RECT& client, int selected) {
    Menu* m = GetMenuObject(menu);
    FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
    RECT edge = client;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    if (!m)
        return;
    HGDIOBJ old = SelectObject(dc, MenuFont());
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        RECT r = it.rect;
        if (it.type & MFT_SEPARATOR) {
            RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1, (r.top + r.bottom) / 2 + 1};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
            // Separators are done here and so never show a highlight or text.
            continue;
        }
        bool sel = static_cast<int>(i) == selected;
        bool grayed = (it.state & (MF_GRAYED | MF_DISABLED)) != 0;
        if (sel)
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        // Gray wins over the highlight colour, so a disabled item still looks disabled while it is
        // selected.
        SetTextColor(dc, GetSysColor(grayed ? COLOR_GRAYTEXT : sel ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        if (it.state & MF_CHECKED) {
            RECT check{r.left + 2, r.top + 2, r.left + kCheckWidth - 2, r.bottom - 2};
            DrawFrameControl(dc, &check, DFC_MENU,
                             (it.type & MFT_RADIOCHECK) ? DFCS_MENUBULLET : DFCS_MENUCHECK);
        }
        // Label and shortcut share this rectangle, one from the left and one from the right; the
        // 16 units kept free at the right hold the sub-menu arrow.
        RECT text{r.left + kCheckWidth, r.top, r.right - 16, r.bottom};
        std::string label = it.text.substr(0, it.text.find('\t'));
        DrawTextA(dc, label.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        size_t tab = it.text.find('\t');
        if (tab != std::string::npos) {
            std::string accel = it.text.substr(tab + 1);
            // DT_NOPREFIX shows an ampersand in the shortcut as it is, while in the label it marks
            // the underlined letter.
            DrawTextA(dc, accel.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        }
        if (it.sub) {
            RECT arrow{r.right - 14, r.top + 3, r.right - 2, r.bottom - 3};
            DrawFrameControl(dc, &arrow, DFC_MENU, DFCS_MENUARROW);
        }
    }
    SelectObject(dc, old);
}

// --- Tracking ---

struct Level {
    // One open popup. The window has no frame of its own, so item rectangles count from the
    // window's corner as well as from the client's; selected is -1 while no item is highlighted.
    HMENU menu = nullptr;
    HWND window = nullptr;
    int selected = -1;
};

// The state of one tracking run. levels[0] is the outermost popup and the last entry the deepest,
// which has the mouse capture and gets the keys. bar stays null for a popup opened without a menu
// bar. A chosen value of 0 means no choice, so an item with id 0 cannot be reported.
struct Tracker {
    HWND owner = nullptr;
    UINT flags = 0;
    std::vector<Level> levels;
    HMENU bar = nullptr; // tracking from the menu bar
    int barIndex = -1;
    bool done = false;
    UINT chosen = 0;
    bool chosenSystem = false;
};

// Points to a Tracker on the stack of the function that started the tracking, and is set only
// while Track runs. Both entry points refuse to start when it is not null.
Tracker* g_tracker = nullptr;

LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // OpenLevel puts the menu handle into this slot before it shows the window, so a paint
        // finds it there.
        HMENU menu = reinterpret_cast<HMENU>(GetWindowLongPtrA(hwnd, 0));
        int selected = -1;
        if (g_tracker)
            for (const Level& l : g_tracker->levels)
                if (l.window == hwnd)
                    selected = l.selected;
        RECT rc;
        GetClientRect(hwnd, &rc);
        PaintPopup(menu, dc, rc, selected);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claims the erase as done, because PaintPopup fills the whole area itself; erasing first
        // would only flicker.
        return 1;
    case WM_MOUSEACTIVATE:
        // A click on a popup must not take the activation away from the owner's window.
        return MA_NOACTIVATE;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void SendSelect(Tracker& t, HMENU menu, int index) {
    Menu* m = GetMenuObject(menu);
    if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size())
        return;
    const MenuItem& it = m->items[static_cast<size_t>(index)];
    UINT flags = (it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) | MF_HILITE | (it.sub ? MF_POPUP : 0) |
                 (m->system ? MF_SYSMENU : 0);
    // For an item with a sub-menu WM_MENUSELECT carries the position instead of the command id;
    // the MF_POPUP flag tells the owner which one it got.
    UINT id = it.sub ? static_cast<UINT>(index) : it.id;
    SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(id, flags), reinterpret_cast<LPARAM>(menu));
}

// Opens a popup and makes it the deepest level. When the window cannot be made no level is added;
// if there are no others, Track then ends at once without a choice.
void OpenLevel(Tracker& t, HMENU menu, POINT at, int posInParent) {
    // Must come before the layout: the owner may add, remove or gray items in answer to this
    // message, and the size has to match the result.
    SendMessageA(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                 MAKELPARAM(posInParent, GetMenuObject(menu) && GetMenuObject(menu)->system ? 1 : 0));
    SIZE size;
    LayoutPopup(menu, &size);
    int x = at.x, y = at.y;
    // The alignment flags apply to the first popup only; sub-menus start at the point they are
    // given.
    if (t.levels.empty()) {
        if (t.flags & TPM_RIGHTALIGN)
            x -= size.cx;
        else if (t.flags & TPM_CENTERALIGN)
            x -= size.cx / 2;
        if (t.flags & TPM_BOTTOMALIGN)
            y -= size.cy;
        else if (t.flags & TPM_VCENTERALIGN)
            y -= size.cy / 2;
    }
    SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Pushes the popup back onto the screen: 166 wide at x = 900 on a screen of 1024 moves to 858.
    // The max comes last, so a popup larger than the screen keeps its top left corner in view.
    x = std::max(0, std::min<int>(x, screen.cx - size.cx));
    y = std::max(0, std::min<int>(y, screen.cy - size.cy));
    // The integer atom 32768 names the class that RegisterMenuClass registers as "#32768". The
    // window is made hidden, since its menu handle is not stored yet.
    HWND w = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, MAKEINTATOM(32768), "", WS_POPUP, x, y,
                             size.cx, size.cy, t.owner, nullptr, nullptr, nullptr);
    if (!w)
        return;
    SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(menu));
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    t.levels.push_back({menu, w, -1});
    // With the capture, mouse messages outside the popup come here too, which is how HandleMouse
    // learns of a click elsewhere.
    SetCapture(w);
}

// Closes the deepest popup first and hands the capture to the deepest one left. With from = 0 all
// levels go and the capture is left to the caller.
void CloseLevelsFrom(Tracker& t, size_t from) {
    while (t.levels.size() > from) {
        HWND w = t.levels.back().window;
        // The level leaves the list before its window is destroyed, so messages sent during the
        // destruction no longer find it. The window may already be gone together with its owner.
        t.levels.pop_back();
        if (IsWindow(w))
            DestroyWindow(w);
    }
    if (!t.levels.empty())
        SetCapture(t.levels.back().window);
}

// Moves the highlight within one level and closes the popups below it, as they belong to the item
// selected before. An index of -1 clears the highlight without telling the owner.
void Select(Tracker& t, size_t level, int index) {
    Level& l = t.levels[level];
    // Without this every mouse move inside an item would close the sub-menu opened from it.
    if (l.selected == index)
        return;
    CloseLevelsFrom(t, level + 1);
    t.levels[level].selected = index;
    InvalidateRect(t.levels[level].window, nullptr, FALSE);
    if (index >= 0)
        SendSelect(t, t.levels[level].menu, index);
}

bool ItemEnabled(const MenuItem& it) {
    return !(it.state & (MF_GRAYED | MF_DISABLED)) && !(it.type & MFT_SEPARATOR);
}

void OpenSubmenu(Tracker& t, size_t level) {
    Level& l = t.levels[level];
    Menu* m = GetMenuObject(l.menu);
    if (!m || l.selected < 0)
        return;
    const MenuItem& it = m->items[static_cast<size_t>(l.selected)];
    if (!it.sub || !ItemEnabled(it))
        return;
    RECT wr;
    GetWindowRect(l.window, &wr);
    // The sub-menu starts at the item's right edge, level with its top. The point and the position
    // are passed by value, as OpenLevel grows the vector that l refers into.
    OpenLevel(t, it.sub, {wr.left + it.rect.right, wr.top + it.rect.top}, l.selected);
}

// Activates an item: opens its sub-menu or chooses its command.
void Activate(Tracker& t, size_t level, int index) {
    Menu* m = GetMenuObject(t.levels[level].menu);
    if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size())
        return;
    // The item is selected before the test for disabled, so a disabled item is highlighted and
    // reported but leaves the menu open.
    Select(t, level, index);
    const MenuItem& it = m->items[static_cast<size_t>(index)];
    if (!ItemEnabled(it))
        return;
    if (it.sub) {
        OpenSubmenu(t, level);
        return;
    }
    // The choice is only recorded here. Track sees done, closes the popups and returns the id, and
    // its caller decides whether to post a command.
    t.chosen = it.id;
    t.chosenSystem = m->system;
    t.done = true;
}

// Steps with wrap-around past separators, but not past disabled items. It gives -1 when the menu
// is empty or holds separators only.
int NextSelectable(Menu* m, int from, int step) {
    int n = static_cast<int>(m->items.size());
    if (n == 0)
        return -1;
    int i = from;
    for (int k = 0; k < n; ++k) {
        // Adding n keeps the value from going negative: with five items, stepping -1 from 0 gives
        // 4, and stepping 1 from -1 gives 0.
        i = (i + step + n) % n;
        if (!(m->items[static_cast<size_t>(i)].type & MFT_SEPARATOR))
            return i;
    }
    return -1;
}

void SwitchBarPopup(Tracker& t, int step);

// Keys go to the deepest popup. Track calls this only while a level is open, so the subtraction
// cannot wrap.
void HandleKey(Tracker& t, UINT message, WPARAM key) {
    size_t level = t.levels.size() - 1;
    Level& l = t.levels[level];
    Menu* m = GetMenuObject(l.menu);
    if (!m)
        return;
    if (message == WM_CHAR || message == WM_SYSCHAR) {
        char c = static_cast<char>(key);
        for (size_t i = 0; i < m->items.size(); ++i) {
            const std::string& s = m->items[i].text;
            // Finds the letter behind the first single ampersand; a doubled one stands for the
            // character itself and is skipped. In "A && &B" the letter is B. Setting bit 0x20 on
            // both sides makes ASCII letters match in either case, and the first match in menu
            // order wins.
            size_t amp = s.find('&');
            while (amp != std::string::npos && amp + 1 < s.size() && s[amp + 1] == '&')
                amp = s.find('&', amp + 2);
            if (amp != std::string::npos && amp + 1 < s.size() && (s[amp + 1] | 0x20) == (c | 0x20)) {
                Activate(t, level, static_cast<int>(i));
                return;
            }
        }
        return;
    }
    switch (key) {
    case VK_UP:
    case VK_DOWN:
        // With nothing selected, Down starts from -1 and lands on the first item, while Up starts
        // from 0 and wraps to the last one; separators are passed over.
        Select(t, level,
               NextSelectable(m, l.selected < 0 ? (key == VK_DOWN ? -1 : 0) : l.selected,
                              key == VK_DOWN ? 1 : -1));
        break;
    case VK_RETURN:
        if (l.selected >= 0)
            Activate(t, level, l.selected);
        break;
    case VK_ESCAPE:
        // Escape closes one popup at a time and ends the tracking only at the outermost.
        if (level > 0)
            CloseLevelsFrom(t, level);
        else
            t.done = true;
        break;
    case VK_RIGHT:
        if (l.selected >= 0 && m->items[static_cast<size_t>(l.selected)].sub)
            OpenSubmenu(t, level);
        else if (t.bar)
            SwitchBarPopup(t, 1);
        break;
    case VK_LEFT:
        if (level > 0)
            CloseLevelsFrom(t, level);
        else if (t.bar)
            SwitchBarPopup(t, -1);
        break;
    default:
        break;
    }
}

// Uses the message's screen position, because the capture makes the coordinates in lParam relative
// to the deepest popup, whichever popup the mouse is over.
void HandleMouse(Tracker& t, const MSG& msg) {
    POINT screen = msg.pt;
    // Deeper popups may overlap their parents, so they are tested first and the first one that
    // contains the point takes the message.
    for (size_t level = t.levels.size(); level-- > 0;) {
        Level& l = t.levels[level];
        RECT wr;
        GetWindowRect(l.window, &wr);
        if (!PtInRect(&wr, screen))
            continue;
        Menu* m = GetMenuObject(l.menu);
        POINT local{screen.x - wr.left, screen.y - wr.top};
        int hit = -1;
        for (size_t i = 0; m && i < m->items.size(); ++i)
            if (PtInRect(&m->items[i].rect, local))
                hit = static_cast<int>(i);
        if (msg.message == WM_MOUSEMOVE) {
            // Moving over an item only highlights it; its sub-menu opens on a button release. Over
            // the edge or between items the selection stays as it was.
            if (hit >= 0)
                Select(t, level, hit);
        } else if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP) {
            if (hit >= 0)
                Activate(t, level, hit);
        }
        return;
    }
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN)
        t.done = true; // a click outside every level cancels
}

// Runs the modal loop until done is set or no popup is left, and returns the chosen id or 0. The
// caller opens the first level beforehand; without it the loop body never runs, but the cleanup
// below still does.
UINT Track(Tracker& t, POINT at) {
    Tracker* outer = g_tracker;
    g_tracker = &t;
    kn::ModalLoop loop;
    loop.kind = kn::ModalKind::PopupMenu;
    loop.owner = t.owner;
    loop.menu = t.levels.empty() ? nullptr : t.levels.front().menu;
    loop.window = t.levels.empty() ? nullptr : t.levels.front().window;
    (void)at;
    kn::BeginModalLoop(loop);
    bool idleTold = false;
    while (!t.done && !t.levels.empty()) {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The owner hears of idle time once each time the queue runs dry.
            if (!idleTold) {
                idleTold = true;
                // The owner's handler may post messages or end the tracking, so the loop goes
                // round again before it thinks of waiting.
                SendMessageA(t.owner, WM_ENTERIDLE, MSGF_MENU,
                             reinterpret_cast<LPARAM>(t.levels.back().window));
                continue;
            }
            // Waits only if the idle step reports nothing done and has not ended the tracking;
            // otherwise the loop could sleep with done already set.
            if (!kn::ModalLoopIdle(loop) && !t.done)
                WaitMessage();
            continue;
        }
        idleTold = false;
        if (msg.message == WM_QUIT) {
            // The quit message was taken off the queue here, so it is posted again for the outer
            // message loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (CallMsgFilterA(&msg, MSGF_MENU))
            continue;
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            // Queues the character message for this key, which comes back through the loop and
            // picks an item by its underlined letter.
            TranslateMessage(&msg);
            HandleKey(t, msg.message, msg.wParam);
        } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
            HandleKey(t, msg.message, msg.wParam);
        } else if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
            HandleMouse(t, msg);
        } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
            // Key releases belong to the menu.
        } else {
            // The rest still reaches its windows, so painting and timers go on while the menu is
            // open. Keys and mouse messages are kept from them.
            DispatchMessageA(&msg);
        }
    }
    loop.ended = true;
    CloseLevelsFrom(t, 0);
    ReleaseCapture();
    kn::EndModalLoop(loop, static_cast<INT_PTR>(t.chosen));
    // Restored after the popups are gone, since their windows look up their level through
    // g_tracker.
    g_tracker = outer;
    return t.chosen;
}

// Replaces the open popup by that of the neighbouring bar item, with wrap-around: from item 0 of
// four, a step of -1 gives 3. A neighbour without a popup leaves everything as it is.
void SwitchBarPopup(Tracker& t, int step) {
    Menu* bar = GetMenuObject(t.bar);
    if (!bar || bar->items.empty())
        return;
    int n = static_cast<int>(bar->items.size());
    int next = (t.barIndex + step + n) % n;
    if (!bar->items[static_cast<size_t>(next)].sub)
        return;
    CloseLevelsFrom(t, 0);
    t.barIndex = next;
    Window* w = Get(t.owner);
    // All levels are closed by now, so returning here makes Track end without a choice.
    if (!w)
        return;
    POINT o = WindowOriginOnScreen(w);
    const MenuItem& it = bar->items[static_cast<size_t>(next)];
    OpenLevel(t, it.sub, {o.x + it.rect.left, o.y + it.rect.bottom}, next);
}

} // namespace

namespace kn::user {

bool IsTrackingMenu() {
    return g_tracker != nullptr;
}

// Works from inside the tracking loop, for example from a message handler. It only marks the
// choice; the popups close and the command is posted once control is back in Track.
bool ChooseTrackedMenuItem(UINT id) {
    if (!g_tracker)
        return false;
    Tracker& t = *g_tracker;
    // Walk down from the first level, opening the popups on the way.
    for (size_t level = 0; level < t.levels.size() && level < 16; ++level) {
        Menu* m = GetMenuObject(t.levels[level].menu);
        if (!m)
            return false;
        for (size_t i = 0; i < m->items.size(); ++i) {
            const MenuItem& it = m->items[i];
            HMENU owner;
            size_t index;
            if (!it.sub && it.id == id && !(it.type & MFT_SEPARATOR)) {
                if (!ItemEnabled(it)) {
                    // A disabled item is highlighted but not chosen, as with a click.
                    Select(t, level, static_cast<int>(i));
                    return false;
                }
                Activate(t, level, static_cast<int>(i));
                return t.done;
            }
            if (it.sub && FindMenuItem(it.sub, id, MF_BYCOMMAND, &owner, &index)) {
                Activate(t, level, static_cast<int>(i));
                break;
            }
        }
    }
    return false;
}

void CancelTrackedMenu() {
    // The loop sees the flag at its next test; no choice is recorded, so the result is 0.
    if (g_tracker)
        g_tracker->done = true;
}

int MenuBarHeight(Window*) {
    return GetSystemMetrics(SM_CYMENU);
}

namespace {

// A bar item that shows one of the HBMMENU_ pictures rather than text.
bool IsBarPicture(const MenuItem& it) {
    // The HBMMENU_ values are small numbers cast to handles, not real bitmaps, so a range test
    // tells them apart.
    return (it.type & MFT_BITMAP) && it.bitmap &&
           reinterpret_cast<LONG_PTR>(it.bitmap) >= reinterpret_cast<LONG_PTR>(HBMMENU_SYSTEM) &&
           reinterpret_cast<LONG_PTR>(it.bitmap) <= reinterpret_cast<LONG_PTR>(HBMMENU_MBAR_MINIMIZE_D);
}

// Places the bar's items from the left; from the first right-justified
// item on, the rest lines up against the right edge.
void LayoutBarItems(Menu* m, HDC dc, const RECT& barRect) {
    int x = barRect.left;
    size_t right = m->items.size();
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].type & MFT_RIGHTJUSTIFY) {
            right = i;
            break;
        }
    // Needs the menu font in dc, as the widths come from measuring the text.
    auto widthOf = [&](const MenuItem& it) {
        return IsBarPicture(it) ? GetSystemMetrics(SM_CXMENUSIZE) : static_cast<int>(TextSize(dc, it.text).cx) + 16;
    };
    for (size_t i = 0; i < right; ++i) {
        MenuItem& it = m->items[i];
        it.rect = {x, barRect.top, x + widthOf(it), barRect.bottom};
        x = it.rect.right;
    }
    int tail = 0;
    for (size_t i = right; i < m->items.size(); ++i)
        tail += widthOf(m->items[i]);
    // In a bar from 0 to 400 with left items of 50 and 60 and a right one of 40, the last goes to
    // 360..400. If the bar is too narrow, the right group follows the left one instead of covering
    // it.
    x = std::max<int>(x, barRect.right - tail);
    for (size_t i = right; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        it.rect = {x, barRect.top, x + widthOf(it), barRect.bottom};
        x = it.rect.right;
    }
}

void PaintBarPicture(HDC dc, const MenuItem& it) {
    RECT r = it.rect;
    InflateRect(&r, -1, -2);
    if (it.bitmap == HBMMENU_SYSTEM) {
        // The document window's icon stands for its system menu.
        HWND child = reinterpret_cast<HWND>(it.data);
        HICON icon = child ? reinterpret_cast<HICON>(GetClassLongPtrA(child, GCLP_HICONSM)) : nullptr;
        if (!icon && child)
            icon = reinterpret_cast<HICON>(GetClassLongPtrA(child, GCLP_HICON));
        if (icon)
            DrawIconEx(dc, r.left, r.top, icon, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0,
                       nullptr, DI_NORMAL);
        else
            DrawFrameControl(dc, &r, DFC_CAPTION, DFCS_CAPTIONRESTORE | DFCS_FLAT);
        return;
    }
    UINT kind = it.bitmap == HBMMENU_MBAR_RESTORE    ? DFCS_CAPTIONRESTORE
                : it.bitmap == HBMMENU_MBAR_MINIMIZE ? DFCS_CAPTIONMIN
                : it.bitmap == HBMMENU_MBAR_MINIMIZE_D ? DFCS_CAPTIONMIN | DFCS_INACTIVE
                : it.bitmap == HBMMENU_MBAR_CLOSE_D    ? DFCS_CAPTIONCLOSE | DFCS_INACTIVE
                                                       : DFCS_CAPTIONCLOSE;
    DrawFrameControl(dc, &r, DFC_CAPTION, kind);
}

} // namespace

void PaintMenuBar(Window* w, HDC dc, const RECT& barRect) {
    Menu* m = GetMenuObject(w->menu);
    RECT r = barRect;
    FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
    if (!m)
        return;
    HGDIOBJ old = SelectObject(dc, MenuFont());
    SetBkMode(dc, TRANSPARENT);
    // Laying out on each paint keeps the rectangles in step with the items and the width of the
    // bar.
    LayoutBarItems(m, dc, barRect);
    // The highlight is drawn only on the bar being tracked, not on another window's bar painted
    // meanwhile.
    int tracked = g_tracker && g_tracker->bar == w->menu ? g_tracker->barIndex : -1;
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        if (IsBarPicture(it)) {
            PaintBarPicture(dc, it);
            continue;
        }
        bool grayed = (it.state & (MF_GRAYED | MF_DISABLED)) != 0;
        if (static_cast<int>(i) == tracked)
            FillRect(dc, &it.rect, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(grayed                           ? COLOR_GRAYTEXT
                                     : static_cast<int>(i) == tracked ? COLOR_HIGHLIGHTTEXT
                                                                      : COLOR_MENUTEXT));
        RECT text = it.rect;
        DrawTextA(dc, it.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SelectObject(dc, old);
}

// Lays out the bar items without drawing (for hit tests before any paint).
static void LayoutMenuBar(Window* w) {
    NonClientParts nc;
    ComputeNonClient(w, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top, &nc);
    Menu* m = GetMenuObject(w->menu);
    if (!m)
        return;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    LayoutBarItems(m, dc, nc.menu);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
}

// Finds the bar item by index, by key, or else by the screen point, then runs its popup and posts
// the command. It returns true only when a command was chosen; if no item matches it returns
// before the owner gets a message.
bool TrackMenuBar(Window* w, POINT screen, int index, UINT key) {
    HWND hwnd = w->hwnd;
    Menu* bar = GetMenuObject(w->menu);
    if (!bar || g_tracker)
        return false;
    // The window may not have been painted yet, and the point test and the popup's position both
    // need the rectangles.
    LayoutMenuBar(w);
    if (index < 0 && key) {
        for (size_t i = 0; i < bar->items.size() && index < 0; ++i) {
            const std::string& s = bar->items[i].text;
            size_t amp = s.find('&');
            if (amp != std::string::npos && amp + 1 < s.size() &&
                (s[amp + 1] | 0x20) == (static_cast<char>(key) | 0x20))
                index = static_cast<int>(i);
        }
    } else if (index < 0) {
        POINT o = WindowOriginOnScreen(w);
        POINT p{screen.x - o.x, screen.y - o.y};
        for (size_t i = 0; i < bar->items.size(); ++i)
            if (PtInRect(&bar->items[i].rect, p))
                index = static_cast<int>(i);
    }
    if (index < 0)
        return false;
    HMENU menuBar = w->menu;
    SendMessageA(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menuBar), 0);
    // The two messages may have destroyed the window or changed the menu, so both pointers are
    // looked up again and the index is checked anew.
    if (!(w = Get(hwnd)) || !(bar = GetMenuObject(menuBar)) ||
        static_cast<size_t>(index) >= bar->items.size())
        return false;
    // A copy, because the owner may change the bar's items while it handles the messages sent
    // below.
    MenuItem item = bar->items[static_cast<size_t>(index)];
    Tracker t;
    t.owner = hwnd;
    t.bar = menuBar;
    t.barIndex = index;
    UINT chosen = 0;
    bool system = false;
    if (item.sub) {
        if (ItemEnabled(item)) {
            POINT o = WindowOriginOnScreen(w);
            UINT flags = MAKEWPARAM(static_cast<WORD>(index), MF_POPUP | MF_HILITE);
            SendMessageA(hwnd, WM_MENUSELECT, flags, reinterpret_cast<LPARAM>(menuBar));
            DrawMenuBar(hwnd);
            OpenLevel(t, item.sub, {o.x + item.rect.left, o.y + item.rect.bottom}, index);
            chosen = Track(t, {o.x + item.rect.left, o.y + item.rect.bottom});
            system = t.chosenSystem;
        }
    } else if (ItemEnabled(item)) {
        // A bar item without a popup is a command itself and is chosen without a loop.
        chosen = item.id;
    }
    if (IsWindow(hwnd)) {
        // Flags of 0xFFFF with a null menu tell the owner that the menu has closed.
        SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageA(hwnd, WM_EXITMENULOOP, FALSE, 0);
        DrawMenuBar(hwnd);
        if (chosen)
            PostMessageA(hwnd, system ? WM_SYSCOMMAND : WM_COMMAND, chosen, 0);
    }
    return chosen != 0;
}

void RegisterMenuClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_SAVEBITS | CS_DBLCLKS;
    wc.lpfnWndProc = MenuWindowProc;
    // Room for the menu handle that OpenLevel stores at index 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = "#32768";
    RegisterSystemClass(wc);
}

} // namespace kn::user

// Gives screen coordinates. An item of the window's own bar is laid out afresh; for a popup the
// rectangle is known only while it is open, and hwnd then plays no part. In other cases the result
// is FALSE.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect) {
    Menu* m = GetMenuObject(menu);
    if (!m || !rect || item >= m->items.size())
        return FALSE;
    Window* w = Get(hwnd);
    if (w && w->menu == menu) {
        LayoutMenuBar(w);
        POINT o = WindowOriginOnScreen(w);
        *rect = m->items[item].rect;
        OffsetRect(rect, o.x, o.y);
        return TRUE;
    }
    if (g_tracker)
        for (const Level& l : g_tracker->levels)
            if (l.menu == menu) {
                RECT wr;
                GetWindowRect(l.window, &wr);
                *rect = m->items[item].rect;
                OffsetRect(rect, wr.left, wr.top);
                return TRUE;
            }
    return FALSE;
}

int MenuItemFromPoint(HWND hwnd, HMENU menu, POINT point) {
    Menu* m = GetMenuObject(menu);
    if (!m)
        return -1;
    for (UINT i = 0; i < m->items.size(); ++i) {
        RECT r;
        if (GetMenuItemRect(hwnd, menu, i, &r) && PtInRect(&r, point))
            return static_cast<int>(i);
    }
    return -1;
}

// The return value depends on the flags: the chosen id with TPM_RETURNCMD, and nothing is posted;
// otherwise TRUE or FALSE. With TPM_NONOTIFY the command is not posted either.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
    if (!GetMenuObject(menu) || !IsWindow(owner) || g_tracker) {
        SetLastError(g_tracker ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    bool notify = !(flags & TPM_NONOTIFY);
    if (notify)
        SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
    Tracker t;
    t.owner = owner;
    t.flags = flags;
    OpenLevel(t, menu, {x, y}, 0);
    UINT chosen = Track(t, {x, y});
    // The owner may have been destroyed while the loop ran, so its handle is tested again before
    // each use.
    if (IsWindow(owner) && notify) {
        SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
    }
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    if (chosen && notify && IsWindow(owner))
        PostMessageA(owner, t.chosenSystem ? WM_SYSCOMMAND : WM_COMMAND, chosen, 0);
    return chosen ? TRUE : FALSE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu() {
    CancelTrackedMenu();
    return TRUE;
}
