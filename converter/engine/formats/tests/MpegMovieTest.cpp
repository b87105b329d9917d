// MPEG movies and audio through the converter's reader and writer: frame
// sizes and rates written as MPEG wants them, audio-only and system-stream
// outputs, frame-accurate random access, failed decodes reported, and two
// outputs at once with temporary streams of their own.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FF_MPG.h"
#include "converter/engine/formats/tests/FormatsTestSupport.h"
#include "platform/kernel/Files.h"

using namespace framemill;

namespace {

// A moving picture: a gradient whose bands shift with the frame number.
void Frame(Qimg& image, LONG width, LONG height, int n) {
    // The sine keeps the first byte within 28 to 228 and moves by two pixels per frame. The second
    // byte depends on the row alone and is at least 30. The third forms bands 12 pixels wide with
    // the values 20, 100 and 180, moving by one pixel per frame. No value wraps, and neighbouring
    // frames differ, so a frame delivered out of order can be told apart. The caller frees the
    // picture.
    ImgAlloc(image, width, height, 24);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = image.Pixels + (y * width + x) * 3;
            p[0] = static_cast<BYTE>(128 + 100 * std::sin((x + 2 * n) / 9.0));
            p[1] = static_cast<BYTE>(30 + 180 * y / height);
            p[2] = static_cast<BYTE>(((x + n) / 12 % 3) * 80 + 20);
        }
}

// Compares the top left width x height pixels of two 24-bit pictures, each of which must be at
// least that large. Every row is found through the picture's own Width, so a decoded 352x240 frame
// can be held against a 350x230 original. Equal areas give 100, as the formula would divide by
// zero; a difference of 1 in every byte gives about 48.
double Psnr(const Qimg& a, const Qimg& b, LONG width, LONG height) {
    double sum = 0;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width * 3; ++x) {
            const double d = a.Pixels[y * a.Width * 3 + x] - b.Pixels[y * b.Width * 3 + x];
            sum += d * d;
        }
    return sum == 0 ? 100 : 10 * std::log10(255.0 * 255.0 * width * height * 3 / sum);
}

// Fills both channels of a 16-bit stereo sound with the same sine. The offset carries on the
// phase: a second chunk of 4410 samples made with offset 4410 joins the first without a click. The
// caller releases the sound with SndFree.
void Tone(Qsnd& sound, LONG samples, LONG offset) {
    WAVEFORMATEX format;
    WaveMakeFormat(format, 44100, 2, 16);
    SndMakeSilence(sound, samples, format);
    auto* pcm = reinterpret_cast<int16_t*>(sound.Data);
    for (LONG i = 0; i < samples; ++i)
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(7000 * std::sin((i + offset) * 0.05));
}

class MpegMovieTest : public formatstest::FormatsTest {
protected:
    void SetUp() override {
        FormatsTest::SetUp();
        // kUnsetMark reads the bit rate without changing it. It is taken before the test body
        // runs, so that TearDown can restore it for tests that follow.
        bitRate_ = MpgBitRate(kUnsetMark);
        MpgSetFormat(1);
    }
    void TearDown() override {
        MpgBitRate(bitRate_);
        FormatsTest::TearDown();
    }
    // Writes frames (and a sound chunk before each frame when asked).
    void Write(QMpgFile& file, const std::string& name, double rate, LONG frames, LONG width, LONG height,
               bool sound) {
        // MpgCreate may replace the rate it is given with the one it will write, so it gets a
        // copy, and the result is kept in written_rate_. A rate of 15 becomes 24000/1001.
        double r = rate;
        MpgCreate(file, name, r, frames);
        written_rate_ = r;
        for (LONG n = 0; n < frames; ++n) {
            // Each chunk holds 4410 samples whatever the frame rate. At 25 frames per second a
            // frame lasts 1764 samples, so the sound runs longer than the pictures. The file stays
            // open for the caller to close.
            if (sound) {
                Qsnd chunk;
                Tone(chunk, 44100 / 10, n * 4410);
                MpgSndSave(file, chunk);
                SndFree(chunk);
            }
            Qimg image;
            Frame(image, width, height, static_cast<int>(n));
            MpgImgSave(file, image);
            ImgFree(image);
        }
    }
    LONG bitRate_ = 1125;
    double written_rate_ = 0;
};

TEST_F(MpegMovieTest, RatesAndSizesFollowTheTables) {
    // Rates outside the table go to its nearest end: 15 gives the lowest, 24000/1001, and 70 the
    // highest, 60. A rate of 0 has no table entry and gives code 0.
    EXPECT_EQ(MpgFrameRateCode(15), 1);
    EXPECT_DOUBLE_EQ(MpgFrameRate(15), 24000.0 / 1001);
    EXPECT_DOUBLE_EQ(MpgFrameRate(25), 25);
    EXPECT_DOUBLE_EQ(MpgFrameRate(70), 60);
    EXPECT_EQ(MpgFrameRateCode(0), 0);
    // MPEG-1 audio knows 32000, 44100 and 48000. A rate in between goes up, as 47000 does to
    // 48000, and a rate above the highest comes down to it.
    for (auto [in, out] :
         {std::pair{22050, 32000}, {32000, 32000}, {44100, 44100}, {47000, 48000}, {96000, 48000}})
        EXPECT_EQ(MpgSampleRate(in), out) << in;
    // The bit rate is cut to 102400, and the query then returns the cut value, not the one asked
    // for.
    EXPECT_EQ(MpgBitRate(200000), 102400);
    EXPECT_EQ(MpgBitRate(kUnsetMark), 102400);
    EXPECT_EQ(MpgBitRate(1125), 1125);
}

TEST_F(MpegMovieTest, OddSizesAndRatesAreWrittenAsMpegWantsThem) {
    const std::string name = dir_ + "odd.mpg";
    QMpgFile out;
    Write(out, name, 15, 12, 350, 230, false);
    EXPECT_DOUBLE_EQ(written_rate_, 24000.0 / 1001);
    EXPECT_DOUBLE_EQ(out.FrameRate, 24000.0 / 1001);
    MpgClose(out);
    QffInfo info;
    MpgInfo(name, info);
    // Both sides are raised to the next multiple of 16, the size of an MPEG macroblock: 350 to 22
    // x 16 and 230 to 15 x 16.
    EXPECT_EQ(info.Image.Width, 352);
    EXPECT_EQ(info.Image.Height, 240);
    EXPECT_EQ(info.Image.FrameCount, 12);
    EXPECT_DOUBLE_EQ(info.Image.FrameRate, 24000.0 / 1001);
    EXPECT_EQ(info.Image.CompressionName, "MPEG-1");
    EXPECT_FALSE(info.Sound.HasSound);
    QMpgFile in;
    MpgOpen(in, name, 0);
    for (int n = 0; n < 12; ++n) {
        Qimg back, want;
        // Frame number 0 means the next frame in order; explicit numbers start at 1. Frame n of
        // the generator is therefore the picture numbered n + 1 in the movie.
        MpgImgLoad(in, back, 0, 2);
        Frame(want, 350, 230, n);
        // Compares the original area without the border. The border check then takes the second
        // byte of the bottom right pixel: the picture itself has at least 30 there, and the limit
        // of 24 leaves room for coding loss.
        EXPECT_GT(Psnr(back, want, 350, 230), 25.0) << n;
        // The added border is black.
        EXPECT_LT(back.Pixels[(239 * 352 + 351) * 3 + 1], 24);
        ImgFree(back);
        ImgFree(want);
    }
    MpgClose(in);
    if (formatstest::HaveTool("ffprobe")) {
        EXPECT_EQ(
            formatstest::RunTool("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate "
                                 "-of csv=p=0 " +
                                 name),
            "mpeg1video,352,240,24000/1001\n");
    }
}

TEST_F(MpegMovieTest, SoundAloneIsAPlainAudioFileAndWithVideoASystemStream) {
    const std::string audio = dir_ + "alone.mp2";
    QMpgFile out;
    double rate = 25;
    // No picture is saved to this output, which is what makes it a plain audio file.
    MpgCreate(out, audio, rate, 0);
    Qsnd sound;
    Tone(sound, 44100, 0);
    MpgSndSave(out, sound);
    SndFree(sound);
    MpgClose(out);
    QffInfo info;
    MpgInfo(audio, info);
    EXPECT_FALSE(info.Image.HasImage);
    EXPECT_TRUE(info.Sound.Supported);
    EXPECT_EQ(info.Sound.CodecName, "MPEG-1, Layer-II");
    EXPECT_EQ(DWORD{info.Sound.PcmFormat.nSamplesPerSec}, 44100u);
    // Layer II codes sound in frames of 1152 samples, so the total may exceed what was put in:
    // 44100 samples need 39 frames, which hold 44928.
    EXPECT_GE(info.Sound.SampleCount, 44100);

    const std::string both = dir_ + "both.mpg";
    QMpgFile movie;
    Write(movie, both, 25, 10, 96, 64, true);
    MpgClose(movie);
    if (formatstest::HaveTool("ffprobe")) {
        // ffprobe reports one format name, mp3, for all MPEG audio layers, including this Layer II
        // file.
        EXPECT_EQ(
            formatstest::RunTool("ffprobe -v error -show_entries format=format_name -of csv=p=0 " + audio),
            "mp3\n");
        EXPECT_EQ(
            formatstest::RunTool("ffprobe -v error -show_entries stream=codec_name:format=format_name -of "
                                 "csv=p=0 " +
                                 both),
            "mpeg1video\nmp2\nmpeg\n");
    }
    MpgInfo(both, info);
    EXPECT_EQ(info.Image.FrameCount, 10);
    EXPECT_TRUE(info.Sound.HasSound);
    // Sound read from the middle of an audio frame starts at that sample.
    QMpgFile in;
    MpgOpen(in, both, 0);
    Qsnd whole, part;
    MpgSndLoad(in, whole, 0, 0, 20000);
    // Sample 1500 lies in the second audio frame, 348 samples past its start at 1152.
    MpgSndLoad(in, part, 1500, 0, 100);
    ASSERT_EQ(part.Samples, 100);
    // A stereo 16-bit sample takes 4 bytes, so sample 1500 is at byte 6000 and 100 samples are 400
    // bytes. The position afterwards is the end of the last read, 1500 + 100.
    EXPECT_EQ(std::memcmp(part.Data, whole.Data + 1500 * 4, 400), 0);
    EXPECT_EQ(in.SamplePos, 1600);
    MpgClose(in);
    SndFree(whole);
    SndFree(part);
}

TEST_F(MpegMovieTest, RandomAccessGivesWhatSequentialReadingGives) {
    const std::string name = dir_ + "long.mpg";
    QMpgFile out;
    Write(out, name, 25, 200, 64, 48, false);
    MpgClose(out);
    QMpgFile in;
    MpgOpen(in, name, 0);
    ASSERT_EQ(in.FrameCount, 200);
    Qimg sequential, random;
    for (LONG n = 1; n <= 100; ++n)
        MpgImgLoad(in, sequential, 0, 2);
    // Goes back to frame 7 before asking for 100, so that the frame is reached by seeking and not
    // simply still in place from the sequential pass.
    MpgImgLoad(in, random, 7, 2);
    MpgImgLoad(in, random, 100, 2);
    EXPECT_EQ(in.CurrentFrame, 100);
    ASSERT_EQ(random.Size, sequential.Size);
    EXPECT_EQ(std::memcmp(random.Pixels, sequential.Pixels, static_cast<size_t>(random.Size)), 0);
    // Placed directly before the call that must fail, so that its error can be examined with
    // ErrGetFamily and ErrGetCode. ErrClear then removes it before the test goes on. Frame 201 is
    // one past the end.
    MonCatchNext();
    MpgImgLoad(in, random, 201, 2);
    EXPECT_EQ(ErrGetFamily(), kErrFamilyMovie);
    EXPECT_EQ(ErrGetCode(), 1);
    ErrClear();
    MpgClose(in);
    ImgFree(sequential);
    ImgFree(random);
}

TEST_F(MpegMovieTest, AFrameThatCannotBeDecodedIsReported) {
    const std::string name = dir_ + "cut.mpg";
    QMpgFile out;
    Write(out, name, 25, 40, 64, 48, false);
    MpgClose(out);
    QMpgFile in;
    MpgOpen(in, name, 0);
    // The file loses its second half while it is open: the frames there
    // cannot be reached, and that is said rather than the last picture
    // being passed on.
    const std::string bytes = enginetest::ReadFile(name);
    enginetest::WriteFile(name, bytes.substr(0, bytes.size() / 2));
    Qimg image;
    // Frame 1 lies in the half that remains and must still load. It also puts a picture into the
    // image, which the failing call must not pass off as frame 39.
    MpgImgLoad(in, image, 1, 2);
    MonCatchNext();
    MpgImgLoad(in, image, 39, 2);
    EXPECT_EQ(ErrGetFamily(), kErrFamilyMovie);
    EXPECT_EQ(ErrGetCode(), 3);
    EXPECT_TRUE(in.DecodeFailed);
    ErrClear();
    MpgClose(in);
    ImgFree(image);
}

TEST_F(MpegMovieTest, TwoOutputsAtOnceKeepTheirTemporaryStreamsApart) {
    char folder[MAX_PATH] = {};
    GetTempPath(MAX_PATH, folder);
    // Counts the files in the temporary folder, leaving out directories. FindFirstFile already
    // delivers an entry, hence the loop that tests at its end. The count must be taken before the
    // outputs are created and again after both are closed.
    auto temporaries = [&] {
        int count = 0;
        WIN32_FIND_DATA data;
        HANDLE search = FindFirstFile((std::string(folder) + "*").c_str(), &data);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    ++count;
            } while (FindNextFile(search, &data));
            FindClose(search);
        }
        return count;
    };
    const int before = temporaries();
    QMpgFile a, b;
    double rate = 25;
    MpgCreate(a, dir_ + "a.mpg", rate, 6);
    MpgCreate(b, dir_ + "b.mpg", rate, 9);
    // Sound first, so that both videos go to temporary streams.
    for (QMpgFile* file : {&a, &b}) {
        Qsnd sound;
        Tone(sound, 4410, 0);
        MpgSndSave(*file, sound);
        SndFree(sound);
    }
    for (LONG n = 0; n < 9; ++n) {
        Qimg image;
        Frame(image, 64, 48, static_cast<int>(n));
        // Both outputs take frames in turn from the same pictures, but the first stops after six.
        // Mixed up streams would show in the frame counts of 6 and 9 read back below.
        if (n < 6)
            MpgImgSave(a, image);
        MpgImgSave(b, image);
        ImgFree(image);
    }
    // The names are compared while both outputs are still open, as closing them removes the
    // temporary streams.
    EXPECT_NE(a.VideoName, b.VideoName);
    MpgClose(a);
    MpgClose(b);
    QffInfo info;
    MpgInfo(dir_ + "a.mpg", info);
    EXPECT_EQ(info.Image.FrameCount, 6);
    EXPECT_TRUE(info.Sound.HasSound);
    MpgInfo(dir_ + "b.mpg", info);
    EXPECT_EQ(info.Image.FrameCount, 9);
    EXPECT_EQ(temporaries(), before) << "temporary streams are removed";
}

TEST_F(MpegMovieTest, DamagedFilesAreRefused) {
    const std::string name = dir_ + "good.mpg";
    QMpgFile out;
    Write(out, name, 25, 8, 64, 48, true);
    MpgClose(out);
    const std::string good = enginetest::ReadFile(name);
    // The first two cuts, 0 and 30 bytes, are shorter than the offset of 40 where the damage
    // starts, so they test short files. The third is cut and also has every 51st byte changed from
    // there on.
    for (size_t cut : {size_t{0}, size_t{30}, good.size() / 3}) {
        std::string bad = good.substr(0, cut);
        for (size_t i = 40; i < bad.size(); i += 51)
            bad[i] = static_cast<char>(bad[i] ^ 0x3C);
        enginetest::WriteFile(dir_ + "bad.mpg", bad);
        QffInfo info;
        MpgInfo(dir_ + "bad.mpg", info);
        // A file that MpgInfo already turns down needs no further test. Whatever it accepts must
        // go through opening and decoding, where both an error and a normal end are allowed, as
        // long as the program survives.
        if (!info.Image.Supported && !info.Sound.Supported)
            continue;
        MonCatchNext();
        MonitoredCatch("test", [&] {
            QMpgFile in;
            MpgOpen(in, dir_ + "bad.mpg", 0);
            try {
                Qimg image;
                for (LONG n = 1; n <= in.FrameCount; ++n)
                    MpgImgLoad(in, image, n, 2);
                ImgFree(image);
            } catch (...) {
                // The movie is closed on the way out, and the error is thrown on to
                // MonitoredCatch, which surrounds the whole attempt.
                MpgClose(in);
                throw;
            }
            MpgClose(in);
        });
        ErrClear();
    }
}

} // namespace
