// The playback engine on the virtual clock with the null sound device:
// frames come from a procedure that paints the frame number into the
// picture, so that a snapshot of the window tells which frame is shown.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "media/playback/playbackplug/PlayEngine.h"
#include "media/playback/playbackplug/tests/PlaybackTestSupport.h"
#include "platform/gdi/DrawDib.h"
#include "platform/mm/NullAudio.h"
#include "platform/mm/Wave.h"
#include "platform/user/TestDriver.h"

using pbtest::FrameOfPixel;
using pbtest::PlayWindow;

namespace {

// The procedures' side: frames painted with their number, sound counted.
struct Source {
    std::mutex lock;
    std::vector<int> asked;        // frames asked for (code > 0)
    std::vector<int> drawn;        // frames bracketed by -2 / -3
    std::vector<int> soundFrames;  // frames whose sound was asked for
    std::vector<int> rollBackOnce; // frames whose first record is a roll-back frame
    std::vector<std::vector<BYTE>> records;
    int ends = 0;
    WORD blockAlign = 4;
    DWORD samplesPerFrame = 0; // 0: as many as the buffer takes

    BITMAPINFOHEADER* Record(int frame, bool rollBack) {
        records.push_back(pbtest::NumberedFrame(frame, 8, 8));
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(records.back().data());
        h->biClrImportant = rollBack ? 1 : 0;
        if (records.size() > 64)
            records.erase(records.begin());
        return reinterpret_cast<BITMAPINFOHEADER*>(records.back().data());
    }
};

void* CALLBACK Video(int code, INT_PTR value, void* user) {
    auto& s = *static_cast<Source*>(user);
    std::lock_guard<std::mutex> guard(s.lock);
    if (code > 0) {
        int frame = static_cast<int>(value);
        s.asked.push_back(frame);
        bool rollBack = false;
        for (auto it = s.rollBackOnce.begin(); it != s.rollBackOnce.end(); ++it)
            if (*it == frame) {
                s.rollBackOnce.erase(it);
                rollBack = true;
                // The catch-up frame carries another number: it must not show.
                return s.Record(frame + 1000, true);
            }
        return s.Record(frame, rollBack);
    }
    if (code == -1)
        return reinterpret_cast<void*>(value);
    if (code == -2)
        s.drawn.push_back(static_cast<int>(value));
    return nullptr;
}

int CALLBACK Audio(int, int frame, void* user, DWORD* bytes, void* buffer) {
    auto& s = *static_cast<Source*>(user);
    std::lock_guard<std::mutex> guard(s.lock);
    s.soundFrames.push_back(frame);
    DWORD n = *bytes / s.blockAlign * s.blockAlign;
    if (s.samplesPerFrame)
        n = std::min<DWORD>(n, s.samplesPerFrame * s.blockAlign);
    std::memset(buffer, frame & 0x7F, n);
    *bytes = n;
    return 1;
}

int CALLBACK End(int, VePlayEndInfo* info) {
    auto& s = *static_cast<Source*>(info->pUser1);
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.ends;
    return 0;
}

WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // A block align of the older rule (1 or 2, doubled for stereo): the
    // engine must work out the real one.
    f.nBlockAlign = static_cast<WORD>((bits == 8 ? 1 : 2) * (channels == 2 ? 2 : 1));
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

class Engine : public ::testing::Test {
protected:
    Engine() {
        kn::nullaudio::ResetAll();
        kn::nullaudio::StartLog();
        unsetenv("KINOVIA_AUDIO_OUT_NAME");
    }
    ~Engine() override {
        for (int slot : playing_)
            vePlayStop(slot, TRUE);
        driver.PumpUntilIdle();
        kn::nullaudio::ResetAll();
        unsetenv("KINOVIA_AUDIO_OUT_NAME");
    }

    // Starts a playback of 25 frames per second; the slot, or the result.
    int Play(int start, int end, bool video, const WAVEFORMATEX* sound, bool repeat = false,
             bool everyFrame = false, int initial = -1) {
        int slot = vePlayPrepare();
        if (sound)
            source.samplesPerFrame = sound->nSamplesPerSec / 25;
        EXPECT_GE(slot, 1);
        EXPECT_LE(slot, kPlaySlotCount);
        BITMAPINFOHEADER format = pbtest::FrameHeader(8, 8);
        int r = vePlay(slot, window.hwnd(), window.hwnd(), video ? &format : nullptr, sound, 40000, &Video,
                       &Audio, &End, video, sound != nullptr, start, end, initial < 0 ? start : initial,
                       &source, &source, repeat, everyFrame);
        if (r >= 1 && r <= kPlaySlotCount)
            playing_.push_back(r);
        return r;
    }

    int Shown() { return FrameOfPixel(driver.Snapshot(window.hwnd()).Pixel(2, 2)); }
    int Position(int slot) {
        int frame = -99;
        EXPECT_EQ(vePlayGetCurPos(slot, &frame), 1);
        return frame;
    }

    kn::TestDriver driver;
    PlayWindow window{64, 48};
    Source source;
    std::vector<int> playing_;
};

TEST_F(Engine, SlotTableHoldsThirtyThreePlaybacks) {
    std::vector<int> slots;
    for (int i = 0; i < kPlaySlotCount; ++i)
        slots.push_back(vePlayPrepare());
    for (int i = 0; i < kPlaySlotCount; ++i)
        EXPECT_EQ(slots[i], i + 1);
    EXPECT_EQ(vePlayPrepare(), VEPLAY_TABLEFULL);
    // A playback of one frame ends at once and frees its slot.
    BITMAPINFOHEADER format = pbtest::FrameHeader(8, 8);
    for (int slot : slots)
        ASSERT_EQ(vePlay(slot, window.hwnd(), window.hwnd(), &format, nullptr, 40000, &Video, &Audio, &End,
                         TRUE, FALSE, 0, 0, 0, &source, &source, FALSE, FALSE),
                  slot);
    driver.Advance(100);
    EXPECT_EQ(source.ends, kPlaySlotCount);
    int again = vePlayPrepare();
    EXPECT_EQ(again, 1);
    EXPECT_EQ(vePlay(again, window.hwnd(), window.hwnd(), &format, nullptr, 40000, &Video, &Audio, &End, TRUE,
                     FALSE, 0, 0, 0, &source, &source, FALSE, FALSE),
              again);
    // Refusals: slot 0, a slot beyond the table, a slot not reserved.
    EXPECT_EQ(vePlay(0, window.hwnd(), window.hwnd(), &format, nullptr, 40000, &Video, &Audio, &End, TRUE,
                     FALSE, 0, 0, 0, &source, &source, FALSE, FALSE),
              0);
    EXPECT_EQ(vePlay(34, window.hwnd(), window.hwnd(), &format, nullptr, 40000, &Video, &Audio, &End, TRUE,
                     FALSE, 0, 0, 0, &source, &source, FALSE, FALSE),
              0);
    EXPECT_EQ(vePlay(7, window.hwnd(), window.hwnd(), &format, nullptr, 40000, &Video, &Audio, &End, TRUE,
                     FALSE, 0, 0, 0, &source, &source, FALSE, FALSE),
              0);
    EXPECT_EQ(vePlayStop(0, FALSE), 0);
    EXPECT_EQ(vePlayGetCurPos(0, nullptr), 0);
}

TEST_F(Engine, VideoFollowsTheSoundClock) {
    WAVEFORMATEX sound = Pcm(44100, 2, 16);
    int slot = Play(0, 49, true, &sound);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(Shown(), 0);
    // Mid-frame moments: the frame due is shown.
    ULONGLONG t0 = driver.Now();
    for (int frame : {3, 10, 24, 40}) {
        ULONGLONG due = t0 + static_cast<ULONGLONG>(frame) * 40 + 20;
        driver.Advance(static_cast<DWORD>(due - driver.Now()));
        EXPECT_EQ(Shown(), frame) << "at " << due - t0 << " ms";
        EXPECT_EQ(Position(slot), frame);
    }
    driver.Advance(2000);
    EXPECT_EQ(Shown(), 49);
    EXPECT_EQ(source.ends, 1);
    // The sound of every frame was played once, in order.
    std::vector<int> expected;
    for (int i = 0; i < 50; ++i)
        expected.push_back(i);
    EXPECT_EQ(source.soundFrames, expected);
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].format.nBlockAlign, 4);
}

TEST_F(Engine, WideAndMultichannelSoundKeepsTheClock) {
    // 24-bit mono and 6-channel 24-bit sound: the block is channels x 3 bytes.
    struct Case {
        WORD channels, bits, align;
    } cases[] = {{1, 24, 3}, {6, 24, 18}, {6, 16, 12}, {2, 32, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels of " << c.bits << " bits");
        kn::nullaudio::StartLog();
        source.blockAlign = c.align;
        source.samplesPerFrame = 48000 / 25;
        source.soundFrames.clear();
        WAVEFORMATEX sound = Pcm(48000, c.channels, c.bits);
        int slot = Play(0, 24, true, &sound);
        ASSERT_GE(slot, 1);
        ULONGLONG t0 = driver.Now();
        driver.Advance(500 + 20);
        EXPECT_EQ(Position(slot), 13);
        (void)t0;
        driver.Advance(1000);
        EXPECT_EQ(Shown(), 24);
        auto log = kn::nullaudio::PlayLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].format.nBlockAlign, c.align);
        EXPECT_EQ(log[0].format.nAvgBytesPerSec, 48000u * c.align);
        // One frame's sound per buffer: 25 frames = 1 s of sound exactly.
        EXPECT_EQ(log[0].data.size(), 48000u * c.align);
        vePlayStop(slot, TRUE);
    }
}

TEST_F(Engine, SecondSoundPlaybackIsRefusedAndItsSlotFreed) {
    WAVEFORMATEX sound = Pcm(44100, 2, 16);
    int first = Play(0, 100, true, &sound);
    ASSERT_GE(first, 1);
    int second = vePlayPrepare();
    BITMAPINFOHEADER format = pbtest::FrameHeader(8, 8);
    EXPECT_EQ(vePlay(second, window.hwnd(), window.hwnd(), &format, &sound, 40000, &Video, &Audio, &End, TRUE,
                     TRUE, 0, 10, 0, &source, &source, FALSE, FALSE),
              0);
    EXPECT_EQ(pbtest::NextFreeSlot(window.hwnd()), second) << "the refused slot is free again";
    second = vePlayPrepare();
    // Without sound a second playback may run beside it.
    EXPECT_EQ(vePlay(second, window.hwnd(), window.hwnd(), &format, nullptr, 40000, &Video, &Audio, &End,
                     TRUE, FALSE, 0, 10, 0, &source, &source, FALSE, FALSE),
              second);
    playing_.push_back(second);
}

TEST_F(Engine, RangeOfOneFramePlaysNoSound) {
    WAVEFORMATEX sound = Pcm(44100, 2, 16);
    int slot = Play(5, 5, true, &sound);
    ASSERT_GE(slot, 1);
    driver.Advance(200);
    EXPECT_TRUE(source.soundFrames.empty());
    EXPECT_TRUE(kn::nullaudio::PlayLog().empty()) << "no device was opened";
    EXPECT_EQ(source.ends, 1);
    EXPECT_EQ(Shown(), 5);
}

TEST_F(Engine, QueueClockDeviceTakesThePositionFromTheQueue) {
    setenv("KINOVIA_AUDIO_OUT_NAME", kPlayQueueClockDevice, 1);
    // Position types the device answers: the queue clock must not need them.
    kn::nullaudio::SetPositionType(kn::nullaudio::Output, TIME_BYTES);
    WAVEFORMATEX sound = Pcm(44100, 2, 16);
    int slot = Play(0, 99, true, &sound);
    ASSERT_GE(slot, 1);
    ULONGLONG t0 = driver.Now();
    driver.Advance(static_cast<DWORD>(t0 + 10 * 40 + 20 - driver.Now()));
    // Frames filled minus buffers still playing: the 10 finished buffers.
    EXPECT_EQ(Position(slot), 10);
    EXPECT_EQ(Shown(), 10);
}

TEST_F(Engine, EveryFrameAdvancesOneFrameAStep) {
    int slot = Play(0, 99, true, nullptr, false, true);
    ASSERT_GE(slot, 1);
    driver.Advance(60);
    EXPECT_EQ(Shown(), 1);
    // The program was busy for 400 ms: one step later only the next frame shows.
    driver.Skip(400);
    driver.PumpUntilIdle();
    EXPECT_EQ(Shown(), 2);
    for (int i = 0; i < 5; ++i)
        driver.Advance(40);
    EXPECT_EQ(Shown(), 7);
    // Without the flag the clock skips the frames that are late.
    vePlayStop(slot, TRUE);
    int free = Play(0, 99, true, nullptr);
    driver.Advance(60);
    driver.Skip(400);
    driver.PumpUntilIdle();
    EXPECT_EQ(Shown(), 11);
    (void)free;
}

TEST_F(Engine, StopWithoutWaitReturnsAndTheThreadFreesTheSlot) {
    WAVEFORMATEX sound = Pcm(44100, 2, 16);
    int slot = Play(0, 1000, true, &sound);
    ASSERT_GE(slot, 1);
    driver.Advance(100);
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(vePlayStop(slot, FALSE), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    // The thread ends by itself, calls the end procedure and frees the slot.
    // The end procedure runs just before the slot is released: wait for both.
    for (int i = 0; i < 200 && (source.ends == 0 || pbtest::NextFreeSlot(window.hwnd()) != slot); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(source.ends, 1);
    EXPECT_EQ(pbtest::NextFreeSlot(window.hwnd()), slot);
    playing_.clear();
}

TEST_F(Engine, ReverseAndRepeat) {
    int slot = Play(20, 10, true, nullptr);
    ASSERT_GE(slot, 1);
    ULONGLONG t0 = driver.Now();
    driver.Advance(static_cast<DWORD>(t0 + 3 * 40 + 20 - driver.Now()));
    EXPECT_EQ(Shown(), 17);
    driver.Advance(1000);
    EXPECT_EQ(Shown(), 10);
    EXPECT_EQ(source.ends, 1);

    // Repeat: after frame 4 the playback starts again at 0.
    int again = Play(0, 4, true, nullptr, true);
    ASSERT_GE(again, 1);
    t0 = driver.Now();
    driver.Advance(static_cast<DWORD>(t0 + 7 * 40 + 20 - driver.Now()));
    int shown = Shown();
    EXPECT_GE(shown, 0);
    EXPECT_LE(shown, 3) << "the second pass is running";
    EXPECT_EQ(source.ends, 1) << "a repeating playback does not end";
    vePlayStop(again, TRUE);
    EXPECT_EQ(source.ends, 2);
}

TEST_F(Engine, RollBackFramesAreDecodedNotShown) {
    source.rollBackOnce = {0, 6};
    int slot = Play(0, 20, true, nullptr);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(Shown(), 0) << "the catch-up frame before frame 0 was not drawn";
    ULONGLONG t0 = driver.Now();
    driver.Advance(static_cast<DWORD>(t0 + 6 * 40 + 20 - driver.Now()));
    EXPECT_EQ(Shown(), 6);
    // The frame after a roll-back record is asked for again.
    int sixes = 0;
    for (int f : source.asked)
        sixes += f == 6;
    EXPECT_GE(sixes, 2);
}

TEST_F(Engine, FrozenClockLeavesThePlayThreadAsleep) {
    WAVEFORMATEX sound = Pcm(44100, 2, 16);
    int slot = Play(0, 1000, true, &sound);
    ASSERT_GE(slot, 1);
    driver.Advance(100);
    size_t asked = source.asked.size();
    timespec a{}, b{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    double cpuMs = (b.tv_sec - a.tv_sec) * 1000.0 + (b.tv_nsec - a.tv_nsec) / 1e6;
    EXPECT_LT(cpuMs, 30.0) << "the play thread spins";
    EXPECT_EQ(source.asked.size(), asked);
}

} // namespace
