// AVI movies through the converter's reader and writer: an 8-bit odd-width
// movie with sound read back exactly, key frames other programs see,
// information chunks, and damaged files refused.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/AviCodecs.h"
#include "converter/engine/formats/FF_AVI.h"
#include "converter/engine/formats/tests/FormatsTestSupport.h"

using namespace framemill;
using formatstest::MakePattern;

namespace {

// Tests here choose a codec by changing AVI options that outlive a single movie, so the fixture
// saves the options it finds and puts them back at the end. Without that, the codec picked by one
// test would still be in force for the next.
class AviMovieTest : public formatstest::FormatsTest {
protected:
    void SetUp() override {
        FormatsTest::SetUp();
        AviGetOptions(saved_);
    }
    void TearDown() override {
        AviSetOptions(saved_);
        FormatsTest::TearDown();
    }
    // Gives movies written afterwards this codec with its default settings. The code must supply
    // four characters, padding included, as in "DIB " with its trailing space.
    void UseCodec(const char* code) {
        QAviCodecRec record;
        AviCodecDefaults(record, mmioFOURCC(code[0], code[1], code[2], code[3]));
        AviSetOptions(record);
    }
    // Frames that differ from each other, and a second of sound.
    std::string Write(const std::string& name, LONG frames, LONG width, LONG height, LONG bits, bool sound,
                      std::vector<Qimg>* kept = nullptr, Qsnd* audio = nullptr) {
        QAviFile file;
        AviCreate(file, dir_ + name, 1, 10.0);
        for (LONG i = 0; i < frames; ++i) {
            Qimg image;
            // The frame index varies the pattern, so a reader that returns the wrong frame fails
            // the comparison.
            MakePattern(image, width, height, bits, static_cast<int>(i));
            AviImgSave(file, image);
            if (sound) {
                Qsnd chunk;
                WAVEFORMATEX format;
                WaveMakeFormat(format, 8000, 2, 16);
                // 800 samples at 8000 Hz last 0.1 s, exactly one frame at 10 frames per second, so
                // sound and pictures stay in step.
                SndMakeSilence(chunk, 800, format);
                // A sample is two channels of 16 bits, 4 bytes, so a chunk holds 3200 bytes. The
                // formula runs on across chunks: chunk 0 starts at 0 and chunk 1 at 3200 * 13 %
                // 251 = 185. Swapped or repeated chunks therefore show up when the joined sound is
                // compared.
                for (LONG k = 0; k < chunk.Samples * 4; ++k)
                    chunk.Data[k] = static_cast<BYTE>((i * 800 * 4 + k) * 13 % 251);
                AviSndSave(file, chunk);
                if (audio)
                    SndJoin(*audio, chunk);
                SndFree(chunk);
            }
            if (kept) {
                // Tracked blocks belong to their variable: the kept copy is
                // made in place, and the caller reserved room for it.
                kept->emplace_back();
                ImgCopy(image, kept->back());
            }
            ImgFree(image);
        }
        AviClose(file);
        return dir_ + name;
    }
    QAviCodecRec saved_;
};

// The key-frame flag of every packet ffprobe sees: "K" or "_" each.
std::string KeyFlags(const std::string& name) {
    const std::string text =
        formatstest::RunTool("ffprobe -v error -select_streams v:0 -show_entries packet=flags "
                             "-of default=nw=1:nk=1 " +
                             name);
    std::string flags;
    // Takes the tool's output line by line and keeps the first character of each packet's flags:
    // "K__\n___\n" becomes "K_". A line that does not start with K or _ followed by _ adds
    // nothing.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (end - at >= 2 && (text[at] == 'K' || text[at] == '_') && text[at + 1] == '_')
            flags.push_back(text[at]);
        // When the last line has no newline, end is the text size, so this steps past it and ends
        // the loop.
        at = end + 1;
    }
    return flags;
}

std::string Probe(const std::string& name, const char* stream, const char* entries) {
    return formatstest::RunTool(std::string("ffprobe -v error -select_streams ") + stream +
                                " -show_entries " + entries + " -of csv=p=0 " + name);
}

TEST_F(AviMovieTest, EightBitOddWidthWithSoundRoundTripsExactly) {
    UseCodec("DIB ");
    std::vector<Qimg> frames;
    // Must be at least the number of frames written below. Growing the vector would move images
    // whose tracked blocks are tied to their addresses.
    frames.reserve(4);
    Qsnd audio;
    const std::string name = Write("pal.avi", 4, 13, 7, 8, true, &frames, &audio);
    QffInfo info;
    AviInfo(name, info);
    EXPECT_EQ(info.Image.Width, 13);
    EXPECT_EQ(info.Image.BitsPerPixel, 8);
    EXPECT_EQ(info.Image.FrameCount, 4);
    EXPECT_DOUBLE_EQ(info.Image.FrameRate, 10.0);
    EXPECT_EQ(info.Sound.SampleCount, audio.Samples);
    QAviFile file;
    AviOpen(file, name);
    // A 40-byte bitmap header plus 256 palette entries of 4 bytes: 40 + 1024 = 1064.
    EXPECT_EQ(file.VideoFormatSize, 1064);
    // Frames count from 1, hence n - 1 in the kept list. Starting at 3 and going back to 1 checks
    // that loading works in any order, not just forwards.
    for (LONG n : {3, 1, 2, 4}) {
        Qimg back;
        AviImgLoad(file, back, n, 2);
        const Qimg& want = frames[static_cast<size_t>(n - 1)];
        ASSERT_EQ(back.BitsPerPixel, 8);
        EXPECT_EQ(std::memcmp(back.Pixels, want.Pixels, static_cast<size_t>(want.Size)), 0) << n;
        // In memory the palette is 256 entries of 3 bytes, 768 in all, unlike the 4-byte entries
        // in the file.
        EXPECT_EQ(std::memcmp(back.Palette, want.Palette, 768), 0) << n;
        ImgFree(back);
    }
    Qsnd back;
    // Asks for 10 samples more than the movie holds; the reader must stop at the end and report
    // the real count.
    AviSndLoad(file, back, 0, 0, audio.Samples + 10);
    ASSERT_EQ(back.Samples, audio.Samples);
    EXPECT_EQ(std::memcmp(back.Data, audio.Data, static_cast<size_t>(audio.Samples) * 4), 0);
    AviClose(file);
    EXPECT_EQ(AviOpenCount(), 0);
    if (formatstest::HaveTool("ffprobe")) {
        EXPECT_EQ(KeyFlags(name), "KKKK");
        EXPECT_EQ(Probe(name, "a:0", "stream=codec_name,channels"), "pcm_s16le,2\n");
    }
    for (Qimg& f : frames)
        ImgFree(f);
    SndFree(audio);
    SndFree(back);
}

TEST_F(AviMovieTest, CompressedFramesCarryTheirKeyFrameFlags) {
    if (!formatstest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe not installed";
    UseCodec("MJPG");
    const std::string mjpg = Write("mjpg.avi", 5, 64, 48, 24, false);
    EXPECT_EQ(Probe(mjpg, "v:0", "stream=codec_name"), "mjpeg\n");
    EXPECT_EQ(KeyFlags(mjpg), "KKKKK");
    UseCodec("cvid");
    // The default record asks for a key frame every 15 frames, more than the 8 written here, so
    // inter frames are expected after the first.
    const std::string cvid = Write("cvid.avi", 8, 64, 48, 24, false);
    EXPECT_EQ(Probe(cvid, "v:0", "stream=codec_name"), "cinepak\n");
    const std::string flags = KeyFlags(cvid);
    // Stops the test here if the count is wrong, because flags[0] below needs a non-empty string.
    ASSERT_EQ(flags.size(), 8u);
    EXPECT_EQ(flags[0], 'K');
    EXPECT_NE(flags.find('_'), std::string::npos) << "inter frames are not flagged as key frames";
}

TEST_F(AviMovieTest, InformationTextsAreWrittenAsListChunks) {
    UseCodec("DIB ");
    QAviFile file;
    AviCreate(file, dir_ + "info.avi", 1, 25);
    AviSetCopyright(file, "(c) us");
    AviSetComment(file, "");
    AviSetArtist(file, "me");
    AviSetSubject(file, "cats");
    Qimg image;
    MakePattern(image, 8, 8, 24, 1);
    AviImgSave(file, image);
    AviClose(file);
    ImgFree(image);
    const std::string bytes = enginetest::ReadFile(dir_ + "info.avi");
    // The list size 0x13 is 19: 4 for INFO, 8 for the ICOP header and 7 for the text with its
    // closing zero. The explicit length 27 adds the 8 bytes of the LIST header; without it the
    // string would end at the first zero byte.
    const std::string copyright("LIST\x13\0\0\0INFOICOP\x07\0\0\0(c) us\0", 27);
    const size_t at = bytes.find(copyright);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.find("ICMT"), std::string::npos) << "an empty text writes no chunk";
    EXPECT_NE(bytes.find(std::string("LIST\x0f\0\0\0INFOIART\x03\0\0\0me\0", 23)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("INFOISBJ\x05\0\0\0cats\0", 17)), std::string::npos);
    if (formatstest::HaveTool("ffprobe")) {
        EXPECT_EQ(
            formatstest::RunTool("ffprobe -v error -show_entries format_tags=copyright,artist -of csv=p=0 " +
                                 dir_ + "info.avi"),
            "(c) us,me\n");
    }
}

TEST_F(AviMovieTest, DamagedFilesAreRefused) {
    UseCodec("DIB ");
    const std::string name = Write("good.avi", 3, 16, 8, 24, true);
    const std::string good = enginetest::ReadFile(name);
    for (size_t cut : {size_t{0}, size_t{100}, good.size() / 2, good.size() - 10}) {
        enginetest::WriteFile(dir_ + "bad.avi", good.substr(0, cut));
        MonCatchNext();
        MonitoredCatch("test", [&] {
            QAviFile file;
            // Outside the try, since a failed open leaves no movie for the handler to close. The
            // open count checked below covers that case too.
            AviOpen(file, dir_ + "bad.avi");
            try {
                Qimg image;
                for (LONG n = 1; n <= file.FrameCount; ++n)
                    AviImgLoad(file, image, n, 2);
                ImgFree(image);
                Qsnd sound;
                if (file.Audio)
                    AviSndLoad(file, sound, 0, 0, 100000);
                SndFree(sound);
            } catch (...) {
                // Closes the movie before passing the error on to MonitoredCatch; otherwise it
                // would still be counted as open.
                AviClose(file);
                throw;
            }
            AviClose(file);
        });
        // Just the cuts at 0 and 100 bytes have to fail, each with its own error family. The
        // longer cuts may load or fail, but must leave no movie open.
        if (cut < 200) {
            EXPECT_FALSE(ErrNone());
            EXPECT_EQ(ErrGetFamily(), cut == 0 ? kErrFamilyAvi : kErrFamilyAviFile);
        }
        // Clears the error so that the next cut is judged by its own result and not by this one.
        ErrClear();
        EXPECT_EQ(AviOpenCount(), 0);
    }
}

} // namespace
