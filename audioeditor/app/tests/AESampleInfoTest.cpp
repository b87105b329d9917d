// The small caption and the sample-information window, headless: the
// strip's geometry and hit codes for each style, the menu box's second
// press, the minimize box released outside, a window without a caption
// bit left to the default procedure; the sample window's size, place,
// rows for stereo and mono, its values under the mouse, hints, closing
// from its menu, and a snapshot of each to look at.

#include <cstring>

#include "audioeditor/app/tests/AEAppTestEnv.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEPeaks.h"
#include "audioeditor/core/AETime.h"
#include "platform/user/Modal.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

// Every system command the test windows received.
std::vector<WPARAM> gSysCommands;

// Records every WM_SYSCOMMAND and answers 0, so the command goes no further: a press on the
// minimize or maximize box leaves the window as it was, and the test only reads which command was
// sent. All other messages go to AESmallCaptionWndProc, the procedure under test.
LRESULT CALLBACK CaptionTestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND) {
        gSysCommands.push_back(wParam);
        return 0;
    }
    return AESmallCaptionWndProc(hwnd, message, wParam, lParam);
}

// Records system commands in the same list but hands the rest to DefWindowProcA. It serves the
// popup parent, and also the reference window that a strip-less caption window is compared with.
LRESULT CALLBACK PlainTestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND) {
        gSysCommands.push_back(wParam);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Gives each test a fresh driver and a 400 by 300 popup parent. The windows from Make are children
// of that parent, so destroying it takes along those a test leaves open.
class SmallCaptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver = std::make_unique<kn::TestDriver>();
        const std::pair<const char*, WNDPROC> classes[] = {{"SC Test", CaptionTestProc}, {"SC Plain", PlainTestProc}};
        // CS_DBLCLKS makes Windows report a quick second press as a double click instead of a
        // plain button-down, which is why Press lets time pass before it pushes the button.
        for (auto [name, proc] : classes) {
            WNDCLASSA wc{};
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = proc;
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            wc.lpszClassName = name;
            RegisterClassA(&wc);
        }
        parent = CreateWindowExA(0, "SC Plain", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        // Cleared last, so that neither an earlier test nor the creation of the parent leaves
        // commands in the list that a test would count.
        gSysCommands.clear();
    }
    void TearDown() override {
        // The windows go first, while the driver they were created under still exists.
        DestroyWindow(parent);
        driver.reset();
    }
    // Makes a visible child of 200 by 100 pixels at (50, 40) of the parent. A size of 0 means that
    // AESetCaptionSize is not called at all. The pumping at the end lets pending frame and paint
    // work finish before a test reads rectangles or pixels.
    HWND Make(const char* cls, DWORD style, int size = 8) {
        HWND w = CreateWindowExA(0, cls, "Tool", WS_CHILD | WS_VISIBLE | style, 50, 40, 200, 100, parent, nullptr,
                                 nullptr, nullptr);
        if (w && size)
            AESetCaptionSize(w, size);
        driver->PumpUntilIdle();
        return w;
    }
    // The client point of a screen point, for the driver's mouse.
    static POINT Client(HWND w, POINT screen) {
        ScreenToClient(w, &screen);
        return screen;
    }
    // The result lies inside any rectangle that is not empty, even one pixel wide: for left 5 and
    // right 6 the sum 11 is halved to 5, and the right edge itself does not belong to the box.
    static POINT Centre(const RECT& r) {
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Takes a screen point, as the AECaption...Rect functions give it, and converts it for the
    // driver. The 1000 ms put before the press keep it from pairing with the previous press into a
    // double click.
    void Press(HWND w, POINT screen) {
        const POINT c = Client(w, screen);
        driver->Advance(1000);
        driver->MouseDown(w, c.x, c.y);
    }
    // Lets no time pass, so press and release form one quick click. A test that wants to release
    // elsewhere moves the mouse and calls the driver directly.
    void Release(HWND w, POINT screen) {
        const POINT c = Client(w, screen);
        driver->MouseUp(w, c.x, c.y);
    }
    std::unique_ptr<kn::TestDriver> driver;
    HWND parent = nullptr;
};

TEST_F(SmallCaptionTest, TheStripTakesItsPlaceAndAnswersHitTests) {
    // The expected client origin is the border plus the strip on the strip's side, and the border
    // alone on the other. For size 12 at the top that is (b, b + 11); for size 8 at the left it is
    // (b + 7, b).
    const int b = GetSystemMetrics(SM_CXBORDER);
    // The rows vary one thing at a time: which boxes exist, the side of the strip, its size and
    // the kind of frame. With WS_THICKFRAME the frame width SM_CXFRAME takes the place of the thin
    // border in both offsets.
    struct Row {
        const char* what;
        DWORD style;
        int size;               // given to AESetCaptionSize (the strip is one less)
        int clientLeft, clientTop; // the client origin relative to the window
        bool menu, minBox, maxBox;
    } rows[] = {
        {"top, menu box", WS_CAPTION | WS_SYSMENU | AE_SC_TOP, 8, b, b + 7, true, false, false},
        {"top, both boxes", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | AE_SC_TOP, 12, b, b + 11,
         true, true, true},
        {"top, minimize only", WS_CAPTION | AE_SC_TOP | WS_MINIMIZEBOX, 10, b, b + 9, false, true, false},
        {"left, both boxes", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | AE_SC_LEFT, 8, b + 7, b,
         true, true, true},
        {"thick frame", WS_THICKFRAME | WS_SYSMENU | AE_SC_TOP, 8, GetSystemMetrics(SM_CXFRAME),
         GetSystemMetrics(SM_CXFRAME) + 7, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HWND w = Make("SC Test", row.style, row.size);
        ASSERT_NE(w, nullptr);
        // The dialog frame of the caption bits is gone, so no standard caption is drawn.
        EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & WS_DLGFRAME, 0);
        RECT wr{};
        GetWindowRect(w, &wr);
        // Client (0, 0) in screen coordinates, so its distance from the window's corner is exactly
        // what border and strip take away from the client area.
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        EXPECT_EQ(origin.x - wr.left, row.clientLeft);
        EXPECT_EQ(origin.y - wr.top, row.clientTop);
        RECT strip{}, menu{}, minBox{}, maxBox{};
        ASSERT_EQ(AECaptionRect(w, &strip), 1);
        // The return value says whether the box exists, so a style without the box must give 0 and
        // not just an empty rectangle.
        EXPECT_EQ(AECaptionMenuRect(w, &menu), row.menu ? 1 : 0);
        EXPECT_EQ(AECaptionMinRect(w, &minBox), row.minBox ? 1 : 0);
        EXPECT_EQ(AECaptionMaxRect(w, &maxBox), row.maxBox ? 1 : 0);
        // The strip is one pixel thinner than the size given, and the menu box one pixel narrower
        // again: size 12 gives a strip of 11 and a menu box 10 wide.
        const int n = row.size - 1;
        // A left strip swaps the axes. Its thickness is a width, and its far end, where the
        // minimize and maximize boxes sit, is the bottom instead of the right.
        const bool left = row.style & AE_SC_LEFT;
        EXPECT_EQ(left ? strip.right - strip.left : strip.bottom - strip.top, n);
        // The client area starts right after the strip.
        EXPECT_EQ(left ? strip.right : strip.bottom, left ? origin.x : origin.y);
        // WM_NCHITTEST carries a screen point packed in two 16-bit halves. It is sent straight to
        // the window, so the answer does not depend on where the driver's mouse is.
        auto hit = [&](POINT p) { return SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)); };
        if (row.menu) {
            EXPECT_EQ(menu.left, strip.left);
            EXPECT_EQ(menu.top, strip.top);
            EXPECT_EQ(menu.right - menu.left, n - 1);
            EXPECT_EQ(hit(Centre(menu)), HTSYSMENU);
        }
        if (row.maxBox) {
            // The maximize box closes off the strip: its outer edge is the strip's right end at
            // the top, or its bottom end at the left.
            EXPECT_EQ(left ? maxBox.bottom : maxBox.right, left ? strip.bottom : strip.right);
            EXPECT_EQ(hit(Centre(maxBox)), HTMAXBUTTON);
        }
        if (row.minBox) {
            // The minimize box touches the maximize box if there is one and otherwise moves up to
            // the end of the strip, as in the row with the minimize box only.
            const LONG farEnd = row.maxBox ? (left ? maxBox.top : maxBox.left) : (left ? strip.bottom : strip.right);
            EXPECT_EQ(left ? minBox.bottom : minBox.right, farEnd);
            EXPECT_EQ(hit(Centre(minBox)), HTMINBUTTON);
        }
        const POINT middle = Centre(strip);
        // The middle is free of boxes in every row, since the menu box sits at the near end and
        // the others at the far end. A point just inside the client area must no longer count as
        // caption.
        EXPECT_EQ(hit(middle), HTCAPTION);
        EXPECT_EQ(hit({origin.x + 5, origin.y + 5}), HTCLIENT);
        DestroyWindow(w);
    }
}

// Compares the window with a DefWindowProcA window of the same style, place and size. Style,
// client rectangle and hit codes must agree, so that a window without an AE_SC_ bit keeps the
// standard caption.
TEST_F(SmallCaptionTest, AWindowWithoutACaptionBitIsAnOrdinaryWindow) {
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    HWND ours = Make("SC Test", style, 0);
    HWND plain = Make("SC Plain", style, 0);
    EXPECT_EQ(GetWindowLongA(ours, GWL_STYLE), GetWindowLongA(plain, GWL_STYLE));
    RECT a{}, b{}, wa{}, wb{};
    GetClientRect(ours, &a);
    GetClientRect(plain, &b);
    EXPECT_TRUE(EqualRect(&a, &b));
    RECT strip{};
    EXPECT_EQ(AECaptionRect(ours, &strip), 0);
    EXPECT_TRUE(IsRectEmpty(&strip));
    GetWindowRect(ours, &wa);
    GetWindowRect(plain, &wb);
    // The grid has 12 columns and 10 rows, 120 points over the upper 30 pixels, where the standard
    // caption and its boxes lie. Each window is probed relative to its own corner, and the first
    // difference ends the test.
    for (int y = 0; y < 30; y += 3)
        for (int x = 0; x < 200; x += 17)
            ASSERT_EQ(SendMessageA(ours, WM_NCHITTEST, 0, MAKELPARAM(wa.left + x, wa.top + y)),
                      SendMessageA(plain, WM_NCHITTEST, 0, MAKELPARAM(wb.left + x, wb.top + y)))
                << x << "," << y;
    // Without a strip there is no caption size to set, and the call reports that with 0.
    EXPECT_EQ(AESetCaptionSize(ours, 0), 0);
}

// Alternates presses on one box. The first opens the menu, the second is swallowed, the third
// opens it again, and leaving the box in between makes the next press count as a first one.
TEST_F(SmallCaptionTest, ASecondPressOnTheMenuBoxClosesInsteadOfReopening) {
    HWND w = Make("SC Test", WS_CAPTION | WS_SYSMENU | AE_SC_TOP, 12);
    RECT menu{};
    ASSERT_TRUE(AECaptionMenuRect(w, &menu));
    int opened = 0;
    std::string closeText;
    // Queues one handler for the next modal loop. It must be queued before the press, because the
    // menu's loop holds up the caller until the handler cancels it. The Close text is copied while
    // the loop still runs.
    auto expectMenu = [&] {
        driver->OnModal([&](kn::ModalLoop& loop) {
            ++opened;
            char text[64] = {0};
            GetMenuStringA(loop.menu, 5200, text, sizeof text, MF_BYCOMMAND);
            closeText = text;
            driver->CancelMenu();
        });
    };
    expectMenu();
    Press(w, Centre(menu));
    Release(w, Centre(menu));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closeText, "&Close\tShift+F6");
    // Pressed again while the menu was just shown: it is not opened again.
    Press(w, Centre(menu));
    Release(w, Centre(menu));
    EXPECT_EQ(opened, 1);
    driver->OnModal([&](kn::ModalLoop&) { driver->CancelMenu(); }); // taken by the third press
    driver->PumpUntilIdle();
    Press(w, Centre(menu));
    Release(w, Centre(menu));
    // The queued handler has been used up, which proves that the menu came. This handler does not
    // add to the counter, so opened is still 1 here and the next counted menu makes it 2.
    EXPECT_EQ(driver->PendingHandlers(), 0u) << "the third press opened no menu";
    // After the pointer left the box, a press opens it again.
    RECT strip{};
    AECaptionRect(w, &strip);
    const POINT away = Client(w, Centre(strip));
    // The middle of the strip is outside the menu box. Without this move the coming press would
    // follow directly on the third one and be swallowed like the second.
    driver->MouseMove(w, away.x, away.y);
    expectMenu();
    Press(w, Centre(menu));
    Release(w, Centre(menu));
    EXPECT_EQ(opened, 2);
    // Alt+Space opens it from the keyboard; its Move item is there, its Size item is not available.
    UINT sizeState = 0, moveState = 0;
    driver->OnModal([&](kn::ModalLoop& loop) {
        ++opened;
        sizeState = GetMenuState(loop.menu, SC_SIZE, MF_BYCOMMAND);
        moveState = GetMenuState(loop.menu, SC_MOVE, MF_BYCOMMAND);
        driver->CancelMenu();
    });
    // Bit 29 of lParam says that Alt is held, which is what makes the space character a request
    // for the window menu.
    SendMessageA(w, WM_SYSCHAR, VK_SPACE, 1 << 29);
    EXPECT_EQ(opened, 3);
    // The window has no WS_THICKFRAME, so Size is grey. GetMenuState answers -1, with all bits
    // set, for an item that does not exist, so the clear grey bit of Move also proves that the
    // item is there.
    EXPECT_TRUE(sizeState & MF_GRAYED);
    EXPECT_FALSE(moveState & MF_GRAYED);
}

// Follows a press through moves and releases. The command is sent at the release and only if the
// pointer is over the box again, whatever it did in between.
TEST_F(SmallCaptionTest, TheMinimizeBoxActsOnlyWhenReleasedOverIt) {
    HWND w = Make("SC Test", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | AE_SC_TOP, 12);
    RECT minBox{}, maxBox{};
    ASSERT_TRUE(AECaptionMinRect(w, &minBox));
    ASSERT_TRUE(AECaptionMaxRect(w, &maxBox));
    // Pressed, moved off, released outside: nothing.
    Press(w, Centre(minBox));
    // The window holds the mouse capture while the button is down. Otherwise it would miss a
    // release that happens outside its strip.
    EXPECT_EQ(GetCapture(), w);
    // 30 pixels left of the box and 40 below its top is well past the 11-pixel strip, and so off
    // every box.
    const POINT off = Client(w, {minBox.left - 30, minBox.top + 40});
    driver->MouseMove(w, off.x, off.y);
    driver->MouseUp(w, off.x, off.y);
    EXPECT_TRUE(gSysCommands.empty());
    EXPECT_NE(GetCapture(), w);
    // Moved off and back, released inside: minimize.
    Press(w, Centre(minBox));
    driver->MouseMove(w, off.x, off.y);
    const POINT back = Client(w, Centre(minBox));
    driver->MouseMove(w, back.x, back.y);
    Release(w, Centre(minBox));
    // One command after two presses: the release outside left nothing behind that the second press
    // could have completed.
    ASSERT_EQ(gSysCommands.size(), 1u);
    // Windows uses the low four bits of a system command for itself, so they are masked off before
    // comparing.
    EXPECT_EQ(gSysCommands[0] & 0xFFF0, SC_MINIMIZE);
    // maxBox still holds, because the test procedure kept the minimize command and the window has
    // not changed.
    Press(w, Centre(maxBox));
    Release(w, Centre(maxBox));
    ASSERT_EQ(gSysCommands.size(), 2u);
    EXPECT_EQ(gSysCommands[1] & 0xFFF0, SC_MAXIMIZE);
}

// Checks a few pixels that tell the parts of the strip apart, then saves pictures of both strips
// for the eye.
TEST_F(SmallCaptionTest, SnapshotsOfTopAndLeftStrips) {
    HWND top = Make("SC Test", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | AE_SC_TOP, 16);
    const std::string shots = kntest::ScratchFolder("shots");
    const kn::Surface s = driver->Snapshot(top);
    // The rectangles come in screen coordinates while the snapshot begins at the window's corner,
    // so wr.left and wr.top are subtracted below.
    RECT wr{}, menu{}, strip{};
    GetWindowRect(top, &wr);
    AECaptionMenuRect(top, &menu);
    AECaptionRect(top, &strip);
    // The menu box's face is light grey, its bar dark grey; the strip between
    // the boxes has the caption colour, the line under it the frame colour.
    const int mx = (menu.left + menu.right) / 2 - wr.left;
    // Two pixels in from the corner is past the edge of the box and still short of the bar in its
    // centre.
    EXPECT_EQ(s.Pixel(menu.left + 2 - wr.left, menu.top + 2 - wr.top) & 0xFFFFFF, 0xC0C0C0u);
    const int midY = menu.top + (menu.bottom - menu.top) / 2 - wr.top;
    EXPECT_EQ(s.Pixel(mx, midY) & 0xFFFFFF, 0x808080u);
    const int cx = (strip.left + strip.right) / 2 - wr.left;
    const COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION), inactive = GetSysColor(COLOR_INACTIVECAPTION);
    const uint32_t at = s.Pixel(cx, 2 + 1 - 0) & 0xFFFFFF;
    // A COLORREF keeps red in the low byte and a snapshot pixel keeps it in the high one, so the
    // bytes are swapped: COLORREF 0x800000, a dark blue, becomes 0x000080.
    auto rgb = [](COLORREF c) { return static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c)); };
    // Either colour will do, since the test does not settle whether the window counts as active.
    EXPECT_TRUE(at == rgb(caption) || at == rgb(inactive)) << std::hex << at;
    // The last pixel row of the strip is the dividing line, which counts as part of the strip's
    // thickness.
    EXPECT_EQ(s.Pixel(cx, strip.bottom - 1 - wr.top) & 0xFFFFFF, rgb(GetSysColor(COLOR_WINDOWFRAME)));
    driver->SaveSnapshot(top, shots + "/small-caption-top.png");
    HWND left = Make("SC Test", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | AE_SC_LEFT, 16);
    // Made narrow and tall, 100 by 200, so that the vertical strip has room for all its boxes and
    // the caption between them.
    SetWindowPos(left, nullptr, 260, 40, 100, 200, SWP_NOZORDER);
    driver->PumpUntilIdle();
    driver->SaveSnapshot(left, shots + "/small-caption-left.png");
}

// ---- the sample-information window in the editor ------------------------------------

class SampleInfoTest : public EditorTest {
protected:
    // The state is global and outlives a test, so place and texts are reset here. That happens
    // before Start, because the tests read digitWidth and line after it; a reset later could wipe
    // them.
    void SetUp() override {
        EditorTest::SetUp();
        AESample = AESampleInfoState{};
        // All three bars are switched on, since the first place of the window depends on the room
        // they take from the frame.
        AERibbonShown = AEOverviewShown = AEStatusShown = 1;
        ASSERT_TRUE(Start("/n"));
        AEAppActive = 1;
    }
    // Sends the frame the command that shows the window when it is hidden and destroys it when it
    // is shown. After it AEhwndSampleInfo must be read again.
    void Toggle() {
        SendMessageA(AEhwndFrame, WM_COMMAND, 5012, 0);
        driver->PumpUntilIdle();
    }
    // A document of 16-bit stereo (left, right constant) or 8-bit mono.
    int Document(WORD channels, WORD bits, DWORD frames, int first, int second) {
        const int slot = AENewDocSlot(0, 1, nullptr);
        PCMWAVEFORMAT f{};
        f.wf.wFormatTag = WAVE_FORMAT_PCM;
        f.wf.nChannels = channels;
        f.wf.nSamplesPerSec = 22050;
        // The bytes of one frame: 2 channels of 16 bits give 4, one channel of 8 bits gives 1. The
        // line after it derives the byte rate from this, 88200 or 22050.
        f.wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
        f.wf.nAvgBytesPerSec = 22050 * f.wf.nBlockAlign;
        f.wBitsPerSample = bits;
        const int b = AEAllocBuffer(&f, frames, 0);
        std::vector<unsigned char> bytes(AEFrameBytes(frames, f));
        for (DWORD i = 0; i < frames; ++i) {
            if (bits == 8) {
                // In 8-bit mono the first half of the frames gets one value and the second half
                // the other. Passing the same value twice makes the whole sound constant.
                bytes[i] = static_cast<unsigned char>(i < frames / 2 ? first : second);
            } else {
                // The 16-bit branch writes a left and a right sample, 4 bytes, for each frame. It
                // fits two channels only; with one channel it would run past the end of bytes.
                const short v[2] = {static_cast<short>(first), static_cast<short>(second)};
                std::memcpy(&bytes[i * 4], v, 4);
            }
        }
        AELockBuffer(b);
        AEWriteAt(b, 0, frames, bytes.data());
        AEUnlockBuffer(b);
        AEDoc(slot)->buffer = b;
        AEDoc(slot)->selStart = -1;
        AECurDoc = slot;
        AECreateDocWindow(slot);
        // Set once more, so the new slot is the current document whatever creating its window did
        // to AECurDoc.
        AECurDoc = slot;
        driver->PumpUntilIdle();
        return slot;
    }
    std::string Text(int i) const { return AESample.texts.text[i]; }
};

// Sizes are stated in digit widths and text lines of the font in use, so the test holds for any
// font.
TEST_F(SampleInfoTest, ItIsShownAtTheFramesRightEdgeBelowTheBarsAndRemembersItsPlace) {
    ASSERT_EQ(AEhwndSampleInfo, nullptr);
    ASSERT_GT(AESample.digitWidth, 0);
    const int w = AESample.digitWidth, line = AESample.line;
    Toggle();
    ASSERT_NE(AEhwndSampleInfo, nullptr);
    EXPECT_EQ(AESampleInfoShown, 1);
    RECT wr{}, client{}, frame{};
    GetWindowRect(AEhwndSampleInfo, &wr);
    GetClientRect(AEhwndSampleInfo, &client);
    GetClientRect(AEhwndFrame, &frame);
    EXPECT_EQ(wr.right - wr.left, 23 * w + 2);
    EXPECT_EQ(wr.bottom - wr.top, 2 * line + 22);
    EXPECT_EQ(client.right, 23 * w);
    EXPECT_EQ(client.bottom, 2 * line + 13);
    POINT corner{wr.left, wr.top};
    ScreenToClient(AEhwndFrame, &corner);
    // The left edge is the frame's width less the window's own, so the right edges meet. The
    // distance from the top holds only with the bars that SetUp switched on.
    EXPECT_EQ(corner.x, frame.right - 23 * w - 2);
    EXPECT_EQ(corner.y, 36 + 34);
    POINT origin{0, 0};
    ClientToScreen(AEhwndSampleInfo, &origin);
    EXPECT_EQ(origin.y - wr.top, 1 + 7) << "a 7-pixel caption below the border";
    EXPECT_EQ(GetDlgCtrlID(AEhwndSampleInfo), 100);
    // Moved, hidden and shown again: at the same place.
    SetWindowPos(AEhwndSampleInfo, nullptr, 40, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Hiding destroys the window and clears its handle, so the place it had must be kept somewhere
    // else to be found again by the next Toggle.
    Toggle();
    EXPECT_EQ(AEhwndSampleInfo, nullptr);
    EXPECT_EQ(AESampleInfoShown, 0);
    Toggle();
    ASSERT_NE(AEhwndSampleInfo, nullptr);
    GetWindowRect(AEhwndSampleInfo, &wr);
    corner = {wr.left, wr.top};
    ScreenToClient(AEhwndFrame, &corner);
    EXPECT_EQ(corner.x, 40);
    EXPECT_EQ(corner.y, 120);
}

// Works through four sets of texts in one window, one after the other, so each step also shows
// that the previous drawing has been replaced.
TEST_F(SampleInfoTest, StereoSplitsTheBottomRowAndMonoCentresOneText) {
    Toggle();
    ASSERT_NE(AEhwndSampleInfo, nullptr);
    const int w = AESample.digitWidth, line = AESample.line, mid = 23 * w / 2;
    const std::string shots = kntest::ScratchFolder("shots");
    // Entries 0 and 1 are the two times, 2 and 3 the left and right level. A fourth entry that is
    // not empty is what splits the bottom row.
    AESampleInfoTexts stereo{};
    std::strcpy(stereo.text[0], "00:01.000");
    std::strcpy(stereo.text[1], "00:01.045");
    std::strcpy(stereo.text[2], "-50, 49");
    std::strcpy(stereo.text[3], "-100, 100");
    AEShowSampleInfo(&stereo);
    driver->PumpUntilIdle();
    EXPECT_TRUE(AESample.split);
    kn::Surface s = driver->Snapshot(AEhwndSampleInfo);
    driver->SaveSnapshot(AEhwndSampleInfo, shots + "/sample-info-stereo.png");
    RECT wr{};
    GetWindowRect(AEhwndSampleInfo, &wr);
    POINT origin{0, 0};
    ClientToScreen(AEhwndSampleInfo, &origin);
    // The snapshot includes border and caption. These offsets let pixel() take client coordinates,
    // in which the boxes are laid out.
    const int ox = origin.x - wr.left, oy = origin.y - wr.top;
    auto pixel = [&](const kn::Surface& surface, int x, int y) { return surface.Pixel(ox + x, oy + y) & 0xFFFFFF; };
    // Its own caption is drawn from the start: the border, and the menu box's light grey face.
    const COLORREF frameColour = GetSysColor(COLOR_WINDOWFRAME);
    EXPECT_EQ(s.Pixel(0, 0) & 0xFFFFFF, static_cast<uint32_t>((GetRValue(frameColour) << 16) |
                                                              (GetGValue(frameColour) << 8) | GetBValue(frameColour)));
    EXPECT_EQ(s.Pixel(2, 2) & 0xFFFFFF, 0xC0C0C0u);
    // Two boxes: their top edges stop at mid - 3 and start at mid + 3.
    const int edge = line + 8;
    // With digits 7 wide mid is 80: columns 76 and 84 show the dark edges of the two boxes, and
    // column 80 the light face in the gap.
    EXPECT_EQ(pixel(s, mid - 4, edge), 0x808080u);
    EXPECT_EQ(pixel(s, mid, edge), 0xC0C0C0u);
    EXPECT_EQ(pixel(s, mid + 4, edge), 0x808080u);
    // Ink of each level text lies inside its own 10-digit field.
    auto inkColumns = [&](const kn::Surface& surface, int from, int to) {
        // Finds the first and last column that holds a pure black pixel in the text row, or -1
        // twice if there is none. Columns are visited from left to right, so the first hit is the
        // left end and the latest one the right end.
        std::pair<int, int> range{-1, -1};
        for (int x = from; x < to; ++x)
            for (int y = line + 9; y < 2 * line + 9; ++y)
                if (pixel(surface, x, y) == 0) {
                    if (range.first < 0)
                        range.first = x;
                    range.second = x;
                }
        return range;
    };
    // The ranges begin and end inside the boxes, so that their edges are not taken for text.
    const auto leftInk = inkColumns(s, 6, mid - 3), rightInk = inkColumns(s, mid + 4, 23 * w - 5);
    ASSERT_GE(leftInk.first, 0);
    ASSERT_GE(rightInk.first, 0);
    // The left field runs from 1 to 11 digit widths and the right one from 12 to 22, with centres
    // at 6 and 17. One digit of tolerance allows for characters of differing width.
    EXPECT_NEAR((leftInk.first + leftInk.second) / 2.0, 6 * w, w);
    EXPECT_NEAR((rightInk.first + rightInk.second) / 2.0, 17 * w, w);

    // Mono: one box across, one text centred in the row.
    AESampleInfoTexts mono = stereo;
    mono.text[3][0] = 0;
    AEShowSampleInfo(&mono);
    driver->PumpUntilIdle();
    EXPECT_FALSE(AESample.split);
    s = driver->Snapshot(AEhwndSampleInfo);
    driver->SaveSnapshot(AEhwndSampleInfo, shots + "/sample-info-mono.png");
    // The same pixel was the gap between the boxes a moment ago; now the edge runs through it.
    EXPECT_EQ(pixel(s, mid, edge), 0x808080u);
    const auto ink = inkColumns(s, 6, 23 * w - 5);
    ASSERT_GE(ink.first, 0);
    // One text is centred on the whole client width, 23 digits, so its middle is at 11.5.
    EXPECT_NEAR((ink.first + ink.second) / 2.0, 11.5 * w, w);
    // Seven characters around 11.5 begin near 8. Remains of the stereo text, which was centred at
    // 6, would begin before 5.
    EXPECT_GT(ink.first, 5 * w) << "the right-channel text is gone";

    // A shorter time leaves nothing of the longer one behind.
    AESampleInfoTexts shorter = mono;
    std::strcpy(shorter.text[1], "0");
    AEShowSampleInfo(&shorter);
    driver->PumpUntilIdle();
    s = driver->Snapshot(AEhwndSampleInfo);
    // Looks for the rightmost black column in the upper row. The nine characters of the earlier
    // time would reach far past 15 digit widths, the single "0" does not.
    int inkRight = -1;
    for (int x = 13 * w; x < 23 * w - 5; ++x)
        for (int y = 4; y < line + 4; ++y)
            if (pixel(s, x, y) == 0)
                inkRight = x;
    EXPECT_LT(inkRight, 15 * w);

    // Texts that fill their 16 bytes without an end are cut to 15 characters.
    AESampleInfoTexts full;
    // Fills all four texts without a single zero byte, so copying them up to their terminator
    // would read on past the end.
    std::memset(&full, '8', sizeof full);
    AEShowSampleInfo(&full);
    driver->PumpUntilIdle();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::string(AESample.texts.text[i]), std::string(15, '8'));
    EXPECT_TRUE(AESample.split);
}

// Opens a document of constant level, points at column 10 and compares the four texts with that
// column's first and last frame and its lowest and highest level.
TEST_F(SampleInfoTest, TheViewShowsTheLevelsOfTheColumnUnderTheMouse) {
    // Levels are percentages cut towards zero. 16383 of 32767 is 49.99 and shows as 49. In 8-bit
    // sound silence is 128, so 127 is less than one percent below it and shows as 0, not -1.
    struct Row {
        const char* what;
        WORD channels, bits;
        int first, second;
        const char* left;
        const char* right;
    } rows[] = {
        {"16-bit stereo", 2, 16, 16383, -32767, "49, 49", "-100, -100"},
        {"8-bit mono, full scale", 1, 8, 255, 255, "100, 100", ""},
        {"8-bit mono, bottom rail", 1, 8, 0, 0, "-100, -100", ""},
        {"8-bit mono, just below silence", 1, 8, 127, 127, "0, 0", ""},
    };
    Toggle();
    ASSERT_NE(AEhwndSampleInfo, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int slot = Document(row.channels, row.bits, 22050, row.first, row.second);
        AEDocSlot* d = AEDoc(slot);
        HWND wave = AEWaveWindow(slot);
        ASSERT_NE(wave, nullptr);
        ASSERT_GT(d->framesPerPixel, 0);
        driver->MouseMove(wave, 10, 20);
        // The column under the mouse counts from the start of the sound, hence firstColumn. With
        // 50 frames to a pixel and no scrolling, column 10 covers frames 500 to 549. The cast
        // comes before the product, so that is taken in 64 bits.
        const LONGLONG frame = static_cast<LONGLONG>(10 + d->firstColumn) * d->framesPerPixel;
        EXPECT_EQ(Text(0), AEFormatTime(frame, 22050, 0));
        EXPECT_EQ(Text(1), AEFormatTime(frame + d->framesPerPixel - 1, 22050, 0));
        EXPECT_EQ(Text(2), row.left);
        EXPECT_EQ(Text(3), row.right);
        EXPECT_EQ(AESample.split, row.channels == 2);
        if (row.channels == 2)
            driver->SaveSnapshot(AEhwndFrame, kntest::ScratchFolder("shots") + "/sample-info-frame.png");
        // Cleared so that the close command has no unsaved change to ask about, as no handler is
        // waiting for a dialog.
        d->modified = 0;
        SendMessageA(AEhwndFrame, WM_COMMAND, 1003, 0); // close
        driver->PumpUntilIdle();
    }
    ASSERT_EQ(AEDocCount, 0);
    EXPECT_EQ(Text(0), "") << "cleared with the last document";
    EXPECT_EQ(Text(2), "");
}

// Uses the mouse on each part of the window: hints on moving, the bars' menu on the right button,
// properties on a double click, and closing through the caption menu.
TEST_F(SampleInfoTest, HintsDoubleClickAndTheCaptionMenusClose) {
    const int slot = Document(2, 16, 22050, 1000, -1000);
    Toggle();
    ASSERT_NE(AEhwndSampleInfo, nullptr);
    AESampleInfoTexts stereo{};
    // Both level texts are filled so that the bottom row is split and the left and right boxes
    // answer with hints of their own.
    std::strcpy(stereo.text[2], "1, 1");
    std::strcpy(stereo.text[3], "-1, -1");
    AEShowSampleInfo(&stereo);
    const int w = AESample.digitWidth, line = AESample.line, mid = 23 * w / 2;
    struct Row {
        int x, y, hint;
    } rows[] = {{6 * w, line / 2 + 3, 5115}, {3 * w, line + 12, 5117}, {mid + 6, line + 12, 5118}};
    for (const Row& row : rows) {
        driver->MouseMove(AEhwndSampleInfo, row.x, row.y);
        EXPECT_EQ(AEStatusHint, AEString(row.hint)) << row.hint;
    }
    // Off the boxes the window's own hint replaces only another hint.
    AESetStatusPanesMode();
    // The point (1, 1) is outside all boxes. While the status bar shows its panes, moving there
    // must not switch it to a hint.
    driver->MouseMove(AEhwndSampleInfo, 1, 1);
    EXPECT_EQ(AEStatusInHintMode(), 0);
    // Now a box's hint is showing first, so the move off the box puts the window's general hint in
    // its place.
    driver->MouseMove(AEhwndSampleInfo, 6 * w, line / 2 + 3);
    driver->MouseMove(AEhwndSampleInfo, 1, 1);
    EXPECT_EQ(AEStatusHint, AEString(5120));
    // The right button brings the bars' menu, with the window's item checked.
    UINT checked = 0;
    driver->OnModal([&](kn::ModalLoop& loop) {
        checked = GetMenuState(loop.menu, 5012, MF_BYCOMMAND) & MF_CHECKED;
        driver->CancelMenu();
    });
    driver->Click(AEhwndSampleInfo, 3 * w, line + 12, kn::TestDriver::RightButton);
    driver->PumpUntilIdle();
    EXPECT_NE(checked, 0u);
    EXPECT_EQ(driver->PendingHandlers(), 0u) << "no menu came";
    // A double click opens the properties of the document.
    bool properties = false;
    // Notes whether the loop belongs to a dialog and not a menu, then ends it; until then the
    // double click does not return.
    driver->OnModal([&](kn::ModalLoop& loop) {
        properties = loop.kind == kn::ModalKind::Dialog;
        EndDialog(loop.window, IDCANCEL);
    });
    driver->DoubleClick(AEhwndSampleInfo, 6 * w, line / 2 + 3);
    EXPECT_TRUE(properties);
    (void)slot;
    // Close from its caption menu: hidden through the frame.
    RECT menu{};
    ASSERT_TRUE(AECaptionMenuRect(AEhwndSampleInfo, &menu));
    POINT p{(menu.left + menu.right) / 2, (menu.top + menu.bottom) / 2};
    // The caption lies above the client area, so the converted y is negative. The driver takes
    // such points as presses outside the client area.
    ScreenToClient(AEhwndSampleInfo, &p);
    // 5200 is the Close item, the same one whose text the small caption's menu test reads.
    driver->OnModal([&](kn::ModalLoop&) { driver->ChooseMenuItem(5200); });
    driver->Advance(1000);
    // Closing clears AEhwndSampleInfo, so the handle is kept for the release of the button and for
    // the IsWindow check at the end.
    HWND info = AEhwndSampleInfo;
    driver->MouseDown(info, p.x, p.y);
    driver->MouseUp(info, p.x, p.y);
    driver->PumpUntilIdle();
    EXPECT_EQ(AEhwndSampleInfo, nullptr);
    EXPECT_EQ(AESampleInfoShown, 0);
    EXPECT_FALSE(IsWindow(info));
}

} // namespace
