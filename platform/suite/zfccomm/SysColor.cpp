/*
 * Subclasses a frame's dock bars so that they follow the system colours, and passes colour and
 * palette changes on. zlSubClassDockBar stores each bar's former window procedure as a window
 * property and notes the handle in a shared set. DockBarProc handles the colour messages and hands
 * the rest to that former procedure. When a bar is destroyed, it takes itself out of the set.
 */
#include "platform/suite/zfccomm/SysColor.h"

#include <set>

#include "platform/kernel/Process.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/suite/zfccomm/CzDialog.h"
#include "platform/user/User.h"

namespace {

constexpr const char* kOldProc = "zlDockBarProc";

std::set<HWND>& DockBars() {
    static std::set<HWND> bars;
    return bars;
}

LRESULT CALLBACK DockBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read before the switch, because WM_NCDESTROY removes the property and the old procedure is
    // still called afterwards.
    auto old = reinterpret_cast<WNDPROC>(::GetPropA(hwnd, kOldProc));
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client{};
        ::GetClientRect(hwnd, &client);
        ::FillRect(reinterpret_cast<HDC>(wParam), &client, ::GetSysColorBrush(COLOR_BTNFACE));
        // Nonzero tells the system that the background has been erased.
        return 1;
    }
    case WM_SYSCOLORCHANGE:
        ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        break;
    case WM_NCDESTROY:
        DockBars().erase(hwnd);
        ::RemovePropA(hwnd, kOldProc);
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        break;
    default:
        break;
    }
    return old ? ::CallWindowProcA(old, hwnd, message, wParam, lParam) : ::DefWindowProcA(hwnd, message, wParam, lParam);
}

BOOL CALLBACK TellDialog(HWND hwnd, LPARAM l) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(hwnd, &process);
    if (process != ::GetCurrentProcessId())
        return TRUE;
    // Finds windows that already have a permanent MFC object, without making a temporary one.
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CzDialog))) {
        ::SendMessageA(hwnd, WM_QUERYNEWPALETTE, 0, 0);
        ++*reinterpret_cast<int*>(l);
    }
    // TRUE keeps the enumeration going, for skipped windows too.
    return TRUE;
}

} // namespace

int zlSubClassDockBar(CFrameWnd* pFrame, DWORD dwAlignments) {
    if (!pFrame || !pFrame->m_hWnd)
        return 0;
    const struct {
        DWORD align;
        UINT id;
    } sides[] = {{CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_TOP},
                 {CBRS_ALIGN_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM},
                 {CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_LEFT},
                 {CBRS_ALIGN_RIGHT, AFX_IDW_DOCKBAR_RIGHT}};
    int taken = 0;
    for (const auto& side : sides) {
        if (!(dwAlignments & side.align))
            continue;
        CControlBar* bar = pFrame->GetControlBar(side.id);
        if (!bar || !bar->m_hWnd)
            continue;
        const HWND hwnd = bar->m_hWnd;
        // Taking a bar twice would store DockBarProc as its own predecessor, and it would then
        // call itself without end.
        if (!DockBars().count(hwnd)) {
            // The property is set before the procedure is swapped, so that DockBarProc finds it
            // from its first message on.
            const LONG_PTR old = ::GetWindowLongPtrA(hwnd, GWLP_WNDPROC);
            ::SetPropA(hwnd, kOldProc, reinterpret_cast<HANDLE>(old));
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DockBarProc));
            DockBars().insert(hwnd);
        }
        ++taken;
    }
    return taken;
}

int zlNotifySysColorChange() {
    // Works on a copy, since a bar destroyed during the loop erases itself from the set and would
    // break the iteration. IsWindow then skips it.
    const std::set<HWND> bars = DockBars();
    int told = 0;
    for (HWND hwnd : bars)
        if (::IsWindow(hwnd)) {
            ::SendMessageA(hwnd, WM_SYSCOLORCHANGE, 0, 0);
            ++told;
        }
    return told;
}

int zlPaletteChangeForDialogs() {
    int told = 0;
    ::EnumWindows(TellDialog, reinterpret_cast<LPARAM>(&told));
    return told;
}

BOOL zlIsSubClassedDockBar(HWND hwnd) {
    return DockBars().count(hwnd) ? TRUE : FALSE;
}
