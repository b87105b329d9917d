/*
 * Gives tool panels their default behaviour. The mouse and key handlers do nothing and return 0,
 * except that a mouse move in the active view updates the status bar. Activation and the dialog's
 * Enter and Esc pass the focus to the main window. A notification reaching the window procedure
 * picks a button size, and the panel then lays out its children again and fits itself around them.
 */
#include "paintapp/tools/Tool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccnbtn/IconBtn.h"
#include "platform/user/User.h"

void FrbFocusMain() {
    if (CMainFrame* main = FrbMainFrame())
        main->SetFocus();
}

int CTool::fnOnLButtonDown(CFrbView*, UINT, int, int) {
    return 0;
}

void CTool::fnOnMouseMove(CFrbView* pView, UINT, int x, int y, BOOL) {
    CMainFrame* main = FrbMainFrame();
    if (main && pView && pView == FrbActiveView())
        main->m_wndStatus.fnShowPixelInfo(pView, POINT{x, y}, FALSE, FALSE);
}

int CTool::fnOnLButtonUp(CFrbView*, UINT, int, int, BOOL) {
    return 0;
}
int CTool::fnOnLButtonDblClk(CFrbView*, UINT, int, int) {
    return 0;
}
void CTool::fnOnCancelMode(CFrbView*) {}
int CTool::fnOnSetCursor(CFrbView*, CWnd*, UINT, UINT) {
    return 0;
}

int CTool::fnOnActivate(BOOL bOn, int) {
    if (bOn)
        FrbFocusMain();
    return 1;
}

int CTool::fnOnKeyDown(CFrbView*, UINT, UINT, UINT) {
    return 0;
}
int CTool::fnOnKeyUp(CFrbView*, UINT, UINT, UINT) {
    return 0;
}
int CTool::fnStopTracking(CFrbView*) {
    return 1;
}

// Enter and Esc never close a panel: the focus goes back to the main window.
void CTool::OnOK() {
    UpdateData(TRUE);
    FrbFocusMain();
}
void CTool::OnCancel() {
    FrbFocusMain();
}

// Works from the children's current rectangles, so it can grow or shrink the buttons and be
// repeated at the same size without drift.
int CTool::fnRelayout(int w, int h) {
    struct Child {
        HWND hwnd;
        RECT r;
    };
    std::vector<Child> kids;
    try {
        for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            Child k{c, {}};
            ::GetWindowRect(c, &k.r);
            ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&k.r.left));
            ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&k.r.right));
            kids.push_back(k);
        }
    } catch (const std::bad_alloc&) {
        // No child has been moved yet, so the old layout stays whole.
        c32SetDLLErrInfo(nullptr, 1001, 2, 14005, 3, 2);
        return 0;
    }
    // The running shift is only right when children are visited from left to right.
    std::stable_sort(kids.begin(), kids.end(),
                     [](const Child& a, const Child& b) { return a.r.left < b.r.left; });
    const int row = h + 8;
    int shift = 0, right = 0;
    for (Child& k : kids) {
        char cls[32] = {};
        ::GetClassName(k.hwnd, cls, sizeof cls);
        int cw = k.r.right - k.r.left, ch = k.r.bottom - k.r.top;
        // Taken before the shift grows, so a button's own resize moves only the children after it.
        // Going from 24 to 32 wide, a button at 4 stays there and the next, at 30, lands at 38.
        const int x = k.r.left + shift;
        if (!std::strcmp(cls, ICONBTN_CLASS)) {
            shift += w - cw;
            cw = w;
            ch = h;
        }
        ::MoveWindow(k.hwnd, x, (row - ch) / 2, cw, ch, TRUE);
        right = std::max(right, x + cw);
    }
    SetWindowPos(nullptr, 0, 0, right + 4, row, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
}

LRESULT CTool::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == FRB_COMMNOTIFY) {
        const int sub = HIWORD(wParam);
        if (sub == 1) {
            const SIZE s = lParam ? SIZE{32, 30} : SIZE{24, 22};
            fnRelayout(s.cx, s.cy);
        }
        // Other sub-codes are swallowed too and never reach the dialog.
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
