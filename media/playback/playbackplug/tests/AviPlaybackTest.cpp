// The AVI playback module over movies made by ffmpeg (MPEG-4 with key frames
// every 5 frames, PCM or IMA ADPCM sound) and wave files made by sox, on the
// virtual clock with the null sound device.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/playback/playbackplug/PlayEngine.h"
#include "media/playback/playbackplug/PlaybackModule.h"
#include "media/playback/playbackplug/tests/PlaybackTestSupport.h"
#include "platform/mm/NullAudio.h"
#include "platform/mm/Wave.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

// Plays short generated movies and wave files through the playback module's exported entries and
// checks the result from outside. The fixture makes the media once, opens a player on a test
// window, and closes it again after the test. A test adds file ranges, prepares and plays, then
// moves the virtual clock. It compares the number read back from the window's picture, the
// reported position, the progress log and the bytes recorded by the null sound device with values
// worked out from the ranges. At 25 frames per second a frame lasts 40 ms and holds 1764 samples
// at 44.1 kHz.
KN_EXTERN_C int WINAPI zpbInitialize();
KN_EXTERN_C int WINAPI zpbUninitialize();
KN_EXTERN_C int WINAPI zpbGetCapability(LPZPBCAPABILITY capability);
KN_EXTERN_C void* WINAPI zpbOpen(HWND window, BITMAPINFOHEADER* video, WAVEFORMATEX* audio, DWORD rate);
KN_EXTERN_C int WINAPI zpbAddFile(void* player, int type, const void* path, int in, int out);
KN_EXTERN_C int WINAPI zpbPrepare(void* player, ZPBPROGRESSPROC progress, void* user);
KN_EXTERN_C int WINAPI zpbPlay(void* player, int start, int repeat);
KN_EXTERN_C int WINAPI zpbStop(void* player);
KN_EXTERN_C int WINAPI zpbUnprepare(void* player);
KN_EXTERN_C int WINAPI zpbClose(void* player);
KN_EXTERN_C int WINAPI zpbGetCurPos(void* player);
KN_EXTERN_C int WINAPI zpbGetLastError(void* player);

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 240;

// The movies, made once for all tests.
struct Fixtures {
    // Stays empty until the scratch directory exists, which is how the teardown knows whether
    // there is anything to remove.
    std::string folder;
    // Pictures in a are numbered 0 to 49 and those in b and bAdpcm 100 to 149, so a picture's
    // number also tells which file it came from.
    std::string a, b, bAdpcm, small, mjpg, tone, tone24, tone6;
    // Becomes true when the whole chain of tools has succeeded; otherwise every test of the
    // fixture is skipped.
    bool ok = false;
};
Fixtures* g_fixtures = nullptr;

class AviModule : public ::testing::Test {
protected:
    // Runs once before the first test. An early return leaves ok false, so a machine without the
    // tools skips the tests instead of failing them.
    static void SetUpTestSuite() {
        g_fixtures = new Fixtures;
        Fixtures& f = *g_fixtures;
        if (!kntest::HaveTool("ffmpeg") || !kntest::HaveTool("sox"))
            return;
        // mkdtemp overwrites the X characters in place, so the template must be a writable array
        // and not a string literal.
        char name[] = "/tmp/kn-avimodule-XXXXXX";
        if (!mkdtemp(name))
            return;
        // Recorded before any tool runs, so that the teardown also removes a half-filled folder
        // when a later step fails.
        f.folder = name;
        f.tone = f.folder + "/tone.wav";
        f.tone24 = f.folder + "/tone24.wav";
        f.tone6 = f.folder + "/tone6.wav";
        f.a = f.folder + "/a.avi";
        f.b = f.folder + "/b.avi";
        f.bAdpcm = f.folder + "/b_adpcm.avi";
        f.small = f.folder + "/small.avi";
        f.mjpg = f.folder + "/m.avi";
        // Builds raw frames whose numbering starts at base. It generates base + count frames and
        // drops the first base of them, at w * h * 3 bytes each; for b that makes 150 frames, cuts
        // 100 and keeps numbers 100 to 149.
        auto video = [](int base, int count, int w, int h) {
            std::vector<BYTE> raw = pbtest::NumberedRawVideo(base + count, w, h);
            raw.erase(raw.begin(), raw.begin() + static_cast<ptrdiff_t>(base) * w * h * 3);
            return raw;
        };
        // A key frame every 5 frames and no B-frames: frame 17 can be decoded only by starting at
        // 15, which the roll-back test depends on.
        std::vector<std::string> mpeg4 = {"-c:v", "mpeg4", "-g", "5", "-bf", "0", "-q:v", "3"};
        auto with = [](std::vector<std::string> a, std::vector<std::string> b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        // The order matters: the tone is made first because the movies with sound take it as their
        // input, and && stops at the first tool that fails.
        f.ok =
            pbtest::SoxTone(f.tone, 44100, 2, 16, 2.0) && pbtest::SoxTone(f.tone24, 48000, 1, 24, 1.0) &&
            pbtest::SoxTone(f.tone6, 48000, 6, 16, 1.0) &&
            pbtest::Ffmpeg(video(0, 50, kWidth, kHeight), kWidth, kHeight, 25, {"-i", f.tone},
                           with(mpeg4, {"-c:a", "pcm_s16le", "-shortest"}), f.a) &&
            pbtest::Ffmpeg(video(100, 50, kWidth, kHeight), kWidth, kHeight, 25, {"-i", f.tone},
                           with(mpeg4, {"-c:a", "pcm_s16le", "-shortest"}), f.b) &&
            pbtest::Ffmpeg(video(100, 50, kWidth, kHeight), kWidth, kHeight, 25, {"-i", f.tone},
                           with(mpeg4, {"-c:a", "adpcm_ima_wav", "-shortest"}), f.bAdpcm) &&
            pbtest::Ffmpeg(video(0, 20, 160, 120), 160, 120, 25, {}, mpeg4, f.small) &&
            pbtest::Ffmpeg(video(0, 20, kWidth, kHeight), kWidth, kHeight, 25, {}, {"-c:v", "mjpeg"}, f.mjpg);
    }
    static void TearDownTestSuite() {
        if (!g_fixtures->folder.empty())
            fs::remove_all(g_fixtures->folder);
        delete g_fixtures;
        g_fixtures = nullptr;
    }

    // The device is reset and its log started before the module initialises, so sound left over
    // from an earlier test cannot be counted in this one. The driver and the window already exist
    // here, since members are built before the constructor body runs.
    AviModule() {
        kn::nullaudio::ResetAll();
        kn::nullaudio::StartLog();
        initialised_ = zpbInitialize() == 1;
    }
    // Skipping has to happen here, because GTEST_SKIP returns from the function it stands in and a
    // constructor could not use it to keep the test body from running.
    void SetUp() override {
        if (!g_fixtures->ok)
            GTEST_SKIP() << "ffmpeg and sox are needed for the movies";
    }
    // Also cleans up after a failed ASSERT, which leaves the test body early with the player still
    // open. The player is stopped, unprepared and closed before the module is uninitialised; the
    // window and then the driver are destroyed after this body, so both outlast the player.
    ~AviModule() override {
        if (player_) {
            zpbStop(player_);
            zpbUnprepare(player_);
            zpbClose(player_);
        }
        driver.PumpUntilIdle();
        kn::nullaudio::ResetAll();
        if (initialised_)
            zpbUninitialize();
    }

    // Appends each report to the shared log as a (code, value) pair, narrowing the value to int.
    static int CALLBACK Progress(void* player, int code, INT_PTR value) {
        auto* self = static_cast<AviModule*>(static_cast<void*>(nullptr));
        (void)self;
        (void)player;
        Log().push_back({code, static_cast<int>(value)});
        return 0;
    }
    // Static, and so shared by all tests of the fixture: entries survive from one test to the next
    // until Start clears them.
    static std::vector<std::pair<int, int>>& Log() {
        static std::vector<std::pair<int, int>> log;
        return log;
    }

    // Opens a player for the 320 x 240 MPEG-4 movies with 16-bit stereo sound; passing false
    // leaves that stream out. The rate is in frames per 1000 seconds, so 25000 means 25 per
    // second. The result is kept in player_ even when null, so the destructor closes just what was
    // opened.
    void* Open(bool video = true, bool sound = true) {
        BITMAPINFOHEADER v = pbtest::FrameHeader(kWidth, kHeight);
        v.biCompression = mmioFOURCC('F', 'M', 'P', '4');
        WAVEFORMATEX s{};
        s.wFormatTag = WAVE_FORMAT_PCM;
        s.nChannels = 2;
        s.nSamplesPerSec = 44100;
        s.wBitsPerSample = 16;
        s.nBlockAlign = 4;
        s.nAvgBytesPerSec = 44100 * 4;
        player_ = zpbOpen(window.hwnd(), video ? &v : nullptr, sound ? &s : nullptr, 25000);
        return player_;
    }

    // Clears the log first, so that reports sent while preparing are kept. Playing is not
    // attempted when preparing fails.
    bool Start(int start = 0) {
        Log().clear();
        return zpbPrepare(player_, &Progress, this) && zpbPlay(player_, start, 0);
    }

    int Shown() { return pbtest::FrameOfPicture(driver.Snapshot(window.hwnd())); }
    // Moves the clock to the middle of a frame, 20 ms away from either edge: frame 4 gives t0 +
    // 180, inside 160 to 199. The subtraction is unsigned, so the target must not lie before the
    // present time; a test has to ask for its frames in rising order.
    void At(ULONGLONG t0, int frame) {
        driver.Advance(static_cast<DWORD>(t0 + static_cast<ULONGLONG>(frame) * 40 + 20 - driver.Now()));
    }

    // Declared before the window, so it is built first and destroyed last.
    kn::TestDriver driver;
    pbtest::PlayWindow window{kWidth, kHeight};
    void* player_ = nullptr;
    bool initialised_ = false;
};

TEST_F(AviModule, CapabilityAndOpenRefusals) {
    EXPECT_TRUE(initialised_);
    ZPBCAPABILITY c{};
    c.dwSize = sizeof c;
    zpbGetCapability(&c);
    EXPECT_EQ(c.dwSize, sizeof c);
    EXPECT_EQ(c.dwFormat, 1u);
    EXPECT_EQ(c.dwExtended, 0u);
    EXPECT_EQ(c.dwCompression, 0u);

    // Refused formats: 8-bit pictures and DVSD video. Both are tried while no player is open, so
    // the one-player rule cannot be the cause of the null result.
    BITMAPINFOHEADER eight = pbtest::FrameHeader(kWidth, kHeight);
    eight.biBitCount = 8;
    BITMAPINFOHEADER dv = pbtest::FrameHeader(720, 576);
    dv.biCompression = mmioFOURCC('D', 'V', 'S', 'D');
    EXPECT_EQ(zpbOpen(window.hwnd(), &eight, nullptr, 25000), nullptr);
    EXPECT_EQ(zpbOpen(window.hwnd(), &dv, nullptr, 25000), nullptr);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(zpbOpen(window.hwnd(), nullptr, nullptr, 25000), nullptr) << "one player at a time";
    // Null players.
    EXPECT_EQ(zpbAddFile(nullptr, 1, g_fixtures->a.c_str(), 0, 5), 0);
    EXPECT_EQ(zpbPrepare(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(zpbPlay(nullptr, 0, 0), 0);
    // Files: a missing one, a range past the end, a file of another size.
    EXPECT_EQ(zpbAddFile(player_, 1, (g_fixtures->folder + "/none.avi").c_str(), 0, 5), 0);
    // The movie has 50 frames, so an end of 500 is refused rather than shortened.
    EXPECT_EQ(zpbAddFile(player_, 1, g_fixtures->a.c_str(), 0, 500), 0);
    // The first accepted file fixes the picture size and sound format that the following files are
    // measured against.
    ASSERT_EQ(zpbAddFile(player_, 3, g_fixtures->a.c_str(), 0, 5), 1);
    EXPECT_EQ(zpbAddFile(player_, 1, g_fixtures->small.c_str(), 0, 5), 0);
    EXPECT_EQ(zpbGetLastError(player_), ZPB_ERR_OTHERFORMAT);
    // Another sound format (ADPCM after PCM) is refused too.
    EXPECT_EQ(zpbAddFile(player_, 2, g_fixtures->bAdpcm.c_str(), 0, 5), 0);
    EXPECT_EQ(zpbGetLastError(player_), ZPB_ERR_OTHERFORMAT);
    // Closing works on a player that was given a file but never prepared or played.
    ASSERT_EQ(zpbClose(player_), 1);
    player_ = nullptr;
    EXPECT_NE(Open(), nullptr) << "after closing a new player opens";
}

TEST_F(AviModule, TwoFilesPlayAsOneProgramme) {
    ASSERT_NE(Open(), nullptr);
    // The end of a range is exclusive: 10 to 20 gives ten frames, so b's frame 5 becomes programme
    // frame 10.
    ASSERT_EQ(zpbAddFile(player_, 3, g_fixtures->a.c_str(), 10, 20), 1);
    ASSERT_EQ(zpbAddFile(player_, 3, g_fixtures->b.c_str(), 5, 15), 1);
    ASSERT_TRUE(Start());
    ULONGLONG t0 = driver.Now();
    // The first picture is already in the window before the clock has moved.
    EXPECT_EQ(Shown(), 10);
    for (int frame : {1, 4, 9, 10, 13, 19}) {
        At(t0, frame);
        // Programme frame 9 is a's 19, frame 10 is b's 105, and frame 13 gives 100 + 5 + 13 - 10 =
        // 108.
        int expected = frame < 10 ? 10 + frame : 100 + 5 + frame - 10;
        EXPECT_EQ(Shown(), expected) << "programme frame " << frame;
        EXPECT_EQ(zpbGetCurPos(player_), frame);
    }
    // The programme lasts 800 ms and the clock stands at 780, so this runs well past the end. The
    // last picture, b's frame 14, stays in the window.
    driver.Advance(1000);
    EXPECT_EQ(Shown(), 114);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back(), std::make_pair(ZPB_PROGRESS_END, 1));
    // The sound of both ranges, back to back: 20 frames of 1764 samples.
    auto log = kn::nullaudio::PlayLog();
    // One log entry means that the device was not reopened at the join between the files.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].data.size(), 20u * 1764 * 4);
}

TEST_F(AviModule, FramesOutOfOrderAreReachedThroughRollBack) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(zpbAddFile(player_, 1, g_fixtures->a.c_str(), 0, 50), 1);
    ASSERT_EQ(zpbAddFile(player_, 1, g_fixtures->b.c_str(), 5, 50), 1);
    // Fetched before Start, while the slot is still free. The test needs the number because it
    // sets positions in the play engine directly, past the module's own entries.
    const int slot = pbtest::NextFreeSlot(window.hwnd()); // the slot the module takes
    ASSERT_TRUE(Start());
    ULONGLONG t0 = driver.Now();
    At(t0, 19);
    EXPECT_EQ(Shown(), 19);
    // Backwards to a frame that is not a key frame: 15 and 16 are decoded on the way.
    ASSERT_EQ(vePlaySetCurPos(slot, 17), 1);
    EXPECT_EQ(Shown(), 17);
    // The same non-key frame again, then the next one: nothing is lost.
    ASSERT_EQ(vePlaySetCurPos(slot, 17), 1);
    EXPECT_EQ(Shown(), 17);
    ASSERT_EQ(vePlaySetCurPos(slot, 18), 1);
    EXPECT_EQ(Shown(), 18);
    // Forward to a key frame: the frames passed over are reported.
    ASSERT_EQ(vePlaySetCurPos(slot, 30), 1);
    EXPECT_EQ(Shown(), 30);
    bool reported = false;
    // The log has gathered reports since Start, so it is searched for the one expected count: 30 -
    // 19 - 1 = 10.
    for (auto [code, value] : Log())
        if (code == ZPB_PROGRESS_SKIPPED && value == 10)
            reported = true;
    EXPECT_TRUE(reported) << "10 frames passed over between 19 (read ahead after 18) and 30";
    // The second item starts at b's key frame 5; its frame 6 first rolls back
    // to the item's first frame, which must count as a catch-up frame too.
    ASSERT_EQ(vePlaySetCurPos(slot, 50 + 1), 1);
    EXPECT_EQ(Shown(), 106);
    zpbStop(player_);
}

TEST_F(AviModule, AudioOnlyProgrammeIsAsLongAsItsSamples) {
    ASSERT_NE(Open(false), nullptr);
    // Frames 5 to 29 make 25 frames, or one second of sound.
    ASSERT_EQ(zpbAddFile(player_, 2, g_fixtures->tone.c_str(), 5, 30), 1);
    ASSERT_TRUE(Start());
    ULONGLONG t0 = driver.Now();
    At(t0, 10);
    EXPECT_NEAR(zpbGetCurPos(player_), 10, 1);
    driver.Advance(2000);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back().first, ZPB_PROGRESS_END);
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    // Exactly the samples of frames 5 .. 29 of the wave file.
    std::ifstream in(g_fixtures->tone, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The data is located from the end of the file, so the header's length does not matter: two
    // seconds of 4-byte samples are 352800 bytes. This relies on nothing following the sample
    // data.
    const size_t dataStart = file.size() - 2 * 44100 * 4;
    std::vector<BYTE> expected(file.begin() + static_cast<ptrdiff_t>(dataStart + 5 * 1764 * 4),
                               file.begin() + static_cast<ptrdiff_t>(dataStart + 30 * 1764 * 4));
    EXPECT_TRUE(log[0].data == expected) << log[0].data.size() << " bytes played";
}

TEST_F(AviModule, WideAndMultichannelWavesPlayWhole) {
    struct Case {
        const std::string* path;
        WORD channels, bits;
    } cases[] = {{&g_fixtures->tone24, 1, 24}, {&g_fixtures->tone6, 6, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.path);
        // Restarted for each case, so that the check for a single log entry also holds the second
        // time round.
        kn::nullaudio::StartLog();
        WAVEFORMATEX s{};
        s.wFormatTag = WAVE_FORMAT_PCM;
        s.nChannels = c.channels;
        s.nSamplesPerSec = 48000;
        s.wBitsPerSample = c.bits;
        // 3 bytes for 24-bit mono and 12 for six 16-bit channels.
        s.nBlockAlign = static_cast<WORD>(c.channels * c.bits / 8);
        player_ = zpbOpen(window.hwnd(), nullptr, &s, 25000);
        ASSERT_NE(player_, nullptr);
        ASSERT_EQ(zpbAddFile(player_, 2, c.path->c_str(), 0, 25), 1);
        ASSERT_TRUE(Start());
        // 520 ms / 40 ms = frame 13. A position reckoned with a wrong sample size would drift far
        // from it.
        driver.Advance(520);
        EXPECT_NEAR(zpbGetCurPos(player_), 13, 1) << "the clock runs at the sound's rate";
        driver.Advance(1000);
        auto log = kn::nullaudio::PlayLog();
        ASSERT_EQ(log.size(), 1u);
        // 25 frames are one second, so 48000 samples: 144000 bytes for the mono file and 576000
        // for the six-channel one.
        EXPECT_EQ(log[0].data.size(), 48000u * s.nBlockAlign);
        // Closed inside the loop because a second player cannot be opened beside the first.
        // Clearing player_ keeps the destructor from closing it again.
        zpbStop(player_);
        zpbUnprepare(player_);
        zpbClose(player_);
        player_ = nullptr;
    }
}

TEST_F(AviModule, AdpcmSoundEqualsFfmpegsDecoding) {
    // The player is opened with a PCM format although the file holds ADPCM, so what reaches the
    // device is decoded sound.
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(zpbAddFile(player_, 3, g_fixtures->bAdpcm.c_str(), 0, 25), 1);
    ASSERT_TRUE(Start());
    driver.Advance(1500);
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    std::string pcm = kntest::ScratchFolder("adpcm") + "/b.raw";
    // Writes headerless samples, so byte 0 of the reference is the first sample and can be
    // compared directly with the device's bytes.
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", g_fixtures->bAdpcm, "-map", "0:a", "-f",
                               "s16le", "-c:a", "pcm_s16le", pcm}),
              0);
    std::ifstream in(pcm, std::ios::binary);
    std::vector<char> ref((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both lengths are checked first, so that the comparison below cannot read past either buffer.
    ASSERT_GE(ref.size(), 25u * 1764 * 4);
    ASSERT_EQ(log[0].data.size(), 25u * 1764 * 4);
    EXPECT_EQ(std::memcmp(log[0].data.data(), ref.data(), log[0].data.size()), 0);
}

TEST_F(AviModule, LongWavePositionsAreExact) {
    // A sparse wave file of 3 hours of 8-bit mono at 44.1 kHz; the last
    // second holds a pattern.
    const uint64_t samples = 3ull * 3600 * 44100;
    std::string path = kntest::ScratchFolder("long") + "/long.wav";
    {
        int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Copies in the machine's own byte order, which matches the wave format on a little-endian
        // machine.
        auto put32 = [](BYTE* p, uint32_t v) { std::memcpy(p, &v, 4); };
        // The 44-byte PCM wave header: format tag 1 and one channel are set here, and the sizes,
        // rates, block align and bit depth are patched in below.
        BYTE h[44] = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                      'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   1,   0};
        put32(h + 4, static_cast<uint32_t>(36 + samples));
        put32(h + 24, 44100);
        put32(h + 28, 44100);
        h[32] = 1;
        h[34] = 8;
        std::memcpy(h + 36, "data", 4);
        put32(h + 40, static_cast<uint32_t>(samples));
        ASSERT_EQ(::write(fd, h, 44), 44);
        std::vector<BYTE> tail(44100);
        // 251 does not divide the 1764 samples of a frame, so a start that is wrong by one sample
        // or by one frame gives different bytes.
        for (size_t i = 0; i < tail.size(); ++i)
            tail[i] = static_cast<BYTE>(i % 251);
        // Writing far beyond the header leaves a hole that reads as zeros and takes up hardly any
        // disk space.
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(44 + samples - 44100)), 44100);
        ::close(fd);
    }
    WAVEFORMATEX s{};
    s.wFormatTag = WAVE_FORMAT_PCM;
    s.nChannels = 1;
    s.nSamplesPerSec = 44100;
    s.wBitsPerSample = 8;
    s.nBlockAlign = 1;
    player_ = zpbOpen(window.hwnd(), nullptr, &s, 25000);
    ASSERT_NE(player_, nullptr);
    // 270,000 frames in all. The range starts at 269,975 * 1764 = 476,235,900, exactly where the
    // patterned last second begins.
    const int last = 3 * 3600 * 25;
    ASSERT_EQ(zpbAddFile(player_, 2, path.c_str(), last - 25, last), 1);
    ASSERT_TRUE(Start());
    driver.Advance(1500);
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    ASSERT_EQ(log[0].data.size(), 44100u);
    for (size_t i = 0; i < 44100; i += 997)
        ASSERT_EQ(log[0].data[i], static_cast<BYTE>(i % 251)) << "sample " << i;
    // The player is closed later, in the destructor; POSIX allows a file's name to be removed even
    // while it is open.
    fs::remove(path);
}

TEST_F(AviModule, MotionJpegTakesTheDrawDibRoad) {
    // Motion JPEG asks for a codec that draws by itself; none exists, so the
    // frames go to DrawDib.
    BITMAPINFOHEADER v = pbtest::FrameHeader(kWidth, kHeight);
    v.biCompression = mmioFOURCC('M', 'J', 'P', 'G');
    player_ = zpbOpen(window.hwnd(), &v, nullptr, 25000);
    ASSERT_NE(player_, nullptr);
    ASSERT_EQ(zpbAddFile(player_, 1, g_fixtures->mjpg.c_str(), 0, 20), 1);
    ASSERT_TRUE(Start());
    ULONGLONG t0 = driver.Now();
    At(t0, 7);
    EXPECT_EQ(Shown(), 7);
    // Its frames decode alone, so they are read and decoded well ahead; the
    // ones the clock then passes over are reported as skipped all the same.
    Log().clear();
    // Jumps from t0 + 300 to t0 + 500, which lies inside frame 12 (480 to 519).
    driver.Skip(5 * 40);
    driver.PumpUntilIdle();
    EXPECT_EQ(Shown(), 12);
    // The values are added up, so it does not matter whether the four frames are reported together
    // or one at a time.
    int skipped = 0;
    for (const auto& [code, value] : Log())
        if (code == ZPB_PROGRESS_SKIPPED)
            skipped += value;
    EXPECT_EQ(skipped, 4) << "frames 8 to 11";
    At(t0, 19);
    EXPECT_EQ(Shown(), 19);
}

} // namespace
