// The ribbon, the status bar and the overview bar, headless: the ribbon's
// hit test and buttons, the zoom thumb, the tool tips' delays, the status
// bar's panes, hints and progress, the overview's picture of a short sound
// and its clicks and drags, and a snapshot of each to look at.

#include <cstring>

#include "audioeditor/app/tests/AEAppTestEnv.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEOverview.h"
#include "audioeditor/core/AEPeaks.h"
#include "audioeditor/core/AEPlay.h"
#include "audioeditor/core/AEProgress.h"
#include "audioeditor/core/AESettings.h"
#include "platform/mm/NullAudio.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

class BarsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        kn::nullaudio::ResetAll();
        ASSERT_TRUE(Start("/n"));
        ASSERT_NE(AEhwndRibbon, nullptr);
        ASSERT_NE(AEhwndStatus, nullptr);
        ASSERT_NE(AEhwndOverview, nullptr);
        AEAppActive = 1;
    }
    void TearDown() override {
        if (AEPlaying) {
            SendMessageA(AEhwndFrame, WM_COMMAND, 4003, 0);
            driver->Advance(500);
        }
        EditorTest::TearDown();
    }
    int Document(DWORD frames, WORD bits, BYTE fill = 0, bool vary = true) {
        const int slot = AENewDocSlot(0, 1, nullptr);
        PCMWAVEFORMAT f{};
        f.wf.wFormatTag = WAVE_FORMAT_PCM;
        f.wf.nChannels = 1;
        f.wf.nSamplesPerSec = 22050;
        f.wf.nBlockAlign = static_cast<WORD>(bits / 8);
        f.wf.nAvgBytesPerSec = 22050 * f.wf.nBlockAlign;
        f.wBitsPerSample = bits;
        const int b = AEAllocBuffer(&f, frames, 0);
        std::vector<unsigned char> bytes(AEFrameBytes(frames, f), fill);
        if (vary)
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<unsigned char>((i * 37) & 0xFF);
        AELockBuffer(b);
        AEWriteAt(b, 0, frames, bytes.data());
        AEUnlockBuffer(b);
        AEDoc(slot)->buffer = b;
        AEDoc(slot)->selStart = -1;
        AECurDoc = slot;
        AECreateDocWindow(slot);
        AECurDoc = slot;
        driver->PumpUntilIdle();
        SendMessageA(AEhwndFrame, WM_COMMAND, 5004, 0);
        AERefreshOverview();
        driver->PumpUntilIdle();
        return slot;
    }
    std::string Shots() { return kntest::ScratchFolder("shots"); }
    static COLORREF Pixel(const kn::Surface& s, int x, int y) { return s.Pixel(x, y) & 0xFFFFFF; }
};

TEST_F(BarsTest, TheRibbonHitTestFollowsTheButtonTable) {
    struct Row {
        int x, y, hit;
    } rows[] = {
        {6, 3, 0},   {46, 31, 0}, {47, 10, 1},  {5, 10, -1},  {6, 2, -1},   {6, 32, -1}, {126, 10, 2}, {127, 10, 3},
        {166, 10, 3}, {175, 10, 4}, {207, 10, 4}, {208, 10, -1}, {248, 20, 5}, {249, 20, 6}, {435, 20, 11},
        {467, 20, 11}, {468, 20, -1}, {473, 3, 12}, {625, 30, 12}, {625, 31, -1}, {626, 10, -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AERibbonHitTest({r.x, r.y}), r.hit) << r.x << "," << r.y;
}

TEST_F(BarsTest, ButtonsSendTheirCommandOnlyWhenReleasedOnThem) {
    const int slot = Document(44100, 16);
    AEDocSlot* d = AEDoc(slot);
    d->caret = 500;
    // Stop (button 0) while idle puts the caret at 0 - but not when released elsewhere.
    driver->MouseDown(AEhwndRibbon, 20, 15);
    driver->MouseMove(AEhwndRibbon, 200, 15);
    driver->MouseUp(AEhwndRibbon, 200, 15);
    EXPECT_EQ(d->caret, 500);
    driver->Click(AEhwndRibbon, 20, 15);
    EXPECT_EQ(d->caret, 0);
    // While playing only stop, play, play selection, mark and cue can be pressed.
    driver->Click(AEhwndRibbon, 60, 15);
    ASSERT_EQ(AEPlaying, 1);
    for (int i = 0; i < 12; ++i) {
        driver->MouseDown(AEhwndRibbon, AERibbonButtons[i].x + 5, 15);
        const bool pressed = AERibbon.pressed == i;
        driver->MouseUp(AEhwndRibbon, 5, 33);
        const bool allowed = i == 0 || i == 1 || i == 2 || i == 6 || i == 8;
        EXPECT_EQ(pressed, allowed) << i;
    }
    // Button 1 now stops playback.
    driver->Click(AEhwndRibbon, 60, 15);
    driver->Advance(300);
    EXPECT_EQ(AEPlaying, 0);
    // The mixer button does nothing with no mixer line.
    AEPrefs.mixer[0] = 0;
    const size_t boxes = Boxes().size();
    driver->Click(AEhwndRibbon, 190, 15);
    EXPECT_EQ(Boxes().size(), boxes);
}

TEST_F(BarsTest, TheThumbIsDrawnWhereTheSliderPutsItAndAt563WhenDisabled) {
    auto thumbAt = [this](int x) {
        const kn::Surface s = driver->Snapshot(AEhwndRibbon);
        // The thumb's picture: a white left column and a black right one.
        return Pixel(s, x, 14) == 0xFFFFFF && Pixel(s, x + 5, 14) == 0;
    };
    EXPECT_EQ(AEZoomThumbX, 563);
    EXPECT_TRUE(thumbAt(563));
    const int slot = Document(200000, 16);
    AEDocSlot* d = AEDoc(slot);
    const int fit = AEFitZoom(200000, d->viewWidth);
    SendMessageA(AEhwndFrame, WM_COMMAND, 5001, 0); // 1 frame per pixel
    driver->PumpUntilIdle();
    EXPECT_EQ(AEZoomThumbX, AEZoomSliderX(1, fit));
    EXPECT_TRUE(thumbAt(AEZoomThumbX));
    // Dragging the thumb to the right end zooms to fit.
    driver->MouseDown(AEhwndRibbon, AEZoomThumbX + 2, 15);
    driver->MouseMove(AEhwndRibbon, 640, 15);
    driver->MouseUp(AEhwndRibbon, 640, 15);
    EXPECT_EQ(AEZoomThumbX, 618);
    EXPECT_EQ(d->framesPerPixel, fit);
    EXPECT_TRUE(thumbAt(618));
    driver->SaveSnapshot(AEhwndRibbon, Shots() + "/ribbon.png");
}

TEST_F(BarsTest, ToolTipsComeAfter700MsAndTheNextAfter100) {
    AEPrefs.toolTipsOff = 0;
    driver->MouseMove(AEhwndRibbon, 20, 15);
    EXPECT_EQ(AETip.delay, 700u);
    driver->Advance(650);
    EXPECT_FALSE(IsWindowVisible(AEhwndToolTip));
    driver->Advance(100);
    EXPECT_TRUE(IsWindowVisible(AEhwndToolTip));
    EXPECT_EQ(AETip.text, AEString(7600));
    driver->MouseMove(AEhwndRibbon, 60, 15);
    EXPECT_EQ(AETip.delay, 100u);
    driver->Advance(110);
    EXPECT_TRUE(IsWindowVisible(AEhwndToolTip));
    EXPECT_EQ(AETip.text, AEString(7601));
    driver->MouseMove(AEhwndStatus, 5, 5);
    EXPECT_FALSE(IsWindowVisible(AEhwndToolTip));
    driver->MouseMove(AEhwndRibbon, 20, 15);
    EXPECT_EQ(AETip.delay, 700u) << "leaving the ribbon forgets the group";
}

TEST_F(BarsTest, StatusPanesFollowTheFontAndTheModes) {
    HDC dc = GetDC(nullptr);
    int widths[2] = {};
    int i = 0;
    for (int height : {-11, -20}) {
        HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, VARIABLE_PITCH | FF_SWISS,
                                 "Arial");
        HGDIOBJ old = SelectObject(dc, font);
        AEStatusLayout(dc);
        SIZE time{};
        GetTextExtentPoint32A(dc, "88:88.888", 9, &time);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        EXPECT_EQ(AEStatus.panes[0].right - AEStatus.panes[0].left, time.cx);
        EXPECT_EQ(AEStatus.panes[1].left - AEStatus.panes[0].right, 2 * AEStatus.digitWidth);
        EXPECT_EQ(AEStatus.height, tm.tmHeight + tm.tmExternalLeading + 8);
        EXPECT_GT(AEStatus.groups[1].left, AEStatus.groups[0].right);
        widths[i++] = time.cx;
        SelectObject(dc, old);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, dc);
    EXPECT_GT(widths[1], widths[0]);
    AEMeasureStatusBar(AEhInstance);
    // Hints replace the panes, except while playing; progress has its own mode.
    const int slot = Document(44100, 16);
    AESetStatusHint("a hint");
    EXPECT_EQ(AEStatus.mode, 2);
    AESetStatusPanesMode();
    EXPECT_EQ(AEStatus.mode, 1);
    AEDoc(slot)->caret = 0;
    SendMessageA(AEhwndFrame, WM_COMMAND, 4001, 0);
    AESetStatusHint("not now");
    EXPECT_EQ(AEStatus.mode, 1);
    SendMessageA(AEhwndFrame, WM_COMMAND, 4003, 0);
    driver->Advance(300);
    AEProgressRequest request{};
    std::snprintf(request.text, sizeof request.text, "Working");
    EXPECT_EQ(SendMessageA(AEhwndStatus, WM_COMMAND, AE_PROGRESS_BEGIN, reinterpret_cast<LPARAM>(&request)), 1);
    EXPECT_EQ(AEStatus.mode, 0);
    EXPECT_EQ(SendMessageA(AEhwndStatus, WM_COMMAND, AE_PROGRESS_STEP, MAKELPARAM(0, 40)), 1);
    EXPECT_EQ(AEStatus.percent, 40);
    driver->SaveSnapshot(AEhwndStatus, Shots() + "/status-progress.png");
    const kn::Surface s = driver->Snapshot(AEhwndStatus);
    RECT client{};
    GetClientRect(AEhwndStatus, &client);
    const int inverted = 6 * AEStatus.digitWidth + (client.right - 6 * AEStatus.digitWidth - 7) * 40 / 100 - 2;
    EXPECT_EQ(Pixel(s, inverted, AEStatus.height / 2), 0x3F3F3F) << "the done part is inverted grey";
    EXPECT_EQ(SendMessageA(AEhwndStatus, WM_COMMAND, AE_PROGRESS_END, 0), 1);
    EXPECT_EQ(AEStatus.mode, 1);
    driver->SaveSnapshot(AEhwndStatus, Shots() + "/status-panes.png");
    EXPECT_EQ(AEStatusHelpId(AEStatus.groups[1].left + 2), 1129);
    EXPECT_EQ(AEStatusHelpId(client.right - 10), 1301);
}

TEST_F(BarsTest, AShortSoundDrawsNoPhantomPeaks) {
    // An 8-bit sound of constant 128, longer than the bar and shorter than the cache.
    RECT client{};
    GetClientRect(AEhwndOverview, &client);
    const DWORD frames = static_cast<DWORD>(client.right - 18 + 40);
    ASSERT_LT(static_cast<int>(frames), AEPeakCount);
    Document(frames, 8, 128, false);
    ASSERT_EQ(AEOv.scaled, 1);
    const kn::Surface s = driver->Snapshot(AEhwndOverview);
    driver->SaveSnapshot(AEhwndOverview, Shots() + "/overview-short.png");
    const RECT frame = AEViewFrameRect(AECurDoc);
    for (int x = 10; x < 9 + AEOv.width; ++x) {
        if (x >= frame.left - 1 && x <= frame.left + 5)
            continue;
        if (x >= frame.right - 6 && x <= frame.right)
            continue;
        for (int y = 5; y < 28; ++y) {
            const COLORREF c = Pixel(s, x, y);
            if (y == 16)
                EXPECT_EQ(c, 0x0000FFu) << "blue at " << x; // one blue pixel per column
            else
                ASSERT_EQ(c, 0xC0C0C0u) << x << "," << y;
        }
    }
}

TEST_F(BarsTest, ClicksAndDragsInTheOverviewMoveTheCaretAndSelect) {
    const int slot = Document(100000, 16);
    AEDocSlot* d = AEDoc(slot);
    // Zoomed in, the view frame covers only the start of the bar.
    SendMessageA(AEhwndFrame, WM_COMMAND, 5001, 0);
    driver->PumpUntilIdle();
    ASSERT_LT(AEViewFrameRect(slot).right, 30);
    const double fpc = AEOv.framesPerColumn;
    ASSERT_EQ(AEAppActive, 1);
    driver->MouseMove(AEhwndOverview, 109, 20);
    driver->Click(AEhwndOverview, 109, 20);
    driver->Advance(600); // no double click
    EXPECT_EQ(d->selStart, -1) << "a click without moving leaves no selection";
    EXPECT_EQ(d->caret, static_cast<int>(100 * fpc));
    driver->MouseDown(AEhwndOverview, 59, 20);
    driver->MouseMove(AEhwndOverview, 120, 20);
    driver->MouseUp(AEhwndOverview, 9 + AEOv.width + 20, 20);
    EXPECT_EQ(d->selStart, static_cast<int>(50 * fpc));
    EXPECT_EQ(d->selEnd, 99999) << "a release at the far right selects to the last frame";
    driver->Advance(600);
    // Pressing near the start moves the start edge; the end stays.
    driver->MouseDown(AEhwndOverview, 60, 20);
    driver->MouseUp(AEhwndOverview, 30, 20);
    EXPECT_EQ(d->selStart, static_cast<int>(21 * fpc));
    EXPECT_EQ(d->selEnd, 99999);
    driver->SaveSnapshot(AEhwndOverview, Shots() + "/overview.png");
}

} // namespace
