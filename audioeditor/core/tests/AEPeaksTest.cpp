/*
 * Checks the cache of lowest and highest sample values per screen column, and the scroll and zoom
 * arithmetic that goes with it. A test sets the zoom on a document slot, builds the cache and
 * reads a copy of it. After samples change, AEMarkChanged tells the next build what to redo: a
 * frame range for a partial update, or -1 for everything. Sample reads and writes happen between
 * AELockBuffer and AEUnlockBuffer. The random data come from fixed seeds, so a failure repeats.
 */
#include <random>

#include "audioeditor/core/AEPeaks.h"
#include "audioeditor/core/tests/AECoreTestEnv.h"

namespace {

using namespace aetest;

class PeakCache : public CoreTest {
protected:
    // Copies the cache out, so that it can be compared with a later build of the same slot. A
    // column holds a low and a high value per channel: 2 entries for mono, 4 for stereo. If the
    // memory cannot be locked the copy stays all zero.
    std::vector<SHORT> Cache(int slot) {
        const AEDocSlot& d = AEDocSlots[slot];
        std::vector<SHORT> entries(static_cast<size_t>(d.peakColumns) * AEPeakEntries(slot));
        if (const SHORT* p = static_cast<const SHORT*>(GlobalLock(d.viewPeaks))) {
            std::copy(p, p + entries.size(), entries.begin());
            GlobalUnlock(d.viewPeaks);
        }
        return entries;
    }
};

TEST_F(PeakCache, APartialUpdateEqualsAFreshBuild) {
    std::mt19937 random(11);
    for (int channels : {1, 2})
        for (int bits : {8, 16})
            for (int file : {0, 1}) {
                SCOPED_TRACE(testing::Message() << channels << " channels, " << bits << " bits, file " << file);
                const PCMWAVEFORMAT f = Pcm(22050, static_cast<WORD>(channels), static_cast<WORD>(bits));
                const DWORD frames = 40000 + random() % 999;
                const int slot = DocWith(f, Noise(frames * f.wf.nBlockAlign, random()), file);
                ASSERT_GT(slot, 0);
                AEDocSlot& d = AEDocSlots[slot];
                // From 7 to 26 frames per column. Even 40,998 frames at zoom 7 make at most 5,857
                // columns, below the 8,190 that fit for stereo, so the cache covers the whole
                // sound.
                d.framesPerPixel = 7 + random() % 20;
                ASSERT_EQ(AEBuildPeaksExact(slot), 1);
                for (int round = 0; round < 12; ++round) {
                    // The ends fall mostly inside a column, where the update has to combine
                    // changed samples with ones that stayed.
                    const DWORD a = random() % frames, b = random() % frames;
                    const DWORD first = std::min(a, b), last = std::max(a, b);
                    const std::vector<BYTE> changed = Noise((last - first + 1) * f.wf.nBlockAlign, random());
                    ASSERT_EQ(AELockBuffer(d.buffer), 1);
                    ASSERT_EQ(AEWriteAt(d.buffer, first, last - first + 1, changed.data()), 1);
                    ASSERT_EQ(AEUnlockBuffer(d.buffer), 1);
                    AEMarkChanged(slot, static_cast<int>(first), static_cast<int>(last));
                    // Every third round adds a change of one frame, often outside the first range.
                    // The second mark must widen the pending range and not replace it, or the
                    // first change would be missed.
                    if (round % 3 == 2) {
                        // two changes before one rebuild
                        const DWORD c = random() % frames;
                        ASSERT_EQ(AELockBuffer(d.buffer), 1);
                        ASSERT_EQ(AEWriteAt(d.buffer, c, 1, changed.data()), 1);
                        ASSERT_EQ(AEUnlockBuffer(d.buffer), 1);
                        AEMarkChanged(slot, static_cast<int>(c), static_cast<int>(c));
                    }
                    ASSERT_EQ(AEBuildPeaksExact(slot), 1);
                    // -1 means no change is pending; a build has to clear the range it has dealt
                    // with.
                    ASSERT_EQ(d.viewChangedFrom, -1);
                    // The partial result must be copied before the full rebuild replaces it.
                    const std::vector<SHORT> updated = Cache(slot);
                    AEMarkChanged(slot, -1, 0);
                    ASSERT_EQ(AEBuildPeaksExact(slot), 1);
                    ASSERT_EQ(Cache(slot), updated) << "round " << round;
                }
                AEDiscardDoc(slot);
            }
}

TEST_F(PeakCache, LongSoundsGetAWindowedCacheOfOneBlock) {
    struct Case {
        int channels;
        DWORD columns;
        int whole;
    };
    // The limit follows from 65,520 bytes of 2-byte entries: 65520 / 4 = 16,380 columns for mono
    // and 65520 / 8 = 8,190 for stereo. One column more calls for a window.
    const Case cases[] = {{1, 16380, 1}, {1, 16381, 0}, {2, 8190, 1}, {2, 8191, 0}};
    const int zoom = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.columns << " columns");
        const PCMWAVEFORMAT f = Pcm(44100, static_cast<WORD>(c.channels), 16);
        // The windowed rows end in a column of a single frame: 16381 * 3 - 2 = 49,141 frames.
        // Rounding down would count 16,380 columns and wrongly treat the sound as fitting.
        const DWORD frames = c.columns * zoom - (c.whole ? 0 : zoom - 1); // ceil(frames / zoom) = columns
        const int slot = DocWith(f, Noise(frames * f.wf.nBlockAlign, c.columns));
        AEDocSlot& d = AEDocSlots[slot];
        d.framesPerPixel = zoom;
        d.viewWidth = 500;
        ASSERT_EQ(AEBuildPeaks(slot), 1);
        EXPECT_EQ(d.peaksWholeFile, c.whole);
        EXPECT_LE(GlobalSize(d.viewPeaks), static_cast<SIZE_T>(AE_PEAK_BLOCK));
        EXPECT_EQ(d.peakColumns, c.whole ? static_cast<int>(frames / zoom) : 65520 / (4 * c.channels));
        EXPECT_FALSE(AEPeaksNeedRebuild(slot));
        AEDiscardDoc(slot);
    }
}

TEST_F(PeakCache, AWindowedCacheFollowsTheView) {
    const PCMWAVEFORMAT f = Pcm(44100, 1, 16);
    // At one frame per column this needs 50,000 columns, far more than the 16,380 a mono block
    // holds.
    const DWORD frames = 50000;
    const int slot = DocWith(f, Noise(frames * 2, 3));
    AEDocSlot& d = AEDocSlots[slot];
    d.framesPerPixel = 1;
    d.viewWidth = 500;
    AEComputeScroll(slot);
    ASSERT_EQ(AEBuildPeaks(slot), 1);
    EXPECT_EQ(d.peaksWholeFile, 0);
    EXPECT_EQ(d.peaksFirstColumn, 0);
    EXPECT_FALSE(AEPeaksNeedRebuild(slot));
    d.scrollPos = d.scrollMax;
    EXPECT_TRUE(AEPeaksNeedRebuild(slot)) << "the visible columns lie beyond the window";
    ASSERT_EQ(AEBuildPeaks(slot), 1);
    // The rebuilt window ends exactly at the last column, so it starts at 50,000 - 16,380 =
    // 33,620.
    EXPECT_EQ(d.peaksFirstColumn + d.peakColumns, static_cast<int>(frames));
    EXPECT_FALSE(AEPeaksNeedRebuild(slot));
    // The held columns are those of a whole-file build.
    const std::vector<SHORT> window = Cache(slot);
    std::vector<BYTE> tail(2 * 600);
    ASSERT_EQ(AELockBuffer(d.buffer), 1);
    ASSERT_EQ(AEReadAt(d.buffer, frames - 600, 600, tail.data()), 1);
    AEUnlockBuffer(d.buffer);
    // The last of 600 two-byte frames sits in bytes 1198 and 1199, low byte first. With one frame
    // per column, its low and high entries both equal that sample.
    const SHORT lastSample = static_cast<SHORT>(tail[1198] | (tail[1199] << 8));
    EXPECT_EQ(window[window.size() - 1], lastSample);
    EXPECT_EQ(window[window.size() - 2], lastSample);
}

TEST_F(PeakCache, TheFastCacheLooksAtEverySixthFrame) {
    // Silence with a spike one frame after the start of each column's
    // sixth-frame grid: the fast cache misses it, the exact one finds it.
    const PCMWAVEFORMAT f = Pcm(44100, 1, 16);
    const int zoom = 60;
    std::vector<BYTE> sound(zoom * 10 * 2, 0);
    const int spike = 4 * zoom + 13; // column 4, frame 13 of it (13 % 6 == 1)
    sound[spike * 2] = 0x00;
    sound[spike * 2 + 1] = 0x40; // 16384
    const int slot = DocWith(f, sound);
    AEDocSlots[slot].framesPerPixel = zoom;
    ASSERT_EQ(AEBuildPeaksFast(slot), 1);
    const std::vector<SHORT> fast = Cache(slot);
    AEMarkChanged(slot, -1, 0);
    ASSERT_EQ(AEBuildPeaksExact(slot), 1);
    const std::vector<SHORT> exact = Cache(slot);
    // Entry 4 * 2 + 1 is the high value of column 4. Column 3 is checked as well, to show that the
    // spike stays in its own column.
    EXPECT_EQ(fast[4 * 2 + 1], 0);
    EXPECT_EQ(exact[4 * 2 + 1], 16384);
    EXPECT_EQ(exact[3 * 2 + 1], 0);
    // Moved onto the grid, both see it.
    AEPrefs.exactPeaks = 0;
    // Frame 4 * 60 + 12 is a multiple of 6, so a scan of every sixth frame lands on it.
    const BYTE zero[2] = {0, 0}, loud[2] = {0x00, 0x40};
    ASSERT_EQ(AELockBuffer(AEDocSlots[slot].buffer), 1);
    AEWriteAt(AEDocSlots[slot].buffer, spike, 1, zero);
    AEWriteAt(AEDocSlots[slot].buffer, 4 * zoom + 12, 1, loud);
    AEUnlockBuffer(AEDocSlots[slot].buffer);
    AEMarkChanged(slot, -1, 0);
    ASSERT_EQ(AEBuildPeaks(slot), 1);
    EXPECT_EQ(Cache(slot)[4 * 2 + 1], 16384);
}

TEST_F(PeakCache, EightBitPeaksAreTheUnsignedBytes) {
    // Four stereo frames in two columns. Column 0 has 128 and 130 on the left, 10 and 250 on the
    // right; column 1 has 127 and 129, then 128 twice. Each pair is stored low then high, left
    // channel first.
    const int slot = DocWith(Pcm(8000, 2, 8), {128, 10, 130, 250, 127, 128, 129, 128});
    AEDocSlots[slot].framesPerPixel = 2;
    ASSERT_EQ(AEBuildPeaksExact(slot), 1);
    const std::vector<SHORT> expected = {128, 130, 10, 250, 127, 129, 128, 128};
    EXPECT_EQ(Cache(slot), expected);
}

TEST_F(PeakCache, TheScrollBarRangeStaysBelow32768) {
    const int slot = DocWith(Pcm(44100, 1, 8), std::vector<BYTE>(1000, 128));
    AEDocSlot& d = AEDocSlots[slot];
    // Sets a huge frame count for the arithmetic alone; the test reads no samples.
    ASSERT_EQ(AESetFrames(d.buffer, 400000000), 1);
    d.framesPerPixel = 1;
    d.viewWidth = 500;
    d.firstColumn = 400000000;
    AEComputeScroll(slot);
    // 16384 is the smallest power of two that keeps the range below 32768: 399,999,500 / 8192 is
    // 48,828, while dividing by 16384 gives 24,414.
    EXPECT_EQ(d.scrollUnit, 16384);
    EXPECT_LT(d.scrollMax, 32768);
    EXPECT_EQ(d.scrollMax, (400000000 - 500) / 16384);
    EXPECT_EQ(d.firstColumn, 400000000 - 500) << "clamped to the last first column";
    EXPECT_EQ(d.scrollPos, d.scrollMax);
    EXPECT_EQ(d.pageColumns, 2);

    // A sound that fits the window has no range.
    d.framesPerPixel = AEFitZoom(400000000, 500);
    // 400,000,000 / 500 = 800,000 frames per pixel shows the whole sound, which leaves nothing to
    // scroll.
    EXPECT_EQ(d.framesPerPixel, 800000);
    AEComputeScroll(slot);
    EXPECT_EQ(d.scrollMax, 0);
    EXPECT_EQ(d.scrollUnit, 1);
    EXPECT_EQ(d.firstColumn, 0);
}

TEST_F(PeakCache, ZoomSliderScale) {
    EXPECT_EQ(AEZoomSliderX(1, 1000), 498);
    EXPECT_EQ(AEZoomSliderX(1000, 1000), 618);
    EXPECT_EQ(AEZoomSliderX(5, 1), 563) << "no scale: the thumb rests in the middle";
    EXPECT_EQ(AEZoomFromSliderX(618, 1000), 1000);
    EXPECT_EQ(AEZoomFromSliderX(497, 1000), 1);
    int last = 0;
    // Walks every thumb position: the zoom may repeat but must not fall on the way right. These
    // 122 positions cannot reach each of 1,000 zooms, so only the ends are checked for exact
    // values.
    for (int x = 497; x <= 618; ++x) {
        const int z = AEZoomFromSliderX(x, 1000);
        EXPECT_GE(z, last) << x;
        EXPECT_LE(z, 1000);
        last = z;
    }
}

TEST_F(PeakCache, ZoomCommandsStayWithinOneAndTheFit) {
    const int slot = DocWith(Pcm(8000, 1, 8), std::vector<BYTE>(10000, 128));
    AEDocSlot& d = AEDocSlots[slot];
    d.viewWidth = 100;
    d.framesPerPixel = 1;
    const int fit = AEFitZoom(10000, 100);
    int beep = 0;
    // Asking for the zoom already in use still returns 1 here and sets no beep, unlike the request
    // past the fit further down.
    EXPECT_EQ(AEApplyZoomLimited(slot, std::max(1, d.framesPerPixel / 2), fit, &beep), 1) << "in at 1 stays at 1";
    EXPECT_EQ(d.framesPerPixel, 1);
    // firstColumn counts columns of the current zoom: column 40 at zoom 1 is frame 40, which is
    // column 10 at zoom 4.
    d.firstColumn = 40;
    EXPECT_EQ(AEApplyZoomLimited(slot, 4, fit, &beep), 1);
    EXPECT_EQ(d.firstColumn, 10) << "the first visible frame stays";
    EXPECT_EQ(d.prevFramesPerPixel, 1);
    EXPECT_EQ(AEApplyZoomLimited(slot, 5000, fit, &beep), 1);
    EXPECT_EQ(d.framesPerPixel, fit) << "limited to the fit";
    EXPECT_EQ(beep, 0);
    // Already at the fit, a wider request changes nothing, returns 0 and sets the beep. The
    // earlier request for 5000 was cut to the fit but still changed the zoom, so it did not beep.
    EXPECT_EQ(AEApplyZoomLimited(slot, fit * 2, fit, &beep), 0) << "out at the fit";
    EXPECT_EQ(beep, 1);

    d.viewWidth = 100;
    // The end lies before the start, so the length must be taken without regard to direction.
    d.selStart = 500;
    d.selEnd = 488;
    EXPECT_EQ(AEZoomOfSelection(slot), 1) << "12 frames in 100 pixels";
    // Now the selection runs past the 10,000 frames of the sound. The result is neither cut to the
    // sound nor held to the fit of 100, so that is left to the caller.
    d.selEnd = 10500;
    EXPECT_EQ(AEZoomOfSelection(slot), 101);
}

} // namespace
