// The MDI client, the frame's and the children's default procedures and
// the MDI keys.

#include "platform/user/Mdi.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/CommonDialogIds.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/WindowManager.h"
#include "platform/user/controls/ListBox.h"
#include "platform/user/controls/ScrollBar.h"

using namespace kn::user;

namespace {

// Implements multiple-document windows: a client window that holds the document children, default
// procedures for frame and children, and the Ctrl+F4, Ctrl+F6 and Ctrl+Tab keys. Each client owns
// one state record, kept in its window's extra bytes, and the frame and child procedures reach it
// through the client handle. Requests arrive as messages, and most changes of the active child
// pass through Activate, which then brings the window menu up to date. Sending a message can run
// program code that destroys the client, so several paths look the state up again by handle before
// going on.
constexpr char kClientClass[] = "MDIClient";

// Allocated in WM_NCCREATE and deleted in WM_NCDESTROY, so a pointer to it lives no longer than
// the client window. Hold the client's handle, not this pointer, across calls that run a message
// loop or the children's own code.
struct ClientState {
    HWND client = nullptr;
    HWND frame = nullptr;
    HMENU windowMenu = nullptr;
    UINT idFirst = 0;
    // ChildGoing renumbers the ids after a removal, because DefFrameProcA turns a menu id back
    // into an index here by subtracting idFirst.
    std::vector<HWND> children; // creation order: child n has id idFirst + n
    HWND active = nullptr;
    HWND maximized = nullptr;    // the child whose buttons are in the frame's menu bar
    HMENU buttonsMenu = nullptr; // the menu bar that holds them
    HMENU sysMenuCopy = nullptr; // the child's system menu as the bar shows it
    // Kept apart from the window's text, which may also carry the maximised child's title and so
    // could not be used to rebuild the caption.
    std::string frameTitle;      // the frame's own caption
    bool listSeparator = false;  // the window list added its separator
    // Counts the default positions handed out; Create takes it modulo the number of steps that
    // fit, and Cascade sets it to the number of windows it placed.
    int cascadeNext = 0;
    DWORD scrollBars = 0; // WS_HSCROLL / WS_VSCROLL the client was made with
    // Set while this code itself shows bars or moves children, so that the WM_SIZE and WM_MOVE
    // messages this causes do not start UpdateScrollBars again.
    bool scrolling = false;
};

HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

// Accepts a handle of any class. The class name is checked before the extra bytes are read, since
// offset 0 holds a ClientState pointer just in this class; null comes back for other windows and
// once WM_NCDESTROY has zeroed the slot.
ClientState* StateOf(HWND client) {
    if (!client)
        return nullptr;
    char name[16] = {0};
    GetClassNameA(client, name, sizeof name);
    if (lstrcmpi(name, kClientClass) != 0)
        return nullptr;
    return reinterpret_cast<ClientState*>(GetWindowLongPtrA(client, 0));
}

ClientState* StateOfChild(HWND child) {
    return StateOf(GetParent(child));
}

// Titles longer than 511 characters are cut to fit the buffer.
std::string TextOf(HWND hwnd) {
    char buffer[512] = {0};
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

bool Listed(HWND child) {
    return IsWindow(child) && IsWindowVisible(child);
}

// The visible children, topmost first.
std::vector<HWND> ZOrder(const ClientState& s, bool skipDisabled = false) {
    std::vector<HWND> z;
    // GW_CHILD starts at the top of the z-order and GW_HWNDNEXT goes down. Windows in the client
    // that are not registered as document children are passed over.
    for (HWND c = GetWindow(s.client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (std::find(s.children.begin(), s.children.end(), c) == s.children.end() || !Listed(c))
            continue;
        if (skipDisabled && !IsWindowEnabled(c))
            continue;
        z.push_back(c);
    }
    return z;
}

// Scroll bars only while a child reaches beyond the client; scrolling
// moves the children.
void UpdateScrollBars(ClientState& s) {
    if (!s.scrollBars || s.scrolling)
        return;
    RECT wr{};
    GetWindowRect(s.client, &wr);
    // The whole window is measured, not the client rectangle, so that bars already on show do not
    // count against the room. Space taken by a bar is subtracted further down.
    RECT area{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    RECT all{0, 0, 0, 0};
    bool any = false;
    for (HWND c : s.children) {
        // A maximised child reaches beyond the client by design and minimised ones are lined up
        // separately, so neither may call for a bar.
        if (!Listed(c) || IsZoomed(c) || IsIconic(c))
            continue;
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, s.client, reinterpret_cast<POINT*>(&r), 2);
        if (!any)
            all = r;
        else
            UnionRect(&all, &all, &r);
        any = true;
    }
    bool h = any && (s.scrollBars & WS_HSCROLL) && (all.left < 0 || all.right > area.right);
    bool v = any && (s.scrollBars & WS_VSCROLL) && (all.top < 0 || all.bottom > area.bottom);
    // One bar takes room from the other direction. With an area 600 high and a horizontal bar of
    // 17, a child ending at 590 fits at first, but 590 > 583 then asks for the vertical bar too.
    if (h && (s.scrollBars & WS_VSCROLL) && !v)
        v = all.bottom > area.bottom - GetSystemMetrics(SM_CYHSCROLL);
    if (v && (s.scrollBars & WS_HSCROLL) && !h)
        h = all.right > area.right - GetSystemMetrics(SM_CXVSCROLL);
    s.scrolling = true;
    ShowScrollBar(s.client, SB_HORZ, h ? TRUE : FALSE);
    ShowScrollBar(s.client, SB_VERT, v ? TRUE : FALSE);
    RECT c{};
    GetClientRect(s.client, &c);
    auto set = [&](int bar, bool on, LONG lo, LONG hi, LONG page) {
        if (!on)
            return;
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        // Position 0 is the view as it stands, because the children's coordinates already include
        // earlier scrolling. Children from -50 to 900 in a page of 600 give a range of -50 to 899,
        // so one can scroll back 50 and forward 300.
        si.nMin = std::min<LONG>(lo, 0);
        si.nMax = std::max<LONG>(hi, page) - 1;
        si.nPage = static_cast<UINT>(page);
        si.nPos = 0;
        SetScrollInfo(s.client, bar, &si, TRUE);
    };
    set(SB_HORZ, h, all.left, all.right, c.right);
    set(SB_VERT, v, all.top, all.bottom, c.bottom);
    s.scrolling = false;
}

// Scrolling moves the children themselves by the opposite of the change in position; the client
// keeps no offset of its own. Codes without a case, such as the end of a scroll, leave everything
// in place.
void Scroll(ClientState& s, int bar, WORD code, int thumb) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(s.client, bar, &si))
        return;
    int line = 16, pos = si.nPos;
    switch (code) {
    case SB_LINEUP:
        pos -= line;
        break;
    case SB_LINEDOWN:
        pos += line;
        break;
    case SB_PAGEUP:
        pos -= static_cast<int>(si.nPage);
        break;
    case SB_PAGEDOWN:
        pos += static_cast<int>(si.nPage);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        pos = thumb;
        break;
    case SB_TOP:
        pos = si.nMin;
        break;
    case SB_BOTTOM:
        pos = si.nMax;
        break;
    default:
        return;
    }
    // The last position shows the final page: for a range of -50 to 899 and a page of 600 it is
    // 899 - 600 + 1 = 300, which brings a right edge at 900 to 600. The inner max keeps the upper
    // bound from falling below nMin.
    pos = std::clamp(pos, si.nMin, std::max(si.nMin, si.nMax - static_cast<int>(si.nPage) + 1));
    int delta = pos - si.nPos;
    if (delta == 0)
        return;
    // Without the flag, the WM_MOVE of the first child moved would recompute the range and reset
    // the position to 0 while the others still wait to be moved.
    s.scrolling = true;
    for (HWND c : s.children) {
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, s.client, reinterpret_cast<POINT*>(&r), 2);
        // Minimised children keep their place in the rows at the bottom.
        if (IsIconic(c))
            continue;
        SetWindowPos(c, nullptr, r.left - (bar == SB_HORZ ? delta : 0), r.top - (bar == SB_VERT ? delta : 0),
                     0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(s.client, bar, &si, TRUE);
    s.scrolling = false;
}

// The frame's caption: its own title, and the maximised child's in brackets.
void UpdateFrameText(ClientState& s) {
    std::string text = s.frameTitle;
    if (s.maximized && IsWindow(s.maximized)) {
        std::string child = TextOf(s.maximized);
        if (!child.empty())
            text += (text.empty() ? "[" : " - [") + child + "]";
    }
    // This goes straight to the default procedure. Sent to the frame as WM_SETTEXT, the combined
    // text would reach DefFrameProcA and be stored as the frame's own title. "Editor" with a
    // maximised "notes.txt" becomes "Editor - [notes.txt]"; without a frame title it is
    // "[notes.txt]".
    DefWindowProcA(s.frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The window list at the end of the window menu: taken out, and put back
// for the children as they are now.
void ClearWindowList(ClientState& s) {
    HMENU menu = s.windowMenu;
    if (!menu || !IsMenu(menu)) {
        s.listSeparator = false;
        return;
    }
    // Runs backwards so that a deletion does not shift the items still to be looked at. The id
    // range includes idFirst + MDI_MAXLISTED, the "More Windows" item, and submenus are left
    // alone.
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
        UINT id = GetMenuItemID(menu, i);
        if (id != static_cast<UINT>(-1) && id >= s.idFirst && id <= s.idFirst + MDI_MAXLISTED &&
            !GetSubMenu(menu, i))
            DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
    }
    int count = GetMenuItemCount(menu);
    // The separator goes only if this code added it and it is now the last item, so a separator of
    // the program's own is kept.
    if (s.listSeparator && count > 0 &&
        (GetMenuState(menu, static_cast<UINT>(count - 1), MF_BYPOSITION) & MF_SEPARATOR))
        DeleteMenu(menu, static_cast<UINT>(count - 1), MF_BYPOSITION);
    s.listSeparator = false;
}

void RefreshWindowMenu(ClientState& s) {
    ClearWindowList(s);
    HMENU menu = s.windowMenu;
    if (!menu || !IsMenu(menu))
        return;
    std::vector<HWND> shown;
    for (HWND c : s.children)
        if (Listed(c))
            shown.push_back(c);
    if (shown.empty())
        return;
    if (GetMenuItemCount(menu) > 0) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        s.listSeparator = true;
    }
    // The digit counts the visible children, while the id follows creation order. With the second
    // of three children hidden, the entries are "1" with idFirst and "2" with idFirst + 2, and a
    // choice still finds the right window.
    for (size_t i = 0; i < shown.size() && i < MDI_MAXLISTED; ++i) {
        std::string text = "&" + std::to_string(i + 1) + " " + TextOf(shown[i]);
        UINT id = static_cast<UINT>(GetWindowLongPtrA(shown[i], GWLP_ID));
        AppendMenuA(menu, MF_STRING | (shown[i] == s.active ? MF_CHECKED : 0), id, text.c_str());
    }
    if (shown.size() > MDI_MAXLISTED)
        AppendMenuA(menu, MF_STRING, s.idFirst + MDI_MAXLISTED, "&More Windows...");
}

// The maximised child's system menu and buttons on the frame's menu bar.
void RemoveButtons(ClientState& s) {
    HMENU bar = s.buttonsMenu;
    if (bar && IsMenu(bar)) {
        // RemoveMenu detaches the popup without destroying it; it is destroyed once below, whether
        // or not the bar still exists. The comparison with sysMenuCopy protects a first item that
        // the program has put there since.
        if (GetMenuItemCount(bar) > 0 && GetSubMenu(bar, 0) == s.sysMenuCopy && s.sysMenuCopy)
            RemoveMenu(bar, 0, MF_BYPOSITION);
        for (UINT id :
             {static_cast<UINT>(SC_MINIMIZE), static_cast<UINT>(SC_RESTORE), static_cast<UINT>(SC_CLOSE)})
            for (int i = GetMenuItemCount(bar) - 1; i >= 0; --i)
                if (GetMenuItemID(bar, i) == id &&
                    (GetMenuState(bar, static_cast<UINT>(i), MF_BYPOSITION) & MF_BITMAP))
                    DeleteMenu(bar, static_cast<UINT>(i), MF_BYPOSITION);
        if (IsWindow(s.frame) && GetMenu(s.frame) == bar)
            DrawMenuBar(s.frame);
    }
    if (s.sysMenuCopy)
        DestroyMenu(s.sysMenuCopy);
    s.sysMenuCopy = nullptr;
    s.buttonsMenu = nullptr;
}

void AddButtons(ClientState& s, HWND child) {
    // Clearing any earlier set first keeps the bar from holding two sets when the maximised state
    // passes from one child to another.
    RemoveButtons(s);
    HMENU bar = GetMenu(s.frame);
    if (!bar)
        return;
    // The child's system menu as plain commands: the frame turns them into
    // the child's system commands.
    HMENU copy = CreatePopupMenu();
    HMENU sys = GetSystemMenu(child, FALSE);
    for (int i = 0; sys && i < GetMenuItemCount(sys); ++i) {
        UINT state = GetMenuState(sys, static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
            AppendMenuA(copy, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        char text[128] = {0};
        GetMenuStringA(sys, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        // The items keep their system command ids, which come back to the frame as WM_COMMAND;
        // DefFrameProcA recognises them by their value of 0xF000 or more and passes them to the
        // maximised child.
        AppendMenuA(copy, MF_STRING | (state & (MF_GRAYED | MF_DISABLED)), GetMenuItemID(sys, i), text);
    }
    // Restore is what a maximised child offers; Maximize it is already.
    EnableMenuItem(copy, SC_MAXIMIZE, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(copy, SC_MOVE, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(copy, SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
    InsertMenuA(bar, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, reinterpret_cast<UINT_PTR>(copy),
                reinterpret_cast<LPCSTR>(HBMMENU_SYSTEM));
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    info.dwItemData = reinterpret_cast<ULONG_PTR>(child);
    SetMenuItemInfoA(bar, 0, TRUE, &info);
    // Right justification also carries the items after this one, so the other two buttons need no
    // flag of their own.
    AppendMenuA(bar, MF_BITMAP | MF_RIGHTJUSTIFY, SC_MINIMIZE,
                reinterpret_cast<LPCSTR>(HBMMENU_MBAR_MINIMIZE));
    AppendMenuA(bar, MF_BITMAP, SC_RESTORE, reinterpret_cast<LPCSTR>(HBMMENU_MBAR_RESTORE));
    AppendMenuA(bar, MF_BITMAP, SC_CLOSE, reinterpret_cast<LPCSTR>(HBMMENU_MBAR_CLOSE));
    s.sysMenuCopy = copy;
    s.buttonsMenu = bar;
    DrawMenuBar(s.frame);
}

// A child's size changed: the menu bar and the caption follow the
// maximised state of the active child.
void ChildSized(ClientState& s, HWND child, WPARAM kind) {
    if (kind == SIZE_MAXIMIZED) {
        // A child that is not active gets no buttons, so callers must activate a child before
        // maximising it. The second test ignores repeated size messages from the child already
        // shown in the bar.
        if (child != s.active || s.maximized == child)
            return;
        AddButtons(s, child);
        s.maximized = child;
        UpdateFrameText(s);
    } else if (s.maximized == child) {
        RemoveButtons(s);
        s.maximized = nullptr;
        UpdateFrameText(s);
    }
}

// Changes the active child and tells both windows. A null child leaves none active, while a handle
// that is not in the children list is ignored. The order of the steps matters, because each
// message sent can lead back into this code.
void Activate(ClientState& s, HWND child, bool restoreOld = true) {
    if (child == s.active)
        return;
    if (child && (std::find(s.children.begin(), s.children.end(), child) == s.children.end()))
        return;
    HWND old = s.active;
    bool wasMaximized = old && IsWindow(old) && IsZoomed(old);
    // Set before anything is sent: the focus and size messages that follow compare against
    // s.active, and with the old value they would activate again or be refused the menu bar
    // buttons.
    s.active = child;
    if (old && IsWindow(old))
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    if (child) {
        SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessageA(child, WM_NCACTIVATE, GetActiveWindow() == s.frame ? TRUE : FALSE, 0);
        // A maximised state passes on to the new child. It is maximised before the old one is
        // restored, so ChildSized has already moved the buttons across, and restoring the old
        // child then leaves the bar alone.
        if (wasMaximized && Listed(child) && !IsZoomed(child))
            ShowWindow(child, SW_MAXIMIZE);
    }
    // ChildGoing passes false for restoreOld, since a window about to disappear need not be
    // restored first.
    if (restoreOld && wasMaximized && old && IsWindow(old) && old != s.maximized && IsZoomed(old))
        ShowWindow(old, SW_RESTORE);
    if (old && IsWindow(old))
        SendMessageA(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    // The old child's handler may itself have activated another window; in that case this one is
    // not told that it is active.
    if (child && s.active == child) {
        SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
        HWND focus = GetFocus();
        // Focus already inside the child stays where it is, for instance on a control the user has
        // just clicked, and another active top-level window does not lose it.
        if (GetActiveWindow() == s.frame && (!focus || !IsChild(child, focus)) && focus != child)
            SetFocus(child);
    }
    RefreshWindowMenu(s);
}

// A child is going (WM_MDIDESTROY or destroyed directly): the next one
// becomes active and the ids close up.
void ChildGoing(ClientState& s, HWND child) {
    auto it = std::find(s.children.begin(), s.children.end(), child);
    if (it == s.children.end())
        return;
    if (child == s.active) {
        HWND next = nullptr;
        for (HWND c : ZOrder(s))
            if (c != child) {
                next = c;
                break;
            }
        if (next) {
            Activate(s, next, false);
        } else {
            s.active = nullptr;
            SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
            // The keyboard stays with the frame: the client takes the focus.
            HWND focus = GetFocus();
            if (focus && (focus == child || IsChild(child, focus)))
                SetFocus(s.client);
        }
    }
    if (s.maximized == child) {
        RemoveButtons(s);
        s.maximized = nullptr;
        UpdateFrameText(s);
    }
    // Looked up afresh because the messages sent by Activate can change the vector and leave the
    // earlier iterator invalid.
    it = std::find(s.children.begin(), s.children.end(), child);
    if (it != s.children.end())
        s.children.erase(it);
    // With idFirst 100 and children 100, 101 and 102, removing 101 turns 102 into 101. The window
    // menu must be rebuilt afterwards, since its items carry these ids.
    for (size_t i = 0; i < s.children.size(); ++i)
        SetWindowLongPtrA(s.children[i], GWLP_ID, static_cast<LONG_PTR>(s.idFirst + i));
    RefreshWindowMenu(s);
    UpdateScrollBars(s);
}

RECT ClientArea(const ClientState& s) {
    RECT r{};
    GetClientRect(s.client, &r);
    return r;
}

// The rectangle a maximised child takes: its frame just outside the client.
RECT MaximizedRect(const ClientState& s, HWND child) {
    // With insets of 4 at the sides and bottom and 23 at the top, an 800 by 600 client gives {-4,
    // -23, 804, 604}: the child's client area fills the MDI client exactly and its caption and
    // borders are clipped away.
    RECT in{};
    NonClientInsets(static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)),
                    static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE)), false, &in);
    RECT c = ClientArea(s);
    return {-in.left, -in.top, c.right + in.right, c.bottom + in.bottom};
}

int CascadeStep() {
    return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
}

// Carries out WM_MDICREATE. The child is created hidden and in normal size, entered in the list,
// and only then shown, activated and maximised or minimised, because those steps rely on its being
// registered.
HWND Create(ClientState& s, const MDICREATESTRUCTA* mcs) {
    if (!mcs)
        return nullptr;
    DWORD clientStyle = static_cast<DWORD>(GetWindowLongA(s.client, GWL_STYLE));
    DWORD style = mcs->style | WS_CHILD | WS_CLIPSIBLINGS;
    // Unless the client was made with MDIS_ALLCHILDSTYLES, children get the full set of document
    // window styles whatever the caller asked for.
    if (!(clientStyle & MDIS_ALLCHILDSTYLES))
        style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    bool wantMax = (style & WS_MAXIMIZE) != 0;
    bool wantMin = (style & WS_MINIMIZE) != 0;
    style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
    bool visible = (style & WS_VISIBLE) != 0;
    // While the active child is maximised, a new visible child opens maximised as well.
    if (visible && s.active && IsZoomed(s.active))
        wantMax = true;
    RECT c = ClientArea(s);
    int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
    if (x == CW_USEDEFAULT || y == CW_USEDEFAULT) {
        int step = CascadeStep();
        // Offsets stay within the quarter that the default size of three quarters leaves free. For
        // an 800 by 600 client and a step of 30, 600 / 4 / 30 = 5 positions, 0 to 120, are used in
        // turn. The lower bounds of 1 prevent a division by zero.
        int fits = std::max(1, (std::min(c.right, c.bottom) / 4) / std::max(1, step));
        x = y = (s.cascadeNext++ % fits) * step;
    }
    if (cx == CW_USEDEFAULT || cy == CW_USEDEFAULT) {
        cx = std::max(c.right * 3 / 4, GetSystemMetrics(SM_CXMINTRACK));
        cy = std::max(c.bottom * 3 / 4, GetSystemMetrics(SM_CYMINTRACK));
    }
    // The index the child will have once it is appended, which keeps to the rule that child n has
    // id idFirst + n.
    UINT id = s.idFirst + static_cast<UINT>(s.children.size());
    HWND client = s.client;
    // The creation parameter is the MDICREATESTRUCT itself, so the child's WM_CREATE finds the
    // caller's lParam inside that structure and not directly.
    HWND child =
        CreateWindowExA(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style & ~WS_VISIBLE, x, y, cx, cy, client,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                        reinterpret_cast<HINSTANCE>(mcs->hOwner), const_cast<MDICREATESTRUCTA*>(mcs));
    // The child's creation handlers have run by now and may have destroyed the client; from here
    // on the state is reached through the saved handle, not through s.
    ClientState* live = StateOf(client);
    if (!child || !live)
        return nullptr;
    if (std::find(live->children.begin(), live->children.end(), child) == live->children.end())
        live->children.push_back(child);
    // The system menu of a document window: Ctrl+F4 closes, Ctrl+F6 goes on.
    if (HMENU sys = GetSystemMenu(child, FALSE)) {
        ModifyMenuA(sys, SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_CLOSE, "&Close\tCtrl+F4");
        AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(sys, MF_STRING, SC_NEXTWINDOW, "Nex&t\tCtrl+F6");
    }
    if (visible) {
        ShowWindow(child, SW_SHOW);
        if (!IsWindow(child) || !(live = StateOf(client)))
            return nullptr;
        Activate(*live, child);
        if (wantMax && IsWindow(child))
            ShowWindow(child, SW_MAXIMIZE);
        else if (wantMin && IsWindow(child))
            ShowWindow(child, SW_MINIMIZE);
    }
    if ((live = StateOf(client))) {
        RefreshWindowMenu(*live);
        UpdateScrollBars(*live);
    }
    return IsWindow(child) ? child : nullptr;
}

// With A, B, C from top to bottom, next sends A to the back and activates B, giving B, C, A;
// previous then raises the last one, A, and restores the first order. Fewer than two visible
// children leave nothing to switch to.
void Next(ClientState& s, HWND from, bool previous) {
    std::vector<HWND> z = ZOrder(s);
    if (z.size() < 2)
        return;
    if (!from)
        from = s.active;
    auto it = std::find(z.begin(), z.end(), from);
    size_t at = it == z.end() ? 0 : static_cast<size_t>(it - z.begin());
    if (previous) {
        Activate(s, z.back());
    } else {
        HWND target = z[(at + 1) % z.size()];
        // The window left goes to the back, so that Next walks them all.
        SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        Activate(s, target);
    }
}

// Lines minimised children up along the bottom; the height of the rows.
UINT ArrangeIcons(HWND parent, const std::vector<HWND>& children) {
    RECT c{};
    GetClientRect(parent, &c);
    int w = GetSystemMetrics(SM_CXMINIMIZED), h = GetSystemMetrics(SM_CYMINIMIZED);
    int x = 0, y = c.bottom - h;
    UINT rows = 0;
    for (HWND child : children) {
        if (!IsIconic(child) || !IsWindowVisible(child))
            continue;
        if (rows == 0)
            rows = 1;
        // At a width of 500 and icons of 160, three fit at 0, 160 and 320 and the fourth starts a
        // row above. The x > 0 test lets a parent narrower than one icon still take one per row.
        if (x > 0 && x + w > c.right) {
            x = 0;
            y -= h;
            ++rows;
        }
        SetWindowPos(child, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        x += w;
    }
    // Zero when nothing is minimised; Tile and Cascade take this height off the area they fill, so
    // the icons stay uncovered.
    return rows * static_cast<UINT>(h);
}

std::vector<HWND> AllChildren(HWND parent) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

void Tile(ClientState& s, WPARAM how) {
    // Restoring comes first: its WM_SIZE makes ChildSized take the buttons off the menu bar before
    // the window is given a new rectangle.
    if (s.maximized && IsWindow(s.maximized))
        ShowWindow(s.maximized, SW_RESTORE);
    std::vector<HWND> tiles;
    for (HWND c : s.children)
        if (Listed(c) && !IsIconic(c) && (!(how & MDITILE_SKIPDISABLED) || IsWindowEnabled(c)))
            tiles.push_back(c);
    UINT iconRows = ArrangeIcons(s.client, s.children);
    if (tiles.empty())
        return;
    RECT c = ClientArea(s);
    c.bottom -= static_cast<LONG>(iconRows);
    int n = static_cast<int>(tiles.size());
    bool horizontal = (how & MDITILE_HORIZONTAL) != 0;
    // Columns (rows when tiling horizontally) as near the square root as
    // possible; the remainder goes to the last ones.
    int major = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
    int index = 0;
    for (int m = 0; m < major; ++m) {
        // Five windows give major = 2, the root rounded down, then groups of 5 / 2 = 2 and, with
        // the remainder, 3.
        int inThis = n / major + (m >= major - n % major ? 1 : 0);
        for (int k = 0; k < inThis; ++k, ++index) {
            RECT r{};
            if (!horizontal) {
                int colW = c.right / major;
                int rowH = c.bottom / inThis;
                // The last cell in each direction runs to the edge and takes up the rounding:
                // three rows in a height of 500 are 166, 166 and 168.
                r = {m * colW, k * rowH, m == major - 1 ? c.right : (m + 1) * colW,
                     k == inThis - 1 ? c.bottom : (k + 1) * rowH};
            } else {
                int rowH = c.bottom / major;
                int colW = c.right / inThis;
                r = {k * colW, m * rowH, k == inThis - 1 ? c.right : (k + 1) * colW,
                     m == major - 1 ? c.bottom : (m + 1) * rowH};
            }
            SetWindowPos(tiles[static_cast<size_t>(index)], nullptr, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    UpdateScrollBars(s);
}

void Cascade(ClientState& s, WPARAM how) {
    if (s.maximized && IsWindow(s.maximized))
        ShowWindow(s.maximized, SW_RESTORE);
    UINT iconRows = ArrangeIcons(s.client, s.children);
    RECT c = ClientArea(s);
    c.bottom -= static_cast<LONG>(iconRows);
    int step = CascadeStep();
    int cx = std::max(c.right * 3 / 4, GetSystemMetrics(SM_CXMINTRACK));
    int cy = std::max(c.bottom * 3 / 4, GetSystemMetrics(SM_CYMINTRACK));
    // The bottom of the z-order first, so that the active one ends on top.
    std::vector<HWND> z = ZOrder(s, (how & MDITILE_SKIPDISABLED) != 0);
    int i = 0;
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        if (IsIconic(*it))
            continue;
        // The z-order is left as it is, so the lowest window sits at the corner and the topmost,
        // placed last, has the largest offset and leaves the captions beneath it showing.
        SetWindowPos(*it, nullptr, i * step, i * step, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
        ++i;
    }
    // The next child with a default position carries on the staircase: after three windows it
    // starts at step 3, if that many fit.
    s.cascadeNext = i;
    UpdateScrollBars(s);
}

INT_PTR CALLBACK MoreWindowsProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* s = reinterpret_cast<ClientState*>(lParam);
        HWND list = GetDlgItem(dlg, IDC_KN_MDIWINDOWLIST);
        int select = 0, index = 0;
        for (HWND c : s->children) {
            if (!Listed(c))
                continue;
            int at = static_cast<int>(
                SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TextOf(c).c_str())));
            // The window handle is stored with its item, so the answer does not depend on where
            // the list box placed the text.
            SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(c));
            if (c == s->active)
                select = index;
            ++index;
        }
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK ||
            (LOWORD(wParam) == IDC_KN_MDIWINDOWLIST && HIWORD(wParam) == LBN_DBLCLK)) {
            HWND list = GetDlgItem(dlg, IDC_KN_MDIWINDOWLIST);
            LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
            // The chosen window's handle is the dialog's result; 0 stands for cancel or no
            // selection.
            EndDialog(dlg, at < 0 ? 0 : SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void MoreWindows(ClientState& s) {
    HWND client = s.client;
    INT_PTR chosen = DialogBoxParamA(Self(), MAKEINTRESOURCEA(IDD_KN_MDIWINDOWS), s.frame, MoreWindowsProc,
                                     reinterpret_cast<LPARAM>(&s));
    HWND child = reinterpret_cast<HWND>(chosen);
    // The dialog ran its own message loop, during which the client or the chosen child may have
    // been destroyed, so both are checked again.
    ClientState* live = StateOf(client);
    if (!live || !child || !IsWindow(child))
        return;
    if (IsIconic(child))
        ShowWindow(child, SW_RESTORE);
    Activate(*live, child);
}

LRESULT CALLBACK ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive before WM_NCCREATE has stored the state or after WM_NCDESTROY
    // has cleared it, which is why the cases below test it.
    ClientState* s = reinterpret_cast<ClientState*>(GetWindowLongPtrA(hwnd, 0));
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* state = new ClientState;
        state->client = hwnd;
        state->frame = cs->hwndParent;
        if (auto* ccs = static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams)) {
            state->windowMenu = ccs->hWindowMenu;
            state->idFirst = ccs->idFirstChild;
        }
        state->frameTitle = TextOf(cs->hwndParent);
        // Remembered from creation because ShowScrollBar changes these style bits later, and the
        // style would no longer tell which bars are allowed.
        state->scrollBars = static_cast<DWORD>(cs->style) & (WS_HSCROLL | WS_VSCROLL);
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    case WM_CREATE:
        if (s)
            UpdateScrollBars(*s);
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (s)
            Scroll(*s, message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam),
                   static_cast<SHORT>(HIWORD(wParam)));
        return 0;
    case WM_NCDESTROY:
        if (s) {
            // The menu bar belongs to the frame and can outlive the client, so the buttons must
            // come off while the state still knows them.
            RemoveButtons(*s);
            delete s;
            SetWindowLongPtrA(hwnd, 0, 0);
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_MDICREATE:
        return s ? reinterpret_cast<LRESULT>(Create(*s, reinterpret_cast<const MDICREATESTRUCTA*>(lParam)))
                 : 0;
    case WM_MDIDESTROY: {
        HWND child = reinterpret_cast<HWND>(wParam);
        if (!s || !IsWindow(child) || GetParent(child) != hwnd)
            return 0;
        // Done while the child still exists, so the next child is active and has the focus before
        // the window disappears.
        ChildGoing(*s, child);
        DestroyWindow(child);
        return 0;
    }
    case WM_MDIACTIVATE: {
        HWND child = reinterpret_cast<HWND>(wParam);
        // Sent to the client, this message is a request to activate; sent by Activate to a child,
        // it is the notice that the change took place.
        if (s && IsWindow(child) && GetParent(child) == hwnd)
            Activate(*s, child);
        return 0;
    }
    case WM_MDIGETACTIVE:
        if (lParam)
            *reinterpret_cast<BOOL*>(lParam) = s && s->active && IsZoomed(s->active) ? TRUE : FALSE;
        return s ? reinterpret_cast<LRESULT>(s->active) : 0;
    case WM_MDINEXT:
        if (s)
            Next(*s, reinterpret_cast<HWND>(wParam), lParam != 0);
        return 0;
    case WM_MDIMAXIMIZE:
        if (s && IsWindow(reinterpret_cast<HWND>(wParam))) {
            // Activation must come first, since ChildSized gives the menu bar buttons to the
            // active child alone.
            Activate(*s, reinterpret_cast<HWND>(wParam));
            ShowWindow(reinterpret_cast<HWND>(wParam), SW_MAXIMIZE);
        }
        return 0;
    case WM_MDIRESTORE:
        if (s && IsWindow(reinterpret_cast<HWND>(wParam)))
            ShowWindow(reinterpret_cast<HWND>(wParam), SW_RESTORE);
        return 0;
    case WM_MDITILE:
        if (s)
            Tile(*s, wParam);
        return TRUE;
    case WM_MDICASCADE:
        if (s)
            Cascade(*s, wParam);
        return TRUE;
    case WM_MDIICONARRANGE:
        if (s)
            ArrangeIcons(hwnd, s->children);
        return 0;
    case WM_MDISETMENU: {
        if (!s)
            return 0;
        HMENU old = GetMenu(s->frame);
        HMENU frameMenu = reinterpret_cast<HMENU>(wParam);
        HMENU windowMenu = reinterpret_cast<HMENU>(lParam);
        // The order counts here: the list leaves the old window menu before windowMenu is
        // replaced, and the buttons leave the old bar before SetMenu, because AddButtons works on
        // whatever bar the frame has by then. A null handle for either menu keeps the present one.
        ClearWindowList(*s);
        if (frameMenu && frameMenu != old) {
            HWND maximized = s->maximized;
            RemoveButtons(*s);
            SetMenu(s->frame, frameMenu);
            if (maximized && IsWindow(maximized))
                AddButtons(*s, maximized);
        }
        if (windowMenu)
            s->windowMenu = windowMenu;
        RefreshWindowMenu(*s);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU:
        if (s)
            RefreshWindowMenu(*s);
        return reinterpret_cast<LRESULT>(s ? GetMenu(s->frame) : nullptr);
    case WM_SIZE:
        if (s && s->maximized && IsWindow(s->maximized)) {
            // The maximised child has to be fitted again at each size of the client, as its
            // rectangle is derived from the client area.
            RECT r = MaximizedRect(*s, s->maximized);
            SetWindowPos(s->maximized, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (s) {
            ArrangeIcons(hwnd, s->children);
            UpdateScrollBars(*s);
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_PARENTNOTIFY:
        // Catches children destroyed directly with DestroyWindow, without WM_MDIDESTROY.
        if (s && LOWORD(wParam) == WM_DESTROY)
            ChildGoing(*s, reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_SETFOCUS:
        // The keyboard goes on to the active child; if that is minimised, the client keeps the
        // focus itself.
        if (s && s->active && IsWindow(s->active) && !IsIconic(s->active))
            SetFocus(s->active);
        return 0;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_APPWORKSPACE));
        return 1;
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {

void RegisterMdiClientClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = ClientProc;
    // Room for the one pointer that StateOf and ClientProc read at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kClientClass;
    RegisterSystemClass(wc);
}

} // namespace kn::user

// A program's frame procedure hands on what it does not handle itself. If client is null or no MDI
// client, this is plain DefWindowProcA.
LRESULT DefFrameProcA(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam) {
    ClientState* s = StateOf(client);
    if (!s)
        return DefWindowProcA(frame, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND: {
        UINT id = LOWORD(wParam);
        // The high word is 0 for a menu choice and 1 for an accelerator; other values are control
        // notifications and must not be taken for window list commands.
        if (HIWORD(wParam) == 0 || HIWORD(wParam) == 1) {
            if (id >= s->idFirst && id < s->idFirst + MDI_MAXLISTED) {
                size_t index = id - s->idFirst;
                if (index < s->children.size()) {
                    HWND child = s->children[index];
                    if (IsIconic(child))
                        ShowWindow(child, SW_RESTORE);
                    if ((s = StateOf(client)))
                        Activate(*s, child);
                }
                return 0;
            }
            if (id == s->idFirst + MDI_MAXLISTED && s->children.size() > MDI_MAXLISTED) {
                MoreWindows(*s);
                return 0;
            }
            // These are the commands of the buttons and the system menu copy on the menu bar, so
            // they are meant for the maximised child and not for the frame.
            if (id >= 0xF000 && s->maximized && IsWindow(s->maximized)) {
                SendMessageA(s->maximized, WM_SYSCOMMAND, id, lParam);
                return 0;
            }
        }
        return DefWindowProcA(frame, message, wParam, lParam);
    }
    case WM_SETTEXT:
        s->frameTitle = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        UpdateFrameText(*s);
        return TRUE;
    case WM_NCACTIVATE:
        // The active child's caption is drawn active or inactive along with the frame's.
        if (s->active && IsWindow(s->active))
            SendMessageA(s->active, WM_NCACTIVATE, wParam, 0);
        return DefWindowProcA(frame, message, wParam, lParam);
    case WM_SETFOCUS:
        if (s->active && IsWindow(s->active) && !IsIconic(s->active))
            SetFocus(s->active);
        else
            SetFocus(client);
        return 0;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            MoveWindow(client, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_NEXTWINDOW || (wParam & 0xFFF0) == SC_PREVWINDOW) {
            Next(*s, s->active, (wParam & 0xFFF0) == SC_PREVWINDOW);
            return 0;
        }
        return DefWindowProcA(frame, message, wParam, lParam);
    default:
        return DefWindowProcA(frame, message, wParam, lParam);
    }
}

LRESULT DefMDIChildProcA(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    ClientState* s = StateOfChild(child);
    if (!s)
        return DefWindowProcA(child, message, wParam, lParam);
    HWND client = s->client;
    switch (message) {
    case WM_SETTEXT: {
        // The default procedure stores the new text first, because the window menu and the frame's
        // caption read it back from the window.
        LRESULT r = DefWindowProcA(child, message, wParam, lParam);
        if ((s = StateOf(client))) {
            RefreshWindowMenu(*s);
            if (s->maximized == child)
                UpdateFrameText(*s);
        }
        return r;
    }
    case WM_CLOSE:
        // Closing goes through the client, so that ChildGoing picks a successor before the window
        // is destroyed. A program can refuse by handling WM_CLOSE itself.
        SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
        return 0;
    case WM_MOUSEACTIVATE:
    case WM_CHILDACTIVATE:
        if (s->active != child)
            Activate(*s, child);
        return message == WM_MOUSEACTIVATE ? DefWindowProcA(child, message, wParam, lParam) : 0;
    case WM_SETFOCUS:
        if (s->active != child)
            Activate(*s, child);
        return DefWindowProcA(child, message, wParam, lParam);
    case WM_SIZE: {
        LRESULT r = DefWindowProcA(child, message, wParam, lParam);
        if ((s = StateOf(client))) {
            ChildSized(*s, child, wParam);
            UpdateScrollBars(*s);
        }
        return r;
    }
    case WM_MOVE:
        if ((s = StateOf(client)))
            UpdateScrollBars(*s);
        return DefWindowProcA(child, message, wParam, lParam);
    case WM_GETMINMAXINFO: {
        // Defaults are filled in first and then overridden. The maximised size is larger than the
        // client, so the track limit is raised where needed, or it would cut the maximised window
        // short.
        DefWindowProcA(child, message, wParam, lParam);
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
        RECT r = MaximizedRect(*s, child);
        mmi->ptMaxSize = {r.right - r.left, r.bottom - r.top};
        mmi->ptMaxPosition = {r.left, r.top};
        mmi->ptMaxTrackSize = {std::max<LONG>(mmi->ptMaxTrackSize.x, r.right - r.left),
                               std::max<LONG>(mmi->ptMaxTrackSize.y, r.bottom - r.top)};
        return 0;
    }
    case WM_SYSCOMMAND:
        // The low four bits of a system command are used by the system itself and must be masked
        // off before comparing.
        switch (wParam & 0xFFF0) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
            Next(*s, child, (wParam & 0xFFF0) == SC_PREVWINDOW);
            return 0;
        case SC_MAXIMIZE:
            if (s->active != child)
                Activate(*s, child);
            ShowWindow(child, SW_MAXIMIZE);
            return 0;
        case SC_MINIMIZE: {
            LRESULT r = DefWindowProcA(child, message, wParam, lParam);
            // Once the child is minimised it is lined up with the others, provided the client
            // still exists.
            if ((s = StateOf(client)))
                ArrangeIcons(client, s->children);
            return r;
        }
        default:
            return DefWindowProcA(child, message, wParam, lParam);
        }
    default:
        return DefWindowProcA(child, message, wParam, lParam);
    }
}

// Belongs in the message loop before translation and dispatch; TRUE means that the key has been
// used and the message must go no further. Without an enabled active child the key is left to the
// program.
BOOL TranslateMDISysAccel(HWND client, LPMSG msg) {
    ClientState* s = StateOf(client);
    if (!s || !msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    // Ctrl must be down and Alt up, which leaves Alt+F4 and Ctrl+Alt combinations alone.
    if (!(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000))
        return FALSE;
    HWND active = s->active;
    if (!active || !IsWindow(active) || !IsWindowEnabled(active))
        return FALSE;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    UINT command = 0;
    switch (msg->wParam) {
    case VK_F4:
        command = SC_CLOSE;
        break;
    case VK_F6:
    case VK_TAB:
        command = shift ? SC_PREVWINDOW : SC_NEXTWINDOW;
        break;
    default:
        return FALSE;
    }
    // Sent as a system command so that the keys take the same path as the child's system menu:
    // Ctrl+F4 leads through WM_CLOSE, where the program can still object.
    SendMessageA(active, WM_SYSCOMMAND, command, 0);
    return TRUE;
}

HWND CreateMDIWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                      HWND client, HINSTANCE instance, LPARAM lParam) {
    MDICREATESTRUCTA mcs{};
    mcs.szClass = className;
    mcs.szTitle = windowName;
    mcs.hOwner = instance;
    mcs.x = x;
    mcs.y = y;
    mcs.cx = width;
    mcs.cy = height;
    mcs.style = style;
    mcs.lParam = lParam;
    // The call returns after the child has been created, so the local structure lasts long enough;
    // a child must not keep the pointer it receives in its creation parameters.
    return reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
}

UINT ArrangeIconicWindows(HWND parent) {
    // Works for any parent window, not just an MDI client, and places the icons in z-order instead
    // of creation order.
    return ArrangeIcons(parent, AllChildren(parent));
}
