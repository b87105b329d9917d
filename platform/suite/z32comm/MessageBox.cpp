/*
 * Turns a request into the text and caption of a message box, and separately places windows on the
 * screen. The default title and the observer are process-wide values that the two setters change
 * and c32ShowMb reads on each call. c32ShowMb calls the observer first, then settles the text,
 * adds the recorded error and picks the caption.
 */
#include "platform/suite/z32comm/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"

namespace {
// Built on first use, so it is ready even for a call made during static initialisation.
std::function<void(const C32MBREC&)>& Observer() {
    static std::function<void(const C32MBREC&)> observer;
    return observer;
}

std::string& DefaultTitle() {
    static std::string s_title = "Kinovia";
    return s_title;
}
} // namespace

int c32SetMbTitle(LPCSTR pszTitle) {
    DefaultTitle() = pszTitle && *pszTitle ? pszTitle : "Kinovia";
    return 1;
}

void kn::SetShowMbObserver(std::function<void(const C32MBREC&)> observer) {
    Observer() = std::move(observer);
}

// Reads the error record without clearing it. Until the caller resets it, a later request with
// dwShowError shows the same error again.
int c32ShowMb(const C32MBREC* request) {
    if (!request)
        return 0;
    if (Observer())
        Observer()(*request);
    std::string text = request->pszText ? request->pszText : "";
    // A code without a common text leaves the text empty, and the box is still shown.
    if (text.empty() && request->dwCode != 0) {
        char common[C32_ERRTEXT_SIZE];
        if (c32GetString(static_cast<int>(request->dwCode), common, sizeof common))
            text = common;
    }
    if (request->dwShowError) {
        char recorded[C32_ERRTEXT_SIZE] = {0};
        int code = 0, module = 0, function = 0, place = 0;
        if (c32GetDLLErrorInfo(recorded, &code, nullptr, &module, &function, &place) != 0) {
            char numbers[96];
            std::snprintf(numbers, sizeof numbers, "Error %d (%d.%d.%d)", code, module, function, place);
            // The blank line separates message and error, so it is left out when there is no
            // message.
            if (!text.empty())
                text += "\n\n";
            if (recorded[0]) {
                text += recorded;
                text += "\n";
            }
            text += numbers;
        }
    }
    const char* caption = request->pszCaption && *request->pszCaption ? request->pszCaption : DefaultTitle().c_str();
    return MessageBoxA(request->hwndOwner, text.c_str(), caption, request->uStyle);
}

int z32MoveWindow(HWND window, HWND other, int nFlag) {
    if (!IsWindow(window))
        return 0;
    RECT own{};
    GetWindowRect(window, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT around{0, 0, screenWidth, screenHeight};
    if (other && IsWindow(other) && IsWindowVisible(other))
        GetWindowRect(other, &around);
    int x = around.left + ((around.right - around.left) - width) / 2;
    int y = around.top + ((around.bottom - around.top) - height) / 2;
    // The lower bound is applied last: a window 1200 wide on a screen of 1000 gets min(x, -200),
    // then 0, which keeps its left edge visible.
    x = std::max(0, std::min(x, screenWidth - width));
    y = std::max(0, std::min(y, screenHeight - height));
    // A child window is placed in its parent's client coordinates.
    if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) {
        POINT p{x, y};
        ScreenToClient(GetParent(window), &p);
        x = p.x;
        y = p.y;
    }
    SetWindowPos(window, nFlag == 1 ? HWND_TOP : nullptr, x, y, 0, 0,
                 SWP_NOSIZE | (nFlag == 1 ? 0 : SWP_NOZORDER) | SWP_NOACTIVATE);
    return 1;
}
