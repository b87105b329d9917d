// The frame's bars as plain windows: the ribbon, the overview bar, the
// status bar and the sample-information window are made with the default
// window procedure, and the status bar's eight panes are a table of texts,
// until the bars of their own draw them.

#include "audioeditor/app/WavEdit.h"

std::string AEStatusPanes[8];
std::string AEStatusHint;

namespace {
int gHintMode = 0;

LRESULT CALLBACK BarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
} // namespace

int AERegisterBarClasses() {
    const HBRUSH grey = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    struct Class {
        const char* name;
        UINT style;
        HBRUSH background;
        const char* cursor;
    };
    const Class classes[] = {
        {"AE Status Bar Class", CS_DBLCLKS, grey, nullptr},
        {"AE Ribbon Class", CS_DBLCLKS, grey, nullptr},
        {"AE Overview Class", CS_DBLCLKS | CS_HREDRAW, grey, nullptr},
        {"AE Sample Info Class", CS_DBLCLKS, grey, nullptr},
        {"ViewFrame", 0, nullptr, "MOVESEL"},
        {"aeToolTips", CS_SAVEBITS | CS_CLASSDC, nullptr, nullptr},
    };
    for (const Class& c : classes) {
        WNDCLASSA wc{};
        wc.style = c.style;
        wc.lpfnWndProc = BarProc;
        wc.hInstance = AEhInstance;
        wc.hCursor = c.cursor ? LoadCursorA(AEhInstance, c.cursor) : LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = c.background ? c.background : (std::string(c.name) == "aeToolTips" ? AEDraw.tipBrush : nullptr);
        wc.lpszClassName = c.name;
        if (!RegisterClassA(&wc))
            return 0;
    }
    return 1;
}

int AEStatusBarHeight() {
    // One line of the label font with a border above and below.
    return AEDraw.labelHeight > 0 ? AEDraw.labelHeight + 12 : 22;
}

HWND AECreateBars() {
    AEhwndStatus = CreateWindowExA(0, "AE Status Bar Class", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 1,
                                   AEStatusBarHeight(), AEhwndFrame, nullptr, AEhInstance, nullptr);
    AEhwndRibbon = CreateWindowExA(0, "AE Ribbon Class", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 1, 36,
                                   AEhwndFrame, nullptr, AEhInstance, nullptr);
    AEhwndOverview = CreateWindowExA(0, "AE Overview Class", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 9999, 9999,
                                     1, 34, AEhwndFrame, nullptr, AEhInstance, nullptr);
    AEhwndToolTip = CreateWindowExA(0, "aeToolTips", "", WS_POPUP | WS_BORDER, 0, 0, 1, 1, AEhwndFrame, nullptr,
                                    AEhInstance, nullptr);
    if (!AEhwndStatus || !AEhwndRibbon || !AEhwndOverview || !AEhwndToolTip) {
        for (HWND* w : {&AEhwndStatus, &AEhwndRibbon, &AEhwndOverview, &AEhwndToolTip})
            if (*w) {
                DestroyWindow(*w);
                *w = nullptr;
            }
        return nullptr;
    }
    return AEhwndStatus;
}

void AESetStatusPanesMode() {
    if (gHintMode) {
        gHintMode = 0;
        AEStatusHint.clear();
        if (AEhwndStatus)
            InvalidateRect(AEhwndStatus, nullptr, TRUE);
    }
}

void AESetStatusHint(const std::string& text) {
    gHintMode = 1;
    AEStatusHint = text;
    if (AEhwndStatus)
        InvalidateRect(AEhwndStatus, nullptr, TRUE);
}

int AEStatusInHintMode() {
    return gHintMode;
}

void AEHideToolTip(int) {
    if (AEhwndToolTip && IsWindowVisible(AEhwndToolTip))
        ShowWindow(AEhwndToolTip, SW_HIDE);
}

void AERefreshOverview() {
    if (AEhwndOverview && AEOverviewShown)
        InvalidateRect(AEhwndOverview, nullptr, TRUE);
}

void AEInvertOverviewRange(LONG, LONG) {
    AERefreshOverview();
}

void AERibbonMarkReleased() {}

void AEShowRecordingButton(int) {}
