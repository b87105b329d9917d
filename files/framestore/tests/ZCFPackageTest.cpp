// Packaging a work file with its base: copies and moves, files already in
// place, the replace question, replacement bases, and the size queries.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/framestore/ZCFPackage.h"
#include "files/framestore/ZCFReader.h"
#include "files/framestore/ZCFile.h"
#include "media/vio/imgseqio/tests/ImgSeqTestSupport.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Dialogs.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes. A file that cannot be opened gives an empty string, so comparing
// with a non-empty text also proves that the file exists.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the file or replaces its content. The stream is a temporary that closes at the end of
// the statement, so the bytes are written out before the caller goes on to package the file.
void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A committed work file whose base is the given path and kind.
std::string MakeWork(const std::string& path, int kind, const std::string& base) {
    // The checks in this helper are EXPECT rather than ASSERT, since gtest's ASSERT macros return
    // without a value and cannot be used in a function that returns one.
    CZCFile f;
    EXPECT_EQ(f.fnCreateZCFile(path.c_str()), 1);
    tagZCFHEADER h{};
    h.nSize = 176;
    std::memcpy(h.szMagic, "zfrb", 4);
    h.nVersion = 102, h.nWidth = 6, h.nHeight = 4, h.wBits = 24, h.nFrames = 0;
    std::memcpy(h.szPrefix, "PL", 2);
    EXPECT_EQ(f.fnSaveHeader(&h, sizeof h), 1);
    // Just the path is stored; the base need not exist yet. Tests use this to create the base
    // later, or to name one that is gone.
    tagZCFBVINFO bv{284, kind, 0, 0, 6, 4, ""};
    std::snprintf(bv.szPath, sizeof bv.szPath, "%s", base.c_str());
    EXPECT_EQ(f.fnSaveBVInfo(&bv, sizeof bv), 1);
    EXPECT_EQ(f.fnCloseZCFile(1), 1);
    return path;
}

// Work files start in home, their bases in media, and packages go to out. Keeping the three apart
// lets a test tell from the folder alone whether a file was copied, moved or left. The film colour
// test counts the entries of out, so it relies on that folder starting empty.
class ZCFPackageTest : public testing::Test {
protected:
    std::string home = kntest::ScratchFolder("home");
    std::string media = kntest::ScratchFolder("media");
    std::string out = kntest::ScratchFolder("out");
    kn::TestDriver driver;
};

TEST_F(ZCFPackageTest, CopyAndMoveIntoAFolder) {
    // Copies first, then moves. Work file and base are made anew in each pass.
    for (int copy : {1, 0}) {
        SCOPED_TRACE(copy);
        const std::string work = MakeWork(home + "/w.zfb", ZCF_BASE_IMAGE, media + "/base.png");
        Put(media + "/base.png", "base picture");
        // Read before packaging, because the move takes the source away.
        const std::string workBytes = Slurp(work);
        // Filled with junk so that the path found afterwards must come from the call.
        char newPath[260] = "junk";
        ASSERT_EQ(zcfPackage(work.c_str(), out.c_str(), copy, newPath, nullptr), 1);
        EXPECT_EQ(std::string(newPath), out + "/w.zfb");
        // The packaged work file is byte for byte the old one: its stored base path still names
        // the old folder, and readers find the base beside the work file instead.
        EXPECT_EQ(Slurp(out + "/w.zfb"), workBytes);
        EXPECT_EQ(Slurp(out + "/base.png"), "base picture");
        EXPECT_EQ(fs::exists(work), copy == 1);
        EXPECT_EQ(fs::exists(media + "/base.png"), copy == 1);
        // Clears the destination so that the second pass does not run into the question about
        // replacing files.
        fs::remove(out + "/w.zfb");
        fs::remove(out + "/base.png");
    }
    EXPECT_TRUE(driver.MessageBoxes().empty());
}

TEST_F(ZCFPackageTest, FilesAlreadyInPlaceAreNeitherCopiedNorLost) {
    // Null destination: only the base comes beside the work file; the out path stays empty.
    const std::string work = MakeWork(home + "/w.zfb", ZCF_BASE_IMAGE, media + "/base.png");
    Put(media + "/base.png", "pixels");
    char newPath[260] = "junk";
    ASSERT_EQ(zcfPackage(work.c_str(), nullptr, 1, newPath, nullptr), 1);
    EXPECT_STREQ(newPath, "");
    EXPECT_EQ(Slurp(home + "/base.png"), "pixels");
    EXPECT_TRUE(fs::exists(media + "/base.png"));

    // Work file and base already in the destination, moved there again: both stay.
    const std::string here = MakeWork(out + "/h.zfb", ZCF_BASE_IMAGE, out + "/b.png");
    Put(out + "/b.png", "kept");
    const std::string bytes = Slurp(here);
    // Source and target are the same file here. A move that copied and then deleted the source
    // would lose it, hence the comparison of contents and not just of the result.
    ASSERT_EQ(zcfPackage(here.c_str(), out.c_str(), 0, newPath, nullptr), 1);
    EXPECT_EQ(Slurp(here), bytes);
    EXPECT_EQ(Slurp(out + "/b.png"), "kept");
    // The same through another spelling of the folder.
    ASSERT_EQ(zcfPackage(here.c_str(), (out + "/.").c_str(), 0, newPath, nullptr), 1);
    // A plain comparison of the folder names would take "/." for another place; the base must
    // survive that spelling too.
    EXPECT_EQ(Slurp(out + "/b.png"), "kept");
    EXPECT_TRUE(driver.MessageBoxes().empty());
}

TEST_F(ZCFPackageTest, NoToTheBaseQuestionCopiesNothing) {
    const std::string work = MakeWork(home + "/w.zfb", ZCF_BASE_IMAGE, media + "/base.png");
    Put(media + "/base.png", "new");
    Put(out + "/base.png", "someone else's");
    // Answers No to the question whether the base in the destination may be replaced.
    driver.OnModal([](kn::ModalLoop& loop) { EndDialog(loop.window, IDNO); });
    // A move is asked for, the harder case: after a No, both sources must still be where they
    // were.
    EXPECT_EQ(zcfPackage(work.c_str(), out.c_str(), 0, nullptr, nullptr), 0);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_NE(driver.MessageBoxes()[0].text.find("already exists"), std::string::npos);
    // The work file is absent from the destination, so the question about the base comes before
    // the first file is transferred.
    EXPECT_FALSE(fs::exists(out + "/w.zfb"));
    EXPECT_EQ(Slurp(out + "/base.png"), "someone else's");
    EXPECT_TRUE(fs::exists(work));
    EXPECT_TRUE(fs::exists(media + "/base.png"));

    // Yes replaces it, read-only or not.
    fs::permissions(out + "/base.png", fs::perms::owner_read);
    // A callback serves one dialog, so the second run queues its own answer.
    driver.OnModal([](kn::ModalLoop& loop) { EndDialog(loop.window, IDYES); });
    EXPECT_EQ(zcfPackage(work.c_str(), out.c_str(), 1, nullptr, nullptr), 1);
    EXPECT_EQ(Slurp(out + "/base.png"), "new");
}

TEST_F(ZCFPackageTest, FilmColourWorkFilePacksAlone) {
    const std::string work = MakeWork(home + "/w.zfb", ZCF_BASE_NONE, "");
    ASSERT_EQ(zcfPackage(work.c_str(), out.c_str(), 1, nullptr, nullptr), 1);
    // Counts the entries of the destination: the work file and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    // Starts from nonzero values, so the zeros checked below must have been written by the call.
    ZCFPACKINFO info{9, 9, 9};
    ASSERT_EQ(zcfGetFileInfo(work.c_str(), &info), 1);
    EXPECT_EQ(info.bHasBase, 0);
    EXPECT_EQ(info.nBaseSize, 0);
    EXPECT_EQ(info.nWorkFileSize, static_cast<int>(fs::file_size(work)));
    // A missing file has size 0 rather than an error value, whereas the information query reports
    // failure for it.
    EXPECT_EQ(zcfGetFileSize((home + "/missing").c_str()), 0);
    EXPECT_EQ(zcfGetFileInfo((home + "/missing").c_str(), &info), 0);
}

TEST_F(ZCFPackageTest, RenamedReplacementBaseIsFoundAfterwards) {
    if (!kntest::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    // The stored path points to a base that does not exist, as when the picture was renamed after
    // the work file was made.
    const std::string work = MakeWork(home + "/w.zfb", ZCF_BASE_IMAGE, "/gone/original.png");
    ASSERT_EQ(kntest::RunTool({"convert", "-size", "6x4", "xc:#405060", "PNG24:" + media + "/renamed.png"}), 0);
    ZCFPACKINFO info{};
    ASSERT_EQ(zcfGetFileInfo(work.c_str(), &info), 1);
    // The flag says that the work file names a base, not that the base can be found; a missing one
    // shows in the size of 0.
    EXPECT_EQ(info.bHasBase, 1);
    EXPECT_EQ(info.nBaseSize, 0); // the stored base is gone
    char newPath[260] = {};
    ASSERT_EQ(zcfPackage(work.c_str(), out.c_str(), 1, newPath, (media + "/renamed.png").c_str()), 1);
    // The replacement was renamed.png but arrives as original.png. Taking the stored file name
    // lets the unchanged work file find it in its own folder.
    EXPECT_TRUE(fs::exists(out + "/original.png"));
    // The packaged work file reads its base under the stored name beside it.
    VIOFILEINFO vi{};
    vi.dwSize = sizeof vi;
    std::snprintf(vi.szFileName, sizeof vi.szFileName, "%s", newPath);
    EXPECT_EQ(zcfCheckAndLink(nullptr, &vi, 0), 1);
    ASSERT_EQ(zcfReadVideoBegin(&vi, 0, nullptr, 0), 1);
    // Reading is ended before the information is freed, the order the readers in these tests keep.
    zcfReadVideoEnd(&vi);
    zcfFreeFileInfo(&vi);
}

// An image-sequence base brings the images it lists: the sequence file is
// copied or moved, then the video library moves its images beside it and
// points the copy at them. The extension is matched without regard to case.
TEST_F(ZCFPackageTest, ImageSequenceBaseBringsItsImages) {
    ASSERT_EQ(zVideoInit(), 1);
    // Shuts the video library down from a destructor, so that this also happens when a failed
    // ASSERT leaves the test early.
    struct Exit {
        ~Exit() { zVideoExit(); }
    } exitLibrary;
    for (int copy : {1, 0}) {
        SCOPED_TRACE(copy);
        const std::vector<std::string> images = {"seq0000.tga", "seq0001.tga", "seq0002.tga"};
        for (size_t i = 0; i < images.size(); ++i)
            zistest::WriteTarga(media + "/" + images[i], 6, 4, static_cast<int>(i));
        const std::string sequence = media + "/movie.ZIS";
        zistest::WriteSequence(sequence, zistest::Header(media + "/seq0000.tga", 3, 25, 6, 4, 24));
        const std::string work = MakeWork(home + "/w.zfb", ZCF_BASE_VIDEO, sequence);
        char newPath[260] = {};
        ASSERT_EQ(zcfPackage(work.c_str(), out.c_str(), copy, newPath, nullptr), 1);
        for (const std::string& name : images) {
            // The images follow the copy flag like the sequence file does: a copy leaves them in
            // media, a move takes them away.
            EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
            EXPECT_EQ(fs::exists(media + "/" + name), copy == 1) << name;
        }
        EXPECT_EQ(fs::exists(sequence), copy == 1);
        // The packaged sequence reads its frames from its new folder.
        VIOFILEINFO info = zistest::Open(out + "/movie.ZIS");
        EXPECT_EQ(info.dwFrames, 3u);
        const std::string stored = Slurp(out + "/movie.ZIS");
        // The sequence file names its images by full path, so the copy has to be rewritten;
        // otherwise it would still read from the old folder.
        EXPECT_NE(stored.find(out + "/seq0000.tga"), std::string::npos) << "the copy lists its new images";
        ASSERT_EQ(zVideoReadVideoBegin(&info, nullptr, nullptr, 0), 1);
        LPBITMAPINFOHEADER frame = nullptr;
        // Frame 2 is the last of three, counted from 0, so the images after the first must be
        // reachable too.
        EXPECT_GT(zVideoReadVideo(&info, 2, &frame, nullptr, nullptr), 0);
        zVideoReadVideoEnd(&info, nullptr);
        zVideoFreeFileInfo(&info);
        // Both folders are emptied, since the copying pass leaves files in each and the next pass
        // must not meet them.
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove(entry.path());
        for (const auto& entry : fs::directory_iterator(media))
            fs::remove(entry.path());
    }
}

// A sequence whose images are gone fails the package with 4010 after the
// sequence file itself was copied: what was copied stays.
TEST_F(ZCFPackageTest, ImageSequenceWithMissingImagesFails) {
    ASSERT_EQ(zVideoInit(), 1);
    struct Exit {
        ~Exit() { zVideoExit(); }
    } exitLibrary;
    // One image is written while the sequence declares two frames, so the second is the missing
    // one.
    zistest::WriteTarga(media + "/seq0000.tga", 6, 4, 0);
    const std::string sequence = media + "/movie.zis";
    zistest::WriteSequence(sequence, zistest::Header(media + "/seq0000.tga", 2, 25, 6, 4, 24));
    const std::string work = MakeWork(home + "/w.zfb", ZCF_BASE_VIDEO, sequence);
    driver.OnModal([](kn::ModalLoop& loop) { EndDialog(loop.window, IDOK); });
    // Clears the error record first, so that the code read afterwards belongs to this call.
    c32ResetDLLErrInfo();
    EXPECT_EQ(zcfPackage(work.c_str(), out.c_str(), 1, nullptr, nullptr), 0);
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 4010);
    EXPECT_TRUE(fs::exists(out + "/w.zfb"));
    EXPECT_TRUE(fs::exists(out + "/movie.zis"));
    EXPECT_FALSE(fs::exists(out + "/seq0000.tga")) << "nothing of the sequence moves when an image is missing";
    EXPECT_TRUE(fs::exists(media + "/seq0000.tga"));
}

} // namespace
