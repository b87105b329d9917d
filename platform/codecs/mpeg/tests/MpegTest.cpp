/*
 * Runs the MPEG encoders, decoders and multiplexer against each other through files in the fixture
 * folder. Synthetic pictures and a sine tone are encoded, then read back and checked for counts,
 * stream properties, picture quality and seeking; damaged copies must end in reported errors. The
 * tests share two globals: gFrames, which EncodeVideo refills and the encoder reads through
 * Lookup, and gErrors, to which the installed error hooks append. A test that counts messages
 * therefore clears gErrors first. Checks with ffprobe and ffmpeg run only where those tools are
 * installed.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codecs/mpeg/MpaDec.h"
#include "platform/codecs/mpeg/MpaEnc.h"
#include "platform/codecs/mpeg/MpgMplex.h"
#include "platform/codecs/mpeg/MpvDec.h"
#include "platform/codecs/mpeg/MpvEnc.h"
#include "platform/mm/tests/MmTestSupport.h"

namespace {

std::string Scratch(const std::string& leaf) {
    return mmtest::FixtureFolder() + "/" + leaf;
}

std::vector<std::string> gErrors;
// Copies the text into a string, so the message need not outlive the call.
void Record(const char* message) {
    gErrors.push_back(message);
}

// Frames for the encoder: a moving picture with a number-dependent band.
constexpr int kWidth = 96, kHeight = 64;
// Indexed from 0 like the encoder's frame numbers. The pictures stay after encoding, so a test can
// compare decoded frames with their sources.
std::vector<std::vector<BYTE>> gFrames;

// Builds picture n so that neighbouring frames differ and a frame decoded out of place shows up in
// the comparison.
std::vector<BYTE> Picture(int n) {
    std::vector<BYTE> p(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            BYTE* q = &p[(static_cast<size_t>(y) * kWidth + x) * 3];
            // Stays within 28 to 228, so the cast never wraps. The wave moves 3 pixels to the left
            // per frame.
            q[0] = static_cast<BYTE>(128 + 100 * std::sin((x + 3 * n) / 8.0));
            // Runs from 40 in the top row to 166 in row 63, so a picture turned upside down would
            // not match.
            q[1] = static_cast<BYTE>(40 + 2 * y);
            // Bands 8 pixels wide with the values 0, 60, 120 and 180: x = 16 in picture 1 gives (2
            // + 1) % 4 * 60 = 180. The bands repeat after 4 pictures, but the blue wave has then
            // moved on by 12 pixels.
            q[2] = static_cast<BYTE>((x / 8 + n) % 4 * 60);
        }
    return p;
}

// Hands out a pointer into gFrames, which must not change while an encoder is pulling pictures. A
// number outside the list gives null, which PutMPEGFrame reports as a missing frame.
void Lookup(int frame, BYTE** pixels) {
    *pixels = frame >= 0 && static_cast<size_t>(frame) < gFrames.size()
                  ? gFrames[static_cast<size_t>(frame)].data()
                  : nullptr;
}

// Peak signal-to-noise ratio in decibels over all bytes; b must be at least as long as a. If every
// byte is off by 1, the mean square error is 1 and the result about 48.1.
double Psnr(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::pow(a[i] - b[i], 2);
    // Equal pictures would divide by zero, so they count as 100.
    return sum == 0 ? 100 : 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

// Writes pictures 0 to frames - 1 as a video stream and leaves Lookup and Record installed in the
// encoder module.
void EncodeVideo(const std::string& name, int frames, int mpeg1) {
    gFrames.clear();
    for (int n = 0; n < frames; ++n)
        gFrames.push_back(Picture(n));
    mpvenc::GetImgPtrFuncSet(Lookup);
    mpvenc::EncErrorFuncSet(Record);
    // Rate code 1 is 24000/1001 frames per second, and 1125 x 1024 makes 1152000 bits per second.
    MPEGENCPARAMS params{1, mpeg1, kWidth, kHeight, 1, 1125.0 * 1024};
    void* encoder = nullptr;
    ASSERT_NE(mpvenc::CreateMPEG(&encoder, name.c_str(), &params), 0)
        << (gErrors.empty() ? "" : gErrors.back());
    ASSERT_NE(mpvenc::SetNumFramesMPEG(encoder, frames), 0);
    for (int n = 0; n < frames; ++n)
        ASSERT_NE(mpvenc::PutMPEGFrame(encoder), 0) << n;
    ASSERT_NE(mpvenc::CloseMPEGEnc(encoder), 0);
}

std::vector<BYTE> Silence;

// Encodes a 440 Hz tone, the same in both channels. The samples argument counts per channel, so
// the interleaved buffer holds twice as many values.
void EncodeAudio(const std::string& name, int samples) {
    mpaenc::MOSLErrorFuncSet(Record);
    std::vector<BYTE> state(MPA_ENC_STATE_BYTES);
    const int params[6] = {2, 44100, 0, 2, 0, 160};
    ASSERT_NE(mpaenc::MPACreate(state.data(), name.c_str(), params), 0);
    std::vector<int16_t> pcm(static_cast<size_t>(samples) * 2);
    for (int i = 0; i < samples; ++i)
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / 44100));
    // Blocks of 1000 samples do not line up with the 1152-sample frames, so frames have to be put
    // together across calls. For 44100 samples this makes 44 full blocks and a last one of 100.
    for (int at = 0; at < samples; at += 1000)
        ASSERT_NE(mpaenc::MPASave(state.data(), reinterpret_cast<BYTE*>(pcm.data() + 2 * at),
                                  std::min(1000, samples - at)),
                  0);
    ASSERT_NE(mpaenc::MPAClose(state.data()), 0);
}

// Twenty pictures run past the default group of 15, so the stream holds more than one group.
TEST(Mpeg, EncodedVideoDecodesWithItsFrameCountAndRate) {
    const std::string name = Scratch("video.m1v");
    EncodeVideo(name, 20, 1);
    mpvdec::MOSLErrorFuncSet(Record);
    int width = 0, height = 0, frames = 0, code = 0, rate = 0, mpeg2 = -1, audio = -1;
    ASSERT_NE(mpvdec::GetMPEGInfo(name.c_str(), &width, &height, &frames, &code, &rate, &mpeg2, &audio), 0);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(frames, 20);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(mpeg2, 0);
    EXPECT_EQ(audio, 0);
    BYTE record[4] = {};
    ASSERT_NE(mpvdec::OpenMPEG(record, name.c_str(), 0), 0);
    std::vector<BYTE> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int n = 0; n < 20; ++n) {
        ASSERT_NE(mpvdec::GetMPEGFrame(record, pixels.data()), 0) << n;
        // The coding loses detail, so closeness is tested rather than equality. 25 dB corresponds
        // to a root mean square error of about 14 levels.
        EXPECT_GT(Psnr(pixels, gFrames[static_cast<size_t>(n)]), 25.0) << n;
    }
    // Reading past the last frame must fail and call the hook exactly once; messages from earlier
    // steps would spoil the count.
    gErrors.clear();
    EXPECT_EQ(mpvdec::GetMPEGFrame(record, pixels.data()), 0);
    EXPECT_EQ(gErrors.size(), 1u);
    EXPECT_NE(mpvdec::CloseMPEG(record), 0);

    // An independent decoder counts the frames and confirms the size and the rate of code 1.
    if (mmtest::HaveTool("ffprobe")) {
        std::string text;
        mmtest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                         "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "csv=p=0",
                         name},
                        &text);
        EXPECT_EQ(text, "mpeg1video,96,64,24000/1001,20\n");
    }
}

// Random access to frame 100 of 200 gives the picture sequential reading
// gives, for our files and for files with B pictures and open groups.
class MpegSeek : public ::testing::TestWithParam<bool> {};

TEST_P(MpegSeek, RandomAccessMatchesSequentialReading) {
    std::string name;
    if (GetParam()) {
        if (!mmtest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg not installed";
        name = Scratch("bframes.mpg");
        // 25 frames per second for 8 seconds give 200 frames, as many as the other branch makes.
        // Clearing the cgop flag allows open groups, whose first B pictures may refer to the group
        // before.
        ASSERT_EQ(mmtest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=96x64:rate=25:duration=8", "-c:v", "mpeg2video", "-bf", "2",
                                   "-g", "12", "-flags", "-cgop", "-f", "vob", name}),
                  0);
    } else {
        name = Scratch("ours.m1v");
        EncodeVideo(name, 200, 1);
    }
    int frames = 0;
    ASSERT_NE(
        mpvdec::GetMPEGInfo(name.c_str(), nullptr, nullptr, &frames, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(frames, 200);
    BYTE record[4] = {};
    ASSERT_NE(mpvdec::OpenMPEG(record, name.c_str(), 0), 0);
    // Entry n holds frame n + 1, because the decoder numbers frames from 1.
    std::vector<std::vector<BYTE>> sequential(frames,
                                              std::vector<BYTE>(static_cast<size_t>(kWidth) * kHeight * 3));
    for (int n = 0; n < frames; ++n)
        ASSERT_NE(mpvdec::GetMPEGFrame(record, sequential[static_cast<size_t>(n)].data()), 0) << n;
    std::vector<BYTE> pixels(sequential[0].size());
    // Mixes jumps back and forward, both ends of the stream and direct neighbours. With groups of
    // 15, as in our own file, frame 150 ends a group and 151 starts the next.
    for (int n : {100, 1, 200, 37, 38, 99, 150, 151}) {
        ASSERT_NE(mpvdec::SeekMPEG(record, n), 0);
        ASSERT_NE(mpvdec::GetMPEGFrame(record, pixels.data()), 0) << n;
        // Both passes decode the same data with the same decoder, so the bytes must be equal, not
        // just close.
        EXPECT_EQ(pixels, sequential[static_cast<size_t>(n - 1)]) << "frame " << n;
    }
    gErrors.clear();
    // One past the last frame must be refused with a single message.
    EXPECT_EQ(mpvdec::SeekMPEG(record, 201), 0);
    EXPECT_EQ(gErrors.size(), 1u);
    mpvdec::CloseMPEG(record);
}

// Names the two cases in the test output instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Files, MpegSeek, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BPictures" : "OurEncoder"; });

TEST(Mpeg, AudioAndSystemStreams) {
    const std::string audio = Scratch("audio.mp2");
    EncodeAudio(audio, 44100);
    MPAINFO info{};
    mpadec::MOSLErrorFuncSet(Record);
    ASSERT_NE(mpadec::GetMPAInfo(audio.c_str(), &info), 0);
    EXPECT_EQ(info.sampleRate, 44100.0);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.layer, 2);
    EXPECT_EQ(info.version, 1);
    EXPECT_EQ(info.samplesPerFrame, 1152);
    // Rounded up, since the last frame is only partly filled: 45251 / 1152 gives 39.
    EXPECT_EQ(info.frames, (44100 + 1151) / 1152);
    EXPECT_EQ(info.kbps, 160);

    std::vector<BYTE> state(MPA_STATE_BYTES);
    ASSERT_NE(mpadec::OpenMPA(state.data(), audio.c_str()), 0);
    std::vector<int16_t> all(static_cast<size_t>(info.totalSamples) * 2);
    int decoded = 0;
    ASSERT_NE(
        mpadec::GetMPAData(state.data(), reinterpret_cast<BYTE*>(all.data()), info.totalSamples, &decoded),
        0);
    EXPECT_EQ(decoded, info.totalSamples);
    // Seeking to a frame gives what sequential decoding gave there.
    ASSERT_NE(mpadec::SeekMPA(state.data(), 10), 0);
    std::vector<int16_t> piece(2 * 100);
    ASSERT_NE(mpadec::GetMPAData(state.data(), reinterpret_cast<BYTE*>(piece.data()), 100, &decoded), 0);
    ASSERT_EQ(decoded, 100);
    for (int i = 0; i < 200; ++i)
        EXPECT_NEAR(piece[i], all[static_cast<size_t>(10 * 1152 * 2 + i)], 1) << i;
    mpadec::CloseMPA(state.data());

    const std::string video = Scratch("mux.m1v");
    EncodeVideo(video, 25, 1);
    const std::string system = Scratch("system.mpg");
    mplex::MOSLErrorFuncSet(Record);
    // Joins about 1.04 seconds of video and one second of audio. Both info functions must then
    // find in the system stream the same frame counts as in the separate files.
    ASSERT_NE(mplex::MPlexMPEG(system.c_str(), video.c_str(), audio.c_str()), 0);
    int frames = 0, hasAudio = 0;
    ASSERT_NE(
        mpvdec::GetMPEGInfo(system.c_str(), nullptr, nullptr, &frames, nullptr, nullptr, nullptr, &hasAudio),
        0);
    EXPECT_EQ(frames, 25);
    EXPECT_EQ(hasAudio, 1);
    ASSERT_NE(mpadec::GetMPAInfo(system.c_str(), &info), 0);
    EXPECT_EQ(info.frames, (44100 + 1151) / 1152);
    if (mmtest::HaveTool("ffprobe")) {
        std::string text;
        mmtest::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name:format=format_name",
                         "-of", "csv=p=0", system},
                        &text);
        EXPECT_EQ(text, "mpeg1video\nmp2\nmpeg\n");
    }
}

// Writes cut and scrambled copies of a good stream and reads each one to the end. A copy may still
// open; what counts is that failures are reported and the calls return.
TEST(Mpeg, DamagedFilesReportThroughTheHook) {
    const std::string good = Scratch("good.m1v");
    EncodeVideo(good, 12, 1);
    const std::vector<BYTE> bytes = mmtest::ReadBytes(good);
    mpvdec::MOSLErrorFuncSet(Record);
    mpadec::MOSLErrorFuncSet(Record);
    const std::string bad = Scratch("bad.mpg");
    // Covers an empty file, one cut after 20 bytes, a third of the stream, and one that lacks 3 of
    // the 4 bytes of the sequence end code.
    for (size_t cut : {size_t{0}, size_t{20}, bytes.size() / 3, bytes.size() - 3}) {
        for (bool scramble : {false, true}) {
            std::vector<BYTE> copy(bytes.begin(), bytes.begin() + static_cast<long>(cut));
            // Changes every 29th byte from offset 30 on and leaves the first 30 alone, so longer
            // copies keep their start and break further in.
            if (scramble)
                for (size_t i = 30; i < copy.size(); i += 29)
                    copy[i] ^= 0xA5;
            FILE* f = std::fopen(bad.c_str(), "wb");
            if (!copy.empty())
                std::fwrite(copy.data(), 1, copy.size(), f);
            std::fclose(f);
            gErrors.clear();
            int frames = 0;
            if (!mpvdec::GetMPEGInfo(bad.c_str(), nullptr, nullptr, &frames, nullptr, nullptr, nullptr,
                                     nullptr)) {
                EXPECT_FALSE(gErrors.empty());
            } else {
                BYTE record[4] = {};
                if (mpvdec::OpenMPEG(record, bad.c_str(), 0)) {
                    std::vector<BYTE> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
                    for (int n = 0; n < frames; ++n) {
                        // A damaged picture may still decode; only a refusal needs a message.
                        if (!mpvdec::GetMPEGFrame(record, pixels.data())) {
                            EXPECT_FALSE(gErrors.empty());
                        }
                    }
                    // The results are ignored on purpose, as either outcome is acceptable for a
                    // damaged file.
                    mpvdec::SeekMPEG(record, frames);
                    mpvdec::GetMPEGFrame(record, pixels.data());
                    mpvdec::CloseMPEG(record);
                }
            }
            MPAINFO info{};
            gErrors.clear();
            // None of the copies holds an audio stream, so this must fail each time, with one
            // message.
            EXPECT_EQ(mpadec::GetMPAInfo(bad.c_str(), &info), 0);
            EXPECT_EQ(gErrors.size(), 1u);
        }
    }
}

} // namespace
