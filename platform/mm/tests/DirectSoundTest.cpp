// DirectSound on the null device, timed by the test driver's virtual clock,
// with the converter's preview buffer: 44.1 kHz 16-bit stereo, 0.5 s.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/mm/DirectSound.h"
#include "platform/mm/NullAudio.h"
#include "platform/mm/tests/MmTestSupport.h"
#include "platform/mm/tests/SoundTestSupport.h"
#include "platform/user/TestDriver.h"

using mmtest::Pcm;
using soundtest::NoticeWindow;
using soundtest::Pattern;

namespace {

// Gives each test a reset null device with its log started, a virtual clock and a window for the
// cooperative level. The playing tests get a device from Open, make buffers with Secondary and
// load them with Fill, then alternate Play or Stop with driver.Advance. Time passes only through
// Advance, so cursors can be checked as exact byte counts. The log is read last, once buffers and
// device are released.
class NullDirectSound : public ::testing::Test {
protected:
    NullDirectSound() {
        // The reset comes before the log starts, so the log holds only what this test plays.
        kn::nullaudio::ResetAll();
        kn::nullaudio::StartLog();
    }
    ~NullDirectSound() override { kn::nullaudio::ResetAll(); }

    // A DirectSound object at the priority level with its primary format.
    LPDIRECTSOUND Open(const WAVEFORMATEX& primaryFormat) {
        LPDIRECTSOUND ds = nullptr;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. Callers must therefore check the result for null.
        EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        if (!ds)
            return nullptr;
        // The level has to be set before the primary buffer is created, and it has to be priority
        // for SetFormat to be accepted; RefusedRequests checks both refusals.
        EXPECT_EQ(ds->SetCooperativeLevel(window.hwnd(), DSSCL_PRIORITY), DS_OK);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
        LPDIRECTSOUNDBUFFER primary = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
        if (primary) {
            EXPECT_EQ(primary->SetFormat(&primaryFormat), DS_OK);
            // The format stays in force after this reference is gone: the mixing test still finds
            // its 22050 Hz in the log.
            primary->Release();
        }
        return ds;
    }

    LPDIRECTSOUNDBUFFER Secondary(LPDIRECTSOUND ds, WAVEFORMATEX format, DWORD bytes,
                                  HRESULT* result = nullptr) {
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_STICKYFOCUS;
        desc.dwBufferBytes = bytes;
        // The description takes a non-const pointer, so format is a by-value copy that lives until
        // CreateSoundBuffer returns.
        desc.lpwfxFormat = &format;
        LPDIRECTSOUNDBUFFER b = nullptr;
        HRESULT hr = ds->CreateSoundBuffer(&desc, &b, nullptr);
        if (result)
            *result = hr;
        else
            EXPECT_EQ(hr, DS_OK);
        return b;
    }

    void Fill(LPDIRECTSOUNDBUFFER b, const std::vector<BYTE>& bytes) {
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // With DSBLOCK_ENTIREBUFFER the byte count of 0 is ignored. Locking from offset 0 gives
        // one unbroken run, so n1 is the whole buffer and the data must match its size exactly. A
        // failed ASSERT leaves only Fill, not the calling test.
        ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
        ASSERT_EQ(n1, bytes.size());
        std::memcpy(p1, bytes.data(), n1);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }

    DWORD PlayCursor(LPDIRECTSOUNDBUFFER b, DWORD* write = nullptr) {
        DWORD play = 0, w = 0;
        EXPECT_EQ(b->GetCurrentPosition(&play, &w), DS_OK);
        if (write)
            *write = w;
        return play;
    }

    kn::TestDriver driver;
    NoticeWindow window;
};

TEST_F(NullDirectSound, ThePreviewBufferLocksPlaysWrapsAndStops) {
    const WAVEFORMATEX f = Pcm(44100, 2, 16);
    LPDIRECTSOUND ds = Open(f);
    ASSERT_TRUE(ds);
    const DWORD size = 88200; // 0.5 s
    LPDIRECTSOUNDBUFFER b = Secondary(ds, f, size);
    ASSERT_TRUE(b);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The range crosses the end of the buffer: 88200 - 80000 = 8200 bytes fit before it, and the
    // other 11800 come from the start. The pointer difference of 80000 shows that the second part
    // begins at offset 0.
    ASSERT_EQ(b->Lock(80000, 20000, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 8200u);
    EXPECT_EQ(n2, 11800u);
    EXPECT_EQ(static_cast<BYTE*>(p1) - static_cast<BYTE*>(p2), 80000);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    std::vector<BYTE> sound = Pattern(size, 3);
    Fill(b, sound);

    // Starts at a value that is no expected status, so a call that left it unwritten could not
    // pass as 0.
    DWORD status = 99;
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    driver.Advance(125);
    DWORD write = 0;
    // 125 ms at 44100 Hz is 5512.5 frames; only whole frames count, so 5512 * 4 = 22048 bytes.
    EXPECT_EQ(PlayCursor(b, &write), 22048u);
    EXPECT_GT(write, 22048u); // the mixer reads a latency ahead
    // The lead may be at most 60 ms, which is 10584 bytes at 176400 bytes a second, plus one frame
    // of 4 bytes for rounding.
    EXPECT_LE(write, 22048u + 176400u * 60 / 1000 + 4);
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, static_cast<DWORD>(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    // The position comes round: 525 ms is 23,152 frames, 1,102 past the end.
    driver.Advance(400);
    EXPECT_EQ(PlayCursor(b), 1102u * 4);
    ASSERT_EQ(b->Stop(), DS_OK);
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    // Time goes on but a stopped buffer keeps its position; Stop does not rewind it.
    driver.Advance(300);
    EXPECT_EQ(PlayCursor(b), 1102u * 4);
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    EXPECT_EQ(PlayCursor(b), 0u);
    // Offsets run from 0 to size - 1, so the size itself is already out of range.
    EXPECT_EQ(b->SetCurrentPosition(size), DSERR_INVALIDPARAM);
    b->Release();
    ds->Release();

    // What was heard: the buffer's bytes in cursor order, through the wrap,
    // and nothing after the stop.
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].format.nSamplesPerSec, 44100u);
    // The 525 ms before the stop and no more: the mixer's read-ahead and the 300 ms after Stop add
    // nothing to the log.
    ASSERT_EQ(log[0].data.size(), 23152u * 4);
    // The modulo follows the loop: the last 1102 frames must repeat the first 4408 bytes of the
    // pattern. Stopping at the first mismatch avoids a failure message for each later byte.
    for (size_t i = 0; i < log[0].data.size(); ++i)
        if (log[0].data[i] != sound[i % size]) {
            ADD_FAILURE() << "byte " << i << " is not in cursor order";
            break;
        }
}

TEST_F(NullDirectSound, ALostBufferWaitsForRestore) {
    const WAVEFORMATEX f = Pcm(44100, 2, 16);
    LPDIRECTSOUND ds = Open(f);
    ASSERT_TRUE(ds);
    LPDIRECTSOUNDBUFFER b = Secondary(ds, f, 17640);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    driver.Advance(20);
    kn::nullaudio::LoseBuffers();
    DWORD status = 0;
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    // The lost bit stands alone: losing the memory also ends playback, so the playing and looping
    // bits are gone.
    EXPECT_EQ(status, static_cast<DWORD>(DSBSTATUS_BUFFERLOST));
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0, play = 0;
    EXPECT_EQ(b->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);
    ASSERT_EQ(b->Restore(), DS_OK);
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    // Restore brings the buffer back stopped, so the caller has to call Play again to resume.
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(b->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    b->Release();
    ds->Release();
}

TEST_F(NullDirectSound, RefusedRequests) {
    LPDIRECTSOUND ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    LPDIRECTSOUNDBUFFER primary = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DSERR_INVALIDCALL); // no level yet
    ASSERT_EQ(ds->SetCooperativeLevel(window.hwnd(), DSSCL_NORMAL), DS_OK);
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    const WAVEFORMATEX f = Pcm(44100, 2, 16);
    // The same primary buffer is refused here and accepted below, so the level is checked at the
    // time of SetFormat and not fixed when the buffer is created.
    EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
    ASSERT_EQ(ds->SetCooperativeLevel(window.hwnd(), DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX bad = f;
    // Two channels of 16 bits need a block of 4 bytes, so 3 contradicts the other fields.
    bad.nBlockAlign = 3;
    EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
    EXPECT_EQ(primary->SetFormat(&f), DS_OK);
    WAVEFORMATEX got{};
    DWORD written = 0;
    ASSERT_EQ(primary->GetFormat(&got, sizeof got, &written), DS_OK);
    EXPECT_EQ(got.nSamplesPerSec, 44100u);

    struct Case {
        const char* name;
        DWORD size;
        DWORD flags;
        DWORD bytes;
        WAVEFORMATEX format;
        HRESULT expected;
    };
    // Each refused row is meant to break one rule. The 3-byte and the oversized rows use 8-bit
    // mono, whose blocks are 1 byte, so they fail on size and not on alignment; 4002 bytes of
    // 4-byte frames leave 2 over.
    const Case cases[] = {
        {"32-bit description size", 20, 0, 4000, f, DSERR_INVALIDPARAM},
        {"first-version description", sizeof(DSBUFFERDESC1), 0, 4000, f, DS_OK},
        {"3 bytes", sizeof(DSBUFFERDESC), 0, 3, Pcm(8000, 1, 8), DSERR_INVALIDPARAM},
        {"4 bytes", sizeof(DSBUFFERDESC), 0, 4, f, DS_OK},
        {"over 0x0FFFFFFF", sizeof(DSBUFFERDESC), 0, 0x10000000, Pcm(8000, 1, 8), DSERR_INVALIDPARAM},
        {"not whole blocks", sizeof(DSBUFFERDESC), 0, 4002, f, DSERR_INVALIDPARAM},
        {"a bad format", sizeof(DSBUFFERDESC), 0, 4000, bad, DSERR_BADFORMAT},
        {"3D", sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D, 4000, f, DSERR_CONTROLUNAVAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DSBUFFERDESC d{};
        d.dwSize = c.size;
        d.dwFlags = c.flags;
        d.dwBufferBytes = c.bytes;
        WAVEFORMATEX format = c.format;
        d.lpwfxFormat = &format;
        LPDIRECTSOUNDBUFFER b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), c.expected);
        if (b) {
            // Only a primary buffer can change its format; a secondary one keeps the format it was
            // created with.
            EXPECT_EQ(b->SetFormat(&f), DSERR_INVALIDCALL);
            void *p1 = nullptr, *p2 = nullptr;
            DWORD n1 = 0, n2 = 0;
            // Both limits are tested one step too far: an offset equal to the size, and a length
            // one byte longer than the buffer.
            EXPECT_EQ(b->Lock(c.bytes, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
            EXPECT_EQ(b->Lock(0, c.bytes + 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
            b->Release();
        }
    }
    primary->Release();
    ds->Release();

    setenv("KINOVIA_AUDIO", "none", 1);
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    // The environment belongs to the whole process, so the variable is set to null again before
    // the test ends, for tests that run later.
    setenv("KINOVIA_AUDIO", "null", 1);
    // ds still held the released object's address before the failed call, so null here shows that
    // a failing create clears the pointer.
    EXPECT_EQ(ds, nullptr);
}

// The index counts 16-bit samples, not bytes, and must lie inside the data. Copying the bytes
// avoids a misaligned or wrongly typed read.
int16_t Sample16(const std::vector<BYTE>& data, size_t index) {
    int16_t s;
    std::memcpy(&s, &data[index * 2], 2);
    return s;
}

TEST_F(NullDirectSound, BuffersAreSummedClippedAndConvertedIntoThePrimaryFormat) {
    const WAVEFORMATEX primary = Pcm(22050, 1, 16);
    LPDIRECTSOUND ds = Open(primary);
    ASSERT_TRUE(ds);
    auto constant16 = [](size_t frames, int16_t v) {
        std::vector<BYTE> out(frames * 2);
        for (size_t i = 0; i < frames; ++i)
            std::memcpy(&out[i * 2], &v, 2);
        return out;
    };
    // Two loud buffers at the primary's format, and a quiet 8-bit stereo one
    // at half the rate that does not loop and stops at its end (100.05 ms).
    LPDIRECTSOUNDBUFFER a = Secondary(ds, primary, 22050 * 2);
    LPDIRECTSOUNDBUFFER b = Secondary(ds, primary, 22050 * 2);
    // 1103 frames at 11025 Hz last 100.05 ms, so this buffer is still playing at 100 ms and has
    // ended at 101 ms. At the primary's rate it covers 2206 frames.
    LPDIRECTSOUNDBUFFER c = Secondary(ds, Pcm(11025, 2, 8), 1103 * 2);
    ASSERT_TRUE(a && b && c);
    Fill(a, constant16(22050, 10000));
    Fill(b, constant16(22050, 10000));
    Fill(c, std::vector<BYTE>(1103 * 2, 0xC0)); // +64 of 128: half of full scale
    ASSERT_EQ(c->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    driver.Advance(50);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    driver.Advance(50);
    DWORD status = 0;
    ASSERT_EQ(c->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, static_cast<DWORD>(DSBSTATUS_PLAYING));
    driver.Advance(1);
    ASSERT_EQ(c->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    driver.Advance(49);
    ASSERT_EQ(a->Stop(), DS_OK);
    ASSERT_EQ(b->Stop(), DS_OK);
    a->Release();
    b->Release();
    c->Release();
    ds->Release();

    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    ASSERT_EQ(log[0].format.nSamplesPerSec, 22050u);
    // 150 ms at 22050 Hz is 3307.5 frames, cut to 3307 whole ones of 2 bytes.
    ASSERT_EQ(log[0].data.size(), 3307u * 2); // 150 ms
    // 0 .. 50 ms: a + c; 50 .. 100 ms: a + b + c, clipped; then a + b, and
    // nothing of c is left after its end.
    EXPECT_EQ(Sample16(log[0].data, 10), 10000 + 16384);
    EXPECT_EQ(Sample16(log[0].data, 1000), 10000 + 16384);
    // b joins near frame 1102, which makes the sum 36384; it must stop at 32767 rather than wrap
    // round to a negative sample.
    EXPECT_EQ(Sample16(log[0].data, 1200), 32767);
    EXPECT_EQ(Sample16(log[0].data, 2200), 32767);
    for (size_t i = 2207; i < 3307; ++i)
        ASSERT_EQ(Sample16(log[0].data, i), 20000) << "frame " << i;
}

} // namespace
