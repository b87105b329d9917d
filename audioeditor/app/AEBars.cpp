// The frame's bars: their window classes and their creation with the frame
// (the ribbon, the overview bar with its view frame, the status bar and
// the tool tip window).

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEEdit.h"

// Registers the window classes of the frame's bars and then creates the bar windows as children of
// the frame, with the tool tip as a popup owned by it. Registration has to succeed before
// creation, because the windows are made by class name. It reads the tip brush from AEDraw, so
// that brush must exist by then. Creation works through the global window handles and ends with
// either four valid handles or none.
int AERegisterBarClasses() {
    const HBRUSH grey = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    struct Class {
        const char* name;
        UINT style;
        WNDPROC proc;
        HBRUSH background;
        const char* cursor;
    };
    const Class classes[] = {
        {"AE Status Bar Class", CS_DBLCLKS, AEStatusBarWndProc, grey, nullptr},
        {"AE Ribbon Class", CS_DBLCLKS, AERibbonWndProc, grey, nullptr},
        {"AE Overview Class", CS_DBLCLKS | CS_HREDRAW, AEOverviewWndProc, grey, nullptr},
        {"AE Sample Info Class", CS_DBLCLKS, AESampleInfoWndProc, grey, nullptr},
        {"ViewFrame", 0, AEViewFrameWndProc, nullptr, "MOVESEL"},
        {"aeToolTips", CS_SAVEBITS | CS_CLASSDC, AEToolTipWndProc, nullptr, nullptr},
    };
    for (const Class& c : classes) {
        WNDCLASSA wc{};
        wc.style = c.style;
        wc.lpfnWndProc = c.proc;
        wc.hInstance = AEhInstance;
        wc.hCursor = c.cursor ? LoadCursorA(AEhInstance, c.cursor) : LoadCursorA(nullptr, IDC_ARROW);
        // ViewFrame ends up with a null brush, so Windows erases nothing for it and its window
        // procedure has to deal with the background itself.
        wc.hbrBackground = c.background ? c.background : (std::string(c.name) == "aeToolTips" ? AEDraw.tipBrush : nullptr);
        wc.lpszClassName = c.name;
        if (!RegisterClassA(&wc))
            return 0;
    }
    return 1;
}

HWND AECreateBars() {
    if (!AEMeasureStatusBar(AEhInstance) || !AEMeasureSampleInfo() || !AELoadRibbonBitmaps())
        return nullptr;
    AEOverviewRelayout = AEOverviewRelayoutNow;
    AESampleInfoShown = 0; // hidden at start
    CreateWindowExA(0, "AE Status Bar Class", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 1,
                    AEStatusBarHeight(), AEhwndFrame, nullptr, AEhInstance, nullptr);
    CreateWindowExA(0, "AE Ribbon Class", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 1, 36, AEhwndFrame,
                    nullptr, AEhInstance, nullptr);
    CreateWindowExA(0, "AE Overview Class", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 9999,
                    9999, 1, 34, AEhwndFrame, nullptr, AEhInstance, nullptr);
    AEhwndToolTip = CreateWindowExA(0, "aeToolTips", "", WS_POPUP | WS_BORDER, 0, 0, 1, 1, AEhwndFrame, nullptr,
                                    AEhInstance, nullptr);
    // Three of the four creation results are not stored here, so this test relies on the global
    // handles being set while the windows are created.
    if (!AEhwndStatus || !AEhwndRibbon || !AEhwndOverview || !AEhwndToolTip) {
        // One missing bar undoes the others; the handles are cleared as well, so later tests for a
        // null handle meet no stale windows.
        for (HWND* w : {&AEhwndStatus, &AEhwndRibbon, &AEhwndOverview, &AEhwndToolTip})
            if (*w) {
                DestroyWindow(*w);
                *w = nullptr;
            }
        return nullptr;
    }
    return AEhwndStatus;
}
