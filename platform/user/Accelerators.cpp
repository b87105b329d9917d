// Accelerator tables and their translation into commands.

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

// Keeps accelerator tables in a map from handle to entries and turns key messages into menu
// commands. The handles are plain numbers counted up from a start value, so a stale or foreign one
// simply is not found. The map and the counter share one mutex. Translation works on a copy of the
// table, asks the window to bring its menu up to date, and then sends the command unless the menu
// item is disabled.
std::mutex g_accelMutex;
std::map<ULONG_PTR, std::vector<ACCEL>> g_accels;
ULONG_PTR g_nextAccel = 0x30000;

} // namespace

HACCEL CreateAcceleratorTableA(LPACCEL entries, int count) {
    if (!entries || count <= 0 || count > 32767) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_accelMutex);
    HACCEL h = reinterpret_cast<HACCEL>(g_nextAccel++);
    // The entries are copied, so the caller may free its array as soon as this returns.
    g_accels[reinterpret_cast<ULONG_PTR>(h)].assign(entries, entries + count);
    return h;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    std::lock_guard<std::mutex> lock(g_accelMutex);
    return g_accels.erase(reinterpret_cast<ULONG_PTR>(table)) ? TRUE : FALSE;
}

int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count) {
    std::lock_guard<std::mutex> lock(g_accelMutex);
    auto it = g_accels.find(reinterpret_cast<ULONG_PTR>(table));
    if (it == g_accels.end())
        return 0;
    // Without a buffer the call only asks how many entries the table holds.
    if (!entries)
        return static_cast<int>(it->second.size());
    // A count above the table's size is cut: asking for 10 of a table of 4 copies 4 and returns 4.
    int n = std::min<int>(count, static_cast<int>(it->second.size()));
    std::copy(it->second.begin(), it->second.begin() + n, entries);
    return n;
}

int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg) {
    if (!msg || !hwnd)
        return 0;
    bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !character)
        return 0;
    std::vector<ACCEL> entries;
    {
        // The lock covers only the copy. The messages sent below run window code that may create
        // or destroy tables, which would deadlock if the mutex were still held.
        std::lock_guard<std::mutex> lock(g_accelMutex);
        auto it = g_accels.find(reinterpret_cast<ULONG_PTR>(table));
        if (it == g_accels.end())
            return 0;
        entries = it->second;
    }
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0,
         alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& a : entries) {
        bool match = false;
        if (a.fVirt & FVIRTKEY) {
            // Modifiers must agree both ways: an entry for Ctrl+S does not match Ctrl+Shift+S,
            // because shift is down and FSHIFT is not set.
            match = keyDown && a.key == msg->wParam && ((a.fVirt & FSHIFT) != 0) == shift &&
                    ((a.fVirt & FCONTROL) != 0) == ctrl && ((a.fVirt & FALT) != 0) == alt;
        } else {
            match =
                character && a.key == msg->wParam && ((a.fVirt & FALT) != 0) == (msg->message == WM_SYSCHAR);
        }
        if (!match)
            continue;
        // A command that is a disabled item of the window's menu is not sent.
        Window* w = Get(hwnd);
        HMENU bar = w ? w->menu : nullptr;
        HMENU owner;
        size_t index;
        bool sys = false;
        if (bar && FindMenuItem(bar, a.cmd, MF_BYCOMMAND, &owner, &index) && !(w->style & WS_MINIMIZE) &&
            !GetCapture()) {
            SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
            int pos = MenuBarIndexOf(bar, a.cmd);
            HMENU popup = pos >= 0 ? GetSubMenu(bar, pos) : nullptr;
            if (popup)
                SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(pos, 0));
            // Searched again because the handlers of the two messages may have changed the menu. A
            // disabled item still returns 1, so the key counts as used though no command goes out.
            if (FindMenuItem(bar, a.cmd, MF_BYCOMMAND, &owner, &index) &&
                (GetMenuObject(owner)->items[index].state & (MF_GRAYED | MF_DISABLED)))
                return 1;
        } else if (w && w->sysMenu && FindMenuItem(w->sysMenu, a.cmd, MF_BYCOMMAND, &owner, &index)) {
            sys = true;
        }
        // The 1 in the high word tells a WM_COMMAND handler that the command came from an
        // accelerator and not from a menu.
        SendMessageA(hwnd, sys ? WM_SYSCOMMAND : WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}
