// The suite's colour choice and its CMYK conversions.

#include "platform/suite/z32comm/ColorPick.h"

#include <algorithm>

#include "platform/user/CommonDialogs.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"

namespace {

// The custom colours of the dialog, kept for the process.
COLORREF g_custom[16];

BYTE g_black[256];
bool g_curveMade = false;

UINT_PTR CALLBACK CaptionHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* cc = reinterpret_cast<const CHOOSECOLORA*>(lParam);
        if (cc && cc->lCustData)
            SetWindowTextA(dialog, reinterpret_cast<const char*>(cc->lCustData));
    }
    return 0;
}

int Choose(HWND owner, COLORREF* colour, const char* prompt) {
    if (!colour)
        return 0;
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    cc.rgbResult = *colour;
    cc.lpCustColors = g_custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (prompt) {
        cc.Flags |= CC_ENABLEHOOK;
        cc.lpfnHook = CaptionHook;
        cc.lCustData = reinterpret_cast<LPARAM>(prompt);
    }
    if (ChooseColorA(&cc)) {
        *colour = cc.rgbResult;
        return 1;
    }
    return CommDlgExtendedError() == 0 ? Z32_COLOR_CANCELLED : 0;
}

} // namespace

int z32ChooseColor(HWND owner, COLORREF* colour) {
    return Choose(owner, colour, nullptr);
}

int z32ChooseColorEx(HWND owner, COLORREF* colour, const char* prompt) {
    return Choose(owner, colour, prompt);
}

void zfdCalcBGCurve() {
    // No black below a quarter of the grey, then rising to full black, so
    // that light colours keep their inks and dark greys print as black.
    for (int i = 0; i < 256; ++i) {
        int start = 64;
        g_black[i] = BYTE(i <= start ? 0 : (i - start) * 255 / (255 - start));
    }
    g_curveMade = true;
}

void zfdClrRgbToCmyk(const BYTE* rgb, BYTE* cmyk) {
    if (!rgb || !cmyk)
        return;
    if (!g_curveMade)
        zfdCalcBGCurve();
    int c = 255 - rgb[0], m = 255 - rgb[1], y = 255 - rgb[2];
    int k = g_black[std::min({c, m, y})];
    cmyk[0] = BYTE(c - k);
    cmyk[1] = BYTE(m - k);
    cmyk[2] = BYTE(y - k);
    cmyk[3] = BYTE(k);
}

void zfdClrCmykToRgb(const BYTE* cmyk, BYTE* rgb) {
    if (!rgb || !cmyk)
        return;
    for (int i = 0; i < 3; ++i)
        rgb[i] = BYTE(255 - std::min(255, cmyk[i] + cmyk[3]));
}
