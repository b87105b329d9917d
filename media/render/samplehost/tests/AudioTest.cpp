// The engine's sound against sox: two tones, one faded in, one at a lower
// level and faded out, mixed as `sox -m` mixes the same effects; a block
// stitched across the ends of segments; and a block read backwards.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/render/renderhost/RenderEngine.h"
#include "media/render/samplehost/SampleHost.h"
#include "tests/TestSupport.h"

using namespace kvsample;

namespace {

constexpr int kSampleRate = 48000;

// The 16-bit samples of a WAV file's data chunk.
std::vector<int16_t> Samples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> out;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            size = uint32_t(std::min<size_t>(size, bytes.size() - at - 8));
            out.resize(size / 2);
            std::memcpy(out.data(), bytes.data() + at + 8, out.size() * 2);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kntest::HaveTool("sox"))
            GTEST_SKIP() << "sox is missing";
        dir = kntest::ScratchFolder("sound");
        host = std::make_unique<SampleHost>(32, 24, 25000);
        ASSERT_TRUE(host->StartEngine());
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = kSampleRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = kSampleRate * 4;
    }
    std::string Tone(const std::string& name, int frequency, double seconds) {
        std::string path = dir + "/" + name + ".wav";
        EXPECT_EQ(kntest::RunTool({"sox", "-D", "-n", "-r", std::to_string(kSampleRate), "-c", "2", "-b", "16", path,
                                   "synth", std::to_string(seconds), "sine", std::to_string(frequency), "vol",
                                   "0.45"}),
                  0);
        return path;
    }
    // Samples [first, first + count) of the timeline's mix, read in blocks.
    std::vector<int16_t> Mix(int first, int count, int block, int reverse = 0) {
        DSGA r{};
        r.dwSize = kDSGASize;
        r.nProject = host->Project();
        r.pFormat = &format;
        r.nFrameRate = host->FrameRate();
        r.dwSelection = DSSEL_ALL;
        void* audio = nullptr;
        EXPECT_EQ(zrGetAudioBegin(&audio, &r), 1);
        std::vector<int16_t> out;
        for (int at = first; at < first + count; at += block) {
            const int n = std::min(block, first + count - at);
            unsigned char* data = nullptr;
            EXPECT_EQ(zrGetAudio(audio, at, n, &data, reverse), 1) << at;
            if (!data)
                break;
            const auto* s = reinterpret_cast<const int16_t*>(data);
            out.insert(out.end(), s, s + 2 * n);
        }
        zrGetAudioEnd(audio);
        return out;
    }
    std::string dir;
    std::unique_ptr<SampleHost> host;
    WAVEFORMATEX format{};
};

TEST_F(AudioTest, FadesAndLevelsMixAsSoxMixesThem) {
    const int s = kTicksPerSecond;
    const std::string a = Tone("a", 440, 2), b = Tone("b", 660, 2);
    AudioItem first;
    first.track = 1;
    first.end = 2 * s;
    first.file = a;
    first.points = {{0, 0}, {s, 1000}}; // fade in over the first second
    host->AddAudio(first);
    AudioItem second;
    second.track = 2;
    second.end = 2 * s;
    second.file = b;
    second.level = 500;
    second.points = {{s, 1000}, {2 * s, 0}}; // fade out over the second second
    host->AddAudio(second);

    const std::string fa = dir + "/fa.wav", vb = dir + "/vb.wav", mix = dir + "/mix.wav";
    ASSERT_EQ(kntest::RunTool({"sox", "-D", a, fa, "fade", "t", "1"}), 0);
    ASSERT_EQ(kntest::RunTool({"sox", "-D", b, vb, "vol", "0.5", "fade", "t", "0", "2", "1"}), 0);
    ASSERT_EQ(kntest::RunTool({"sox", "-D", "-m", "-v", "1", fa, "-v", "1", vb, mix}), 0);
    std::vector<int16_t> want = Samples(mix);
    ASSERT_EQ(want.size(), size_t(2 * 2 * kSampleRate));

    std::vector<int16_t> got = Mix(0, 2 * kSampleRate, 4800);
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (std::abs(got[i] - want[i]) > worst) {
            worst = std::abs(got[i] - want[i]);
            at = i;
        }
    EXPECT_LE(worst, 1) << "at sample " << at / 2 << ": engine " << got[at] << ", sox " << want[at];
}

TEST_F(AudioTest, AReversedBlockHoldsTheSamplesBackwardsAlsoAcrossSegmentEnds) {
    const int s = kTicksPerSecond;
    const std::string a = Tone("ra", 440, 1), b = Tone("rb", 550, 1);
    // Three segments: a alone, a with b, b alone (ends at 0.4 s and 0.6 s).
    AudioItem first;
    first.track = 1;
    first.end = s * 6 / 10;
    first.file = a;
    host->AddAudio(first);
    AudioItem second;
    second.track = 2;
    second.start = s * 4 / 10;
    second.end = s;
    second.file = b;
    host->AddAudio(second);
    // Across both ends the block is stitched from three reads; it holds the
    // samples that blocks ending on the segment ends give.
    EXPECT_EQ(Mix(19000, 10000, 10000), Mix(19000, 10000, 100));
    for (int start : {1000, 19000}) { // inside a segment, and across both ends
        std::vector<int16_t> forward = Mix(start, 10000, 10000), backward = Mix(start, 10000, 10000, 1);
        ASSERT_EQ(forward.size(), backward.size());
        for (size_t i = 0; i < forward.size() / 2; ++i) {
            const size_t j = forward.size() / 2 - 1 - i;
            ASSERT_EQ(backward[2 * i], forward[2 * j]) << start << " sample " << i;
            ASSERT_EQ(backward[2 * i + 1], forward[2 * j + 1]) << start << " sample " << i;
        }
    }
}

} // namespace
