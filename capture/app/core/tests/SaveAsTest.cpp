// Save As arithmetic, the stored-copy rule, the settings an opened file
// gives, thumbnail sizes and the image format lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/app/core/SaveAs.h"

using namespace capdesk;

namespace {

// Checks the arithmetic of saving part of a movie and of single images. Marks become a range of
// source frames, the range and the two rates give the number of frames to write, and each output
// frame is traced back to a source frame. Further tests decide when frames can be copied as
// stored, what an opened file puts into the settings, how thumbnails are sampled and which image
// formats are offered for a colour depth.
TEST(SaveAs, RangeAndFrameCountFollowTheMarksAndTheRates) {
    struct Case {
        bool marked;
        long in, out, frames;
        // Rates are frames per second times 1000, so 29970 is 29.97.
        uint32_t outRate, srcRate;
        // Marks count from 1 and the range from 0, both ends included. An empty file gets the last
        // frame -1, so that last - first + 1 is 0.
        long first, last, written;
    };
    const std::vector<Case> cases = {
        {true, 11, 20, 100, 25000, 25000, 10, 19, 10},   // marks 11-20: source frames 10-19
        {false, 11, 20, 100, 25000, 25000, 0, 99, 100},  // all frames
        {true, 1, 30, 30, 15000, 29970, 0, 29, 15},      // 29.97 to 15: half as many
        {true, 11, 20, 100, 50000, 25000, 10, 19, 20},   // twice the rate
        {true, 90, 200, 100, 25000, 25000, 89, 99, 11},  // a mark past the end is cut to the file
        {false, 1, 1, 0, 25000, 25000, 0, -1, 0},        // an empty file writes nothing
    };
    for (const Case& c : cases) {
        Marks m;
        m.markIn = c.in;
        m.markOut = c.out;
        m.frameCount = c.frames;
        const FrameRange r = SaveRange(c.marked, m, c.frames);
        EXPECT_EQ(r.first, c.first) << c.in << "-" << c.out;
        EXPECT_EQ(r.last, c.last) << c.in << "-" << c.out;
        // The count is frames x output rate / source rate: 30 x 15000 / 29970 is 15.02, written as
        // 15.
        EXPECT_EQ(SaveFrameCount(r, c.outRate, c.srcRate), c.written) << c.in << "-" << c.out;
    }
    EXPECT_EQ(SaveFrameCount(FrameRange{0, 9}, 25000, 0), 0) << "a rate of 0 writes nothing";
    // Ten frames at 25 a second last 0.4 s, and 0.4 x 22,050 = 8820.
    EXPECT_EQ(SaveAudioCount(FrameRange{10, 19}, 22050, 25000), 8820) << "0.4 s of 22,050 a second";
}

TEST(SaveAs, OutputFramesReadTheSourceAtTheRatio) {
    // 29.97 to 15 frames a second: frame first + n x 1.998.
    const std::vector<std::pair<long, long>> at = {{0, 5}, {1, 6}, {2, 8}, {10, 24}, {100, 204}};
    // The fraction is dropped after scaling: output frame 10 is at 19.98, which with the first
    // frame 5 gives 24.98 and so 24.
    for (auto [n, source] : at)
        EXPECT_EQ(SaveSourceFrame(n, 5, 29970, 15000, 1000), source) << "output frame " << n;
    // 5 + 400 x 1.998 would be frame 804 of a file with 300.
    EXPECT_EQ(SaveSourceFrame(400, 5, 29970, 15000, 300), 299) << "never past the last frame";
    EXPECT_EQ(SaveSourceFrame(3, 10, 25000, 25000, 100), 13) << "same rate: one for one";
}

TEST(SaveAs, FramesGoInAsStoredOnlyWhenTheStreamsMatch) {
    const StreamShape mjpg{0x47504A4D /*MJPG*/, 24, 320, 240, 0, 25000};
    StreamShape lower = mjpg;
    lower.compression = 0x67706A6D;  // "mjpg": case is ignored
    struct Case {
        const char* what;
        StreamShape output;
        // Timing can be taken over only if the rates match as well. Another rate alone still lets
        // the frames be copied as stored.
        bool stored, timing;
    };
    // Changes one field of a copy, so a failing row points at the field that was not compared.
    auto with = [&](auto change) {
        StreamShape s = mjpg;
        change(s);
        return s;
    };
    const std::vector<Case> cases = {
        {"equal", mjpg, true, true},
        {"code in lower case", lower, true, true},
        {"another rate", with([](StreamShape& s) { s.rate = 15000; }), true, false},
        {"another code", with([](StreamShape& s) { s.compression = 0x20424944; }), false, false},
        {"another depth", with([](StreamShape& s) { s.bitCount = 16; }), false, false},
        {"another width", with([](StreamShape& s) { s.width = 160; }), false, false},
        {"another height", with([](StreamShape& s) { s.height = 120; }), false, false},
        {"another format", with([](StreamShape& s) { s.format = 3; }), false, false},
    };
    for (const Case& c : cases) {
        CopyPlan p = PlanFrameCopy(mjpg, c.output);
        EXPECT_EQ(p.stored, c.stored) << c.what;
        EXPECT_EQ(p.timing, c.timing) << c.what;
    }
    StreamShape palette = mjpg;
    palette.bitCount = 8;
    // Source and output are the same here, so only the depth of 8 bits can be the reason.
    EXPECT_FALSE(PlanFrameCopy(palette, palette).stored) << "8-bit sources are always rebuilt";
}

TEST(SaveAs, AnOpenedFileGivesTheSettingsItsRateAndLengthAndARateOfZeroIsRefused) {
    VIOFILEINFO f{};
    f.dwRate = 29970;
    f.dwFrames = 300;
    f.wWidth = 320, f.wHeight = 240, f.wBitCount = 24;
    f.wHasVideo = 1, f.wHasAudio = 1;
    f.dwAudioFrames = 220500;
    CaptureSettings s;
    FileFacts facts;
    ASSERT_TRUE(TakeFileIntoSettings(f, 50, s, &facts));
    // 1000 / 29.97 is 33.4, cut to whole milliseconds. The length is taken from the rate instead:
    // 300 / 29.97 s = 10010 ms, where 300 x 33 would give 9900.
    EXPECT_EQ(s.msPerFrame, 33);
    EXPECT_EQ(s.expectedFrames, 300);
    EXPECT_EQ(s.durationMs, 10010);
    // The rate is split into its whole part and two decimals, 29 and 97, without rounding up to
    // 30.
    EXPECT_EQ(s.frameRate, 29);
    EXPECT_EQ(s.frameRateDecimal, 97);
    EXPECT_EQ(s.audioBuffersWanted, 220500);
    EXPECT_TRUE(facts.hasAudio && facts.hasVideo);
    EXPECT_EQ(facts.imageSize, 320u * 3 * 240);
    // Half the uncompressed size of all 300 frames, not the size of one frame.
    EXPECT_EQ(facts.largestFrame, 320u * 3 * 240 * 300 / 2);

    f.dwRate = 0;
    CaptureSettings untouched;
    // A marker value: if the refused call wrote any rate, the 7 would be gone.
    untouched.frameRate = 7;
    EXPECT_FALSE(TakeFileIntoSettings(f, 50, untouched, nullptr));
    EXPECT_EQ(untouched.frameRate, 7) << "a file without a rate changes nothing";
}

TEST(SaveAs, LibraryFolderIsThePathAfterTheRoot) {
    // The slash after the root stays in the result; the root itself gives an empty string.
    EXPECT_EQ(RelativeLibraryFolder("/lib/root/Takes/Day 1", "/lib/root"), "/Takes/Day 1");
    EXPECT_EQ(RelativeLibraryFolder("", "/lib/root"), "");
    EXPECT_EQ(RelativeLibraryFolder("/lib/root", "/lib/root"), "");
}

TEST(SingleFrame, ThumbnailSizesAndSampleTables) {
    struct Case {
        int w, h, tw, th;
        bool sampled;
    };
    // Pictures are shrunk to fit 60 x 80 with their shape kept, so 100 x 200 is limited by its
    // height. A side does not fall below 1, as 1000 x 1 shows, and a picture that already fits is
    // not sampled.
    const std::vector<Case> cases = {
        {640, 480, 60, 45, true},  {100, 200, 40, 80, true}, {40, 30, 40, 30, false},
        {720, 576, 60, 48, true},  {1, 1, 1, 1, false},      {1000, 1, 60, 1, true},
    };
    for (const Case& c : cases) {
        ThumbSize t = ThumbnailSizeFor(c.w, c.h);
        EXPECT_EQ(t.width, c.tw) << c.w << " x " << c.h;
        EXPECT_EQ(t.height, c.th) << c.w << " x " << c.h;
        EXPECT_EQ(t.sampled, c.sampled) << c.w << " x " << c.h;
    }
    // 640 to 60: entry i = (50 + i x 1066) / 100.
    std::vector<int> columns = SampleTable(640, 60);
    ASSERT_EQ(columns.size(), 60u);
    EXPECT_EQ(columns[0], 0);
    EXPECT_EQ(columns[1], 11);
    // (50 + 59 x 1066) / 100 = 629, still inside the 640 source columns. The step of 1066 is 64000
    // / 60 with the fraction dropped.
    EXPECT_EQ(columns[59], 629);
}

TEST(SingleFrame, DepthsClassesAndFormatLists) {
    EXPECT_EQ(ClassBitOf(ColourKindOf(8)), 4u);
    EXPECT_EQ(ClassBitOf(ColourKindOf(16)), 16u);
    EXPECT_EQ(ClassBitOf(ColourKindOf(24)), 32u);
    EXPECT_EQ(ClassBitOf(8), 2u);
    EXPECT_EQ(ClassBitOf(64), 1u);
    // 0x24 is 32 + 4, the class bits of 24 and 8 bits; the bit for 16 is missing.
    EXPECT_TRUE(FormatWritesDepth(0x24, 8));
    EXPECT_TRUE(FormatWritesDepth(0x24, 24));
    EXPECT_FALSE(FormatWritesDepth(0x24, 16));
    EXPECT_FALSE(FormatWritesDepth(0xFFFF, 32)) << "no format writes 32 bits";

    const std::vector<ImageFormatInput> two = {{0x34, "bmp", "Windows bitmap"}, {0x20, "jpg", "JPEG"}};
    auto list = BuildImageFormats(two, "All formats");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].text, "BMP (Windows bitmap)");
    EXPECT_EQ(list[0].pattern, "*.bmp");
    EXPECT_EQ(list[2].text, "All formats");
    EXPECT_EQ(list[2].pattern, "*.bmp;*.jpg");
    // The entry for all formats comes last and has the id 0, while the first real format has 1.
    EXPECT_EQ(list[2].id, 0);
    EXPECT_EQ(BuildImageFormats({two[0]}, "All formats").size(), 1u) << "one format: no \"All formats\"";

    // Class 4 is in 0x34 but not in 0x20, so JPEG gets no entry of its own. The combined entry
    // stays and still lists both patterns.
    ImageFilter eight = FilterForClass(list, 4);
    EXPECT_EQ(eight.filter, "BMP (Windows bitmap)|*.bmp|All formats|*.bmp;*.jpg|");
    EXPECT_EQ(eight.ids, (std::vector<int>{1, 0}));
    // JPEG does have the class bit 32 asked for next, so only this added bit keeps it out of the
    // list.
    list[1].caps |= 0x800;  // a format that writes only through another program
    ImageFilter colour = FilterForClass(list, 32);
    EXPECT_EQ(colour.ids, (std::vector<int>{1, 0}));
}

}  // namespace
