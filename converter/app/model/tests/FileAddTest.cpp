// Adding files and silences to the edit list.

#include "converter/app/model/FileAdd.h"
#include "converter/app/model/tests/AppTestSupport.h"

using namespace framemill;
using apptest::AppTest;

namespace {

using FileAddTest = AppTest;

// Inserting b.hav in front moves the blocks already there from 0 and 1 to 1 and 2, so their links
// must move along in both lists. Each pair is checked from both sides, and its two blocks must
// name the same file.
TEST_F(FileAddTest, InsertedPairsKeepEveryPairLinked) {
    apptest::WriteMovie(dir_ + "a.hav", 5, 8, 6, 25, apptest::Gradient, 2000, 8000, 1, 8);
    apptest::WriteMovie(dir_ + "b.hav", 3, 8, 6, 25, apptest::Gradient, 1200, 8000, 1, 8);
    ASSERT_TRUE(apptest::AddFile(dir_ + "a.hav"));
    ASSERT_TRUE(apptest::AddFile(dir_ + "a.hav"));
    QFileAddRec ctx;
    FileAddInit(ctx, 0, 0);
    ctx.fileName = dir_ + "b.hav";
    ASSERT_TRUE(FileAdd(ctx, true));
    const QMMEditList& list = EditList();
    ASSERT_EQ(MMBlock_GetCount(*list.video), 3);
    ASSERT_EQ(MMBlock_GetCount(*list.audio), 3);
    EXPECT_EQ(MMFile_GetCount(*list.files), 2) << "a file added twice has one item";
    for (LONG i = 0; i < 3; ++i) {
        const QMMBlockInfo& v = *MMBlock_GetPtrByIndex(*list.video, i);
        EXPECT_EQ(v.linked, -1);
        ASSERT_EQ(v.link, i);
        EXPECT_EQ(MMBlock_GetPtrByIndex(*list.audio, v.link)->link, i);
        EXPECT_EQ(MMBlock_GetPtrByIndex(*list.audio, v.link)->fileIndex, v.fileIndex);
    }
    EXPECT_EQ(ctx.videoQuantsAdded, 3);
    EXPECT_EQ(ctx.audioQuantsAdded, 1200);
    // Two lines for each AddFile, one per list, at position 0 and then 1. The direct FileAdd has
    // no FileAddFinish after it and adds no line.
    EXPECT_EQ(apptest::Calls("RowsInserted"),
              (std::vector<std::string>{"RowsInserted: 0|0|1|1", "RowsInserted: 1|0|1|0",
                                        "RowsInserted: 0|1|1|1", "RowsInserted: 1|1|1|0"}));
}

TEST_F(FileAddTest, RangesAndRatesOfTheContextAreKeptInsideTheFile) {
    apptest::WriteMovie(dir_ + "a.hav", 10, 8, 6, 25);
    QFileAddRec ctx;
    FileAddInit(ctx, 0, 0);
    ctx.fileName = dir_ + "a.hav";
    ctx.videoStart = 7;
    // From frame 7 only three of the ten frames are left, so a length of 100 is cut to quants 7 to
    // 9.
    ctx.videoLength = 100;
    ctx.frameRate = 0;
    Prefs().defaultFPS = 12;
    ASSERT_TRUE(FileAdd(ctx, true));
    const QMMBlockInfo& b = *MMBlock_GetPtrByIndex(*EditList().video, 0);
    EXPECT_EQ(b.inQuant, 7);
    EXPECT_EQ(b.outQuant, 9);
    EXPECT_DOUBLE_EQ(b.freq, 12) << "a rate below 0.001 is the default image rate";
    ctx.fileName = dir_ + "a.hav";
    // The movie has no sound, so without a video block nothing at all is added and FileAdd returns
    // false.
    ctx.videoLength = 0;
    EXPECT_FALSE(FileAdd(ctx, true)) << "length 0 adds no video block";
}

TEST_F(FileAddTest, SilencesAreClampedAndAFileThatCannotBeOpenedIsReported) {
    QFileAddRec ctx;
    FileAddInit(ctx, 0, 0);
    // Both ends of the clamp: 0 is raised to 0.001 s and 100000 is lowered to 36000 s. The context
    // moves its insert position on, so the second silence lands at index 1.
    for (double seconds : {0.0, 100000.0}) {
        ctx.silenceSeconds = seconds;
        ASSERT_TRUE(AudioSilenceAdd(ctx));
    }
    const QMMBlockList& audio = *EditList().audio;
    EXPECT_DOUBLE_EQ(MMBlock_GetPtrByIndex(audio, 0)->silenceLen, 0.001);
    // A silence has 8000 quants per second, so 0.001 s is 8 quants, numbered 0 to 7.
    EXPECT_EQ(MMBlock_GetPtrByIndex(audio, 0)->outQuant, 7);
    EXPECT_DOUBLE_EQ(MMBlock_GetPtrByIndex(audio, 1)->silenceLen, 36000);

    apptest::WriteBytes(dir_ + "x.avi", "plain text, not a movie");
    // Unlike AddFile, this leaves the report setting as FileAddInit made it, and the failure shows
    // a message box with the short name only.
    FileAddInit(ctx, 0, 0);
    ctx.fileName = dir_ + "x.avi";
    EXPECT_FALSE(FileAdd(ctx, true));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"File \"x.avi\" cannot be opened."});
}

} // namespace
