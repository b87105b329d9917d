// The capture and adjustment dialogs driven by a scripted host callback.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "colour/videotune/Calibrate.h"
#include "colour/videotune/tests/Frames.h"
#include "platform/kernel/Modules.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/TrackBar.h"
#include "platform/user/controls/UpDown.h"
#include "tests/TestSupport.h"

namespace {

// The script of the host callback and its record: the fields set what it answers, codes lists each
// request in order, and positions holds the frame numbers asked for. Tests assign a fresh Host to
// start over.
struct Host {
    std::vector<int> codes;
    int width = 64;
    int lines = 480;
    int frameCount = 200000;
    bool failDescribe = false;
    bool failGrab = false;
    std::vector<int> positions;
};
Host g_host;

LONG CALLBACK HostProc(int code, void* pointer, void* extra) {
    // Recorded before any refusal, so failed requests appear in the list too.
    g_host.codes.push_back(code);
    if (code == CALIB_DESCRIBE) {
        if (g_host.failDescribe)
            return 0;
        auto* h = static_cast<BITMAPINFOHEADER*>(pointer);
        h->biSize = sizeof(BITMAPINFOHEADER);
        h->biWidth = g_host.width;
        h->biHeight = g_host.lines;
        // Only the fields the library reads matter here; the buffer arrives zeroed.
        h->biBitCount = 24;
        // extra is null for the capture dialog; the adjustment dialog passes a place for the frame
        // count.
        if (extra)
            *static_cast<int*>(extra) = g_host.frameCount;
        return 1;
    }
    if (code == CALIB_GRAB) {
        if (g_host.failGrab)
            return 0;
        // The library takes over the block and frees it. Across 64 columns blue rises from 0 to
        // 252 while red falls from 255 to 3, so the trace has colour to show.
        HGLOBAL frame = MakeFrame(g_host.width, g_host.lines, [](int x, int y) {
            return Bgr{BYTE(x * 4), BYTE(y), BYTE(255 - x * 4)};
        });
        if (extra) {
            g_host.positions.push_back(*static_cast<int*>(extra));
            *static_cast<void**>(pointer) = GlobalLock(frame); // the adjustment dialog takes a locked frame
        } else {
            *static_cast<HGLOBAL*>(pointer) = frame;
        }
        return 1;
    }
    // The begin, end, closing and closed codes need no answer beyond success.
    return 1;
}

std::string Text(HWND dialog, int id) {
    char text[64] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Opens the capture dialog on a 64 x 480 host for each test. The numeric control ids used below
// are the IDC_VT_ values of VtState.h, for example 104 for the line and 113 for the interval.
class CaptureDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must precede the create call, which already talks to the callback.
        g_host = Host{};
        owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
        dialog = VCCalibrateCreate(owner, HostProc);
        ASSERT_NE(dialog, nullptr);
        driver.PumpUntilIdle();
    }
    void TearDown() override {
        // Returns 0 without effect when the test has closed the dialog itself. The owner goes
        // after the dialog it owns.
        CalibrateClose(1);
        DestroyWindow(owner);
    }
    kn::TestDriver driver;
    HWND owner = nullptr;
    HWND dialog = nullptr;
};

TEST_F(CaptureDialogTest, CreationDescribesGrabsAndASecondCreateReturnsTheSameWindow) {
    EXPECT_EQ(g_host.codes, (std::vector<int>{CALIB_DESCRIBE, CALIB_GRAB}));
    char title[64];
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Color Calibration");
    // With the capture dialog open, a second create asks for the description again and returns the
    // existing window.
    EXPECT_EQ(VCCalibrateCreate(owner, HostProc), dialog);
    EXPECT_EQ(g_host.codes.back(), CALIB_DESCRIBE) << "nothing is grabbed for a second create";
    // A missing callback is refused even though a dialog is open.
    EXPECT_EQ(VCCalibrateCreate(owner, nullptr), nullptr);
    const std::string shot = kntest::ScratchFolder() + "/capture-dialog.png";
    EXPECT_TRUE(driver.SaveSnapshot(dialog, shot));
}

TEST_F(CaptureDialogTest, GetImageGrabsAndCloseSaysClosingThenClosed) {
    g_host.codes.clear();
    driver.Click(GetDlgItem(dialog, 103));
    EXPECT_EQ(g_host.codes, std::vector<int>{CALIB_GRAB});
    g_host.codes.clear();
    driver.Click(GetDlgItem(dialog, IDOK));
    // The order counts: the closing code comes before the closed one.
    EXPECT_EQ(g_host.codes, (std::vector<int>{CALIB_CLOSING, CALIB_CLOSED}));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(CalibrateClose(1), 0) << "no dialog is open any more";
}

TEST_F(CaptureDialogTest, PeriodicGrabsFollowTheVirtualClock) {
    driver.Click(GetDlgItem(dialog, 112));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 111)));
    // Two seconds: nothing may arrive at 1999 ms, the first grab comes at 2000 ms, and 4000 ms
    // more bring two further grabs, three in all.
    SetDlgItemTextA(dialog, 113, "2");
    driver.PumpUntilIdle();
    g_host.codes.clear();
    driver.Click(GetDlgItem(dialog, 111));
    EXPECT_EQ(Text(dialog, 111), "&Stop");
    // While the timer runs, the interval, the periodic box, the line with its spin control and the
    // single grab are locked.
    for (int id : {113, 112, 104, 103, 105})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
    driver.Advance(1999);
    EXPECT_TRUE(g_host.codes.empty());
    driver.Advance(1);
    EXPECT_EQ(g_host.codes, std::vector<int>{CALIB_GRAB});
    driver.Advance(4000);
    EXPECT_EQ(g_host.codes.size(), 3u);
    driver.Click(GetDlgItem(dialog, 111));
    EXPECT_EQ(Text(dialog, 111), "&Start");
    driver.Advance(4000);
    EXPECT_EQ(g_host.codes.size(), 3u) << "stopped";
    for (int id : {113, 112, 104, 103, 105})
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
}

TEST_F(CaptureDialogTest, TypedLinesAndIntervalsAreKeptInRange) {
    // Lines are held to 0 .. 479 and intervals to 1 .. 60; text without a number falls back to the
    // lower end.
    struct Case {
        int id;
        const char* typed;
        const char* kept;
    } cases[] = {{104, "999", "479"}, {104, "-", "0"},   {104, "12", "12"}, {104, "-5", "0"},
                 {113, "0", "1"},     {113, "75", "60"}, {113, "7", "7"},   {113, "x", "1"}};
    for (const Case& c : cases) {
        SetDlgItemTextA(dialog, c.id, c.typed);
        // The correction shows up once the pending messages have run, so the text is read after
        // pumping.
        driver.PumpUntilIdle();
        EXPECT_EQ(Text(dialog, c.id), c.kept) << c.id << " " << c.typed;
    }
}

TEST_F(CaptureDialogTest, DraggingTheMarkerSelectsALine) {
    // The rectangle is in dialog units and has to be mapped to pixels before it can place the
    // mouse.
    RECT thumb{214, 6, 262, 46};
    MapDialogRect(dialog, &thumb);
    // Five pixels right of the thumbnail, where the marker can be picked up.
    const int x = thumb.right + 3 + 2;
    driver.MouseDown(dialog, x, thumb.top);
    driver.MouseMove(dialog, x, thumb.top + 20);
    driver.MouseUp(dialog, x, thumb.top + 20);
    // The line is the offset times the last line number over the thumbnail height: for a height of
    // 80 pixels, 20 * 479 / 80 = 119.
    const int expected = 20 * 479 / (thumb.bottom - thumb.top);
    EXPECT_EQ(Text(dialog, 104), std::to_string(expected));
    // Far below the thumbnail the drag stops at the last line.
    driver.MouseDown(dialog, x, thumb.top + 20);
    driver.MouseMove(dialog, x, thumb.bottom + 300);
    driver.MouseUp(dialog, x, thumb.bottom + 300);
    EXPECT_EQ(Text(dialog, 104), "479");
}

TEST_F(CaptureDialogTest, ANewFrameSizeRestartsAtLineZeroAndTheSameSizeGrabsNothing) {
    // A line other than 0 is chosen first, so that the reset further down can be seen.
    SetDlgItemTextA(dialog, 104, "100");
    driver.PumpUntilIdle();
    g_host.codes.clear();
    CalibrateDimChanged();
    // The size is unchanged, so the host is asked for its description and nothing more.
    EXPECT_EQ(g_host.codes, std::vector<int>{CALIB_DESCRIBE});
    g_host.lines = 240;
    g_host.codes.clear();
    CalibrateDimChanged();
    EXPECT_EQ(g_host.codes, (std::vector<int>{CALIB_DESCRIBE, CALIB_BEGIN, CALIB_GRAB, CALIB_END}));
    EXPECT_EQ(Text(dialog, 104), "0");
    SetDlgItemTextA(dialog, 104, "999");
    driver.PumpUntilIdle();
    // The limit follows the new frame height: 240 lines end at 239.
    EXPECT_EQ(Text(dialog, 104), "239");
}

TEST_F(CaptureDialogTest, CloseFromTheHostDestroysOrSendsTheCloseMessage) {
    g_host.codes.clear();
    // Any value but 1 sends WM_CLOSE; here the host passes the window handle.
    CalibrateClose(reinterpret_cast<INT_PTR>(dialog));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(g_host.codes, (std::vector<int>{CALIB_CLOSING, CALIB_CLOSED}));
    EXPECT_EQ(CalibrateClose(1), 0);
    // Opening again shows that closing has released the library for a new dialog. TearDown then
    // finds nothing left to close.
    dialog = VCCalibrateCreate(owner, HostProc);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(CalibrateClose(1), 0);
    EXPECT_FALSE(IsWindow(dialog));
}

TEST(CaptureCreateTest, FramesThatCannotBeDescribedOpenNothing) {
    kn::TestDriver driver;
    struct Case {
        const char* what;
        bool fail;
        int width, lines;
    } cases[] = {{"refused", true, 64, 480}, {"no lines", false, 64, 0}, {"no width", false, 0, 480}};
    // Each case tries both dialogs: the capture one must return a null window and the adjustment
    // one 0.
    for (const Case& c : cases) {
        g_host = Host{};
        g_host.failDescribe = c.fail;
        g_host.width = c.width;
        g_host.lines = c.lines;
        EXPECT_EQ(VCCalibrateCreate(nullptr, HostProc), nullptr) << c.what;
        CALIBATTR attr{};
        EXPECT_EQ(VECalibrateCreate(nullptr, HostProc, &attr), 0) << c.what;
    }
    // A one-line frame: the marker stays on line 0.
    g_host = Host{};
    // With a single line the last line number is 0, so the range is 0 .. 0 and a typed 3 goes back
    // to 0.
    g_host.lines = 1;
    HWND dialog = VCCalibrateCreate(nullptr, HostProc);
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, 104, "3");
    driver.PumpUntilIdle();
    EXPECT_EQ(Text(dialog, 104), "0");
    EXPECT_TRUE(driver.SaveSnapshot(dialog, kntest::ScratchFolder() + "/one-line.png"));
    CalibrateClose(1);
}

TEST(CaptureCreateTest, AFrameThatDoesNotMatchItsDescriptionShowsTheGraticulesOnly) {
    kn::TestDriver driver;
    g_host = Host{};
    g_host.width = 32;
    g_host.lines = 16;
    HWND dialog = VCCalibrateCreate(nullptr, HostProc);
    ASSERT_NE(dialog, nullptr);
    const kn::Surface good = driver.Snapshot(dialog);
    // The host now hands over frames of another size than it described.
    g_host.lines = 8;
    driver.Click(GetDlgItem(dialog, 103));
    const kn::Surface refused = driver.Snapshot(dialog);
    RECT scope{4, 16, 104, 116};
    MapDialogRect(dialog, &scope);
    int differ = 0, green = 0;
    for (int y = scope.top; y < scope.bottom; ++y)
        for (int x = scope.left; x < scope.right; ++x) {
            differ += good.Pixel(x, y) != refused.Pixel(x, y);
            // Pure green is the colour of the trace pen and does not occur in the graticule, so
            // one such pixel would reveal a trace.
            green += kn::ColorrefFromPixel(refused.Pixel(x, y)) == RGB(0, 255, 0);
        }
    EXPECT_GT(differ, 0) << "the trace is gone";
    EXPECT_EQ(green, 0);
    CalibrateClose(1);
}

// The adjustment dialog, run modally with a handler inside its loop.
class AdjustDialogTest : public ::testing::Test {
protected:
    void SetUp() override { g_host = Host{}; }
    // The handler is registered before the create call, because that call blocks until the dialog
    // ends. The inside function has to bring the dialog to its end, and the result of the call
    // comes back from here.
    int Run(const std::function<void(HWND)>& inside, CALIBATTR* attr) {
        driver.OnModal([&](kn::ModalLoop& loop) {
            driver.PumpUntilIdle();
            inside(loop.window);
        });
        return VECalibrateCreate(nullptr, HostProc, attr);
    }
    kn::TestDriver driver;
};

TEST_F(AdjustDialogTest, TypedValuesAreLimitedAndOkReturnsTheRecord) {
    // The fields are enable, hue, saturation, brightness and contrast, so the dialog opens with
    // saturation 10.
    CALIBATTR attr{0, 0, 10, 0, 0};
    const int result = Run(
        [&](HWND dialog) {
            EXPECT_EQ(Text(dialog, 154), "10");
            EXPECT_EQ(SendDlgItemMessageA(dialog, 153, TBM_GETPOS, 0, 0), 10);
            SetDlgItemTextA(dialog, 151, "250");
            driver.PumpUntilIdle();
            // Hue stops at 180 and contrast at -100, and the track bar takes over the limited
            // value.
            EXPECT_EQ(Text(dialog, 151), "180");
            EXPECT_EQ(SendDlgItemMessageA(dialog, 150, TBM_GETPOS, 0, 0), 180);
            SetDlgItemTextA(dialog, 160, "-400");
            driver.PumpUntilIdle();
            EXPECT_EQ(Text(dialog, 160), "-100");
            // A lone minus sign, as at the start of typing a negative number, counts as 0.
            SetDlgItemTextA(dialog, 154, "-");
            driver.PumpUntilIdle();
            EXPECT_EQ(SendDlgItemMessageA(dialog, 153, TBM_GETPOS, 0, 0), 0);
            SetDlgItemTextA(dialog, 157, "abc");
            driver.PumpUntilIdle();
            EXPECT_EQ(Text(dialog, 157), "0");
            EXPECT_TRUE(driver.SaveSnapshot(dialog, kntest::ScratchFolder() + "/adjust-dialog.png"));
            // Cleared just before OK, so the list checked at the end holds the closing sequence
            // alone.
            g_host.codes.clear();
            driver.Click(GetDlgItem(dialog, IDOK));
        },
        &attr);
    EXPECT_EQ(result, 1);
    // The record went in with enable 0; OK hands it back switched on.
    EXPECT_EQ(attr.nEnable, 1);
    EXPECT_EQ(attr.nHue, 180);
    EXPECT_EQ(attr.nSaturation, 0);
    EXPECT_EQ(attr.nContrast, -100);
    EXPECT_EQ(g_host.codes, (std::vector<int>{CALIB_CLOSING, CALIB_END}));
}

TEST_F(AdjustDialogTest, CancelLeavesTheRecordAndTheMoverGrabsItsPosition) {
    CALIBATTR attr{0, 5, 6, 7, 8};
    const int result = Run(
        [&](HWND dialog) {
            EXPECT_EQ(g_host.codes, (std::vector<int>{CALIB_DESCRIBE, CALIB_BEGIN, CALIB_GRAB}));
            EXPECT_EQ(g_host.positions, std::vector<int>{0});
            EXPECT_EQ(Text(dialog, 110), "00:00:00:00");
            // Plays the part of the mover control, which reports the new frame position in lParam.
            SendMessageA(dialog, WM_COMMAND, 109, 109831);
            // At 30 frames a second 109831 is 108000 + 1800 + 30 + 1: one hour, one minute, one
            // second and one frame.
            EXPECT_EQ(Text(dialog, 110), "01:01:01:01");
            EXPECT_EQ(g_host.positions.back(), 109831);
            SetDlgItemTextA(dialog, 151, "33");
            driver.PumpUntilIdle();
            g_host.codes.clear();
            driver.Click(GetDlgItem(dialog, IDCANCEL));
        },
        &attr);
    EXPECT_EQ(result, 2);
    // The typed 33 went into the library's working copy, which is written back after OK but not
    // after Cancel.
    EXPECT_EQ(attr.nHue, 5) << "Cancel keeps the caller's record";
    EXPECT_EQ(attr.nContrast, 8);
    // Cancel sends the end code before the closing code, the reverse of OK.
    EXPECT_EQ(g_host.codes, (std::vector<int>{CALIB_END, CALIB_CLOSING}));
}

TEST_F(AdjustDialogTest, AFrameThatDoesNotArriveEndsTheDialogWithMinusOne) {
    g_host.failGrab = true;
    CALIBATTR attr{};
    // The dialog ends itself as its loop starts.
    EXPECT_EQ(VECalibrateCreate(nullptr, HostProc, &attr), -1);
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
    // A grab failing at a mover step ends it the same way.
    g_host.failGrab = false;
    const int result = Run(
        [&](HWND dialog) {
            // The failure is switched on once the dialog is up, so the first grab succeeds and the
            // one caused by the mover fails.
            g_host.failGrab = true;
            SendMessageA(dialog, WM_COMMAND, 109, 5);
            driver.PumpUntilIdle();
        },
        &attr);
    EXPECT_EQ(result, -1);
}

TEST_F(AdjustDialogTest, HostsCloseTheAdjustmentDialogWithTheCloseMessage) {
    CALIBATTR attr{};
    const int result = Run([&](HWND) { CalibrateClose(2); }, &attr);
    // WM_CLOSE acts like Cancel here and yields 2. Once the create call has returned, no dialog
    // counts as open.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(CalibrateClose(2), 0);
}

TEST(UnloadTest, UnloadingTheLibraryClosesItsDialog) {
    kn::TestDriver driver;
    g_host = Host{};
    // A copy of the library is a module of its own that can be unloaded.
    const std::string copy = kntest::ScratchFolder() + "/videotune-copy.so";
    // copy_file throws if the target already exists, so the scratch folder must not hold an
    // earlier copy.
    std::filesystem::copy_file(VIDEOTUNE_LIBRARY, copy);
    HMODULE module = LoadLibraryA(copy.c_str());
    ASSERT_NE(module, nullptr);
    // Fetched by name from the copy; a direct call would open the dialog of the linked library.
    auto create =
        reinterpret_cast<HWND (*)(HWND, CALIBRATEGRABPROC)>(GetProcAddress(module, "VCCalibrateCreate"));
    ASSERT_NE(create, nullptr);
    HWND dialog = create(nullptr, HostProc);
    ASSERT_NE(dialog, nullptr);
    driver.PumpUntilIdle();
    g_host.codes.clear();
    // Dropping the last reference runs the library's detach code, which closes the capture dialog
    // before the module is gone.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(IsWindow(dialog)) << "the capture dialog is destroyed at once";
    // Runs any messages left over, which must not need the unloaded code.
    driver.PumpUntilIdle();
}

} // namespace
