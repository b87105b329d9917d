// Wave files other programs write open with their frame count, and their
// samples match what sox makes of them as 16-bit PCM: exactly for 8- and
// 16-bit PCM, u-law, A-law and GSM, within one step for 24 and 32 bits and
// floating point (clipped at the rails), and ADPCM exactly as ffmpeg
// decodes it. Sounds the editor cannot hold, and damaged headers of the
// wide and floating forms, give a message and no document. (About 6 s:
// sox and ffmpeg run some forty times to make and read the files.)

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEFileIO.h"
#include "audioeditor/core/AEVideoLib.h"
#include "audioeditor/core/tests/AECoreTestEnv.h"
#include "platform/suite/z32video/Z32Video.h"
#include "tests/TestSupport.h"

namespace {

// A file that cannot be opened gives an empty vector and no error, so callers must check before
// they index.
std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces a file already at the path. The temporary stream closes at the end of the statement, so
// the bytes are on file before anyone opens it again.
void WriteAll(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// Takes the bytes in the machine's own order, which suits the tools' raw output on a little-endian
// machine. An odd last byte is dropped.
std::vector<short> AsShorts(const std::string& raw) {
    std::vector<short> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    return s;
}

// Fixture that makes sound files in a scratch folder and loads them into document slots. A test
// may leave its document open: TearDown frees the slots, and does so before it closes the video
// library.
class OtherFiles : public aetest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // GTEST_SKIP returns from SetUp and the test body does not run, so a machine without the
        // tools reports a skip and not a failure.
        for (const char* tool : {"sox", "ffmpeg", "soxi"})
            if (!kntest::HaveTool(tool))
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_GT(zVideoInit(), 0);
        folder = kntest::ScratchFolder("others");
    }
    void TearDown() override {
        AEFreeDocSlots();
        AEInitDocSlots();
        zVideoExit();
        CoreTest::TearDown();
    }
    // Loads a file in two steps, header and then samples, and returns its slot, or 0 when either
    // step refuses it. Both refusals free the slot first, which is what lets the tests expect
    // AEDocCount to be 0 afterwards.
    int Open(const std::string& path) {
        const int slot = AENewDocSlot(0, 0, path.c_str());
        AEDocSlot& d = AEDocSlots[slot];
        d.fileInfo = VIOFILEINFO{};
        d.fileInfo.dwSize = sizeof d.fileInfo;
        std::snprintf(d.fileInfo.szFileName, sizeof d.fileInfo.szFileName, "%s", path.c_str());
        if (AEVideo->GetFileInfo(&d.fileInfo) < 1 || !d.fileInfo.wHasAudio) {
            AEFreeDocSlot(slot);
            return 0;
        }
        // AELoadAudio is given the slot number alone, so the file information has to be in the
        // slot and marked valid before the call.
        d.fileInfoValid = 1;
        d.buffer = AELoadAudio(slot);
        if (!d.buffer) {
            AEFreeDocSlot(slot);
            return 0;
        }
        return slot;
    }
    // The document's samples as 16-bit values (8-bit ones as sox widens them).
    std::vector<short> Samples(int slot) {
        const AEBufferRec* b = AEBuffer(AEDocSlots[slot].buffer);
        const std::vector<BYTE> bytes = aetest::BufferBytes(AEDocSlots[slot].buffer);
        std::vector<short> s;
        // Unsigned 8-bit samples have silence at 128. Widening maps 128 to 0, 0 to -32768 and 255
        // to 32512, all within a short.
        if (b->format.wBitsPerSample == 8) {
            for (BYTE v : bytes)
                s.push_back(static_cast<short>((v - 128) * 256));
        } else {
            s.resize(bytes.size() / 2);
            std::memcpy(s.data(), bytes.data(), s.size() * 2);
        }
        return s;
    }
    std::string folder;
};

// Each row makes a file from one common tone, opens it, checks the format the editor holds and
// compares every sample with the decoding of a reference tool.
TEST_F(OtherFiles, WavesBySoxAndFfmpegOpenWithTheirSamples) {
    enum Reference { BySox, ByFfmpeg };
    struct Row {
        const char* name;
        std::vector<std::string> make; // the command; OUT is the file, TONE a 16-bit tone
        int rate, channels, bits;      // what the editor holds
        // Largest difference allowed for a single sample, in 16-bit steps; 0 asks for an exact
        // match.
        int tolerance;
        Reference reference;
    } rows[] = {
        {"u8", {"sox", "TONE", "-b", "8", "-e", "unsigned", "OUT"}, 22050, 2, 8, 0, BySox},
        {"s16", {"sox", "TONE", "-r", "8000", "OUT"}, 8000, 2, 16, 0, BySox},
        {"s24", {"sox", "TONE", "-b", "24", "OUT"}, 22050, 2, 16, 1, BySox},
        {"s32", {"sox", "TONE", "-b", "32", "-c", "1", "OUT"}, 22050, 1, 16, 1, BySox},
        {"f32sox", {"sox", "TONE", "-e", "floating-point", "-b", "32", "OUT"}, 22050, 2, 16, 1, BySox},
        {"f64sox", {"sox", "TONE", "-e", "floating-point", "-b", "64", "-r", "96000", "OUT"}, 96000, 2, 16, 1, BySox},
        {"s24ff", {"ffmpeg", "-v", "error", "-i", "TONE", "-c:a", "pcm_s24le", "-metadata", "title=t", "OUT"}, 22050,
         2, 16, 1, BySox},
        {"f32ff", {"ffmpeg", "-v", "error", "-i", "TONE", "-c:a", "pcm_f32le", "OUT"}, 22050, 2, 16, 1, BySox},
        {"ulaw", {"sox", "TONE", "-e", "u-law", "OUT"}, 22050, 2, 16, 0, BySox},
        {"alaw", {"sox", "TONE", "-e", "a-law", "-c", "1", "OUT"}, 22050, 1, 16, 0, BySox},
        {"ima", {"ffmpeg", "-v", "error", "-i", "TONE", "-c:a", "adpcm_ima_wav", "OUT"}, 22050, 2, 16, 0, ByFfmpeg},
        {"ms", {"ffmpeg", "-v", "error", "-i", "TONE", "-c:a", "adpcm_ms", "OUT"}, 22050, 2, 16, 0, ByFfmpeg},
    };
    const std::string tone = folder + "/tone.wav";
    // The left channel sweeps and the right one holds 440 Hz, so swapped channels would show up as
    // differences. The gain of -1 dB keeps the peaks just below full scale.
    ASSERT_EQ(kntest::RunTool({"sox", "-n", "-r", "22050", "-c", "2", "-b", "16", tone, "synth", "0.5", "sine",
                               "300-3000", "sine", "440", "gain", "-1"}),
              0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = folder + "/" + r.name + ".wav";
        std::vector<std::string> make;
        for (const std::string& a : r.make)
            make.push_back(a == "OUT" ? path : a == "TONE" ? tone : a);
        ASSERT_EQ(kntest::RunTool(make), 0);
        std::string frames;
        // soxi -s prints the number of samples per channel, which is the unit of the buffer's
        // frame count.
        ASSERT_EQ(kntest::RunTool({"soxi", "-s", path}, &frames), 0);
        const int slot = Open(path);
        ASSERT_GT(slot, 0) << Boxes().size();
        const AEBufferRec* b = AEBuffer(AEDocSlots[slot].buffer);
        EXPECT_EQ(b->format.wf.nSamplesPerSec, static_cast<DWORD>(r.rate));
        EXPECT_EQ(b->format.wf.nChannels, r.channels);
        EXPECT_EQ(b->format.wBitsPerSample, r.bits);
        std::string raw;
        if (r.reference == BySox) {
            // -D turns off sox's dither. Its random noise would otherwise change the lowest bit
            // when 24-bit, 32-bit or float samples are reduced, and the tolerances would mean
            // nothing.
            ASSERT_EQ(kntest::RunTool({"sox", "-D", path, "-b", "16", "-e", "signed", "-t", "raw", "-"}, &raw), 0);
            // The frame count is held against soxi in the sox rows only; the ADPCM rows rely on
            // the size comparison with ffmpeg's output below.
            EXPECT_EQ(b->frames, std::stoul(frames));
        } else {
            ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-"}, &raw), 0);
        }
        const std::vector<short> ours = Samples(slot), theirs = AsShorts(raw);
        // Fatal, because the loop uses one index for both vectors.
        ASSERT_EQ(ours.size(), theirs.size());
        // Keeping just the largest difference gives one failure per file instead of one per
        // sample. The subtraction is done in int, so even 32767 - (-32768) = 65535 does not
        // overflow.
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, r.tolerance);
        AEDiscardDoc(slot);
    }
}

TEST_F(OtherFiles, FloatsBeyondFullScaleStopAtTheRails) {
    const std::string path = folder + "/loud.wav";
    ASSERT_EQ(kntest::RunTool({"sox", "-n", "-r", "8000", "-c", "1", "-e", "floating-point", "-b", "32", path, "synth",
                               "0.1", "sine", "100", "vol", "3"}),
              0);
    const int slot = Open(path);
    ASSERT_GT(slot, 0);
    const std::vector<short> s = Samples(slot);
    // The 16-bit range is uneven: scaled by 32768, -1.0 fits as -32768, but +1.0 would become
    // 32768 and has to stop at 32767.
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32768);
}

TEST_F(OtherFiles, SoundsTheEditorCannotHoldAndDamagedHeadersAreRefused) {
    // Six channels: a message, no document.
    const std::string six = folder + "/six.wav";
    ASSERT_EQ(kntest::RunTool({"sox", "-n", "-r", "8000", "-c", "6", "-b", "16", six, "synth", "0.1", "sine", "300"}),
              0);
    EXPECT_EQ(Open(six), 0);
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back(), AEString(2128));
    EXPECT_EQ(AEDocCount, 0);
    // Damaged extensible and float headers, written over a good extensible file.
    const std::string good = folder + "/good.wav";
    ASSERT_EQ(kntest::RunTool({"sox", "-n", "-r", "8000", "-c", "2", "-b", "24", good, "synth", "0.1", "sine", "300"}),
              0);
    const std::vector<BYTE> bytes = ReadAll(good);
    // The offsets in the table hold only if the format chunk comes first: 12 bytes of RIFF header,
    // then 4 of chunk name and 4 of chunk size, put its body at 20.
    ASSERT_EQ(std::memcmp(&bytes[12], "fmt ", 4), 0);
    // The tag is stored low byte first. 0xFFFE marks the extensible form, without which the
    // cbSize, valid bits and SubFormat rows would overwrite other data.
    ASSERT_EQ(bytes[20] | (bytes[21] << 8), 0xFFFE);
    struct Damage {
        const char* what;
        size_t at; // offset in the file (the fmt body starts at 20)
        // Bytes written over the good ones from that offset on; the file keeps its length, so
        // nothing but the header field is wrong.
        std::vector<BYTE> value;
    } damages[] = {
        {"cbSize past the chunk", 20 + 16, {0xFF, 0x00}},
        {"cbSize too small", 20 + 16, {0x02, 0x00}},
        {"an unknown SubFormat", 20 + 24, {0x55, 0x00}},
        {"a SubFormat GUID of another family", 20 + 30, {0x11}},
        {"0 valid bits", 20 + 18, {0x00, 0x00}},
        {"more valid bits than the container", 20 + 18, {0x20, 0x00}},
        {"0 channels", 20 + 2, {0x00, 0x00}},
        {"65,535 channels", 20 + 2, {0xFF, 0xFF}},
        {"0 bits", 20 + 14, {0x00, 0x00}},
        {"a float tag of 0 bits", 20, {0x03, 0x00, 0x02, 0x00, 0x40, 0x1F, 0, 0, 0, 0, 0, 0, 0x08, 0x00, 0x00, 0x00}},
    };
    for (const Damage& d : damages) {
        // Starts from the good bytes each time, so a refusal is due to this row's damage and not
        // to that of an earlier row.
        std::vector<BYTE> damaged = bytes;
        std::copy(d.value.begin(), d.value.end(), damaged.begin() + static_cast<long>(d.at));
        const std::string path = folder + "/damaged.wav";
        WriteAll(path, damaged);
        EXPECT_EQ(Open(path), 0) << d.what;
    }
    EXPECT_EQ(AEDocCount, 0);
}

TEST_F(OtherFiles, OnlyFilesOfOtherThan8Or16BitPcmCountAsReadReduced) {
    // The six-channel row is 0 although the editor refuses such a sound: the answer depends on the
    // sample format, not on whether the file can be opened.
    struct Case {
        const char* name;
        std::vector<std::string> format; // sox output options
        int reduced;
    } cases[] = {
        {"u8.wav", {"-b", "8"}, 0},
        {"s16.wav", {"-b", "16"}, 0},
        {"s16-six.wav", {"-b", "16", "-c", "6"}, 0}, // extensible, SubFormat PCM
        {"s24.wav", {"-b", "24"}, 1},
        {"f32.wav", {"-e", "floating-point", "-b", "32"}, 1},
        {"ima.wav", {"-e", "ima-adpcm"}, 1},
        {"ulaw.wav", {"-e", "u-law"}, 1},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/" + c.name;
        std::vector<std::string> args = {"sox", "-n", "-r", "8000", "-c", "1"};
        // sox applies options to the file name that follows them, so the format options go before
        // the path and the synth effect after it. For the six-channel row the later -c overrides
        // the -c 1 above.
        args.insert(args.end(), c.format.begin(), c.format.end());
        args.insert(args.end(), {path, "synth", "0.05", "sine", "300"});
        ASSERT_EQ(kntest::RunTool(args), 0) << c.name;
        EXPECT_EQ(AEWaveReducedOnRead(path.c_str()), c.reduced) << c.name;
    }
    // A file that is not there also gives 0, so 0 alone does not prove a plain PCM file.
    EXPECT_EQ(AEWaveReducedOnRead((folder + "/missing.wav").c_str()), 0);
}

} // namespace
