// capdesk's control bar buttons: the four step buttons repeat their command
// every 250 ms while held with the cursor on them, and the play button
// shows Play, Pause, Unfreeze or Freeze as the view and the transport are.

#include <map>

#include "capture/app/CapDeskApp.h"

using namespace capdesk;

namespace {

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kRepeatMs = 250;
constexpr int kRepeating[] = {kCmdRewind, kCmdForward, kCmdPrevFrame, kCmdNextFrame};

std::map<HWND, WNDPROC>& OriginalProcs() {
    static std::map<HWND, WNDPROC> procs;
    return procs;
}

bool CursorOn(HWND button) {
    POINT p{};
    RECT r{};
    GetCursorPos(&p);
    GetWindowRect(button, &r);
    return PtInRect(&r, p) != FALSE;
}

void PostToMain(HWND button) {
    if (CWnd* main = AfxGetMainWnd())
        main->PostMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(button)), 0);
}

// A step button: its command at the press and on each tick while held over
// it; the release posts nothing more.
LRESULT CALLBACK RepeatButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC original = OriginalProcs()[button];
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!IsWindowEnabled(button))
            break;
        SetCapture(button);
        SendMessageA(button, BM_SETSTATE, TRUE, 0);
        PostToMain(button);
        SetTimer(button, kRepeatTimer, kRepeatMs, nullptr);
        return 0;
    case WM_TIMER:
        if (wParam != kRepeatTimer)
            break;
        if (CursorOn(button) && IsWindowEnabled(button))
            PostToMain(button);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == button)
            SendMessageA(button, BM_SETSTATE, CursorOn(button) ? TRUE : FALSE, 0);
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        KillTimer(button, kRepeatTimer);
        if (GetCapture() == button)
            ReleaseCapture();
        SendMessageA(button, BM_SETSTATE, FALSE, 0);
        return 0;
    case WM_NCDESTROY: {
        KillTimer(button, kRepeatTimer);
        OriginalProcs().erase(button);
        return original ? CallWindowProcA(original, button, message, wParam, lParam) : 0;
    }
    default:
        break;
    }
    return original ? CallWindowProcA(original, button, message, wParam, lParam) : DefWindowProcA(button, message, wParam, lParam);
}

}  // namespace

namespace {

struct PlayState {
    int command;
    const char* text;
};
constexpr PlayState kPlayStates[4] = {{kCmdPlay, "Play"}, {kCmdPause, "Pause"}, {kCmdUnfreeze, "Unfreeze"},
                                      {kCmdFreeze, "Freeze"}};

}  // namespace

int CVCapControlBar::SetPlayButtonState(int state) {
    const int previous = m_playState;
    if (state < 0 || state > 3 || state == previous)
        return previous;
    if (HWND button = ::GetDlgItem(m_hWnd, kPlayStates[previous].command)) {
        SetWindowLongPtrA(button, GWLP_ID, kPlayStates[state].command);
        SetWindowTextA(button, kPlayStates[state].text);
        ::InvalidateRect(button, nullptr, TRUE);
    }
    m_playState = state;
    return previous;
}

void CVCapControlBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    const CapDeskState& c = Cap();
    const bool transport = (c.modeFlags & kModePlayback) || c.deck.selected;
    SetPlayButtonState(transport ? (c.transportState == kCmdPlay ? 1 : 0) : (c.frozen ? 2 : 3));
    CDialogBar::OnUpdateCmdUI(target, disableIfNoHandler);
}

void SetUpControlBarButtons(CDialogBar& bar) {
    for (int id : kRepeating) {
        HWND button = GetDlgItem(bar.m_hWnd, id);
        if (!button || OriginalProcs().count(button))
            continue;
        OriginalProcs()[button] =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RepeatButtonProc)));
    }
}
