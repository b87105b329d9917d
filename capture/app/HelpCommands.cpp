// capdesk's help: the help commands, F1 at the menu item or under the
// cursor, and the Help menu's web links.

#include "capture/app/CapDeskApp.h"
#include "capture/app/core/Help.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Process.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/user/WinHelp.h"

using namespace capdesk;

namespace {

// The help pages are beside the program, in its folder "help".
std::string HelpFile() {
    // Callers may append a window name to this path, such as ">main".
    return Cap().programFolder + "/help.hlp";
}

// The point is in screen coordinates, as GetWindowRect gives them. A missing or hidden window
// contains nothing.
bool Inside(HWND window, POINT p) {
    RECT r{};
    return window && IsWindowVisible(window) && GetWindowRect(window, &r) && PtInRect(&r, p);
}

HHOOK g_menuKeyHook = nullptr;

// F1 while a menu runs asks for the help of the highlighted item, the menu
// staying open.
LRESULT CALLBACK MenuKeyFilter(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_MENU && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F1 && AfxGetMainWnd()) {
        ::SendMessage(AfxGetMainWnd()->m_hWnd, WM_COMMAND, kCmdContextHelp, 0);
        // A nonzero result ends the handling of the key, so the menu does not see it.
        return 1;
    }
    return CallNextHookEx(g_menuKeyHook, code, wParam, lParam);
}

// True for the bar itself and for any window nested in it. A null bar gives false, since the walk
// stops before comparing null.
bool IsOrIsIn(HWND window, HWND bar) {
    for (HWND w = window; w; w = GetParent(w))
        if (w == bar)
            return true;
    return false;
}

}  // namespace

void InstallMenuHelpKey() {
    // The hook covers this thread only, and the test keeps a second call from losing the first
    // handle.
    if (!g_menuKeyHook)
        g_menuKeyHook = SetWindowsHookEx(WH_MSGFILTER, MenuKeyFilter, nullptr, GetCurrentThreadId());
}

void RemoveMenuHelpKey() {
    if (g_menuKeyHook)
        UnhookWindowsHookEx(g_menuKeyHook);
    // Cleared so that the key can be installed again.
    g_menuKeyHook = nullptr;
}

void OpenHelpContext(HWND owner, int context) {
    const HelpCall call = HelpCallFor(context);
    WinHelp(owner, (HelpFile() + call.window).c_str(), call.command, call.data);
    Cap().helpUsed = true;
}

// Goes from the particular to the general: tool bar items, control bar buttons, the shuttle bar,
// then the gaps in the bars. Returns 0 when the cursor is over none of them.
int HelpContextUnderCursor(CMainFrame* frame) {
    POINT p{};
    GetCursorPos(&p);
    HWND under = WindowFromPoint(p);
    if (frame->m_wndToolBar.m_hWnd && IsWindowVisible(frame->m_wndToolBar.m_hWnd)) {
        for (int i = 0; i < 16; ++i) {
            RECT r{};
            // Item rectangles are relative to the tool bar and have to be mapped to the screen
            // before they are compared with the cursor.
            frame->m_wndToolBar.GetItemRect(i, &r);
            ::MapWindowPoints(frame->m_wndToolBar.m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
            // An item with no help of its own does not end the search; the cursor may still count
            // as being in a gap.
            if (PtInRect(&r, p))
                if (const int context = ToolBarHelpContext(i))
                    return context;
        }
    }
    static const int buttons[] = {42774, 42773, 42784, 42776, 42787, 42822, 42775, 42777,
                                  42779, 42781, 42782, 42783, 42786, 42788, 42789, 42843};
    // Buttons are tested by rectangle because WindowFromPoint passes over disabled windows, and a
    // disabled button should still get its help.
    for (int id : buttons)
        if (Inside(::GetDlgItem(frame->m_wndControlBar.m_hWnd, id), p))
            return ControlBarHelpContext(id);
    if (IsOrIsIn(under, frame->m_wndShuttleBar.m_hWnd))
        return kHelpShuttle;
    // Only the bar window itself counts here, not its children.
    if (under && under == frame->m_wndToolBar.m_hWnd)
        return kHelpToolBarGap;
    if (under && under == frame->m_wndControlBar.m_hWnd)
        return kHelpControlBarGap;
    return 0;
}

void HelpCommand(CMainFrame* frame, UINT id) {
    switch (id) {
    case kCmdHelpIndex:
        WinHelp(frame->m_hWnd, (HelpFile() + ">main").c_str(), HELP_FINDER, 0);
        break;
    case kCmdProductsHelp:
        WinHelp(frame->m_hWnd, (Cap().programFolder + "/products.hlp").c_str(), HELP_CONTENTS, 0);
        break;
    default: {
        // A context already set in the state wins over the place of the cursor.
        const int context = Cap().helpContext ? Cap().helpContext : HelpContextUnderCursor(frame);
        OpenHelpContext(frame->m_hWnd, context);
        frame->m_wndStatusBar.SetStatusText(std::string());
        // Returns early because OpenHelpContext has already set helpUsed.
        return;
    }
    }
    Cap().helpUsed = true;
}

void WebLinkCommand(CMainFrame* frame, UINT id) {
    // Any id other than the two named here uses the TSURL entry.
    const char* key = id == kCmdWebHome ? "ZLHOME" : id == kCmdWebProduct ? "PDHOME" : "TSURL";
    char address[1024] = {0};
    char module[MAX_PATH] = {0};
    // A null module means the running program, so the address comes from its own version
    // information.
    GetModuleFileName(nullptr, module, sizeof module);
    // A missing or empty entry ends the command without a message; only a failed opening is
    // reported.
    if (!z32CfgGetVersionValue(module, key, address, sizeof address) || !address[0])
        return;
    // The address goes to the desktop's opener as its one argument, never
    // through a shell, and only when it is a web address.
    if (!IsWebAddress(address))
        return;
    if (!kn::ShellOpen(address, {}, std::string()))
        ShowMessageId(frame->m_hWnd, 61230);
}
