// The wave player and MessageBeep on the null device.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/mm/NullAudio.h"
#include "platform/mm/PlaySound.h"
#include "platform/mm/tests/MmTestSupport.h"
#include "platform/mm/tests/SoundTestSupport.h"
#include "platform/user/Input.h"
#include "platform/user/TestDriver.h"

using mmtest::Pcm;
using soundtest::Pattern;

namespace {

// Starts from a reset null device with its play log running. The destructor first stops a sound a
// failed assertion may have left playing, then resets the device, so neither reaches the next
// test.
class WavePlayer : public ::testing::Test {
protected:
    WavePlayer() {
        kn::nullaudio::ResetAll();
        kn::nullaudio::StartLog();
    }
    ~WavePlayer() override {
        PlaySoundA(nullptr, nullptr, 0);
        kn::nullaudio::ResetAll();
    }

    std::string Path(const std::string& name) { return mmtest::FixtureFolder() + "/" + name; }

    // A wave file of a pattern, written by the test.
    std::string Wave(const std::string& name, const WAVEFORMATEX& f, size_t bytes, uint32_t seed = 0) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. On a failed write the path still comes back and the caller's own checks
        // fail next.
        std::string path = Path(name);
        EXPECT_TRUE(soundtest::WriteWave(path, f, Pattern(bytes, seed)));
        return path;
    }
};

// The driver is a member of the derived class, so it is built after the base constructor has run
// and is gone before the base destructor stops the sound.
class WavePlayerOnTheVirtualClock : public WavePlayer {
protected:
    kn::TestDriver driver;
};

TEST_F(WavePlayerOnTheVirtualClock, ASoxToneReturnsAtOnceAndPlaysWhole) {
    if (!mmtest::HaveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    const std::string path = Path("sox-tone.wav");
    ASSERT_EQ(mmtest::RunTool({"sox", "-n", "-r", "22050", "-b", "16", "-c", "2", path, "synth", "0.3",
                               "sine", "440", "vol", "0.5"}),
              0);
    mmtest::WaveFile file;
    ASSERT_TRUE(mmtest::ParseWave(mmtest::ReadBytes(path), file));
    // The virtual clock must read the same after the call: an asynchronous sound may not use up
    // playing time before it returns. The later 400 ms cover the 0.3 s tone.
    const ULONGLONG start = driver.Now();
    ASSERT_TRUE(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    EXPECT_EQ(driver.Now(), start);
    driver.Advance(400);
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].format.nSamplesPerSec, 22050u);
    EXPECT_EQ(log[0].format.nChannels, 2);
    EXPECT_TRUE(log[0].data == file.data);
}

TEST_F(WavePlayerOnTheVirtualClock, ANullNameOrANewSoundStopsTheOldOne) {
    const WAVEFORMATEX f = Pcm(22050, 1, 16);
    std::string longer = Wave("long.wav", f, 88200, 1);  // 2 s
    std::string shorter = Wave("short.wav", f, 4410, 2); // 0.1 s
    ASSERT_TRUE(PlaySoundA(longer.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    // 100 ms at 22,050 Hz are 2,205 frames or 4,410 bytes, which is what the first log entry must
    // hold when the short sound replaces the long one.
    driver.Advance(100);
    ASSERT_TRUE(sndPlaySoundA(shorter.c_str(), SND_ASYNC));
    // SND_NOSTOP refuses to interrupt the short sound, which has just begun. The refusal leaves no
    // log entry, and the short sound still plays to its end in the next 200 ms.
    EXPECT_FALSE(PlaySoundA(longer.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NOSTOP));
    driver.Advance(200);
    ASSERT_TRUE(PlaySoundA(longer.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    driver.Advance(50);
    // A null name stops the sound after 50 ms: 1,102.5 frames, cut to 1,102 whole ones. The 500 ms
    // that follow must add nothing to the log.
    ASSERT_TRUE(PlaySoundA(nullptr, nullptr, 0));
    driver.Advance(500);
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 3u);
    std::vector<BYTE> heard = Pattern(88200, 1);
    heard.resize(4410);
    EXPECT_EQ(log[0].data, heard);
    EXPECT_EQ(log[1].data, Pattern(4410, 2));
    EXPECT_EQ(log[2].data.size(), 1102u * 2); // 50 ms
}

TEST_F(WavePlayerOnTheVirtualClock, DamagedFilesGiveFalseAndOnlyWhatIsThereIsPlayed) {
    const WAVEFORMATEX f = Pcm(11025, 1, 8);
    std::string good = Wave("good.wav", f, 1000, 4);
    std::vector<BYTE> bytes = mmtest::ReadBytes(good);
    // WriteWave stores an 18-byte format, so the samples start at byte 46 and not at 44. The patch
    // offsets below rest on this layout: format size at 16, tag at 20, block align at 32, bits at
    // 34, cbSize at 36, data chunk at 38.
    ASSERT_EQ(bytes.size(), 44u + 2 + 1000);
    auto write = [&](const std::string& name, std::vector<BYTE> content) {
        std::string path = Path(name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the player opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        return path;
    };
    // Patches a copy, so the cases stay independent of one another. The caller must keep `at` plus
    // the patch length inside the file, as memcpy checks nothing.
    auto patched = [&](size_t at, std::vector<BYTE> with) {
        std::vector<BYTE> copy = bytes;
        std::memcpy(&copy[at], with.data(), with.size());
        return copy;
    };
    struct Case {
        const char* name;
        std::vector<BYTE> content;
    };
    // Each entry breaks one thing. Thirty bytes end inside the format record (20 to 37), forty
    // inside the data chunk's id (38 to 41), and a format size of 0x1000 is 4,096 bytes in a file
    // of 1,046.
    const Case refused[] = {
        {"empty", {}},
        {"cut in the format", std::vector<BYTE>(bytes.begin(), bytes.begin() + 30)},
        {"cut before the data", std::vector<BYTE>(bytes.begin(), bytes.begin() + 40)},
        {"not RIFF", patched(0, {'R', 'I', 'F', 'X'})},
        {"format larger than the file", patched(16, {0x00, 0x10, 0x00, 0x00})},
        {"format of 8 bytes", patched(16, {8, 0, 0, 0})},
        {"cbSize past the format", patched(36, {0x40, 0x00})},
        {"block align 0", patched(32, {0, 0})},
        {"12 bits", patched(34, {12, 0})},
        {"an unknown tag", patched(20, {0x34, 0x12})},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PlaySoundA(write("bad.wav", c.content).c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    }
    EXPECT_FALSE(PlaySoundA(Path("missing.wav").c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    // Time passes before the log is read, so a sound started late by one of the refused calls
    // would show up too.
    driver.Advance(200);
    EXPECT_TRUE(kn::nullaudio::PlayLog().empty()); // no default sound

    // A data chunk that claims more than the file holds plays what is there.
    std::vector<BYTE> cut(bytes.begin(), bytes.begin() + 46 + 600);
    ASSERT_TRUE(PlaySoundA(write("cut.wav", cut).c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    // The 600 bytes left are 600 frames, about 54 ms, while the chunk still claims 1,000.
    driver.Advance(200);
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].data, std::vector<BYTE>(cut.begin() + 46, cut.end()));
}

TEST_F(WavePlayerOnTheVirtualClock, CompressedFilesAreDecoded) {
    if (!mmtest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string wav = Path("ima.wav"), pcm = Path("ima.pcm");
    ASSERT_EQ(
        mmtest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=500:sample_rate=11025:duration=0.5", "-c:a", "adpcm_ima_wav", wav}),
        0);
    ASSERT_EQ(mmtest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav, "-f", "s16le", pcm}), 0);
    // The tool's own decoding of the same file is the reference for the player's samples.
    std::vector<BYTE> reference = mmtest::ReadBytes(pcm);
    ASSERT_TRUE(PlaySoundA(wav.c_str(), nullptr, SND_FILENAME | SND_ASYNC));
    driver.Advance(700);
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].format.wFormatTag, WAVE_FORMAT_PCM);
    // Must be fatal and come before the resize: with an empty log entry the reference would shrink
    // to nothing and the comparison would pass.
    ASSERT_GT(log[0].data.size(), reference.size() * 9 / 10);
    reference.resize(log[0].data.size());
    EXPECT_TRUE(log[0].data == reference);
}

TEST_F(WavePlayerOnTheVirtualClock, MessageBeepIsRecordedAndPlaysATone) {
    EXPECT_TRUE(MessageBeep(0x40));
    driver.Advance(50);
    EXPECT_TRUE(MessageBeep(0xFFFFFFFF));
    EXPECT_EQ(driver.Beeps(), (std::vector<UINT>{0x40, 0xFFFFFFFF}));
    driver.Advance(300);
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].data.size(), 1102u * 2); // cut short by the second beep
    // The second beep runs its full 120 ms: 2,646 frames, 5,292 bytes of 16-bit mono.
    EXPECT_EQ(log[1].data.size(), 22050u * 120 / 1000 * 2);
    int peak = 0;
    for (size_t i = 0; i + 2 <= log[1].data.size(); i += 2) {
        int16_t v;
        // Copied out with memcpy because the log is a byte vector, which promises no 16-bit
        // alignment.
        std::memcpy(&v, &log[1].data[i], 2);
        peak = std::max(peak, std::abs(int(v)));
    }
    EXPECT_GT(peak, 5000); // a tone, not silence
}

// On the real clock: a synchronous sound returns once it has played.
TEST_F(WavePlayer, ASynchronousSoundReturnsAfterItsLength) {
    std::string path = Wave("sync.wav", Pcm(22050, 1, 16), 8820, 5); // 200 ms
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_SYNC));
    auto took = std::chrono::steady_clock::now() - start;
    // The lower bound gives one millisecond of tolerance on the 200 ms sound; the upper one is
    // loose enough for a busy machine. No driver is used here, so real time passes.
    EXPECT_GE(took, std::chrono::milliseconds(199));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].data, Pattern(8820, 5));
}

} // namespace
