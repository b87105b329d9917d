// Wave output on the null device, timed by the test driver's virtual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"
#include "platform/mm/NullAudio.h"
#include "platform/mm/Wave.h"
#include "platform/mm/WaveVolume.h"
#include "platform/mm/tests/MmTestSupport.h"
#include "platform/mm/tests/SoundTestSupport.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

using mmtest::Pcm;
using soundtest::Buffer;
using soundtest::MsFor;
using soundtest::NoticeWindow;
using soundtest::Pattern;

namespace {

// Resets the null device around each test and logs what it plays. The members are built before the
// constructor body runs, so the reset already happens under the driver's clock.
class NullOutput : public ::testing::Test {
protected:
    NullOutput() {
        kn::nullaudio::ResetAll();
        kn::nullaudio::StartLog();
    }
    ~NullOutput() override { kn::nullaudio::ResetAll(); }

    // `open` counts the opens since the log was started. With no such entry the result is empty,
    // so a comparison fails instead of reading past the log.
    std::vector<BYTE> Played(size_t open = 0) {
        auto log = kn::nullaudio::PlayLog();
        return open < log.size() ? log[open].data : std::vector<BYTE>{};
    }

    // The device may answer in another unit than the one asked for, so where that can happen the
    // caller has to look at `wType` before it reads the union.
    MMTIME Position(HWAVEOUT device, UINT type) {
        MMTIME t{};
        t.wType = type;
        EXPECT_EQ(waveOutGetPosition(device, &t, sizeof t), MMSYSERR_NOERROR);
        return t;
    }

    // The device keeps the header's address, so the buffer must neither move nor die before the
    // header is done. A failed assertion returns from this helper alone.
    void Queue(HWAVEOUT device, Buffer& b) {
        ASSERT_EQ(waveOutPrepareHeader(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }

    kn::TestDriver driver;
    NoticeWindow window;
};

WAVEFORMATEX Float32(DWORD rate, WORD channels) {
    WAVEFORMATEX f = Pcm(rate, channels, 32);
    // Just the tag is changed; a float sample takes the same 32 bits, so the sizes Pcm worked out
    // still hold.
    f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    return f;
}

TEST_F(NullOutput, FormatsTheDeviceTakesAndRefuses) {
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        UINT device;
        MMRESULT expected;
    };
    WAVEFORMATEX twelveBits = Pcm(44100, 2, 16);
    // Changed after Pcm has filled the record, so the other fields stay as they were for 16 bits
    // and the bit depth alone is at fault. The next three records are made the same way.
    twelveBits.wBitsPerSample = 12;
    WAVEFORMATEX noChannels = Pcm(44100, 2, 16);
    noChannels.nChannels = 0;
    WAVEFORMATEX noRate = Pcm(44100, 2, 16);
    noRate.nSamplesPerSec = 0;
    WAVEFORMATEX badAlign = Pcm(44100, 2, 16);
    badAlign.nBlockAlign = 3;
    WAVEFORMATEX wrongAverage = Pcm(22050, 1, 16);
    wrongAverage.nAvgBytesPerSec = 7; // recomputed, not checked
    WAVEFORMATEX ima{};
    ima.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    ima.nChannels = 1;
    ima.nSamplesPerSec = 22050;
    // A mono block of 512 bytes holds one sample in its 4-byte header and two in each of the other
    // 508 bytes, 1,017 in all. 22,050 × 512 / 1,017 gives the average of 11,100 bytes a second
    // below.
    ima.nBlockAlign = 512;
    ima.wBitsPerSample = 4;
    ima.nAvgBytesPerSec = 11100;
    // The same compressed format is accepted through WAVE_MAPPER and refused on device 0:
    // conversion belongs to the mapper, while the device itself takes uncompressed samples.
    const Case cases[] = {
        {"U8 mono 11025", Pcm(11025, 1, 8), 0, MMSYSERR_NOERROR},
        {"S16 stereo 44100", Pcm(44100, 2, 16), 0, MMSYSERR_NOERROR},
        {"S24 stereo 48000", Pcm(48000, 2, 24), WAVE_MAPPER, MMSYSERR_NOERROR},
        {"S32 8 channels 384000", Pcm(384000, 8, 32), 0, MMSYSERR_NOERROR},
        {"float stereo 48000", Float32(48000, 2), 0, MMSYSERR_NOERROR},
        {"a wrong average is recomputed", wrongAverage, 0, MMSYSERR_NOERROR},
        {"IMA ADPCM through the mapper", ima, WAVE_MAPPER, MMSYSERR_NOERROR},
        {"IMA ADPCM on the device itself", ima, 0, WAVERR_BADFORMAT},
        {"12 bits", twelveBits, WAVE_MAPPER, WAVERR_BADFORMAT},
        {"0 channels", noChannels, WAVE_MAPPER, WAVERR_BADFORMAT},
        {"0 Hz", noRate, WAVE_MAPPER, WAVERR_BADFORMAT},
        {"block align 3 for S16 stereo", badAlign, WAVE_MAPPER, WAVERR_BADFORMAT},
        {"999 Hz", Pcm(999, 1, 16), 0, WAVERR_BADFORMAT},
        {"9 channels", Pcm(44100, 9, 16), 0, WAVERR_BADFORMAT},
        {"device 1", Pcm(44100, 2, 16), 1, MMSYSERR_BADDEVICEID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The query must give the same answer as the real open that follows it.
        EXPECT_EQ(waveOutOpen(nullptr, c.device, &c.format, 0, 0, WAVE_FORMAT_QUERY), c.expected);
        // Cleared for each case, so a handle is present below exactly when the open stored one.
        HWAVEOUT device = nullptr;
        EXPECT_EQ(waveOutOpen(&device, c.device, &c.format, 0, 0, CALLBACK_NULL), c.expected);
        if (device) {
            // 99 is no valid answer here, so a call that leaves the id untouched is noticed. A
            // device opened through the mapper reports WAVE_MAPPER as its id.
            UINT id = 99;
            EXPECT_EQ(waveOutGetID(device, &id), MMSYSERR_NOERROR);
            EXPECT_EQ(id, c.device);
            EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
        }
    }
    // A query opens nothing: nothing was logged for the queries above, one
    // entry per real open.
    EXPECT_EQ(kn::nullaudio::PlayLog().size(), 7u);

    // The extensible record of 24-bit files names PCM or float by its
    // sub-format; anything else is refused.
    struct {
        WAVEFORMATEX head;
        WORD valid;
        DWORD mask;
        BYTE guid[16];
    } __attribute__((packed)) extensible{};
    // 18 bytes of format, 2 of valid bits, 4 of mask and 16 of sub-format. Without the packing the
    // compiler could insert padding and shift the later fields.
    static_assert(sizeof extensible == 40);
    extensible.head = Pcm(48000, 2, 24);
    extensible.head.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // 22 is what follows the 18-byte head: 2 + 4 + 16.
    extensible.head.cbSize = 22;
    extensible.valid = 24;
    extensible.mask = 3;
    const BYTE pcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    std::memcpy(extensible.guid, pcmGuid, 16);
    EXPECT_EQ(waveOutOpen(nullptr, 0, &extensible.head, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    // One changed byte names another sub-format, and the open must refuse it although the rest of
    // the record is sound.
    extensible.guid[0] = 2;
    EXPECT_EQ(waveOutOpen(nullptr, 0, &extensible.head, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
    // Put back first, so that the short cbSize of 20 is the one reason for the last refusal.
    extensible.guid[0] = 1;
    extensible.head.cbSize = 20;
    EXPECT_EQ(waveOutOpen(nullptr, 0, &extensible.head, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
}

TEST_F(NullOutput, HeaderAndHandleErrors) {
    WAVEFORMATEX f = Pcm(22050, 1, 16);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // 4,410 bytes are 2,205 frames, 100 ms at this rate.
    Buffer b(Pattern(4410));
    EXPECT_EQ(waveOutWrite(device, &b.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    EXPECT_EQ(waveOutPrepareHeader(device, &b.header, 32), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutPrepareHeader(device, nullptr, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
    // Here the data pointer is null. A header of length 0 that does have a data pointer is
    // accepted, as the tests of empty headers below show.
    WAVEHDR empty{};
    EXPECT_EQ(waveOutPrepareHeader(device, &empty, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
    ASSERT_EQ(waveOutPrepareHeader(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(b.header.dwFlags, static_cast<DWORD>(WHDR_PREPARED));
    EXPECT_EQ(waveOutWrite(device, &b.header, 40), MMSYSERR_INVALPARAM);
    ASSERT_EQ(waveOutWrite(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_TRUE(b.header.dwFlags & WHDR_INQUEUE);
    // While the device holds the header, a second write, an unprepare and a close are refused
    // alike, and none of them disturbs the playing block.
    EXPECT_EQ(waveOutWrite(device, &b.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device, &b.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
    driver.Advance(MsFor(2205, 22050));
    // Done replaces in-queue, and the prepared flag stays, so a finished header can be written
    // again without a new prepare.
    EXPECT_EQ(b.header.dwFlags, static_cast<DWORD>(WHDR_PREPARED | WHDR_DONE));
    EXPECT_EQ(waveOutUnprepareHeader(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

    HWAVEOUT bad = reinterpret_cast<HWAVEOUT>(static_cast<uintptr_t>(0x7777));
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    EXPECT_EQ(waveOutWrite(bad, &b.header, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
    // `device` still has its old value here; a handle stops being valid with its close, and a
    // second close is refused too.
    EXPECT_EQ(waveOutGetPosition(device, &t, sizeof t), MMSYSERR_INVALHANDLE); // closed
    EXPECT_EQ(waveOutReset(bad), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, nullptr, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    // A window callback needs a window, and the callback argument is 0.
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
}

TEST_F(NullOutput, NoDeviceAndABrokenChoice) {
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    HWAVEOUT device = nullptr;
    WAVEOUTCAPS caps{};
    // The variable takes effect at the next call, with no restart. "none" is a machine without
    // devices, so the open reports a bad device id; an unknown name below counts as a missing
    // driver.
    setenv("KINOVIA_AUDIO", "none", 1);
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    setenv("KINOVIA_AUDIO", "bogus", 1);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    // None of the failed opens may have written to the handle.
    EXPECT_EQ(device, nullptr);
    // Set back to "null" and not unset, so the rest of this test and the tests after it run on the
    // null device.
    setenv("KINOVIA_AUDIO", "null", 1);
    // The error given here is passed through unchanged to whoever opens the output.
    kn::nullaudio::FailOpens(kn::nullaudio::Output, MMSYSERR_ALLOCATED);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    kn::nullaudio::FailOpens(kn::nullaudio::Output, 0);
    ASSERT_EQ(waveOutGetNumDevs(), 1u);
    setenv("KINOVIA_AUDIO_OUT_NAME", "AV Master", 1);
    ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    unsetenv("KINOVIA_AUDIO_OUT_NAME");
    EXPECT_STREQ(caps.szPname, "AV Master");
    EXPECT_EQ(caps.dwFormats & (WAVE_FORMAT_1M08 | WAVE_FORMAT_4S16), WAVE_FORMAT_1M08 | WAVE_FORMAT_4S16);
    char text[MAXERRORLENGTH];
    EXPECT_EQ(waveOutGetErrorText(WAVERR_BADFORMAT, text, sizeof text), MMSYSERR_NOERROR);
    EXPECT_GT(std::strlen(text), 10u);
}

TEST_F(NullOutput, ThreadAndEventCallbacksAndAnImposedPositionType) {
    WAVEFORMATEX f = Pcm(8000, 1, 8);
    // One byte gives the empty header a data pointer that is not null, which preparing requires
    // even for a length of 0.
    std::vector<BYTE> none(1);
    WAVEHDR empty{};
    empty.lpData = reinterpret_cast<LPSTR>(none.data());
    // The thread's queue gets open, done and close.
    std::vector<UINT> seen;
    HWAVEOUT device = nullptr;
    // `device` is captured by reference because the filter is installed before the open that fills
    // it in.
    driver.SetMessageFilter([&](MSG& msg) {
        // Messages posted to a thread carry no window. Open, close and done have neighbouring
        // numbers, so one range check covers the three.
        if (msg.hwnd || msg.message < MM_WOM_OPEN || msg.message > MM_WOM_DONE)
            return false;
        seen.push_back(msg.message);
        EXPECT_EQ(msg.wParam, reinterpret_cast<WPARAM>(device));
        return true;
    });
    ASSERT_EQ(waveOutOpen(&device, 0, &f, GetCurrentThreadId(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPrepareHeader(device, &empty, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &empty, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    driver.Advance(1);
    ASSERT_EQ(waveOutUnprepareHeader(device, &empty, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    // The close message is still in the queue, so it has to be pumped while the filter is in
    // place. The filter is then removed because it refers to locals of this test.
    driver.PumpUntilIdle();
    driver.SetMessageFilter(nullptr);
    EXPECT_EQ(seen, (std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE, MM_WOM_CLOSE}));

    // An event is set for each of them.
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ASSERT_EQ(waveOutOpen(&device, 0, &f, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    // The event resets itself: a successful wait clears it, so the next wait answers for a new
    // signal and not for this one.
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // 800 bytes of 8-bit mono at 8,000 Hz last 100 ms. The event must still be clear at 99 ms and
    // set at 100.
    Buffer b(Pattern(800));
    Queue(device, b);
    driver.Advance(99);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    driver.Advance(1);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));

    // The editor converts what a driver answers instead of samples.
    kn::nullaudio::SetPositionType(kn::nullaudio::Output, TIME_SMPTE);
    // Samples are asked for and SMPTE comes back, with `wType` telling so. The 800 frames played
    // are 0.1 s.
    MMTIME t = Position(device, TIME_SAMPLES);
    EXPECT_EQ(t.wType, static_cast<UINT>(TIME_SMPTE));
    EXPECT_EQ(t.u.smpte.sec, 0);
    EXPECT_EQ(t.u.smpte.frame, 3); // 0.1 s at 30 frames a second
    kn::nullaudio::SetPositionType(kn::nullaudio::Output, TIME_MS);
    t = Position(device, TIME_SAMPLES);
    EXPECT_EQ(t.wType, static_cast<UINT>(TIME_MS));
    EXPECT_EQ(t.u.ms, 100u);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    // Closing sets the event as well, so the event has to outlive the device.
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(event);
}

TEST_F(NullOutput, TheDumpFolderGetsWhatEachOpenPlayed) {
    std::string folder = kntest::ScratchFolder("dump");
    setenv("KINOVIA_AUDIO_NULL_DUMP", folder.c_str(), 1);
    WAVEFORMATEX f = Pcm(22050, 2, 16);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Removed as soon as the device is open. The dump still lands in the folder, so the open is
    // what picks it up.
    unsetenv("KINOVIA_AUDIO_NULL_DUMP");
    Buffer b(Pattern(8820, 4));
    Queue(device, b);
    driver.Advance(100);
    // The file is looked for after the close, when the recording is complete. 8,820 bytes are
    // 2,205 stereo frames, which the 100 ms cover exactly.
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().string());
    ASSERT_EQ(files.size(), 1u);
    mmtest::WaveFile dumped;
    ASSERT_TRUE(mmtest::ParseWave(mmtest::ReadBytes(files[0]), dumped));
    EXPECT_EQ(dumped.Format().nSamplesPerSec, 22050u);
    EXPECT_EQ(dumped.Format().nChannels, 2);
    EXPECT_EQ(dumped.data, b.data);
}

TEST_F(NullOutput, TheVolumeScalesEachChannelOfWhatPlays) {
    DWORD volume = 0;
    // A null handle stands for the default device. The low word is the left volume and the high
    // word the right, each full at 0xFFFF.
    ASSERT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    WAVEOUTCAPS caps{};
    ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_TRUE(caps.dwSupport & WAVECAPS_LRVOLUME);
    // Left at half, right silent.
    ASSERT_EQ(waveOutSetVolume(nullptr, 0x00008000), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x00008000u);
    struct Case {
        WORD channels, bits;
        std::vector<BYTE> in, out;
    };
    // The bytes are little-endian: 0x10 0x27 is 10,000 and becomes 0x88 0x13, 5,000. In 8 bits 228
    // is 100 above the middle and becomes 128 + 50 = 178, while silence stays at 128. Mono follows
    // the left word, so the silent right side does not touch it.
    const Case cases[] = {
        // 16-bit stereo: 10000 and -10000 on the left, 3000 on the right.
        {2, 16, {0x10, 0x27, 0xB8, 0x0B, 0xF0, 0xD8, 0xB8, 0x0B}, {0x88, 0x13, 0, 0, 0x78, 0xEC, 0, 0}},
        // 8-bit mono (unsigned around 128): +100 and -100 halve.
        {1, 8, {228, 28, 128}, {178, 78, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // Starts a fresh log, so that Played() with its default index reads this case's open.
        kn::nullaudio::StartLog();
        WAVEFORMATEX f = Pcm(8000, c.channels, c.bits);
        HWAVEOUT device = nullptr;
        ASSERT_EQ(waveOutOpen(&device, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        Buffer b(c.in);
        Queue(device, b);
        driver.Advance(100);
        EXPECT_TRUE(b.header.dwFlags & WHDR_DONE);
        EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
        EXPECT_EQ(Played(), c.out);
        // The scaling works on a copy: the application may write the same block again, and it
        // would otherwise get quieter with each pass.
        EXPECT_EQ(b.data, c.in) << "the caller's block is left alone";
    }
    EXPECT_EQ(waveOutSetVolume(reinterpret_cast<HWAVEOUT>(0x7777), 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutGetVolume(nullptr, nullptr), MMSYSERR_INVALPARAM);
    // The volume outlives the devices opened above, so it takes the reset to bring back full
    // volume for later tests.
    kn::nullaudio::ResetAll();
    ASSERT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
}

// The audio editor's shape: four 65,520-byte blocks at 44.1 kHz 16-bit stereo,
// each refilled by the window as it comes back.
TEST_F(NullOutput, FourBlocksComeBackAtTheirLastSampleInOrder) {
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(
        waveOutOpen(&device, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0, CALLBACK_WINDOW),
        MMSYSERR_NOERROR);
    // Ticks are compared relative to this moment, as the driver's clock does not have to start at
    // 0.
    const DWORD start = static_cast<DWORD>(driver.Now());
    std::vector<std::unique_ptr<Buffer>> blocks;
    std::vector<BYTE> all;
    for (int i = 0; i < 4; ++i) {
        // With seeds 65,520 bytes apart the four blocks continue one long pattern, so a swapped,
        // missing or repeated piece shows in the final comparison.
        blocks.push_back(std::make_unique<Buffer>(Pattern(65520, 65520u * i)));
        all.insert(all.end(), blocks.back()->data.begin(), blocks.back()->data.end());
        Queue(device, *blocks.back());
    }
    const uint64_t frames = 65520 / 4; // 16,380 frames, about 371.4 ms each

    driver.Advance(200);
    MMTIME t = Position(device, TIME_SAMPLES);
    EXPECT_EQ(t.wType, static_cast<UINT>(TIME_SAMPLES));
    // 200 ms at 44,100 Hz are 8,820 frames, and at 4 bytes a frame 35,280 bytes.
    EXPECT_EQ(t.u.sample, 8820u);
    t = Position(device, TIME_BYTES);
    EXPECT_EQ(t.u.cb, 35280u);
    t = Position(device, TIME_MS);
    EXPECT_EQ(t.u.ms, 200u);
    t = Position(device, TIME_SMPTE); // not offered: answered in bytes
    EXPECT_EQ(t.wType, static_cast<UINT>(TIME_BYTES));
    EXPECT_EQ(t.u.cb, 35280u);

    driver.Advance(2000);
    ASSERT_EQ(window.Messages(),
              (std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE, MM_WOM_DONE, MM_WOM_DONE, MM_WOM_DONE}));
    for (int i = 0; i < 4; ++i) {
        // Notice 0 is the open message, so block i is at 1 + i.
        const soundtest::Notice& n = window.notices()[1 + i];
        EXPECT_EQ(n.header, reinterpret_cast<LPARAM>(&blocks[i]->header));
        EXPECT_EQ(n.device, reinterpret_cast<WPARAM>(device));
        // The due time comes from the total of frames, not from adding up rounded block lengths:
        // 372, 743, 1,115 and 1,486 ms. Four times 372 would give 1,488.
        EXPECT_EQ(n.tick - start, MsFor(frames * (i + 1), 44100)) << "block " << i;
        EXPECT_TRUE(blocks[i]->header.dwFlags & WHDR_DONE);
    }
    // The 2,000 ms go well past the end at 1,486 ms, yet the position stops at the last frame
    // written.
    EXPECT_EQ(Position(device, TIME_SAMPLES).u.sample, 4 * frames);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    driver.PumpUntilIdle();
    EXPECT_EQ(window.Messages().back(), static_cast<UINT>(MM_WOM_CLOSE));
    EXPECT_EQ(Played(), all);
}

TEST_F(NullOutput, ResetReturnsTheRestInOrderAndPauseHoldsThePosition) {
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(
        waveOutOpen(&device, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0, CALLBACK_WINDOW),
        MMSYSERR_NOERROR);
    std::vector<std::unique_ptr<Buffer>> blocks;
    // The blocks are reached through pointers so that the headers the device holds stay where they
    // are.
    for (int i = 0; i < 4; ++i) {
        blocks.push_back(std::make_unique<Buffer>(Pattern(65520, 7u * i)));
        Queue(device, *blocks.back());
    }
    driver.Advance(500); // into the second block
    ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    const DWORD held = Position(device, TIME_SAMPLES).u.sample;
    // 500 ms are 22,050 frames: the first block of 16,380 is finished and 5,670 frames of the
    // second are heard.
    EXPECT_EQ(held, 22050u);
    driver.Advance(1000);
    // A second passes on the clock, but neither the position nor the number of finished headers
    // moves while paused.
    EXPECT_EQ(Position(device, TIME_SAMPLES).u.sample, held);
    EXPECT_EQ(window.Headers(MM_WOM_DONE).size(), 1u);
    ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    driver.Advance(100);
    EXPECT_EQ(Position(device, TIME_SAMPLES).u.sample, held + 4410);

    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    // The flags are final as soon as the reset returns, including those of blocks that were not
    // played. The messages for them are seen after the pump.
    for (auto& b : blocks)
        EXPECT_EQ(b->header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), static_cast<DWORD>(WHDR_DONE));
    EXPECT_EQ(Position(device, TIME_SAMPLES).u.sample, 0u);
    driver.PumpUntilIdle();
    std::vector<LPWAVEHDR> expected;
    for (auto& b : blocks)
        expected.push_back(&b->header);
    EXPECT_EQ(window.Headers(MM_WOM_DONE), expected);
    // What played is exactly the part before the reset: no gap at the pause.
    std::vector<BYTE> played = Played();
    // 26,460 frames or 105,840 bytes. Two blocks hold 131,040, so the first two are enough to
    // build the expected sound.
    ASSERT_EQ(played.size(), (held + 4410) * 4u);
    std::vector<BYTE> heard(blocks[0]->data);
    heard.insert(heard.end(), blocks[1]->data.begin(), blocks[1]->data.end());
    heard.resize(played.size());
    EXPECT_EQ(played, heard);

    // The device stays open and plays again from 0.
    Buffer again(Pattern(4410 * 4, 99));
    Queue(device, again);
    // 50 ms after the reset the position is 2,205, counted from 0 and not from where the earlier
    // blocks stopped.
    driver.Advance(50);
    EXPECT_EQ(Position(device, TIME_SAMPLES).u.sample, 2205u);
    driver.Advance(60);
    EXPECT_TRUE(again.header.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// A sound card that cannot pause forgets what it held; the device writes it
// again from the position heard, so nothing is lost or repeated.
TEST_F(NullOutput, APauseThatForgetsIsWrittenAgainFromThePositionHeard) {
    kn::nullaudio::PauseForgets(true);
    WAVEFORMATEX f = Pcm(22050, 1, 16);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(
        waveOutOpen(&device, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0, CALLBACK_WINDOW),
        MMSYSERR_NOERROR);
    Buffer a(Pattern(4410 * 2, 1)), b(Pattern(4410 * 2, 2)), c(Pattern(4410 * 2, 3)); // 200 ms each
    Queue(device, a);
    Queue(device, b);
    Queue(device, c);
    // 5,512 whole frames are heard: the 4,410 of `a` and 1,102 of `b`.
    driver.Advance(250); // into b
    ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    driver.Advance(500);
    ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    const DWORD restart = static_cast<DWORD>(driver.Now());
    driver.Advance(1000);
    ASSERT_EQ(window.Headers(MM_WOM_DONE), (std::vector<LPWAVEHDR>{&a.header, &b.header, &c.header}));
    // c ends 350 ms after the restart: 200 ms of it and the 150 ms left of b.
    EXPECT_EQ(window.notices().back().tick - restart, MsFor(13230 - 5512, 22050));
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    ASSERT_EQ(waveOutGetPosition(device, &t, sizeof t), MMSYSERR_NOERROR);
    // The frames written a second time are not counted twice.
    EXPECT_EQ(t.u.sample, 13230u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    std::vector<BYTE> all(a.data);
    all.insert(all.end(), b.data.begin(), b.data.end());
    all.insert(all.end(), c.data.begin(), c.data.end());
    // The log too holds the three blocks once, without a gap or a repeat at the pause.
    EXPECT_EQ(Played(), all);
}

TEST_F(NullOutput, AnEmptyHeaderIsDoneAtOnceInOrderAndABigBlockPlays) {
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(
        waveOutOpen(&device, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0, CALLBACK_WINDOW),
        MMSYSERR_NOERROR);
    std::vector<BYTE> none(1);
    WAVEHDR empty{};
    empty.lpData = reinterpret_cast<LPSTR>(none.data());
    empty.dwBufferLength = 0;
    ASSERT_EQ(waveOutPrepareHeader(device, &empty, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &empty, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // The pump does not advance the clock here: with nothing queued ahead, an empty header has no
    // playing time to wait for.
    driver.PumpUntilIdle();
    EXPECT_EQ(window.Headers(MM_WOM_DONE), std::vector<LPWAVEHDR>{&empty});

    // Behind a block, an empty header waits for the block; a part block at
    // the end of a header does not play.
    Buffer big(Pattern(6 * 1024 * 1024 + 3, 5));
    Queue(device, big);
    // The header is still prepared from its first use, so it can be written again directly.
    ASSERT_EQ(waveOutWrite(device, &empty, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    driver.PumpUntilIdle();
    EXPECT_EQ(window.Headers(MM_WOM_DONE).size(), 1u);
    // 1,572,864 frames last 35,666 ms after rounding up. The three odd bytes do not make a frame
    // and add no time.
    const uint64_t frames = 6 * 1024 * 1024 / 4;
    // One millisecond before the end neither header may be back; the next step then returns both,
    // the big block first.
    driver.Advance(MsFor(frames, 44100) - 1);
    EXPECT_EQ(window.Headers(MM_WOM_DONE).size(), 1u);
    driver.Advance(1);
    // The empty header was written twice, so its address appears twice.
    EXPECT_EQ(window.Headers(MM_WOM_DONE), (std::vector<LPWAVEHDR>{&empty, &big.header, &empty}));
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    std::vector<BYTE> played = Played();
    // Cuts off the three bytes that did not play.
    big.data.resize(frames * 4);
    EXPECT_TRUE(played == big.data);
}

TEST_F(NullOutput, ADryQueueIdlesTheDeviceWithoutCountingTheSilence) {
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Buffer a(Pattern(4410 * 4, 1)); // 100 ms
    Buffer b(Pattern(2205 * 4, 2)); // 50 ms
    Queue(device, a);
    // The block ends after 100 ms, and the device then runs dry for 300 ms. The position has to
    // stay at 4,410.
    driver.Advance(400);
    EXPECT_EQ(Position(device, TIME_SAMPLES).u.sample, 4410u);
    Queue(device, b);
    driver.Advance(25);
    // 25 ms are 1,102 whole frames, counted straight on from the 4,410 although time has passed in
    // between.
    EXPECT_EQ(Position(device, TIME_SAMPLES).u.sample, 4410u + 1102);
    driver.Advance(100);
    EXPECT_EQ(Position(device, TIME_SAMPLES).u.sample, 4410u + 2205);
    EXPECT_TRUE(b.header.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    std::vector<BYTE> both(a.data);
    both.insert(both.end(), b.data.begin(), b.data.end());
    // The silence of the dry spell is missing from the log as well.
    EXPECT_EQ(Played(), both);
}

// The playback engine's ring: one-frame buffers polled, without a callback,
// from a thread of its own.
TEST_F(NullOutput, APolledRingTurnsItsDoneFlagsInOrder) {
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Thirty buffers of 1,764 frames, 40 ms each, make 1.2 s.
    constexpr int kRing = 30;
    constexpr size_t kFrameBytes = 1764 * 4; // one frame of 25 fps video
    std::vector<std::unique_ptr<Buffer>> ring;
    for (int i = 0; i < kRing; ++i) {
        ring.push_back(
            std::make_unique<Buffer>(Pattern(kFrameBytes, static_cast<uint32_t>(i * kFrameBytes))));
        // The ring is filled completely before the poller starts and does not change size
        // afterwards, so the thread can read it without a lock.
        Queue(device, *ring.back());
    }
    const ULONGLONG start = driver.Now();
    // These three are shared between the poller and the test's thread, hence atomic.
    std::atomic<bool> finished{false};
    std::atomic<int> outOfOrder{0};
    std::atomic<int> seen{0};
    std::thread poller([&] {
        while (seen < kRing) {
            // Read from the last header back: the device sets the flags
            // first to last, so every header before one seen done must be
            // seen done too.
            int done = 0;
            bool later = false;
            for (int i = kRing - 1; i >= 0; --i) {
                // `dwFlags` is a plain field that another thread writes, so the read has to be an
                // atomic one. Acquire order keeps the reads of earlier headers from moving ahead
                // of it, and the order check depends on that.
                bool d = (__atomic_load_n(&ring[i]->header.dwFlags, __ATOMIC_ACQUIRE) & WHDR_DONE) != 0;
                if (!d && later)
                    ++outOfOrder;
                if (d) {
                    later = true;
                    ++done;
                }
            }
            // Stored after the whole scan, so the loop ends on a pass that has seen all thirty
            // headers done.
            seen = done;
        }
        finished = true;
    });
    // This thread moves the clock, and the poller just watches. Steps of 7 ms do not line up with
    // the 40 ms buffers, and the clock may run past the end before the poller notices, so the
    // elapsed time is checked as a minimum.
    while (!finished)
        driver.Advance(7);
    // Joined before the results are read and before the ring the thread looks at is freed.
    poller.join();
    EXPECT_EQ(outOfOrder.load(), 0);
    EXPECT_GE(driver.Now() - start, MsFor(kRing * 1764, 44100));
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(NullOutput, TheMapperDecodesImaAdpcm) {
    if (!mmtest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string folder = mmtest::FixtureFolder();
    const std::string wav = folder + "/out-ima.wav", pcm = folder + "/out-ima.pcm";
    ASSERT_EQ(mmtest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "sine=frequency=330:sample_rate=22050:duration=0.6", "-ac", "2", "-c:a",
                               "adpcm_ima_wav", wav}),
              0);
    // The same file decoded by the tool itself is the reference.
    ASSERT_EQ(mmtest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", wav, "-f", "s16le", pcm}), 0);
    mmtest::WaveFile file;
    ASSERT_TRUE(mmtest::ParseWave(mmtest::ReadBytes(wav), file));
    std::vector<BYTE> reference = mmtest::ReadBytes(pcm);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &file.Format(), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The header carries the compressed bytes as they are in the file; decoding happens behind the
    // open device.
    Buffer b(file.data);
    Queue(device, b);
    driver.Advance(1000);
    EXPECT_TRUE(b.header.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    // The log shows what reached the device: 16-bit PCM with the channels of the file, not the
    // compressed format the application opened.
    EXPECT_EQ(log[0].format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(log[0].format.wBitsPerSample, 16);
    EXPECT_EQ(log[0].format.nChannels, 2);
    // Whole blocks play; the tool decodes the same blocks to the same PCM.
    ASSERT_GT(log[0].data.size(), reference.size() * 9 / 10);
    // Together with the check above this makes the resize a pure cut. A longer result would have
    // the reference padded with zeros instead.
    ASSERT_LE(log[0].data.size(), reference.size());
    reference.resize(log[0].data.size());
    EXPECT_TRUE(log[0].data == reference);
}

} // namespace
