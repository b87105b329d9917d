// Opening files as documents and saving them, through the video file
// library, on files made by sox and ffmpeg.

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "audioeditor/app/tests/AEAppTestEnv.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEFileIO.h"
#include "audioeditor/core/AEMessage.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/CommonDialogIds.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

// Drives the editor's open, save, save-as, drop, revert and picture-picking paths on generated
// files, then has outside tools decode what was saved instead of trusting the editor's own reader.
// Edits are written straight into a document's buffer, so the tests also set the slot's modified
// flag themselves. An answer for a modal box is queued before the call that opens the box, because
// that call does not return until the box is answered. Results are read from the document slots,
// from the files on disk, and from Boxes() and LastPlace().
class OpenSaveTest : public EditorTest {
protected:
    // The base set-up has to run before Start. A failed ASSERT here returns at once with the
    // folder still empty, and gtest then skips the test body.
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(Start("/n"));
        folder = kntest::ScratchFolder("files");
    }
    // Puts the shared options before the caller's. Without -y, ffmpeg would stop to ask before
    // replacing an existing output file; -v error drops the banner and progress lines. True means
    // the tool ended with status 0.
    bool Ffmpeg(const std::vector<std::string>& args, std::string* output = nullptr) {
        std::vector<std::string> all = {"ffmpeg", "-v", "error", "-y"};
        all.insert(all.end(), args.begin(), args.end());
        return kntest::RunTool(all, output) == 0;
    }
    std::string folder;
};

TEST_F(OpenSaveTest, ASecondOpenActivatesTheDocumentAndASilentMovieOpensNothing) {
    const std::string a = SoxSound("a.wav", 8000, 1, 16, 0.25), b = SoxSound("b.wav", 8000, 1, 8, 0.25);
    if (a.empty() || !kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "sox or ffmpeg is not installed";
    ASSERT_EQ(AEOpenFile(AEhwndFrame, a.c_str()), 1);
    const int first = AECurDoc;
    ASSERT_EQ(AEOpenFile(AEhwndFrame, b.c_str()), 1);
    EXPECT_NE(AECurDoc, first);
    // Returns 1 just as a fresh open does, so the unchanged count of two and the return to the
    // first slot are what show that no second copy was loaded.
    EXPECT_EQ(AEOpenFile(AEhwndFrame, a.c_str()), 1);
    EXPECT_EQ(AEDocCount, 2);
    EXPECT_EQ(AECurDoc, first);

    const std::string silent = folder + "/silent.avi";
    // testsrc yields video alone, so the AVI has no audio stream to open.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=32x24:d=0.5:r=10", "-c:v", "mjpeg", silent}));
    EXPECT_EQ(AEOpenFile(AEhwndFrame, silent.c_str()), 0);
    EXPECT_EQ(AEDocCount, 2);
    ASSERT_FALSE(Boxes().empty());
    char expected[512];
    // The expected text is built from the program's own string table, so rewording the message
    // does not break the test.
    std::snprintf(expected, sizeof expected, AEString(2084).c_str(), silent.c_str());
    EXPECT_EQ(Boxes().back(), expected);
    EXPECT_EQ(LastPlace(), "6003.1.2");
}

TEST_F(OpenSaveTest, SaveWritesAWaveThatSoxReadsWithTheSameSamples) {
    const std::string wav = SoxSound("edit me.wav", 11025, 2, 16, 0.5, "pinknoise");
    if (wav.empty())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_EQ(AEOpenFile(AEhwndFrame, wav.c_str()), 1);
    AEDocSlot* d = AEDoc(AECurDoc);
    // An edit: the first 100 frames silenced.
    const std::vector<unsigned char> zeros(400, 0);
    // 100 frames of 16-bit stereo take 100 * 2 * 2 = 400 bytes. The write is made between lock and
    // unlock.
    ASSERT_EQ(AELockBuffer(d->buffer), 1);
    ASSERT_EQ(AEWriteAt(d->buffer, 0, 100, zeros.data()), 1);
    AEUnlockBuffer(d->buffer);
    // AEWriteAt is given only a buffer, not a document, so the flag that the save must clear is
    // set by hand.
    d->modified = 1;
    // Copied before the save, so the file is compared with what the document held when the command
    // was sent.
    const std::vector<unsigned char> edited = DocBytes(AECurDoc);
    SendMessageA(AEhwndFrame, WM_COMMAND, 1004, 0);
    driver->PumpUntilIdle();
    EXPECT_EQ(AEDoc(AECurDoc)->modified, 0);
    std::string info, raw;
    ASSERT_EQ(kntest::RunTool({"sox", "--i", wav}, &info), 0);
    EXPECT_NE(info.find("Sample Rate    : 11025"), std::string::npos) << info;
    // With no format options sox keeps the file's own sample width and channels and adds no
    // header, so sizes and bytes can be compared directly.
    ASSERT_EQ(kntest::RunTool({"sox", wav, "-t", "raw", "-"}, &raw), 0);
    ASSERT_EQ(raw.size(), edited.size());
    EXPECT_EQ(std::memcmp(raw.data(), edited.data(), raw.size()), 0);
}

// The document holds 16 bits per sample although the file has 24, so saving over the file would
// lose precision. Both answers to the question are tried on the same document.
TEST_F(OpenSaveTest, SavingA24BitWaveAsksFirstAndWrites16Bits) {
    const std::string wav = SoxSound("fine.wav", 8000, 1, 24, 0.25);
    if (wav.empty())
        GTEST_SKIP() << "sox is not installed";
    // Reads the file from disk afresh on each call. A file that cannot be opened gives an empty
    // string.
    const auto fileBytes = [&wav] {
        std::string bytes;
        if (FILE* f = std::fopen(wav.c_str(), "rb")) {
            char chunk[4096];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
                bytes.append(chunk, n);
            std::fclose(f);
        }
        return bytes;
    };
    const std::string original = fileBytes();
    ASSERT_EQ(AEOpenFile(AEhwndFrame, wav.c_str()), 1);
    AEDocSlot* d = AEDoc(AECurDoc);
    ASSERT_EQ(AEBuffer(d->buffer)->format.wBitsPerSample, 16);
    const std::vector<unsigned char> zeros(200, 0);
    ASSERT_EQ(AELockBuffer(d->buffer), 1);
    ASSERT_EQ(AEWriteAt(d->buffer, 0, 100, zeros.data()), 1);
    AEUnlockBuffer(d->buffer);
    d->modified = 1;

    // No: nothing is written and the document stays modified.
    driver->OnModal([this](kn::ModalLoop& box) { driver->Click(GetDlgItem(box.window, IDNO)); });
    // SendMessageA runs the whole save, including the box, before it returns, so the No above had
    // to be queued first.
    SendMessageA(AEhwndFrame, WM_COMMAND, 1004, 0);
    driver->PumpUntilIdle();
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back(), AEString(2129));
    EXPECT_EQ(LastPlace(), "6003.2.4");
    // Comparing the whole file also catches a rewritten header, which a comparison of samples
    // would miss.
    EXPECT_EQ(fileBytes(), original);
    EXPECT_EQ(AEDoc(AECurDoc)->modified, 1);

    // Yes: the file becomes 16-bit PCM with the edited samples.
    const std::vector<unsigned char> edited = DocBytes(AECurDoc);
    // The refused save left the document modified, so the same command asks again and this time
    // gets a Yes.
    driver->OnModal([this](kn::ModalLoop& box) { driver->Click(GetDlgItem(box.window, IDYES)); });
    SendMessageA(AEhwndFrame, WM_COMMAND, 1004, 0);
    driver->PumpUntilIdle();
    EXPECT_EQ(AEDoc(AECurDoc)->modified, 0);
    std::string info, raw;
    ASSERT_EQ(kntest::RunTool({"sox", "--i", wav}, &info), 0);
    EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
    EXPECT_NE(info.find("Signed Integer PCM"), std::string::npos) << info;
    ASSERT_EQ(kntest::RunTool({"sox", wav, "-t", "raw", "-"}, &raw), 0);
    ASSERT_EQ(raw.size(), edited.size());
    EXPECT_EQ(std::memcmp(raw.data(), edited.data(), raw.size()), 0);
}

TEST_F(OpenSaveTest, SaveAsIntoAMovieKeepsItsVideoAndCutsTheSoundToItsLength) {
    if (!kntest::HaveTool("ffmpeg") || !kntest::HaveTool("sox"))
        GTEST_SKIP() << "ffmpeg or sox is not installed";
    const std::string movie = folder + "/movie.avi";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:d=1:r=10", "-f", "lavfi", "-i",
                        "sine=f=300:sample_rate=22050:d=1", "-c:v", "mjpeg", "-c:a", "pcm_s16le", "-ac", "1",
                        "-shortest", movie}));
    std::string videoBefore;
    // Copying the stream without re-encoding and hashing each frame gives text that stays equal
    // only if the video frames and their timing are unchanged.
    ASSERT_TRUE(Ffmpeg({"-i", movie, "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"}, &videoBefore));
    // A sound of 1.5 s, longer than the movie's one second of video.
    const std::string wav = SoxSound("long.wav", 22050, 1, 16, 1.5, "sine 1000");
    ASSERT_EQ(AEOpenFile(AEhwndFrame, wav.c_str()), 1);
    // A cue would bring up the warning that CuesIntoAFormatWithoutThemWarnButSave expects, so any
    // cues are dropped first.
    AEDoc(AECurDoc)->cueCount = 0;
    driver->OnModal([](kn::ModalLoop& loop) { SendMessageA(loop.window, WM_COMMAND, IDYES, 0); });
    const int avi = zVideoGetFormatIndex(0, VIO_ID_AVI);
    ASSERT_GE(avi, 0);
    ASSERT_EQ(AESaveDocTo(AECurDoc, movie.c_str(), avi), 1) << (Boxes().empty() ? "" : Boxes().back());
    driver->PumpUntilIdle();
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(LastPlace(), "6003.2.14") << "the sound is longer than the video";

    std::string videoAfter, sound;
    ASSERT_TRUE(Ffmpeg({"-i", movie, "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"}, &videoAfter));
    EXPECT_EQ(videoAfter, videoBefore);
    // One second of 16-bit mono is 22050 * 2 = 44100 bytes; the full 1.5 s would have given 66150.
    ASSERT_TRUE(Ffmpeg({"-i", movie, "-map", "0:a", "-f", "s16le", "-"}, &sound));
    EXPECT_EQ(sound.size(), 22050u * 2) << "exactly one second of sound, no half second of padding";
    // The document is now the movie's sound.
    EXPECT_STREQ(AEDoc(AECurDoc)->path, movie.c_str());
    // The sound had 33075 frames before the save, so 22050 shows that the document itself was
    // shortened along with the file.
    EXPECT_EQ(AEDocFrames(AECurDoc), 22050u);
}

TEST_F(OpenSaveTest, SaveAsRefusesATargetOpenInAnotherDocument) {
    const std::string a = SoxSound("a.wav", 8000, 1, 16, 0.25), b = SoxSound("b.wav", 8000, 1, 16, 0.25);
    if (a.empty())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_EQ(AEOpenFile(AEhwndFrame, a.c_str()), 1);
    ASSERT_EQ(AEOpenFile(AEhwndFrame, b.c_str()), 1);
    const auto before = std::filesystem::last_write_time(a);
    // The call returns 1 even though nothing is written, so the refusal shows only in the message
    // place and in the unchanged file time.
    EXPECT_EQ(AESaveDocTo(AECurDoc, a.c_str(), zVideoGetFormatIndex(0, VIO_ID_WAVE)), 1);
    EXPECT_EQ(LastPlace(), "6003.2.10");
    EXPECT_EQ(std::filesystem::last_write_time(a), before);
}

TEST_F(OpenSaveTest, CuesIntoAFormatWithoutThemWarnButSave) {
    const std::string wav = SoxSound("cues.wav", 8000, 1, 16, 0.25);
    if (wav.empty() || !kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "sox or ffmpeg is not installed";
    ASSERT_EQ(AEOpenFile(AEhwndFrame, wav.c_str()), 1);
    AEDocSlot* d = AEDoc(AECurDoc);
    d->cuePos[0] = 100;
    d->cueCount = 1;
    const std::string target = folder + "/sound only.avi";
    // The warning does not stop the save: the call succeeds and the file exists.
    ASSERT_EQ(AESaveDocTo(AECurDoc, target.c_str(), zVideoGetFormatIndex(0, VIO_ID_AVI)), 1)
        << (Boxes().empty() ? "" : Boxes().back());
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(LastPlace(), "6003.2.5");
    // 0.25 s at 8000 Hz is 2000 frames, the length before the save.
    EXPECT_EQ(AEDocFrames(AECurDoc), 2000u);
}

TEST_F(OpenSaveTest, DroppedFilesOpenInTurnAndASilentOneIsTold) {
    const std::string a = SoxSound("drop a.wav", 8000, 1, 16, 0.25), c = SoxSound("drop c.wav", 8000, 2, 8, 0.25);
    if (a.empty() || !kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "sox or ffmpeg is not installed";
    const std::string silent = folder + "/silent.avi";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=32x24:d=0.5:r=10", "-c:v", "mjpeg", silent}));
    // The silent file sits in the middle, so giving up at the first failure would leave c unopened
    // and the count at 1.
    ASSERT_TRUE(driver->DropFiles(AEhwndMDIClient, 50, 50, {a, silent, c}));
    driver->PumpUntilIdle();
    EXPECT_EQ(AEDocCount, 2);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find(silent), std::string::npos);
}

TEST_F(OpenSaveTest, RevertReadsTheFileAgain) {
    const std::string wav = SoxSound("revert.wav", 8000, 1, 16, 0.25, "pinknoise");
    if (wav.empty())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_EQ(AEOpenFile(AEhwndFrame, wav.c_str()), 1);
    const std::vector<unsigned char> original = DocBytes(AECurDoc);
    AEDocSlot* d = AEDoc(AECurDoc);
    // 100 mono 16-bit frames, written from frame 10. The file holds noise, so zeros are sure to
    // differ from it, which the ASSERT_NE below confirms.
    const std::vector<unsigned char> zeros(200, 0);
    AELockBuffer(d->buffer);
    AEWriteAt(d->buffer, 10, 100, zeros.data());
    AEUnlockBuffer(d->buffer);
    d->modified = 1;
    // A selection is set so that its removal by the revert, shown as selStart -1, can be seen.
    d->selStart = 5;
    d->selEnd = 50;
    ASSERT_NE(DocBytes(AECurDoc), original);
    SendMessageA(AEhwndFrame, WM_COMMAND, 1002, 0);
    driver->PumpUntilIdle();
    EXPECT_EQ(DocBytes(AECurDoc), original);
    EXPECT_EQ(AEDoc(AECurDoc)->modified, 0);
    EXPECT_EQ(AEDoc(AECurDoc)->selStart, -1);
    EXPECT_EQ(AEDoc(AECurDoc)->caret, 0);
}

TEST_F(OpenSaveTest, APicturePickedForTheSaveDialogIsReadAndScaled) {
    if (!kntest::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string bmp = folder + "/cover.bmp";
    ASSERT_EQ(kntest::RunTool({"convert", "-size", "320x120", "gradient:red-blue", "-type", "truecolor",
                               "BMP3:" + bmp}),
              0);
    // Answers the file dialog by typing a name, and returns the callback's result with the
    // picture's address.
    auto pick = [&](const std::string& name) {
        driver->OnModal([this, name](kn::ModalLoop& loop) {
            HWND edit = GetDlgItem(loop.window, 0x480);
            SetFocus(edit);
            // Selecting everything first makes the typed name replace whatever the field already
            // holds.
            SendMessageA(edit, EM_SETSEL, 0, -1);
            driver->Type(name);
            driver->Click(GetDlgItem(loop.window, IDOK));
        });
        INT_PTR picture = 0;
        const int result = AEFileDialogCallback(AEhwndFrame, nullptr, ZVDLG_PICTURE, &picture);
        driver->PumpUntilIdle();
        return std::make_pair(result, reinterpret_cast<const BITMAPINFOHEADER*>(picture));
    };
    const auto [taken, header] = pick(bmp);
    ASSERT_EQ(taken, 1);
    ASSERT_NE(header, nullptr);
    // 320x120 is halved to 160x60, so the proportions are kept.
    EXPECT_EQ(header->biWidth, 160) << "scaled to the preview's width";
    EXPECT_EQ(header->biHeight, 60);
    // A file that is no picture keeps the old one, with the editor's message.
    const std::string text = folder + "/not a picture.bmp";
    std::FILE* f = std::fopen(text.c_str(), "wb");
    // The text starts with BM, the signature of a bitmap file, so looking at the first two bytes
    // alone would not be enough to refuse it.
    std::fputs("BMnot really a bitmap at all, just text", f);
    std::fclose(f);
    // Counted beforehand so that the check below sees exactly one new box.
    const size_t boxes = Boxes().size();
    EXPECT_EQ(pick(text).first, -1);
    EXPECT_EQ(Boxes().size(), boxes + 1);
    AEFileDialogCallback(AEhwndFrame, nullptr, ZVDLG_END, nullptr);
}

} // namespace
