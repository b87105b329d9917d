// Wave input on the null device, timed by the test driver's virtual clock.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/mm/NullAudio.h"
#include "platform/mm/Wave.h"
#include "platform/mm/tests/MmTestSupport.h"
#include "platform/mm/tests/SoundTestSupport.h"
#include "platform/user/TestDriver.h"

using mmtest::Pcm;
using soundtest::Buffer;
using soundtest::MsFor;
using soundtest::NoticeWindow;
using soundtest::Pattern;

namespace {

// Resets the null device around each test. The destructor also clears the input file variable,
// which would otherwise make the next test record this one's pattern instead of the tone.
class NullInput : public ::testing::Test {
protected:
    NullInput() { kn::nullaudio::ResetAll(); }
    ~NullInput() override {
        kn::nullaudio::ResetAll();
        unsetenv("KINOVIA_AUDIO_IN_FILE");
    }

    // A recording file of `seconds` of a pattern, made the input's source.
    std::vector<BYTE> UseInputFile(const WAVEFORMATEX& format, size_t bytes) {
        std::vector<BYTE> data = Pattern(bytes, 11);
        std::string path = mmtest::FixtureFolder() + "/input.wav";
        // The file has to exist before the variable names it, and callers do both before they open
        // the device. The returned bytes are what the recording is compared with.
        EXPECT_TRUE(soundtest::WriteWave(path, format, data));
        setenv("KINOVIA_AUDIO_IN_FILE", path.c_str(), 1);
        return data;
    }

    // A fatal assertion here leaves just this helper; the calling test goes on. The buffer must
    // stay alive and in place until its header is done.
    void Queue(HWAVEIN device, Buffer& b) {
        ASSERT_EQ(waveInPrepareHeader(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }

    // Declared before the window, so the window is created after the driver and destroyed before
    // it.
    kn::TestDriver driver;
    NoticeWindow window;
};

// The level meter's shape: 11,025 Hz 16-bit stereo, falling back to mono,
// one block of a thirtieth of a second re-queued as it comes back.
TEST_F(NullInput, TheLevelMeterFallsBackToMonoAndGetsABlockEveryThirtiethOfASecond) {
    kn::nullaudio::SetFormats(kn::nullaudio::Input, {{11025, 16, 1}});
    WAVEFORMATEX stereo = Pcm(11025, 2, 16);
    WAVEFORMATEX mono = Pcm(11025, 1, 16);
    // A format query needs no handle, so the handle pointer may be null.
    EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &stereo, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
    ASSERT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &mono, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    std::vector<BYTE> file = UseInputFile(mono, 4410); // 0.2 s, looped

    HWAVEIN device = nullptr;
    ASSERT_EQ(waveInOpen(&device, WAVE_MAPPER, &mono, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0,
                         CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    // 22,050 bytes a second over 30 is 735, an odd number, so every second block starts in the
    // middle of a 16-bit sample.
    Buffer block(std::vector<BYTE>(mono.nAvgBytesPerSec / 30)); // 735 bytes
    ASSERT_EQ(block.data.size(), 735u);
    std::vector<BYTE> recorded;
    window.onMessage = [&](const soundtest::Notice& n) {
        if (n.message != MM_WIM_DATA)
            return;
        auto* h = reinterpret_cast<LPWAVEHDR>(n.header);
        // The bytes are copied before the header goes back, because the device records the next
        // block into the same buffer.
        recorded.insert(recorded.end(), h->lpData, h->lpData + h->dwBytesRecorded);
        EXPECT_EQ(waveInUnprepareHeader(device, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInPrepareHeader(device, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInAddBuffer(device, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    };
    Queue(device, block);
    const DWORD start = static_cast<DWORD>(driver.Now());
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    // One second is 22,050 bytes, exactly 30 blocks of 735.
    driver.Advance(1000);
    std::vector<DWORD> times;
    for (const soundtest::Notice& n : window.notices())
        if (n.message == MM_WIM_DATA)
            times.push_back(n.tick - start);
    ASSERT_EQ(times.size(), 30u);
    // Block 1 needs 735 bytes, that is 368 frames once the half one is rounded up, and is due at
    // 34 ms. Block 2 ends at 1,470 bytes, 735 frames, at 67 ms.
    for (size_t k = 1; k <= times.size(); ++k) {
        // A block is done when its last byte has arrived.
        uint64_t frames = (k * 735 - 1) / 2 + 1;
        EXPECT_EQ(times[k - 1], MsFor(frames, 11025)) << "block " << k;
    }
    ASSERT_EQ(recorded.size(), 30u * 735);
    for (size_t i = 0; i < recorded.size(); ++i)
        if (recorded[i] != file[i % file.size()]) {
            ADD_FAILURE() << "byte " << i << " is not the file's";
            break;
        }
    // The callback has queued the block again, so the device still owns a header and refuses to
    // close.
    EXPECT_EQ(waveInClose(device), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    // Cleared before the pump: the reset's MM_WIM_DATA is still to be delivered, and the callback
    // would queue the block once more and block the close.
    window.onMessage = nullptr;
    driver.PumpUntilIdle();
    EXPECT_EQ(waveInUnprepareHeader(device, &block.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    driver.PumpUntilIdle();
    std::vector<UINT> messages = window.Messages();
    EXPECT_EQ(messages.front(), static_cast<UINT>(MM_WIM_OPEN));
    EXPECT_EQ(messages.back(), static_cast<UINT>(MM_WIM_CLOSE));
}

TEST_F(NullInput, StopKeepsTheEmptyHeadersAndResetReturnsAllInOrder) {
    WAVEFORMATEX f = Pcm(11025, 2, 16);
    HWAVEIN device = nullptr;
    ASSERT_EQ(waveInOpen(&device, 0, &f, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    // 1,470 bytes are 367 stereo frames and a half, so a full block ends between the left and
    // right samples of a frame.
    Buffer a(std::vector<BYTE>(1470)), b(std::vector<BYTE>(1470)), c(std::vector<BYTE>(1470));
    Queue(device, a);
    Queue(device, b);
    Queue(device, c);
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    driver.Advance(10); // 110 frames
    // Stopping hands back the header being filled, here `a` with 110 frames of 4 bytes, and leaves
    // the untouched `b` and `c` queued.
    ASSERT_EQ(waveInStop(device), MMSYSERR_NOERROR);
    driver.PumpUntilIdle();
    EXPECT_EQ(window.Headers(MM_WIM_DATA), std::vector<LPWAVEHDR>{&a.header});
    EXPECT_EQ(a.header.dwBytesRecorded, 440u);
    EXPECT_TRUE(b.header.dwFlags & WHDR_INQUEUE);
    driver.Advance(100); // stopped: nothing arrives
    EXPECT_EQ(b.header.dwBytesRecorded, 0u);

    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    driver.Advance(50); // 551 frames, 2,204 bytes: b full, c has 734
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    ASSERT_EQ(waveInGetPosition(device, &t, sizeof t), MMSYSERR_NOERROR);
    // The position runs on across a stop and restart; the 100 ms spent stopped are not in it.
    EXPECT_EQ(t.u.sample, 110u + 551);
    ASSERT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    // Flags and byte counts are already final when the reset returns. The messages arrive with the
    // pump further down.
    EXPECT_EQ(c.header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), static_cast<DWORD>(WHDR_DONE));
    EXPECT_EQ(b.header.dwBytesRecorded, 1470u);
    EXPECT_EQ(c.header.dwBytesRecorded, 734u);
    driver.PumpUntilIdle();
    EXPECT_EQ(window.Headers(MM_WIM_DATA), (std::vector<LPWAVEHDR>{&a.header, &b.header, &c.header}));
    ASSERT_EQ(waveInGetPosition(device, &t, sizeof t), MMSYSERR_NOERROR);
    EXPECT_EQ(t.u.sample, 0u);

    // The tone is there: a 440 Hz sine at half of full scale, both channels.
    int peak = 0;
    // `b` is the block to look at: `a` ended on a whole frame, so `b` starts with a left sample,
    // whereas `c` starts with a right one. The bound skips the half frame at the end.
    for (size_t i = 0; i + 4 <= b.data.size(); i += 4) {
        int16_t left, right;
        std::memcpy(&left, &b.data[i], 2);
        std::memcpy(&right, &b.data[i + 2], 2);
        EXPECT_EQ(left, right);
        peak = std::max(peak, std::abs(int(left)));
    }
    EXPECT_NEAR(peak, 16384, 200);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

TEST_F(NullInput, SamplesWithNoHeaderAreLostAndCounted) {
    WAVEFORMATEX f = Pcm(11025, 1, 8);
    HWAVEIN device = nullptr;
    ASSERT_EQ(waveInOpen(&device, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    // 100 ms bring 1,102 frames with no header to take them. 330 are kept for a late header, so
    // 772 are counted as lost.
    driver.Advance(100);
    kn::WaveCounters counters;
    ASSERT_EQ(kn::GetWaveCounters(device, &counters), MMSYSERR_NOERROR);
    // The device keeps the last 30 ms (half its latency) for the next header.
    EXPECT_EQ(counters.lostFrames, 1102u - 330);
    // 300 bytes fit in the 330 frames kept, so the header is done without moving the clock.
    Buffer b(std::vector<BYTE>(300));
    Queue(device, b);
    driver.PumpUntilIdle();
    EXPECT_TRUE(b.header.dwFlags & WHDR_DONE);
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    ASSERT_EQ(waveInGetPosition(device, &t, sizeof t), MMSYSERR_NOERROR);
    // The position counts what the device has captured, the lost frames included.
    EXPECT_EQ(t.u.sample, 1102u);
    EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

// The capture program's ring: up to 1,637 buffers on device 0 without a
// callback, polled every 50 ms.
TEST_F(NullInput, ManyPolledBuffersFillInOrder) {
    WAVEFORMATEX f = Pcm(11025, 1, 8);
    HWAVEIN device = nullptr;
    ASSERT_EQ(waveInGetNumDevs(), 1u);
    ASSERT_EQ(waveInOpen(nullptr, 0, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInOpen(&device, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // 1,637 buffers of 64 bytes are 104,768 bytes, about 9.5 s. A 50 ms poll finds eight or nine
    // of them done.
    constexpr size_t kBuffers = 1637, kBytes = 64;
    std::vector<std::unique_ptr<Buffer>> ring;
    for (size_t i = 0; i < kBuffers; ++i) {
        // Held by pointer, because the device keeps the header's address and a growing vector
        // would move the buffers themselves.
        ring.push_back(std::make_unique<Buffer>(std::vector<BYTE>(kBytes)));
        Queue(device, *ring.back());
    }
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    size_t current = 0;
    // Joined in ring order so that the last loop also compares samples across buffer borders. At
    // half of full scale an 8-bit sine swings by 64, and at 440 Hz it moves about 64 × 2π × 440 /
    // 11,025 = 16 per sample; 17 leaves room for rounding.
    std::vector<BYTE> all;
    while (current < kBuffers) {
        driver.Advance(50);
        while (current < kBuffers && (ring[current]->header.dwFlags & WHDR_DONE)) {
            EXPECT_EQ(ring[current]->header.dwBytesRecorded, kBytes);
            all.insert(all.end(), ring[current]->data.begin(), ring[current]->data.end());
            ++current;
        }
        if (current < kBuffers) {
            // The first header not done must still be queued, and the one behind it must not be
            // done: buffers may not finish out of turn.
            EXPECT_TRUE(ring[current]->header.dwFlags & WHDR_INQUEUE);
            if (current + 1 < kBuffers) {
                EXPECT_FALSE(ring[current + 1]->header.dwFlags & WHDR_DONE);
            }
        }
        // Ends the loop with a failure if the headers stop completing. The limit is a reading of
        // the driver's clock, not the time since the start.
        ASSERT_LT(driver.Now(), 1000000u + 20000u) << "the ring never filled";
    }
    // One unbroken tone across all of them: the samples follow a sine, so
    // no two neighbours jump by more than its steepest step.
    for (size_t i = 1; i < all.size(); ++i)
        ASSERT_LE(std::abs(int(all[i]) - int(all[i - 1])), 17) << "at " << i;
    EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

} // namespace
