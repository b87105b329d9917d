// The overview's arithmetic: the layout of short and long sounds, a
// partial cache update equal to a full rebuild after random changes, the
// entries of a sound shorter than the cache, and the view frame's
// placement, scrolling and resizing.

#include <random>

#include "audioeditor/core/AEOverview.h"
#include "audioeditor/core/AEPeaks.h"
#include "audioeditor/core/tests/AECoreTestEnv.h"

namespace {

using aetest::DocWith;
using aetest::Pcm;

class OverviewTest : public aetest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        AEPeakCount = 1008;
        AEOv = AEOverviewLayoutRec{};
    }
    std::vector<SHORT> Cache(int slot) {
        const SHORT* p = AELockOverviewPeaks(slot);
        std::vector<SHORT> v(p, p + 2 * AEPeakCount);
        AEUnlockOverviewPeaks(slot);
        return v;
    }
};

TEST_F(OverviewTest, ShortSoundsGetAColumnPerFrameAndLongOnesAreScaled) {
    struct Row {
        DWORD frames;
        int client;
        int width;
        int scaled;
        int entries;
    } rows[] = {
        {500, 818, 500, 0, 500},       // shorter than the bar: one column per frame
        {800, 818, 800, 1, 800},       // as long as the bar
        {900, 818, 800, 1, 900},       // longer than the bar, shorter than the cache: no unfilled entries
        {100000, 818, 800, 1, 1008},
    };
    for (const Row& r : rows) {
        AEOverviewLayoutFor(r.frames, r.client);
        EXPECT_EQ(AEOv.width, r.width) << r.frames;
        EXPECT_EQ(AEOv.scaled, r.scaled) << r.frames;
        EXPECT_EQ(AEOverviewEntries(r.frames), r.entries) << r.frames;
        EXPECT_GE(AEOv.framesPerColumn, 1.0f);
        // Every column draws an entry that exists, and the last column the last entry.
        EXPECT_EQ(AEOverviewColumnEntry(AEOv.scaled ? AEOv.width - 1 : r.frames - 1, r.frames), r.entries - 1);
        EXPECT_EQ(AEOverviewColumnEntry(0, r.frames), 0);
    }
}

TEST_F(OverviewTest, ASoundShorterThanTheCacheFillsEveryEntryItShows) {
    // 8-bit silence (128) of 900 frames in an 800-column bar: every entry
    // drawn holds (128, 128), none the zero of an unfilled one.
    const int slot = DocWith(Pcm(8000, 1, 8), std::vector<BYTE>(900, 128));
    AEOverviewLayoutFor(900, 818);
    ASSERT_EQ(AEBuildOverviewPeaks(slot, 1), 1);
    const std::vector<SHORT> c = Cache(slot);
    for (int col = 0; col < AEOv.width; ++col) {
        const int e = AEOverviewColumnEntry(col, 900);
        ASSERT_EQ(c[2 * e], 128) << col;
        ASSERT_EQ(c[2 * e + 1], 128) << col;
        EXPECT_EQ(AEOverviewOffset(c[2 * e], 8), 0);
    }
}

TEST_F(OverviewTest, APartialUpdateEqualsAFullRebuild) {
    std::mt19937 random(7);
    for (DWORD frames : {700u, 5000u, 250000u}) {
        std::vector<BYTE> bytes(frames * 4);
        for (BYTE& b : bytes)
            b = static_cast<BYTE>(random());
        const int slot = DocWith(Pcm(22050, 2, 16), bytes, frames > 100000);
        AEOverviewLayoutFor(frames, 818);
        for (int exact : {1, 0}) {
            ASSERT_EQ(AEBuildOverviewPeaks(slot, exact), 1);
            AEDocSlot* d = AEDoc(slot);
            for (int round = 0; round < 5; ++round) {
                const DWORD first = random() % frames;
                const DWORD count = 1 + random() % std::min<DWORD>(frames - first, 3000);
                std::vector<BYTE> change(count * 4);
                for (BYTE& b : change)
                    b = static_cast<BYTE>(random());
                AELockBuffer(d->buffer);
                AEWriteAt(d->buffer, first, count, change.data());
                AEUnlockBuffer(d->buffer);
                d->ovDirty = 0;
                AEMarkChanged(slot, static_cast<int>(first), static_cast<int>(first + count - 1));
                ASSERT_EQ(AEBuildOverviewPeaks(slot, exact), 1);
                const std::vector<SHORT> partial = Cache(slot);
                AEMarkChanged(slot, -1, 0);
                ASSERT_EQ(AEBuildOverviewPeaks(slot, exact), 1);
                EXPECT_EQ(partial, Cache(slot)) << frames << " round " << round << " exact " << exact;
            }
        }
    }
}

TEST_F(OverviewTest, TheViewFrameFollowsTheViewAndSizingItZooms) {
    const DWORD frames = 80000;
    const int slot = DocWith(Pcm(8000, 1, 16), std::vector<BYTE>(frames * 2, 0));
    AEDocSlot* d = AEDoc(slot);
    d->viewWidth = 400;
    AEOverviewLayoutFor(frames, 818); // 800 columns of 100 frames
    const int fit = AEFitZoom(frames, 400); // 200
    d->framesPerPixel = fit;
    d->firstColumn = 0;
    RECT r = AEViewFrameRect(slot);
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(r.right - r.left, 811) << "the whole bar: ovWidth + 11";
    d->framesPerPixel = 50;
    d->firstColumn = 400; // frames 20,000 .. 40,000: columns 200 .. 400
    AEComputeScroll(slot);
    r = AEViewFrameRect(slot);
    EXPECT_EQ(r.left, 204);
    EXPECT_EQ(r.right, 204 + 200 + 11);
    // Widening it to the whole bar sets the fit zoom.
    EXPECT_EQ(AEApplyViewFrameSize(slot, 4, 4 + 811), 1);
    EXPECT_EQ(d->framesPerPixel, fit);
    EXPECT_EQ(d->prevFramesPerPixel, 50);
    // Narrowing below 10 pixels of content gives 1 frame per pixel, and again changes nothing.
    EXPECT_EQ(AEApplyViewFrameSize(slot, 100, 110), 1);
    EXPECT_EQ(d->framesPerPixel, 1);
    EXPECT_EQ(AEApplyViewFrameSize(slot, 100, 105), 0);
    // 110 pixels wide: 100 columns of 100 frames over 400 pixels.
    EXPECT_EQ(AEApplyViewFrameSize(slot, 304, 414), 1);
    EXPECT_EQ(d->framesPerPixel, 25);
    EXPECT_EQ(d->firstColumn, 300 * 100 / 25);
    // Moving it scrolls by the frames its right edge moved.
    AEComputeScroll(slot);
    const int before = d->scrollPos;
    EXPECT_EQ(AEViewFrameScroll(slot, 414, 424), std::min(before + 10 * 100 / 25 / d->scrollUnit, d->scrollMax));
    EXPECT_EQ(AEViewFrameScroll(slot, 414, 815), d->scrollMax) << "dragged to the right end";
    // An empty view hides it.
    d->framesPerPixel = 0;
    EXPECT_EQ(AEViewFrameRect(slot).left, 9999);
}

} // namespace
