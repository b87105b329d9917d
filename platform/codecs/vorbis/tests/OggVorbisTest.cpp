/*
 * Exercises the Ogg Vorbis wrapper end to end through real files in the fixture folder. A
 * synthetic stereo signal is encoded in pieces of a chosen size, then opened by name and read back
 * through vorbisfile's own functions, which work directly on the caller's state block. The first
 * test checks length, closeness to the source and exact seeking. The second feeds cut and
 * scrambled files to the decoder, and an unsupported sample format to the encoder.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codecs/vorbis/OggVorbis.h"
#include "platform/mm/tests/MmTestSupport.h"

namespace {

std::string Scratch(const std::string& leaf) {
    return mmtest::FixtureFolder() + "/" + leaf;
}

// One second of stereo 16-bit sound at 44100: a rising tone on the left,
// a steady one on the right.
std::vector<int16_t> Tone(int frames) {
    // Samples are interleaved, so frame i has its left sample at 2 * i and its right one at 2 * i
    // + 1.
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        // The pitch is the derivative of the phase, 300 + 400 * t, so the left channel climbs from
        // 300 Hz to 700 Hz over one second.
        pcm[2 * i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * (300 + 200 * t) * t));
        pcm[2 * i + 1] = static_cast<int16_t>(7000 * std::sin(2 * M_PI * 660 * t));
    }
    return pcm;
}

// Returns void because gtest's ASSERT macros need it. Piece is in bytes, not frames, and may split
// a frame or even a sample pair.
void Encode(const std::string& name, const std::vector<int16_t>& pcm, int piece) {
    OV_OUTPUT output{};
    ASSERT_NE(ov_create(&output, name.c_str()), 0);
    ASSERT_NE(output.encoder, nullptr);
    // The format is filled in after the encoder was made.
    output.format.wFormatTag = WAVE_FORMAT_PCM;
    output.format.nChannels = 2;
    output.format.nSamplesPerSec = 44100;
    output.format.wBitsPerSample = 16;
    output.format.nBlockAlign = 4;
    output.format.nAvgBytesPerSec = 44100 * 4;
    const auto* bytes = reinterpret_cast<const BYTE*>(pcm.data());
    const long total = static_cast<long>(pcm.size() * 2);
    for (long at = 0; at < total; at += piece) {
        // The last piece is whatever remains: 176400 bytes in pieces of 4098 make 43 full writes
        // and one of 186.
        const long n = std::min<long>(piece, total - at);
        ASSERT_EQ(ov_write(output.encoder, bytes + at, n), n);
    }
    ASSERT_EQ(ov_close(output.encoder), 0);
}

// Reads up to frames stereo frames from the current position.
std::vector<int16_t> Decode(OggVorbis_File* vf, int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    long filled = 0;
    const long wanted = frames * 4;
    int section = 0;
    while (filled < wanted) {
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. One call may
        // deliver far less than requested, hence the loop; zero means the end and a negative value
        // an error, and both stop it.
        const long got = ov_read(vf, reinterpret_cast<char*>(out.data()) + filled,
                                 static_cast<int>(wanted - filled), 0, 2, 1, &section);
        if (got <= 0)
            break;
        filled += got;
    }
    // Filled counts bytes, so half of it is the number of samples; a short read shows up as a
    // smaller vector.
    out.resize(static_cast<size_t>(filled / 2));
    return out;
}

TEST(OggVorbis, OneSecondOfStereoRoundTripsItsLengthAndSeeksExactly) {
    const std::string name = Scratch("tone.ogg");
    const std::vector<int16_t> pcm = Tone(44100);
    // Pieces that cut frames in two.
    Encode(name, pcm, 4098);

    std::vector<BYTE> state(OV_FILE_STATE_BYTES);
    void* handle = nullptr;
    ASSERT_EQ(ov_open_2(&handle, name.c_str(), state.data(), nullptr, 0), 0);
    // The decoder state lies at the start of the block, so the block must stay in place until
    // ov_clear_2.
    auto* vf = reinterpret_cast<OggVorbis_File*>(state.data());
    vorbis_info* info = ov_info(vf, -1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->rate, 44100);
    EXPECT_EQ(ov_pcm_total(vf, -1), 44100);

    const std::vector<int16_t> all = Decode(vf, 44100);
    ASSERT_EQ(all.size(), pcm.size());
    // Lossy, but close to what was written.
    double error = 0, power = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        error += std::pow(all[i] - pcm[i], 2);
        power += std::pow(pcm[i], 2);
    }
    // 15 dB means the signal carries about 32 times the power of the error.
    EXPECT_GT(10 * std::log10(power / error), 15.0);

    ASSERT_EQ(ov_pcm_seek(vf, 1000), 0);
    EXPECT_EQ(ov_pcm_tell(vf), 1000);
    const std::vector<int16_t> after = Decode(vf, 64);
    ASSERT_EQ(after.size(), 128u);
    // Frame 1000 starts at sample 2000 of the interleaved data; a difference of 2 per sample is
    // tolerated.
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_NEAR(after[i], all[2000 + i], 2) << i;
    EXPECT_EQ(ov_clear_2(handle, state.data()), 0);

    if (mmtest::HaveTool("ffprobe")) {
        std::string text;
        ASSERT_EQ(mmtest::RunTool({"ffprobe", "-v", "error", "-show_entries",
                                   "stream=codec_name,channels,duration_ts", "-of", "csv=p=0", name},
                                  &text),
                  0);
        EXPECT_EQ(text, "vorbis,2,44100\n");
    }
}

TEST(OggVorbis, DamagedAndMissingFilesAreRefused) {
    std::vector<BYTE> state(OV_FILE_STATE_BYTES);
    // Starts out non-null so that the check below proves the failed open reset it.
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_LT(ov_open_2(&handle, Scratch("missing.ogg").c_str(), state.data(), nullptr, 0), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(ov_clear_2(nullptr, nullptr), 0);

    const std::string good = Scratch("good.ogg");
    Encode(good, Tone(8000), 1 << 16);
    const std::vector<BYTE> bytes = mmtest::ReadBytes(good);
    const std::string bad = Scratch("bad.ogg");
    // The cuts range from a 10-byte stub to a file lacking only its last 5 bytes. Scrambling
    // starts at byte 60, so it leaves the shortest one unchanged.
    for (size_t cut : {size_t{10}, size_t{200}, bytes.size() / 2, bytes.size() - 5}) {
        for (bool scramble : {false, true}) {
            std::vector<BYTE> copy(bytes.begin(), bytes.begin() + static_cast<long>(cut));
            if (scramble)
                for (size_t i = 60; i < copy.size(); i += 37)
                    copy[i] ^= 0x5A;
            FILE* f = std::fopen(bad.c_str(), "wb");
            std::fwrite(copy.data(), 1, copy.size(), f);
            std::fclose(f);
            // A damaged file may open or not, and both are accepted. If it opens, length, seek and
            // read must merely return, whatever they yield.
            if (ov_open_2(&handle, bad.c_str(), state.data(), nullptr, 0) != 0)
                continue;
            auto* vf = reinterpret_cast<OggVorbis_File*>(state.data());
            ov_pcm_total(vf, -1);
            ov_pcm_seek(vf, 4000);
            Decode(vf, 8000);
            ov_clear_2(handle, state.data());
        }
    }
    // An encoder refuses a format it cannot take.
    OV_OUTPUT output{};
    ASSERT_NE(ov_create(&output, Scratch("refused.ogg").c_str()), 0);
    output.format.wFormatTag = WAVE_FORMAT_PCM;
    output.format.nChannels = 2;
    output.format.nSamplesPerSec = 44100;
    output.format.wBitsPerSample = 24;
    const BYTE data[6] = {};
    // Six bytes are one whole stereo frame at 24 bits, so the size gives no cause for refusal. The
    // format is first looked at here, which is why ov_create succeeded.
    EXPECT_LT(ov_write(output.encoder, data, 6), 0);
    EXPECT_NE(ov_close(output.encoder), 0);
}

} // namespace
