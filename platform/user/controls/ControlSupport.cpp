/*
 * Gives the controls their common traffic with the parent window, their fonts and the frame around
 * painting. Messages to the parent go out synchronously through SendMessageA, so its handler has
 * run, and may have changed or destroyed the control, before the call returns. No state is kept
 * between calls, and a DC borrowed for measuring gets its former font back before release.
 */
#include "platform/user/controls/ControlSupport.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"
#include "platform/user/controls/CommonControls.h"
#include "platform/gdi/Text.h"
#include "platform/user/Paint.h"

namespace kn::user {

void NotifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (!parent)
        return;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                 reinterpret_cast<LPARAM>(control));
}

HBRUSH ControlBrush(HWND control, HDC dc, UINT message) {
    HWND parent = GetParent(control);
    HBRUSH brush = nullptr;
    if (parent)
        brush = reinterpret_cast<HBRUSH>(
            SendMessageA(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    // With no parent, or a parent that answers null, the default handling of the same message
    // supplies the brush.
    if (!brush)
        brush = reinterpret_cast<HBRUSH>(DefWindowProcA(control, message, reinterpret_cast<WPARAM>(dc),
                                                        reinterpret_cast<LPARAM>(control)));
    return brush;
}

HFONT ControlFont(HFONT font) {
    return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

} // namespace kn::user

namespace kn::user {

int FontLineHeight(HWND hwnd, HFONT font) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, ControlFont(font));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // The result is at least 1 even if the metrics could not be read, so it can serve as a
    // divisor.
    return tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) : 1;
}

// The header is filled in place and passed by address, so a larger structure that begins with an
// NMHDR reaches the parent whole.
LRESULT SendNotify(HWND control, UINT code, NMHDR* header) {
    header->hwndFrom = control;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    header->code = code;
    HWND parent = GetParent(control);
    if (!parent)
        return 0;
    return SendMessageA(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

LRESULT PaintControl(HWND hwnd, const std::function<void(HDC)>& paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc)
        paint(dc);
    EndPaint(hwnd, &ps);
    return 0;
}

} // namespace kn::user
