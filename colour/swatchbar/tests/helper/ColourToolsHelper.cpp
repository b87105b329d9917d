// The colour tools as a program of their own, for the runs on a real X
// server:
//   bar        a host frame with the colour palette bar shown in it
//   calibrate  the modeless Color Calibration dialog over a test pattern
//   adjust     the modal adjustment dialog over the same pattern
// Each prints "ready" once its window is up and runs until it is stopped.
//   cursor     two bars under a host that hears the cursor request and gives
//              no cursor; prints how often it was asked and whether the
//              picking cursor is the library's own, then exits.

#include <cstdio>
#include <cstring>

#include "colour/swatchbar/ColorImages.h"
#include "colour/swatchbar/ColorPalette.h"
#include "colour/videotune/Calibrate.h"
#include "colour/videotune/tests/Frames.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/kernel/Modules.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/User.h"

namespace {

constexpr int kWidth = 160;
constexpr int kLines = 120;

// Colour bars over a grey ramp: something for the scopes to trace.
Bgr Pattern(int x, int y) {
    static const Bgr bars[] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                               {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    if (y < kLines * 2 / 3)
        return bars[x * 8 / kWidth];
    const BYTE v = static_cast<BYTE>(x * 255 / (kWidth - 1));
    return Bgr{v, v, v};
}

LONG CALLBACK Host(int code, void* pointer, void* extra) {
    if (code == CALIB_DESCRIBE) {
        auto* h = static_cast<BITMAPINFOHEADER*>(pointer);
        h->biSize = sizeof(BITMAPINFOHEADER);
        h->biWidth = kWidth;
        h->biHeight = kLines;
        h->biBitCount = 24;
        if (extra)
            *static_cast<int*>(extra) = 250;
        return 1;
    }
    if (code == CALIB_GRAB) {
        HGLOBAL frame = MakeFrame(kWidth, kLines, Pattern);
        if (extra)
            *static_cast<void**>(pointer) = GlobalLock(frame); // the adjustment dialog takes a locked frame
        else
            *static_cast<HGLOBAL*>(pointer) = frame;
        return 1;
    }
    if (code == CALIB_CLOSED)
        PostQuitMessage(0);
    return 1;
}

void Ready() {
    std::printf("ready\n");
    std::fflush(stdout);
}

// A host frame that hears every cursor request and answers none.
int g_cursorAsks = 0;

class SilentHost : public CFrameWnd {
protected:
    LRESULT OnNotify607(WPARAM wParam, LPARAM) {
        if (HIWORD(wParam) == 10)
            ++g_cursorAsks;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SilentHost, CFrameWnd)
ON_MESSAGE(ZFC_COMMNOTIFY, OnNotify607)
END_MESSAGE_MAP()

int CursorWithoutAnswer(CWinApp& app) {
    auto* frame = new SilentHost;
    if (!frame->Create(nullptr, "Palette Host"))
        return 3;
    app.m_pMainWnd = frame;
    frame->EnableDocking(CBRS_ALIGN_ANY);
    CzColorPalette first, second;
    if (!first.fnCreate(frame, 1) || !second.fnCreate(frame, 2))
        return 4;
    const HCURSOR own = LoadCursorA(kn::ModuleFromAddress(reinterpret_cast<const void*>(&gfnNotifyColor)),
                                    MAKEINTRESOURCEA(IDC_SWATCH_PICK));
    const HCURSOR cursor = gfnGetPaletteCursor();
    std::printf("asked %d\n%s\n", g_cursorAsks, own && cursor == own ? "own cursor" : "other cursor");
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    return 0;
}

int Loop() {
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return 0;
}

} // namespace

// As in the test programs: fontconfig keeps a few hundred bytes of its
// configuration, which the leak checker of sanitizer builds passes over.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    CWinApp app{"colour tools"};
    if (std::strcmp(argv[1], "bar") == 0) {
        auto* frame = new CFrameWnd;
        if (!frame->Create(nullptr, "Palette Host", WS_OVERLAPPEDWINDOW, CRect(40, 40, 520, 420)))
            return 3;
        app.m_pMainWnd = frame;
        frame->EnableDocking(CBRS_ALIGN_ANY);
        CzColorPalette bar;
        if (!bar.fnCreate(frame, 1))
            return 4;
        frame->ShowControlBar(&bar, TRUE, FALSE);
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
        Ready();
        return Loop();
    }
    if (std::strcmp(argv[1], "calibrate") == 0) {
        if (!VCCalibrateCreate(nullptr, Host))
            return 3;
        Ready();
        return Loop();
    }
    if (std::strcmp(argv[1], "adjust") == 0) {
        CALIBATTR attr{0, 20, 10, 0, 0};
        Ready();
        return VECalibrateCreate(nullptr, Host, &attr) == 0 ? 3 : 0;
    }
    if (std::strcmp(argv[1], "cursor") == 0)
        return CursorWithoutAnswer(app);
    return 2;
}
