// The edit list: positions and times, links, files and copies.

#include "converter/app/model/mmedit.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/miscprocs.h"

using namespace framemill;
using apptest::AppTest;

namespace {

// Sets the raw fields alone: in and out are both inclusive, so 100 to 199 is 100 quants, and the
// unset link with linked at 0 leaves the block unlinked. The start, end and total times are not
// set here; the tests read them after MMBlock_Insert.
QMMBlockInfo* Block(LONG fileIndex, LONG in, LONG out, LONG total, double freq) {
    QMMBlockInfo* b = MMBlockP_Alloc();
    b->fileIndex = fileIndex;
    b->inQuant = in;
    b->outQuant = out;
    b->totalQuants = total;
    b->freq = freq;
    b->link = kUnsetMark;
    b->linked = 0;
    return b;
}

QMMBlockInfo* Silence(double seconds) {
    QMMBlockInfo* b =
        Block(kMMSilence, 0, static_cast<LONG>(seconds * 8000) - 1, static_cast<LONG>(seconds * 8000), 8000);
    b->silenceLen = seconds;
    return b;
}

class MMEditTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MMInit(list_);
    }
    // The list is released before the base class shuts down, in the reverse order of SetUp.
    void TearDown() override {
        MMDone(list_);
        AppTest::TearDown();
    }
    QMMEditList list_;
};

TEST_F(MMEditTest, PositionsMapBetweenTimesQuantsAndBlocks) {
    // Two blocks of 100 frames at 25 fps (4 s each), the first cut from
    // frames 100 to 199 of its file.
    MMBlock_Insert(*list_.video, 0, Block(0, 100, 199, 500, 25));
    MMBlock_Insert(*list_.video, 1, Block(0, 0, 99, 500, 25));
    const QMMBlockInfo& first = *MMBlock_GetPtrByIndex(*list_.video, 0);
    // These times belong to the source file, not to the place in the list: frame 100 at 25 fps is
    // 4.0 s, the end after frame 199 is 200 / 25 = 8.0 s, and 500 frames make 20.0 s.
    EXPECT_DOUBLE_EQ(first.startTime, 4.0);
    EXPECT_DOUBLE_EQ(first.endTime, 8.0);
    EXPECT_DOUBLE_EQ(first.totalTime, 20.0);
    EXPECT_EQ(list_.video->totalQuants, 200);
    EXPECT_DOUBLE_EQ(list_.video->totalTime, 8.0);

    struct Case {
        double seconds;
        LONG block, fileQuant, overall;
    };
    // A time becomes a quant by dropping the fraction: 0.5 s is 12.5 frames, so overall quant 12,
    // and the in point of the block adds 100 to give file frame 112.
    const Case cases[] = {
        {0.5, 0, 112, 12},                  // 0.5 s into the in-100 block
        {3.99995, 1, 0, 100},               // within 0.0001 s of the boundary: the next block
        {3.9998, 0, 199, 99},               // just before it
        {8.0, kUnsetMark, kUnsetMark, 200}, // the total: no block, the total quant count
        {-1.0, kUnsetMark, kUnsetMark, 0},  // before the start
    };
    for (const Case& c : cases) {
        LONG block, fileQuant, overall;
        MMBlock_GetBlockByTime(*list_.video, c.seconds, block, fileQuant, overall);
        EXPECT_EQ(block, c.block) << c.seconds;
        EXPECT_EQ(fileQuant, c.fileQuant) << c.seconds;
        EXPECT_EQ(overall, c.overall) << c.seconds;
        EXPECT_EQ(MMBlock_GetQuantByTime(*list_.video, c.seconds), c.overall) << c.seconds;
    }
    // Quant 100 is the first one of the second block. Quant 200 lies one past the last, and 7 is
    // not a known unit, so both give the unset mark.
    EXPECT_EQ(MMBlock_GetBlockIndex(*list_.video, kMMUnitQuants, 100), 1);
    EXPECT_EQ(MMBlock_GetBlockIndex(*list_.video, kMMUnitQuants, 200), kUnsetMark);
    EXPECT_EQ(MMBlock_GetBlockIndex(*list_.video, 7, 10), kUnsetMark);
    EXPECT_DOUBLE_EQ(MMBlock_GetTimeByQuant(*list_.video, 150), 6.0);
    // The starting value 99 makes sure that the expected index 0 was written by the call.
    LONG fileIndex = 99, fileQuant = 0;
    MMBlock_GetBlockInfo(*list_.video, kMMUnitQuants, 12.7, fileIndex, fileQuant);
    EXPECT_EQ(fileIndex, 0);
    EXPECT_EQ(fileQuant, 112);
    // Quant positions count over the whole list, so block 1 covers 100 to 199. A block index past
    // the end gives the total length as the first item, and in seconds the last item is the end of
    // the block, 4.0, not the start of its last frame.
    EXPECT_DOUBLE_EQ(MMBlock_GetFirstItem(*list_.video, 1, kMMUnitQuants), 100);
    EXPECT_DOUBLE_EQ(MMBlock_GetFirstItem(*list_.video, 5, kMMUnitSeconds), 8.0);
    EXPECT_DOUBLE_EQ(MMBlock_GetLastItem(*list_.video, 1, kMMUnitQuants), 199);
    EXPECT_DOUBLE_EQ(MMBlock_GetLastItem(*list_.video, 0, kMMUnitSeconds), 4.0);
}

TEST_F(MMEditTest, SilenceCountsEightThousandQuantsASecond) {
    MMBlock_Insert(*list_.audio, 0, Silence(2.0));
    const QMMBlockInfo& b = *MMBlock_GetPtrByIndex(*list_.audio, 0);
    EXPECT_EQ(b.outQuant - b.inQuant + 1, 16000);
    EXPECT_DOUBLE_EQ(b.endTime, 2.0);
    EXPECT_DOUBLE_EQ(MMBlock_GetTimeByQuant(*list_.audio, 8000), 1.0);
    std::string length, start, name;
    MMBlock_GetNameData(*list_.audio, 0, kMMUnitQuants, length, 50, start, 50, name, 50);
    EXPECT_EQ(name, "Silence");
    EXPECT_EQ(start, "0");
    // The length is expected as a time text although the unit passed is quants, while the start is
    // the plain number 0.
    EXPECT_EQ(length, SecToStr(14, 2.0));
}

TEST_F(MMEditTest, AFrequencyOfAtMostAHundredthBecomesOne) {
    MMBlock_Insert(*list_.video, 0, Block(0, 0, 9, 10, 25));
    MMBlock_Insert(*list_.video, 1, Block(0, 0, 9, 10, 25));
    // All three values end as 1 fps, zero and negative ones included, so no block gets an endless
    // or negative duration. Two blocks of 10 frames then last 20 s.
    for (double freq : {0.0, 0.005, -3.0}) {
        MMBlock_ChangeFreq(*list_.video, 0, 2, true, freq);
        EXPECT_DOUBLE_EQ(MMBlock_GetPtrByIndex(*list_.video, 1)->freq, 1.0) << freq;
        EXPECT_DOUBLE_EQ(list_.video->totalTime, 20.0) << freq;
    }
    // Only the second block changes: 10 frames at 10 fps take 1 s, and the first one keeps its 10
    // s at 1 fps, which makes 11.
    MMBlock_ChangeFreq(*list_.video, 1, 1, true, 10);
    EXPECT_DOUBLE_EQ(list_.video->totalTime, 11.0);
}

TEST_F(MMEditTest, LinksFollowRemovalsFromTheOtherList) {
    for (LONG i = 0; i < 5; ++i)
        MMBlock_Insert(*list_.audio, i, Block(0, 0, 9, 10, 100));
    // The three video blocks point at audio blocks behind, at and before the one that is deleted
    // below, one for each way a link can be affected.
    for (LONG link : {4, 3, 1}) {
        QMMBlockInfo* v = Block(0, 0, 9, 10, 25);
        v->link = link;
        v->linked = -1;
        MMBlock_Insert(*list_.video, MMBlock_GetCount(*list_.video), v);
    }
    MMBlock_Delete(*list_.audio, 3, 1);
    // Deleting from one list does not touch the links here; the other list is updated by this
    // separate call. With audio block 3 gone, link 4 becomes 3, link 3 is cleared together with
    // its flag, and link 1 stays.
    MMBlock_UpdateLinksAfterDelete(*list_.video, 3, 1);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list_.video, 0)->link, 3);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list_.video, 0)->linked, -1);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list_.video, 1)->link, kUnsetMark);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list_.video, 1)->linked, 0);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list_.video, 2)->link, 1);
    EXPECT_EQ(MMBlock_GetCount(*list_.audio), 4);

    // Links at or behind the insertion point move by the count, so with two blocks at 1 the link 3
    // becomes 5 and the link 1 becomes 3. The call works on the numbers alone; no audio block is
    // inserted.
    MMBlock_UpdateLinksAfterInsert(*list_.video, 1, 2);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list_.video, 0)->link, 5);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list_.video, 2)->link, 3);

    QMMEditList empty;
    MMInit(empty);
    // Asking for more blocks than there are, even from an empty list, must do nothing.
    MMBlock_Delete(*empty.video, 0, 5);
    EXPECT_EQ(MMBlock_GetCount(*empty.video), 0);
    MMDone(empty);
}

TEST_F(MMEditTest, FilesAreFoundByTheirExactPath) {
    // Real pictures are written because a file has to be readable to be added: the missing path
    // and the text file below are both refused, and the count stays at 2.
    apptest::WriteImage(dir_ + "a.tga", 8, 6);
    apptest::WriteImage(dir_ + "A.tga", 8, 6);
    const LONG a = MMFile_Add(*list_.files, dir_ + "a.tga", 0);
    EXPECT_EQ(MMFile_Add(*list_.files, dir_ + "a.tga", 0), a);
    EXPECT_EQ(MMFile_Add(*list_.files, dir_ + "a.tga", 1), a) << "not a sequence: the single-file item";
    const LONG upper = MMFile_Add(*list_.files, dir_ + "A.tga", 0);
    EXPECT_NE(upper, a) << "two files that differ in case";
    EXPECT_EQ(MMFile_GetCount(*list_.files), 2);
    EXPECT_EQ(MMFile_GetShortNameByIndex(*list_.files, upper), "A.tga");
    EXPECT_EQ(MMFile_GetShortNameByIndex(*list_.files, 5), "");
    EXPECT_EQ(MMFile_Add(*list_.files, dir_ + "missing.tga", 0), kUnsetMark);
    apptest::WriteBytes(dir_ + "text.tga", "not an image at all");
    EXPECT_EQ(MMFile_Add(*list_.files, dir_ + "text.tga", 0), kUnsetMark);
    EXPECT_EQ(MMFile_GetCount(*list_.files), 2);
}

TEST_F(MMEditTest, UnusedFilesGoAndTheBlocksAreRenumbered) {
    for (const char* name : {"A.tga", "B.tga", "C.tga"}) {
        apptest::WriteImage(dir_ + name, 8, 6);
        MMFile_Add(*list_.files, dir_ + name, 0);
    }
    // Only file 2 is used, once in each list, so A and B go and index 2 has to become 0 in both
    // lists.
    MMBlock_Insert(*list_.video, 0, Block(2, 0, 0, 1, 25));
    MMBlock_Insert(*list_.audio, 0, Silence(1));
    MMBlock_Insert(*list_.audio, 1, Block(2, 0, 0, 1, 25));
    MMRemoveUnusedFiles(list_);
    ASSERT_EQ(MMFile_GetCount(*list_.files), 1);
    EXPECT_EQ(MMFile_GetShortNameByIndex(*list_.files, 0), "C.tga");
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list_.video, 0)->fileIndex, 0);
    // The silence marker shares the field with real file indexes and must come through the
    // renumbering unchanged.
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list_.audio, 0)->fileIndex, kMMSilence);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list_.audio, 1)->fileIndex, 0);
    EXPECT_EQ(MMBlock_GetFileByName(*list_.video, *list_.files, dir_ + "C.tga"), 0);
    EXPECT_EQ(MMBlock_GetFileByName(*list_.video, *list_.files, dir_ + "A.tga"), kUnsetMark);
}

TEST_F(MMEditTest, CopiesAreUnlinkedAndBringTheirFiles) {
    apptest::WriteImage(dir_ + "x.tga", 8, 6);
    MMFile_Add(*list_.files, dir_ + "x.tga", 0);
    QMMBlockInfo* v = Block(0, 0, 0, 1, 25);
    v->link = 0;
    v->linked = -1;
    MMBlock_Insert(*list_.video, 0, v);

    QMMEditList clip;
    MMInit(clip);
    // Five blocks are requested and one exists, so one is copied. Its file joins the clip's own
    // file list, and the copy's index refers to that list.
    MMBlock_Copy(*clip.video, *clip.files, 0, 5, 0, *list_.files, *list_.video);
    ASSERT_EQ(MMBlock_GetCount(*clip.video), 1);
    const QMMBlockInfo& copy = *MMBlock_GetPtrByIndex(*clip.video, 0);
    EXPECT_EQ(copy.linked, 0);
    EXPECT_EQ(copy.link, kUnsetMark);
    EXPECT_EQ(copy.fileIndex, 0);
    EXPECT_EQ(MMFile_GetCount(*clip.files), 1);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list_.video, 0)->linked, -1) << "the original keeps its link";

    QMMEditList empty;
    MMInit(empty);
    // Copying from an empty list adds nothing and leaves the block already in the clip alone.
    MMBlock_Copy(*clip.video, *clip.files, 0, 3, 0, *empty.files, *empty.video);
    EXPECT_EQ(MMBlock_GetCount(*clip.video), 1);
    MMDone(empty);
    MMDone(clip);
}

} // namespace
