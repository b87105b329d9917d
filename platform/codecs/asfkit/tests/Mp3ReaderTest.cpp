// The kit's MP3 reader on files of ffmpeg: frames and sizes as ffprobe
// lists them, the stream's format (padding, repeating sizes), decoding
// through the Audio Compression Manager against ffmpeg's own decoding,
// and files it must refuse.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codecs/asfkit/Mp3FileReader.h"
#include "platform/mm/Acm.h"
#include "tests/TestSupport.h"

namespace {

using namespace asfkit;

// Generates short audio files with ffmpeg and compares what Mp3FileReader reports with independent
// results. Make writes a file, PacketSizes asks ffprobe for its frame sizes, and ReadSizes
// collects the sizes from the reader, so most checks reduce to comparing two lists. Further tests
// decode the frames through the Audio Compression Manager and feed the reader files it must refuse
// or lose track of. SetUp must choose the folder and encoder before Make can run.
class Mp3Reader : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so no test starts with an empty
        // encoder name.
        if (!kntest::HaveTool("ffmpeg") || !kntest::HaveTool("ffprobe"))
            GTEST_SKIP() << "ffmpeg not installed";
        folder = kntest::ScratchFolder("mp3");
        encoder = HaveEncoder("libmp3lame") ? "libmp3lame" : "libshine";
    }
    static bool HaveEncoder(const std::string& name) {
        std::string out;
        kntest::RunTool({"ffmpeg", "-hide_banner", "-encoders"}, &out);
        // The spaces on both sides match the name as a whole word, not as part of a longer one.
        return out.find(" " + name + " ") != std::string::npos;
    }
    // An MP3 of a sine at the rate, with the options given.
    std::string Make(const std::string& name, int rate, int channels, const std::vector<std::string>& options,
                     bool tag = false, std::string input = "") {
        const std::string path = folder + "/" + name;
        if (input.empty())
            input = "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=1";
        // Without -write_xing 0 the file would start with an information frame that holds no
        // sound, which could upset the comparison of frame lists.
        std::vector<std::string> args = {
            "ffmpeg", "-v",    "error",       "-f", "lavfi", "-i", input, "-ac", std::to_string(channels),
            "-c:a",   encoder, "-write_xing", "0"};
        // A file without a tag begins directly with a frame header, which Probe requires.
        if (!tag)
            args.insert(args.end(), {"-id3v2_version", "0"});
        // The options must come before the output path, because ffmpeg applies them to the output
        // that follows.
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-y", path});
        EXPECT_EQ(kntest::RunTool(args), 0) << name;
        return path;
    }
    static std::vector<int> PacketSizes(const std::string& path) {
        std::string out;
        kntest::RunTool({"ffprobe", "-v", "error", "-show_entries", "packet=size", "-of", "csv=p=0", path},
                        &out);
        std::vector<int> sizes;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                sizes.push_back(std::stoi(line));
        return sizes;
    }
    // Reads from the reader's current position to the end of data, optionally joining the frames
    // into one byte run. Any other status is recorded as a failure and ends the loop, which could
    // otherwise repeat forever.
    static std::vector<int> ReadSizes(Mp3FileReader& r, std::vector<BYTE>* bytes = nullptr) {
        std::vector<int> sizes;
        // Big enough for any frame the header check accepts, so a short buffer cannot be the cause
        // of a failure.
        BYTE frame[kMp3LargestFrame];
        for (;;) {
            DWORD n = 0;
            const HRESULT hr = r.ReadFrame(frame, sizeof frame, &n);
            if (hr == MP3_END_OF_DATA)
                break;
            EXPECT_EQ(hr, 0);
            if (hr != 0)
                break;
            sizes.push_back(static_cast<int>(n));
            if (bytes)
                bytes->insert(bytes->end(), frame, frame + n);
        }
        return sizes;
    }
    std::string folder, encoder;
};

TEST_F(Mp3Reader, ConstantRateAt48kHzRepeatsOneFrameSize) {
    const std::string path = Make("cbr48.mp3", 48000, 2, {"-b:a", "128k"});
    MPEGLAYER3WAVEFORMAT probe{};
    ASSERT_EQ(Mp3FileReader::Probe(path, &probe), 0);
    EXPECT_EQ(probe.wfx.nSamplesPerSec, 48000u);
    // 128000 bits per second / 8 = 16000 bytes.
    EXPECT_EQ(probe.wfx.nAvgBytesPerSec, 16000u);
    // 144 * 128000 / 48000 = 384 exactly, so no frame needs a padding byte and all have one size.
    EXPECT_EQ(probe.nBlockSize, 384);
    Mp3FileReader r;
    ASSERT_EQ(r.Open(path), 0);
    ASSERT_EQ(r.Scan(false), 1);
    const MPEGLAYER3WAVEFORMAT* f = r.Format();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->wfx.wFormatTag, WAVE_FORMAT_MPEGLAYER3);
    EXPECT_EQ(f->wfx.nChannels, 2);
    EXPECT_EQ(f->wfx.nSamplesPerSec, 48000u);
    EXPECT_EQ(f->wfx.cbSize, 12);
    EXPECT_EQ(f->nFramesPerBlock, 1);
    EXPECT_EQ(f->nBlockSize, 384);
    EXPECT_EQ(f->fdwFlags, static_cast<DWORD>(MPEGLAYER3_FLAG_PADDING_OFF));
    // Scan returns the reader to the start, so this lists the whole file.
    EXPECT_EQ(ReadSizes(r), PacketSizes(path));
}

TEST_F(Mp3Reader, PaddingAt44kHzGivesAPatternOfTwoSizes) {
    const std::string path = Make("pad441.mp3", 44100, 1, {"-b:a", "32k"});
    const std::vector<int> sizes = PacketSizes(path);
    // Guards the use of the first two sizes below.
    ASSERT_GE(sizes.size(), 4u);
    Mp3FileReader r;
    ASSERT_EQ(r.Open(path), 0);
    ASSERT_EQ(r.Scan(false), 1);
    const MPEGLAYER3WAVEFORMAT* f = r.Format();
    ASSERT_NE(f, nullptr);
    // 144 * 32000 / 44100 is about 104.5, so padding mixes frames of 104 and 105 bytes. The reader
    // reports the repeating pair as one block whose size is the sum of both.
    EXPECT_EQ(f->nFramesPerBlock, 2);
    EXPECT_EQ(f->nBlockSize, sizes[0] + sizes[1]);
    EXPECT_EQ(f->fdwFlags, static_cast<DWORD>(MPEGLAYER3_FLAG_PADDING_ISO)); // it varies
    EXPECT_EQ(ReadSizes(r), sizes);
}

TEST_F(Mp3Reader, FramesLargerThanAKilobyteReadInAFullScan) {
    const std::string path = Make("hi.mp3", 44100, 2, {"-b:a", "320k"});
    const std::vector<int> sizes = PacketSizes(path);
    // 144 * 320000 / 44100 is about 1044.9, which makes frames of 1044 or 1045 bytes. The check
    // confirms that the file really exercises frames above 1024 bytes.
    ASSERT_GT(sizes.front(), 1024);
    Mp3FileReader r;
    ASSERT_EQ(r.Open(path), 0);
    ASSERT_EQ(r.Scan(true), 1);
    int64_t total = 0;
    for (int s : sizes)
        total += s;
    // After a full scan DataSize counts only bytes in frames, so it must equal the sum of the
    // packets.
    EXPECT_EQ(r.DataSize(), total);
    EXPECT_EQ(r.Format()->wfx.nAvgBytesPerSec, 40000u);
    EXPECT_EQ(ReadSizes(r), sizes);
}

TEST_F(Mp3Reader, VariableRateHasNoPatternAndDecodesAsFfmpegDoes) {
    // A sound that grows and gains a high tone halfway: frames of many sizes.
    const std::string path =
        Make("vbr.mp3", 44100, 2, {"-q:a", "2"}, false,
             "aevalsrc=sin(440*2*PI*t)*(t*t)+0.3*sin(3000*2*PI*t)*gt(t\\,0.5):s=44100:d=1");
    Mp3FileReader r;
    ASSERT_EQ(r.Open(path), 0);
    ASSERT_EQ(r.Scan(true), 1);
    MPEGLAYER3WAVEFORMAT format = *r.Format();
    // Sizes without a repeating pattern are described as one frame per block and a block size of
    // 1.
    EXPECT_EQ(format.nFramesPerBlock, 1);
    EXPECT_EQ(format.nBlockSize, 1);
    std::vector<BYTE> frames;
    EXPECT_EQ(ReadSizes(r, &frames), PacketSizes(path));

    // The frames decoded through the Audio Compression Manager.
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    // Only the format tag is fixed in the request; the manager fills in the other PCM fields.
    ASSERT_EQ(acmFormatSuggest(nullptr, &format.wfx, &pcm, sizeof pcm, ACM_FORMATSUGGESTF_WFORMATTAG), 0u);
    EXPECT_EQ(pcm.wBitsPerSample, 16);
    HACMSTREAM stream = nullptr;
    // Passing the embedded wfx works because cbSize tells the codec how many layer-3 bytes follow
    // it. The non-realtime flag lets a converter be used even if it cannot keep up with playback.
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &format.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME),
              0u);
    // 4 MiB is ample: one second of 16-bit stereo at 44100 Hz takes 176400 bytes.
    std::vector<BYTE> decoded(1 << 22);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = frames.data();
    h.cbSrcLength = static_cast<DWORD>(frames.size());
    h.pbDst = decoded.data();
    h.cbDstLength = static_cast<DWORD>(decoded.size());
    ASSERT_EQ(acmStreamPrepareHeader(stream, &h, 0), 0u);
    // The whole stream goes through in a single call, so it is both the first block and the last.
    ASSERT_EQ(acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END), 0u);
    acmStreamUnprepareHeader(stream, &h, 0);
    acmStreamClose(stream, 0);
    // Drops the unused tail so the sizes can be compared.
    decoded.resize(h.cbDstLengthUsed);
    std::string theirs;
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-"}, &theirs), 0);
    ASSERT_EQ(decoded.size(), theirs.size());
    int worst = 0;
    // Steps through 16-bit samples of two bytes; memcpy reads them without relying on alignment.
    for (size_t i = 0; i + 1 < decoded.size(); i += 2) {
        int16_t a, b;
        std::memcpy(&a, &decoded[i], 2);
        std::memcpy(&b, &theirs[i], 2);
        worst = std::max(worst, std::abs(a - b));
    }
    // Allows the two decoders to round a sample differently by one step.
    EXPECT_LE(worst, 1);
}

TEST_F(Mp3Reader, ATagInFrontIsRefusedAndARateChangeLosesSynchronisation) {
    const std::string tagged =
        Make("tagged.mp3", 44100, 2, {"-b:a", "128k", "-metadata", "title=A tag"}, true);
    EXPECT_EQ(Mp3FileReader::Probe(tagged, nullptr), MP3_INVALID_FILE);
    // This is Windows error 2, file not found, as an HRESULT.
    EXPECT_EQ(Mp3FileReader::Probe(folder + "/missing.mp3", nullptr), static_cast<HRESULT>(0x80070002));
    // A layer II file is not taken by the probe either.
    const std::string layer2 = folder + "/l2.mp2";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.2", "-c:a",
                               "mp2", "-y", layer2}),
              0);
    EXPECT_EQ(Mp3FileReader::Probe(layer2, nullptr), MP3_INVALID_FILE);

    // The files differ in sampling rate, one of the fields that must stay the same from frame to
    // frame.
    const std::string a = Make("a.mp3", 44100, 2, {"-b:a", "128k"});
    const std::string b = Make("b.mp3", 48000, 2, {"-b:a", "128k"});
    std::ifstream ia(a, std::ios::binary), ib(b, std::ios::binary);
    std::vector<char> joined((std::istreambuf_iterator<char>(ia)), {});
    joined.insert(joined.end(), std::istreambuf_iterator<char>(ib), {});
    // The temporary stream closes at the end of this statement, so the data is on disk before
    // Open.
    std::ofstream(folder + "/joined.mp3", std::ios::binary).write(joined.data(), joined.size());
    Mp3FileReader r;
    ASSERT_EQ(r.Open(folder + "/joined.mp3"), 0);
    BYTE frame[kMp3LargestFrame];
    HRESULT hr = 0;
    int frames = 0;
    // The cap of 1000 frames ends the loop even if synchronisation is never lost.
    while (hr == 0 && frames < 1000) {
        DWORD n = 0;
        hr = r.ReadFrame(frame, sizeof frame, &n);
        frames += hr == 0;
    }
    EXPECT_EQ(hr, MP3_SYNC_LOST);
    // A frame is accepted only if the next header agrees with it. The last frame of the first file
    // is followed by a 48000 Hz header, so it is not delivered and the count is one short.
    EXPECT_EQ(frames + 1, static_cast<int>(PacketSizes(a).size()));
    // No scan has run, so no format was built.
    EXPECT_EQ(r.Format(), nullptr);
    // A frame larger than the buffer fails and is skipped.
    Mp3FileReader small;
    ASSERT_EQ(small.Open(a), 0);
    DWORD n = 0;
    // At 128 kbit/s and 44100 Hz a frame has 417 or 418 bytes, well over the 100 offered.
    EXPECT_EQ(small.ReadFrame(frame, 100, &n), MP3_INSUFFICIENT_BUFFER);
}

} // namespace
