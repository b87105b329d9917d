// capdesk's tip window: a small raised box with a tool's text, placed in
// its parent just below the cursor; a 500 ms check hides it once the
// cursor has left the tool.

#include <string>

#include "capture/app/CapDeskApp.h"

namespace {

constexpr char kTipClass[] = "CVCapTipWnd";
constexpr UINT_PTR kCheckTimer = 1;
constexpr UINT kCheckMs = 500;

HFONT TipFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The owning object's pointer sits in the window's user data from WM_NCCREATE until WM_DESTROY.
// Messages outside that span find null, hence the tests of `tip`.
LRESULT CALLBACK TipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* tip = reinterpret_cast<CVCapTipWnd*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        break;
    case WM_TIMER:
        if (tip && wParam == kCheckTimer)
            tip->CheckCursor();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r;
        GetClientRect(window, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
        if (tip) {
            HGDIOBJ old = SelectObject(dc, TipFont());
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
            // The offsets 4 and 3 are half of the 8 and 6 that ShowTipText adds to the text's
            // size, so the margins are even: text of 100 by 13 gets a box of 108 by 19.
            TextOutA(dc, 4, 3, tip->Text().c_str(), static_cast<int>(tip->Text().size()));
            SelectObject(dc, old);
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(window, kCheckTimer);
        // Messages still come after WM_DESTROY; clearing the pointer keeps them from reaching the
        // object.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// A parent destroys its child windows along with itself, and m_window is not cleared then, so the
// handle is checked first.
CVCapTipWnd::~CVCapTipWnd() {
    if (m_window && IsWindow(m_window))
        DestroyWindow(m_window);
}

bool CVCapTipWnd::CreateTip(HWND parent) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = TipProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kTipClass;
        // A failed registration leaves the flag false, and the next call tries again.
        registered = RegisterClassA(&wc) != 0;
    }
    m_parent = parent;
    // Created hidden and without size; ShowTipText gives it both place and extent. The window
    // keeps `this`, so the object must stay at its address while the window lives.
    m_window = CreateWindowExA(WS_EX_TRANSPARENT, kTipClass, "", WS_CHILD, 0, 0, 0, 0, parent, nullptr,
                               GetModuleHandleA(nullptr), this);
    if (m_window)
        SetTimer(m_window, kCheckTimer, kCheckMs, nullptr);
    return m_window != nullptr;
}

void CVCapTipWnd::ShowTip(HWND tool, UINT textId) { ShowTipText(tool, LoadText(textId)); }

void CVCapTipWnd::ShowTipText(HWND tool, const std::string& text) {
    if (!m_window)
        return;
    // Text and place are set only when the tool changes. Another text for the same tool is ignored
    // until CheckCursor has hidden the tip and cleared m_tool.
    if (tool != m_tool) {
        m_tool = tool;
        m_text = text;
        SetWindowTextA(m_window, m_text.c_str());
        // Kept in screen coordinates, as CheckCursor compares it with GetCursorPos directly. A
        // tool that moves while its tip is up is not followed.
        GetWindowRect(tool, &m_toolRect);
        HDC dc = GetDC(m_window);
        HGDIOBJ old = SelectObject(dc, TipFont());
        SIZE size{};
        GetTextExtentPoint32A(dc, m_text.c_str(), static_cast<int>(m_text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(m_window, dc);
        POINT at{};
        GetCursorPos(&at);
        ScreenToClient(m_parent, &at);
        // A cursor 32 high puts the tip 21 below the pointer's position.
        at.y += GetSystemMetrics(SM_CYCURSOR) * 2 / 3;
        SetWindowPos(m_window, HWND_TOP, at.x, at.y, size.cx + 8, size.cy + 6, SWP_NOACTIVATE);
        InvalidateRect(m_window, nullptr, TRUE);
    }
    if (!IsWindowVisible(m_window)) {
        // SW_SHOWNA shows the tip without taking the activation from the window in use.
        ShowWindow(m_window, SW_SHOWNA);
        UpdateWindow(m_window);
    }
}

void CVCapTipWnd::CheckCursor() {
    if (!m_window || !IsWindowVisible(m_window))
        return;
    POINT at{};
    GetCursorPos(&at);
    if (!PtInRect(&m_toolRect, at)) {
        ShowWindow(m_window, SW_HIDE);
        // Forgetting the tool makes a return to it measure and place the tip afresh.
        m_tool = nullptr;
    }
}

bool CVCapTipWnd::Shown() const { return m_window && IsWindowVisible(m_window); }
