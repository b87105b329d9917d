// The suite's status bar.

#include "platform/suite/zfcstatu/Status.h"

#include <algorithm>
#include <cstdio>

#include "platform/mfc/CFrameWnd.h"
#include "platform/user/User.h"

// Drives one status bar pane in two modes that m_bProgress switches between: plain messages, which
// are dropped while progress runs, and progress text, which goes straight to SetPaneText. An
// operation calls fnBeginProgress, then fnStepProgress repeatedly until it returns FALSE or the
// work is done, then fnEndProgress. Esc is noticed in fnStepProgress itself, while a Stop click
// comes back through WindowProc; both set m_bAborted.
IMPLEMENT_DYNAMIC(CStatus, CStatusBar)

namespace {
constexpr int kStopWidth = 48;
} // namespace

CStatus::CStatus() = default;

CStatus::~CStatus() = default;

// Without WS_VISIBLE in the style the bar starts hidden. The virtual fnLoadStrings runs before
// fnSetPanes, so a derived class can use its strings while building panes.
BOOL CStatus::fnCreate(CWnd* pParent, UINT nID) {
    if (!pParent || !Create(pParent, WS_CHILD | CBRS_BOTTOM, nID))
        return FALSE;
    return fnLoadStrings() && fnSetPanes();
}

int CStatus::fnSetPanes() {
    static const UINT kPanes[] = {ID_SEPARATOR};
    if (!SetIndicators(kPanes, 1))
        return 0;
    SetPaneInfo(0, ID_SEPARATOR, SBPS_NOBORDERS | SBPS_STRETCH, 0);
    return 1;
}

int CStatus::fnLoadStrings() {
    return 1;
}

BOOL CStatus::fnIsVisible() const {
    return m_hWnd && ::IsWindowVisible(m_hWnd);
}

// UpdateWindow paints without waiting for the message loop, which a busy operation does not return
// to.
void CStatus::fnPaintNow() {
    if (m_hWnd && m_bImmediate)
        ::UpdateWindow(m_hWnd);
}

void CStatus::fnShowMessage(LPCSTR pszText) {
    if (!m_hWnd || m_bProgress)
        return;
    SetPaneText(0, pszText ? pszText : "");
    fnPaintNow();
}

CString CStatus::fnGetColorText(int nKind, const BYTE* pColor) {
    CString text;
    if (!pColor)
        return text;
    if (nKind == ZST_COLOR_RGB)
        text.Format("R:%d G:%d B:%d", pColor[0], pColor[1], pColor[2]);
    else if (nKind == ZST_COLOR_GREY)
        text.Format("Grey:%d", pColor[0]);
    return text;
}

void CStatus::fnShowColor(int nKind, const BYTE* pColor) {
    fnShowMessage(fnGetColorText(nKind, pColor));
}

BOOL CStatus::fnBeginProgress(LPCSTR pszText, int nSteps, BOOL bAllowAbort) {
    if (!m_hWnd || m_bProgress)
        return FALSE;
    m_bProgress = TRUE;
    m_bAborted = FALSE;
    m_bAllowAbort = bAllowAbort;
    m_nSteps = std::max(1, nSteps);
    m_nPercent = 0;
    m_strProgress = pszText ? pszText : "";
    m_bWasVisible = fnIsVisible();
    m_bImmediate = TRUE;
    if (!m_bWasVisible) {
        ShowWindow(SW_SHOW);
        if (CFrameWnd* frame = GetParentFrame())
            frame->RecalcLayout();
    }
    if (bAllowAbort) {
        // Measured after the layout above, so the button fits the bar as shown: a client width of
        // 300 puts it at x = 250, two pixels short of the right edge.
        CRect client;
        GetClientRect(&client);
        m_hwndStop = ::CreateWindowExA(0, "BUTTON", "Stop", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                       std::max(0, static_cast<int>(client.right) - kStopWidth - 2), 1, kStopWidth,
                                       std::max(12, static_cast<int>(client.bottom) - 2), m_hWnd,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ZST_ID_STOP)), nullptr, nullptr);
    }
    CString text;
    text.Format("%s 0%%", static_cast<LPCSTR>(m_strProgress));
    SetPaneText(0, text);
    fnPaintNow();
    return TRUE;
}

BOOL CStatus::fnStepProgress(int nStep) {
    if (!m_bProgress)
        return TRUE;
    const int step = std::clamp(nStep, 0, m_nSteps);
    // Widened because step * 100 would overflow an int above 21,474,836 steps. Step 1 of 4 gives
    // 25.
    const int percent = static_cast<int>(static_cast<long long>(step) * 100 / m_nSteps);
    // Repaints only when the whole percentage changes: with 1000 steps, steps 0 to 9 all stay at
    // the 0% already painted by fnBeginProgress.
    if (percent != m_nPercent) {
        m_nPercent = percent;
        CString text;
        text.Format("%s %d%%", static_cast<LPCSTR>(m_strProgress), percent);
        SetPaneText(0, text);
        fnPaintNow();
    }
    if (m_bAllowAbort && !m_bAborted) {
        MSG msg;
        // An Esc press first in the keyboard input is taken; other keys wait.
        if (::PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) && msg.wParam == VK_ESCAPE) {
            ::PeekMessageA(&msg, msg.hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
            m_bAborted = TRUE;
        }
        // Presses on the Stop button reach it; it tells the bar.
        while (m_hwndStop && ::PeekMessageA(&msg, m_hwndStop, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE))
            ::DispatchMessageA(&msg);
    }
    return !m_bAborted;
}

void CStatus::fnEndProgress() {
    if (!m_bProgress)
        return;
    if (m_hwndStop)
        ::DestroyWindow(m_hwndStop);
    m_hwndStop = nullptr;
    // m_bAborted is left as it is, so fnIsAborted still answers after the end; the next
    // fnBeginProgress resets it.
    m_bProgress = FALSE;
    m_bImmediate = FALSE;
    m_nPercent = 0;
    SetPaneText(0, "");
    if (!m_bWasVisible && m_hWnd) {
        ShowWindow(SW_HIDE);
        if (CFrameWnd* frame = GetParentFrame())
            frame->RecalcLayout();
    }
}

LRESULT CStatus::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The button notifies its parent, this bar, while fnStepProgress dispatches the mouse release,
    // so that same step already returns FALSE.
    if (message == WM_COMMAND && LOWORD(wParam) == ZST_ID_STOP && HIWORD(wParam) == BN_CLICKED) {
        if (m_bProgress && m_bAllowAbort)
            m_bAborted = TRUE;
        return 0;
    }
    return CStatusBar::WindowProc(message, wParam, lParam);
}
