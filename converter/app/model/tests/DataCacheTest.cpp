// The decoded-image cache.

#include <cstring>
#include <filesystem>

#include "converter/app/model/datacache.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/base/Errors.h"

using namespace framemill;
using apptest::AppTest;

namespace {

// Compares pictures from the cache with freshly painted ones. image_ receives every lookup, so it
// holds only the latest picture.
class DataCacheTest : public AppTest {
protected:
    // Reads the file's details anew on each call, which matters to the tests that change a file
    // between lookups. It uses EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    QUniInfo Info(const std::string& path, bool sequence = false) {
        QUniInfo info;
        EXPECT_TRUE(UniInfo(path, info, sequence, false)) << path;
        return info;
    }
    // The frame's pixels as the painter made them.
    static std::vector<BYTE> Expected(LONG width, LONG height, LONG n) {
        // Painted directly, without a file or the cache, so a wrong frame or a damaged pixel shows
        // as a difference.
        Qimg image;
        ImgAlloc(image, width, height, 24);
        apptest::Gradient(image, n);
        std::vector<BYTE> bytes(image.Pixels, image.Pixels + image.Size);
        ImgFree(image);
        return bytes;
    }
    void TearDown() override {
        // Released before the base's TearDown counts the tracked blocks.
        ImgFree(image_);
        AppTest::TearDown();
    }
    Qimg image_;
};

TEST_F(DataCacheTest, SteppingAMovieDecodesFromTheCachedPredecessor) {
    apptest::WriteMovie(dir_ + "m.hav", 6, 16, 12, 25);
    const QUniInfo info = Info(dir_ + "m.hav");
    for (LONG n = 0; n < 4; ++n) {
        EXPECT_EQ(ImgCache_GetImage(info, n, image_), kImgCacheDecoded) << n;
        ASSERT_EQ(image_.BitsPerPixel, 24);
        EXPECT_EQ(std::vector<BYTE>(image_.Pixels, image_.Pixels + image_.Size), Expected(16, 12, n)) << n;
    }
    // Four lookups, four decodes; frames 1, 2 and 3 each continue from the one before, hence 3.
    // The exact figures need counters that start the test at zero.
    EXPECT_EQ(ImgCache_Counters().decoded, 4);
    EXPECT_EQ(ImgCache_Counters().continued, 3) << "every frame after the first from its predecessor";
    EXPECT_EQ(ImgCache_GetImage(info, 2, image_), kImgCacheHit);
    EXPECT_EQ(std::vector<BYTE>(image_.Pixels, image_.Pixels + image_.Size), Expected(16, 12, 2));
    EXPECT_TRUE(ImgCache_EqualPosition(dir_ + "m.hav", 2));
    // Paths are compared exactly, so a different case is a different file.
    EXPECT_FALSE(ImgCache_EqualPosition(dir_ + "M.hav", 2));
    ImgCache_ForgetPosition();
    EXPECT_FALSE(ImgCache_EqualPosition(dir_ + "m.hav", 2));
}

TEST_F(DataCacheTest, AFileReplacedOnDiskIsDecodedAgain) {
    apptest::WriteMovie(dir_ + "m.hav", 3, 16, 12, 25);
    EXPECT_EQ(ImgCache_GetImage(Info(dir_ + "m.hav"), 1, image_), kImgCacheDecoded);
    EXPECT_EQ(ImgCache_GetImage(Info(dir_ + "m.hav"), 1, image_), kImgCacheHit);
    // The converter's own writer cannot replace a file that is open, so the
    // cache lets go of it first, as the program does before a file changes.
    ImgCache_CloseIfFile(dir_ + "m.hav");
    // The new movie is 24 wide instead of 16, so a stale picture would show by its width.
    apptest::WriteMovie(dir_ + "m.hav", 3, 24, 12, 25);
    EXPECT_EQ(ImgCache_GetImage(Info(dir_ + "m.hav"), 1, image_), kImgCacheDecoded);
    EXPECT_EQ(image_.Width, 24);
}

// One input is held open at a time: a picture from b.hav replaces a.hav as the open file, and
// closing by name has an effect only when the name matches.
TEST_F(DataCacheTest, TheInputStaysOpenBetweenPicturesUntilAnotherFileOrACloseIfFile) {
    apptest::WriteMovie(dir_ + "a.hav", 3, 16, 12, 25);
    apptest::WriteMovie(dir_ + "b.hav", 3, 16, 12, 25);
    EXPECT_EQ(ImgCache_OpenFileName(), "");
    ASSERT_EQ(ImgCache_GetImage(Info(dir_ + "a.hav"), 0, image_), kImgCacheDecoded);
    EXPECT_EQ(ImgCache_OpenFileName(), dir_ + "a.hav");
    ASSERT_EQ(ImgCache_GetImage(Info(dir_ + "a.hav"), 2, image_), kImgCacheDecoded);
    EXPECT_EQ(ImgCache_OpenFileName(), dir_ + "a.hav");
    ASSERT_EQ(ImgCache_GetImage(Info(dir_ + "b.hav"), 1, image_), kImgCacheDecoded);
    EXPECT_EQ(ImgCache_OpenFileName(), dir_ + "b.hav");
    ImgCache_CloseIfFile(dir_ + "a.hav");
    EXPECT_EQ(ImgCache_OpenFileName(), dir_ + "b.hav") << "another file's close leaves it open";
    ImgCache_CloseIfFile(dir_ + "b.hav");
    EXPECT_EQ(ImgCache_OpenFileName(), "");
}

TEST_F(DataCacheTest, AFileAnotherProgramReplacedWhileOpenIsOpenedAgain) {
    apptest::WriteMovie(dir_ + "m.hav", 3, 16, 12, 25);
    ASSERT_EQ(ImgCache_GetImage(Info(dir_ + "m.hav"), 0, image_), kImgCacheDecoded);
    ASSERT_EQ(ImgCache_OpenFileName(), dir_ + "m.hav");
    // Another program writes a new file and renames it over the open one.
    apptest::WriteMovie(dir_ + "new.hav", 3, 24, 12, 25);
    // The rename gives the name to a new file, while a handle opened earlier still refers to the
    // old one. Nothing tells the cache, so it has to notice by itself.
    std::filesystem::rename(dir_ + "new.hav", dir_ + "m.hav");
    // Frame 2 has not been asked for before, so it has to come from a file and not from a kept
    // picture.
    ASSERT_EQ(ImgCache_GetImage(Info(dir_ + "m.hav"), 2, image_), kImgCacheDecoded);
    EXPECT_EQ(image_.Width, 24) << "the frame came from the file that was replaced";
    EXPECT_EQ(std::vector<BYTE>(image_.Pixels, image_.Pixels + image_.Size), Expected(24, 12, 2));
}

// Skip(1) before each lookup keeps the uses apart in time, so that their order is clear. The
// pictures are tiny, 4 x 4, so the count of 64 is what limits the cache here.
TEST_F(DataCacheTest, TheSixtyFifthPictureEvictsTheLeastRecentlyUsed) {
    apptest::WriteMovie(dir_ + "m.hav", 66, 4, 4, 25);
    const QUniInfo info = Info(dir_ + "m.hav");
    for (LONG n = 0; n < 64; ++n) {
        driver_->Skip(1);
        ASSERT_EQ(ImgCache_GetImage(info, n, image_), kImgCacheDecoded) << n;
    }
    EXPECT_EQ(ImgCache_Count(), 64);
    driver_->Skip(1);
    EXPECT_EQ(ImgCache_GetImage(info, 0, image_), kImgCacheHit); // frame 0 is recent again
    driver_->Skip(1);
    // Frame 0 was just used again, so frame 1 is now the oldest and makes room for frame 64. The
    // lookups below confirm it: 0 is a hit, 1 is decoded again.
    EXPECT_EQ(ImgCache_GetImage(info, 64, image_), kImgCacheDecoded);
    EXPECT_EQ(ImgCache_Count(), 64);
    driver_->Skip(1);
    EXPECT_EQ(ImgCache_GetImage(info, 0, image_), kImgCacheHit);
    driver_->Skip(1);
    EXPECT_EQ(ImgCache_GetImage(info, 1, image_), kImgCacheDecoded) << "frame 1 was the oldest";
}

TEST_F(DataCacheTest, AZeroLimitKeepsOnlyPicturesUnderAMegabyte) {
    ImgCache_MaxSizeMB(0);
    apptest::WriteMovie(dir_ + "small.hav", 1, 64, 64, 25);
    // At 24 bits this is 640 * 600 * 3 = 1,152,000 bytes, just over a megabyte of 1,048,576; the
    // small one takes 12,288.
    apptest::WriteMovie(dir_ + "large.hav", 1, 640, 600, 25);
    EXPECT_EQ(ImgCache_GetImage(Info(dir_ + "small.hav"), 0, image_), kImgCacheDecoded);
    EXPECT_EQ(ImgCache_GetImage(Info(dir_ + "small.hav"), 0, image_), kImgCacheHit);
    EXPECT_EQ(ImgCache_GetImage(Info(dir_ + "large.hav"), 0, image_), kImgCacheDecoded);
    EXPECT_EQ(image_.Width, 640);
    EXPECT_EQ(ImgCache_GetImage(Info(dir_ + "large.hav"), 0, image_), kImgCacheDecoded);
    // Takes the zero limit off again for the tests that follow. The checks above are EXPECTs, so a
    // failure there does not skip this line.
    ImgCache_MaxSizeMB(kUnsetMark);
}

TEST_F(DataCacheTest, SequenceFramesAreKeptUnderTheirMemberFile) {
    // File number n is painted as frame n, so each member can be told apart by its pixels.
    for (LONG n = 1; n <= 3; ++n)
        apptest::WriteImage(dir_ + "f00" + std::to_string(n) + ".tga", 8, 6, apptest::Gradient, n);
    const QUniInfo info = Info(dir_ + "f001.tga", true);
    ASSERT_EQ(info.Kind, kUniSequence);
    // Index 1 counts from 0 and means the second member, f002.tga, whose pixels are those of n =
    // 2. The position is recorded as frame 0 of that file.
    EXPECT_EQ(ImgCache_GetImage(info, 1, image_), kImgCacheDecoded);
    EXPECT_TRUE(ImgCache_EqualPosition(dir_ + "f002.tga", 0));
    EXPECT_EQ(std::vector<BYTE>(image_.Pixels, image_.Pixels + image_.Size), Expected(8, 6, 2));
    EXPECT_EQ(ImgCache_GetImage(info, 1, image_), kImgCacheHit);
}

TEST_F(DataCacheTest, AnUnreadableFileGivesTheErrorAndNoPicture) {
    apptest::WriteMovie(dir_ + "m.hav", 3, 16, 12, 25);
    // Read while the file is still whole, so the failure comes from decoding the frame and not
    // from UniInfo.
    const QUniInfo info = Info(dir_ + "m.hav");
    std::filesystem::resize_file(dir_ + "m.hav", 300);
    EXPECT_EQ(ImgCache_GetImage(info, 2, image_), kImgCacheError);
    EXPECT_FALSE(ErrNone());
    // The cache leaves the error set for its caller, so the test clears it once it has been
    // checked.
    ErrClear();
    EXPECT_EQ(image_.Pixels, nullptr);
    EXPECT_FALSE(ImgCache_EqualPosition(dir_ + "m.hav", 2));
}

} // namespace
