// The waveform view and the time ruler with the mouse: selecting, snapping
// to cues, scrolling while dragging, inverting, and cue flags dragged,
// deleted and walked through in the popup.

#include <cstring>

#include "audioeditor/app/tests/AEAppTestEnv.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEPeaks.h"
#include "audioeditor/core/AESettings.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

// Runs the real window code over a small sound and then reads or writes the document's fields
// directly. Wave(), Ruler() and D() all go by AECurDoc, so each test calls Doc() before using
// them.
class ViewTest : public EditorTest {
protected:
    // A mono 16-bit document of `frames` frames of a ramp, in a window.
    int Doc(DWORD frames) {
        EXPECT_TRUE(Start("/n"));
        PCMWAVEFORMAT f{};
        f.wf.wFormatTag = WAVE_FORMAT_PCM;
        f.wf.nChannels = 1;
        f.wf.nSamplesPerSec = 8000;
        f.wf.nBlockAlign = 2;
        f.wf.nAvgBytesPerSec = 16000;
        f.wBitsPerSample = 16;
        const int slot = AENewDocSlot(0, 1, nullptr);
        const int buffer = AEAllocBuffer(&f, frames, 0);
        std::vector<SHORT> samples(frames);
        // The ramp stays inside 16 bits and wraps: frame 540 gives 19980 - 10000 = 9980, and frame
        // 541 gives 20017 % 20000 - 10000 = -9983.
        for (DWORD i = 0; i < frames; ++i)
            samples[i] = static_cast<SHORT>((i * 37) % 20000 - 10000);
        // AEWriteAt returns 0 on a buffer that isn't locked, so the samples are written between
        // lock and unlock.
        AELockBuffer(buffer);
        AEWriteAt(buffer, 0, frames, samples.data());
        AEUnlockBuffer(buffer);
        // The slot has its sound and is the current document before its window is made, so the
        // window has frames to show from the start.
        AEDoc(slot)->buffer = buffer;
        AECurDoc = slot;
        EXPECT_NE(AECreateDocWindow(slot), nullptr);
        driver->PumpUntilIdle();
        return slot;
    }
    HWND Wave() { return AEWaveWindow(AECurDoc); }
    HWND Ruler() { return AERulerWindow(AECurDoc); }
    AEDocSlot& D() { return *AEDoc(AECurDoc); }
    // Counts up from the bottom of the client area: with a bottom of 60 and a rulerHeight of 20
    // the result is 43, three pixels into the ruler strip.
    int RulerY() {
        RECT r{};
        GetClientRect(Ruler(), &r);
        return r.bottom - AEDraw.rulerHeight + 3;
    }
    // The ruler x of a view column's flag.
    int FlagX(int column) { return column + AEDraw.labelWidth + 1 + 3; }
};

// The first drag moves only vertically, from y 20 to 25, so it counts as a click: it sets the
// caret and leaves selStart at -1.
TEST_F(ViewTest, ADragInOneColumnLeavesNoSelectionAndALongerOneSelects) {
    Doc(8000);
    const int fpp = D().framesPerPixel;
    // With one frame per pixel, columns and frames would be the same numbers, and the
    // multiplications below would prove nothing.
    ASSERT_GT(fpp, 1);
    driver->MouseDown(Wave(), 40, 20);
    driver->MouseMove(Wave(), 40, 25);
    driver->MouseUp(Wave(), 40, 25);
    EXPECT_EQ(D().selStart, -1);
    EXPECT_EQ(D().caret, 40 * fpp);

    driver->MouseDown(Wave(), 50, 20);
    driver->MouseMove(Wave(), 80, 20);
    driver->MouseUp(Wave(), 80, 20);
    // Both ends are the first frames of their columns: with 16 frames per pixel, columns 50 and 80
    // would give 800 and 1280. The caret ends where the button was released.
    EXPECT_EQ(D().selStart, 50 * fpp);
    EXPECT_EQ(D().selEnd, 80 * fpp);
    EXPECT_EQ(D().caret, 80 * fpp);

    // Backwards: the ends come out ordered.
    driver->MouseDown(Wave(), 120, 20);
    driver->MouseMove(Wave(), 100, 20);
    driver->MouseUp(Wave(), 100, 20);
    EXPECT_EQ(D().selStart, 100 * fpp);
    EXPECT_EQ(D().selEnd, 120 * fpp);
}

TEST_F(ViewTest, AClickNearACueSnapsToItsFrame) {
    Doc(8000);
    const int fpp = D().framesPerPixel;
    // The cue stands three frames past the start of column 60, so a caret on exactly this frame
    // can't come from rounding the click to a column.
    D().cuePos[0] = 60 * fpp + 3;
    D().cueCount = 1;
    AEPrefs.snapToCues = 1;
    driver->Click(Wave(), 64, 20);
    EXPECT_EQ(D().caret, 60 * fpp + 3);
    AEPrefs.snapToCues = 0;
    // The same click with snapping off gives the plain column start, which shows that the cue
    // caused the earlier result.
    driver->Click(Wave(), 64, 20);
    EXPECT_EQ(D().caret, 64 * fpp);
}

TEST_F(ViewTest, ADragPastTheRightEdgeScrollsPageByPageToTheEnd) {
    Doc(12000);
    SendMessageA(AEhwndFrame, WM_COMMAND, 5001, 0); // every sample
    driver->PumpUntilIdle();
    ASSERT_EQ(D().framesPerPixel, 1);
    // The sound must be wider than the view at this zoom, or there would be nothing to scroll.
    ASSERT_GT(D().scrollMax, 0);
    const int width = D().viewWidth;
    driver->MouseDown(Wave(), 10, 20);
    // The pointer moves just once past the edge. Everything after that must come from messages the
    // view posts to itself, which PumpUntilIdle runs until none are left.
    driver->MouseMove(Wave(), width + 5, 20);
    driver->PumpUntilIdle(); // the posted moves keep it scrolling
    EXPECT_EQ(D().scrollPos, D().scrollMax);
    driver->MouseUp(Wave(), width + 5, 20);
    EXPECT_EQ(D().selStart, 10);
    // The selection stops at the last frame, 12000 - 1, although the pointer was let go beyond the
    // view.
    EXPECT_EQ(D().selEnd, 11999);
}

TEST_F(ViewTest, InvertingARangeTwiceRestoresThePixels) {
    Doc(8000);
    const kn::Surface before = driver->Snapshot(Wave());
    AEInvertViewRange(AECurDoc, 10 * D().framesPerPixel, 90 * D().framesPerPixel);
    const kn::Surface once = driver->Snapshot(Wave());
    AEInvertViewRange(AECurDoc, 10 * D().framesPerPixel, 90 * D().framesPerPixel);
    const kn::Surface twice = driver->Snapshot(Wave());
    ASSERT_EQ(before.Width(), twice.Width());
    int changed = 0, restored = 0;
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x) {
            changed += before.Pixel(x, y) != once.Pixel(x, y);
            restored += before.Pixel(x, y) == twice.Pixel(x, y);
        }
    // Without this check an inversion that drew nothing would also pass, since the pixels would
    // trivially be the same afterwards.
    EXPECT_GT(changed, 0);
    EXPECT_EQ(restored, before.Width() * before.Height());
}

TEST_F(ViewTest, CueFlagsDraggedMovedOrDeleted) {
    Doc(8000);
    const int fpp = D().framesPerPixel;
    D().cuePos[0] = 30 * fpp;
    D().cuePos[1] = 200 * fpp;
    D().cueCount = 2;
    // The cues were written straight into the document, so the ruler is told to repaint and show
    // their flags before they are dragged.
    InvalidateRect(Ruler(), nullptr, TRUE);
    driver->PumpUntilIdle();
    const int y = RulerY();
    // Six pixels and back: the cue stays.
    driver->MouseDown(Ruler(), FlagX(30), y);
    driver->MouseMove(Ruler(), FlagX(30) + 6, y);
    driver->MouseUp(Ruler(), FlagX(30) + 6, y);
    EXPECT_EQ(D().cuePos[0], 30 * fpp);
    EXPECT_EQ(D().modified, 0);
    // Inside the sound: to the first frame of the column it was let go in.
    driver->Advance(1000); // no double click
    driver->MouseDown(Ruler(), FlagX(30), y);
    driver->MouseMove(Ruler(), FlagX(30) + 40, y);
    // The release point decides, not the last move: the move ended 73 pixels right of the column
    // origin (30 + 3 + 40), yet the cue lands on column 90. FlagX isn't used here because its
    // extra 3 pixels serve to hit a flag.
    driver->MouseUp(Ruler(), AEDraw.labelWidth + 1 + 90, y);
    EXPECT_EQ(D().cuePos[0], 90 * fpp);
    EXPECT_EQ(D().modified, 1);
    // Right of the sound's last column: deleted.
    RECT r{};
    GetClientRect(Ruler(), &r);
    driver->Advance(1000);
    driver->MouseDown(Ruler(), FlagX(90), y);
    driver->MouseMove(Ruler(), r.right - 1, y);
    driver->MouseUp(Ruler(), r.right + 20, y);
    // The later cue closes the gap: what was cue 1 is now at index 0.
    ASSERT_EQ(D().cueCount, 1);
    EXPECT_EQ(D().cuePos[0], 200 * fpp);
}

TEST_F(ViewTest, ThePopupWalksToTheLaterOfTwoEqualCues) {
    Doc(8000);
    const int fpp = D().framesPerPixel;
    D().cuePos[0] = 20 * fpp;
    D().cuePos[1] = 20 * fpp;
    D().cuePos[2] = 100 * fpp;
    std::strcpy(D().cueNames[1], "second");
    D().cueCount = 3;
    // Cues 0 and 1 share a frame. Going back from cue 2 finds the later of them, going on from cue
    // 0 skips its equal and finds cue 2, and -1 means there is no earlier cue.
    EXPECT_EQ(AEPrevCueOf(2, AECurDoc), 1);
    EXPECT_EQ(AENextCueOf(0, AECurDoc), 2);
    EXPECT_EQ(AEPrevCueOf(0, AECurDoc), -1);

    driver->MouseDown(Ruler(), FlagX(100), RulerY(), kn::TestDriver::RightButton);
    ASSERT_NE(AEhwndCueInfo, nullptr);
    EXPECT_EQ(AECueInfoIndex, 2);
    // The key press goes to the popup only when it has the focus.
    SetFocus(AEhwndCueInfo);
    driver->PressKey(VK_LEFT);
    driver->PumpUntilIdle();
    ASSERT_NE(AEhwndCueInfo, nullptr);
    EXPECT_EQ(AECueInfoIndex, 1);
    driver->PressKey(VK_ESCAPE);
    EXPECT_EQ(AEhwndCueInfo, nullptr);
}

TEST_F(ViewTest, ZoomCommands) {
    Doc(12);
    // 12 frames in a window wider than 12 columns: the fit zoom is 1.
    EXPECT_EQ(AEFitFramesPerPixel(AECurDoc), 1);
    EXPECT_EQ(D().framesPerPixel, 1);
    SendMessageA(AEhwndFrame, WM_COMMAND, 5002, 0);
    EXPECT_EQ(D().framesPerPixel, 1) << "in at 1 stays";
    // Zooming out is refused at the fit zoom, and the beep is the only sign of it; zooming in at 1
    // made none, so the count is exactly one.
    SendMessageA(AEhwndFrame, WM_COMMAND, 5003, 0);
    EXPECT_EQ(driver->Beeps().size(), 1u) << "out at the fit zoom beeps";
}

TEST_F(ViewTest, PreviousZoomTwiceIsTheIdentity) {
    // Long enough that the fit zoom leaves room for two steps in.
    Doc(80000);
    const int fit = D().framesPerPixel;
    SendMessageA(AEhwndFrame, WM_COMMAND, 5002, 0);
    SendMessageA(AEhwndFrame, WM_COMMAND, 5002, 0);
    const int zoomed = D().framesPerPixel;
    ASSERT_LT(zoomed, fit);
    // Command 5006 swaps the current zoom with the one before it, so a second call returns to the
    // first zoom.
    SendMessageA(AEhwndFrame, WM_COMMAND, 5006, 0);
    const int previous = D().framesPerPixel;
    EXPECT_NE(previous, zoomed);
    SendMessageA(AEhwndFrame, WM_COMMAND, 5006, 0);
    EXPECT_EQ(D().framesPerPixel, zoomed);
    // Command 5004 goes back to the fit zoom whatever was set before.
    SendMessageA(AEhwndFrame, WM_COMMAND, 5004, 0);
    EXPECT_EQ(D().framesPerPixel, fit);
    driver->SaveSnapshot(AEhwndFrame, kntest::ScratchFolder("shots") + "/zoomed.png");
}

} // namespace
