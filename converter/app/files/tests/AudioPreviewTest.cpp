// The audio preview on the null sound device under the test driver's
// clock: buffer sizes and periods, the refills, the end of a short sound,
// seeking, pausing, 8-bit padding, destroying while a filler runs, and
// refill requests reaching the window thread.

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "converter/app/files/AudioPreview.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/base/Basic.h"
#include "platform/kernel/Threads.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"

using namespace framemill;

namespace {

// PlaybackProc raises both counters while messages are pumped, and SetUp zeroes them, so each test
// counts its own messages.
int g_ends = 0;
int g_refills = 0;
// SetUp does not clear this, so it is meaningful only after g_refills has risen.
DWORD g_refillThread = 0;

// Plays the part of the program's window, which GhzInit is given. A refill request is answered by
// calling GhzRefill here, so after a tick the buffer stays as it was until the test pumps its
// messages.
LRESULT CALLBACK PlaybackProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == kWmAudioRefill) {
        ++g_refills;
        g_refillThread = GetCurrentThreadId();
        GhzRefill();
        return 0;
    }
    if (message == kWmAudioEnd) {
        ++g_ends;
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

// A PCM wave file whose sample n (every channel) is (n * 7 + channel) in
// its sample width.
void WriteRamp(const std::string& path, LONG samples, LONG rate, WORD channels, WORD bits) {
    // Bytes per sample over the channels together: 2 channels of 16 bits give 4.
    const WORD align = static_cast<WORD>(channels * bits / 8);
    std::string data;
    for (LONG n = 0; n < samples; ++n)
        for (WORD c = 0; c < channels; ++c) {
            // Eight-bit files keep the low byte. For 16 bits the top bit is masked off, so samples
            // are never negative: n = 44100 gives 308700, stored as the bytes 0xDC and 0x35.
            const unsigned v = static_cast<unsigned>(n * 7 + c);
            data += static_cast<char>(v & 0xFF);
            if (bits == 16)
                data += static_cast<char>((v >> 8) & 0x7F);
        }
    // These copy a value's bytes in memory order, which is the order RIFF wants on a little-endian
    // machine.
    auto u32 = [](DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](WORD v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    // The 16 bytes of a plain PCM format chunk: tag 1, channels, rate, bytes per second, block
    // size and bits.
    const std::string fmt = u16(1) + u16(channels) + u32(static_cast<DWORD>(rate)) +
                            u32(static_cast<DWORD>(rate) * align) + u16(align) + u16(bits);
    // The RIFF size counts what follows it: "WAVE", two chunk headers of 8 bytes, the format and
    // the data. With 352800 bytes of data it is 352836.
    const std::string file = "RIFF" + u32(static_cast<DWORD>(4 + 8 + fmt.size() + 8 + data.size())) + "WAVE" +
                             "fmt " + u32(static_cast<DWORD>(fmt.size())) + fmt + "data" +
                             u32(static_cast<DWORD>(data.size())) + data;
    apptest::WriteBytes(path, file);
}

class AudioPreviewTest : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = PlaybackProc;
        wc.lpszClassName = "KnTestPlayback";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "KnTestPlayback", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
        g_ends = g_refills = 0;
        ASSERT_TRUE(GhzInit(window_));
    }
    void TearDown() override {
        // The preview is shut down while its window still exists, since its messages go to that
        // window.
        GhzDone();
        DestroyWindow(window_);
        AppTest::TearDown();
    }
    // The bytes of the stream buffer from its start.
    std::string BufferBytes() {
        QDXABuf& b = GhzState().buffer;
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // A lock that starts at offset 0 and covers the buffer does not wrap, so the first part
        // holds everything and the second is only handed back to Unlock. A failed lock gives an
        // empty string, which the callers' size checks catch.
        if (b.buffer->Lock(0, static_cast<DWORD>(b.size), &p1, &n1, &p2, &n2, 0) != DS_OK)
            return std::string();
        std::string bytes(static_cast<const char*>(p1), n1);
        b.buffer->Unlock(p1, n1, p2, n2);
        return bytes;
    }
    HWND window_ = nullptr;
};

TEST_F(AudioPreviewTest, BufferSizePeriodAndFirstRefill) {
    const std::string wav = dir_ + "long.wav";
    WriteRamp(wav, 88200, 44100, 2, 16);
    ASSERT_TRUE(GhzOpen(wav));
    const QDXABuf& b = GhzState().buffer;
    // 88200 bytes at 4 bytes a sample are 22050 samples, or 0.5 s of the 2 s sound; the period of
    // 125 ms is a quarter of that.
    EXPECT_EQ(b.size, 88200);
    EXPECT_EQ(DXABufGetTotalSize(b, 1), 22050);
    EXPECT_EQ(b.period, 125);
    GhzPlay();
    ASSERT_TRUE(GhzIsPlaying());
    driver_->PumpUntilIdle(); // the first refill request
    // A full refill stops 8 samples short of the buffer's 22050, so the write position ends at
    // byte 88168 and does not wrap round to the start.
    EXPECT_EQ(GhzState().readPos, 22042);
    EXPECT_EQ(GhzState().buffer.writePos, 22042 * 4);
    // The timer asks again; the refills come on the window thread.
    const int before = g_refills;
    // 300 ms spans two periods of 125 ms. Advancing only leads to requests; pumping afterwards
    // lets PlaybackProc answer them.
    driver_->Advance(300);
    driver_->PumpUntilIdle();
    EXPECT_GT(g_refills, before);
    EXPECT_EQ(g_refillThread, GetCurrentThreadId());
    EXPECT_GT(GhzState().readPos, 22042);

    // Seeking to the middle while playing refills the whole buffer from there.
    GhzSetPos(0.5);
    // Called directly, so no message has to be pumped first. The position is a fraction of the
    // length: 0.5 of 88200 samples is sample 44100, which lands at the start of the buffer.
    GhzRefill();
    EXPECT_EQ(GhzState().playedPos, 44100);
    EXPECT_EQ(GhzState().readPos, 44100 + 22042);
    const std::string bytes = BufferBytes();
    ASSERT_GE(bytes.size(), 4u);
    // Sample 44100 of channel 0: (44100 * 7) in 15 bits.
    const unsigned v = 44100u * 7u;
    EXPECT_EQ(static_cast<BYTE>(bytes[0]), v & 0xFF);
    EXPECT_EQ(static_cast<BYTE>(bytes[1]), (v >> 8) & 0x7F);

    // Pause and play resume where the sound was heard.
    const LONG heard = GhzGetPos();
    // Stopping moves the read position back from what was read ahead to what was heard, so playing
    // again repeats the unheard samples instead of skipping them.
    GhzStop();
    EXPECT_EQ(GhzState().readPos, heard);
    GhzPlay();
    driver_->PumpUntilIdle();
    EXPECT_EQ(GhzState().playedPos, heard);
}

TEST_F(AudioPreviewTest, ShortSoundIsLoadedWholeThenEnds) {
    const std::string wav = dir_ + "short.wav";
    WriteRamp(wav, 2205, 44100, 1, 16); // 0.05 s
    ASSERT_TRUE(GhzOpen(wav));
    // A sound of 0.05 s still gets a buffer of 0.1 s: 4410 samples of 2 bytes, the 8820 bytes
    // checked below.
    EXPECT_DOUBLE_EQ(GhzState().bufferSeconds, 0.1);
    GhzPlay();
    driver_->PumpUntilIdle();
    EXPECT_EQ(GhzState().readPos, 2205); // every sample, the last ones too
    const std::string bytes = BufferBytes();
    ASSERT_EQ(bytes.size(), 8820u);
    for (LONG n = 0; n < 2205; ++n) {
        const unsigned v = static_cast<unsigned>(n * 7);
        ASSERT_EQ(static_cast<BYTE>(bytes[n * 2]), v & 0xFF) << n;
        ASSERT_EQ(static_cast<BYTE>(bytes[n * 2 + 1]), (v >> 8) & 0x7F) << n;
    }
    // The loop ends at 4402 because the fill leaves the last 8 of the 4410 samples unwritten.
    for (LONG n = 2205; n < 4402; ++n)
        ASSERT_EQ(bytes[n * 2], 0) << n; // silence after it
    // Reading the last sample is not the end; that is reported once the sound has been played out.
    EXPECT_EQ(g_ends, 0);
    // Gives the end up to 500 ms, ten times the length of the sound, in steps short enough to stop
    // soon after the message.
    for (int i = 0; i < 20 && g_ends == 0; ++i) {
        driver_->Advance(25);
        driver_->PumpUntilIdle();
    }
    EXPECT_EQ(g_ends, 1);
    EXPECT_FALSE(DXABufStatus(GhzState().buffer) & 8);
}

TEST_F(AudioPreviewTest, EightBitPaddingIsSilence) {
    const std::string wav = dir_ + "eight.wav";
    WriteRamp(wav, 1000, 22050, 1, 8);
    ASSERT_TRUE(GhzOpen(wav));
    GhzPlay();
    driver_->PumpUntilIdle();
    const std::string bytes = BufferBytes();
    // The 1000 samples take one byte each, so byte 1200 lies in the padding. Eight-bit PCM is
    // unsigned with its midpoint at 128, and zero bytes there would be heard as a full negative
    // swing.
    ASSERT_GT(bytes.size(), 1500u);
    EXPECT_EQ(static_cast<BYTE>(bytes[1200]), 128);
}

TEST_F(AudioPreviewTest, DestroyWaitsForARunningFiller) {
    QDXABuf buffer;
    WAVEFORMATEX format;
    WaveMakeFormat(format, 8000, 1, 8);
    ASSERT_TRUE(DXABufCreate(buffer, format, 0.1));
    std::atomic<bool> inside{false}, finished{false};
    // The filler raises one flag on entry and the other just before it returns. A destroy that did
    // not wait would come back during the 100 ms sleep with the second flag still false.
    buffer.filler = [&](DWORD_PTR, bool) {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = true;
    };
    ASSERT_TRUE(DXABufPlay(buffer));
    // The tick runs on the timer thread; the test goes on meanwhile.
    std::thread tick([&] { driver_->Advance(30); });
    // Destroying starts only once the filler is known to be running, otherwise the test could pass
    // without any overlap.
    while (!inside)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DXABufDestroy(buffer);
    // Checked before the join, so it is the destroy that must have waited and not the test's own
    // thread handling.
    EXPECT_TRUE(finished.load());
    EXPECT_FALSE(buffer.created);
    // The tick must end before the buffer and flags it uses go out of scope, and destroying a
    // thread that is still joinable would end the program.
    tick.join();
}

TEST_F(AudioPreviewTest, NoSoundNoPlayback) {
    const std::string hav = dir_ + "silent.hav";
    // A movie written without sound arguments has nothing to preview: opening fails, and playing
    // after that leaves the player stopped.
    apptest::WriteMovie(hav, 2, 8, 8, 25);
    EXPECT_FALSE(GhzOpen(hav));
    GhzPlay();
    EXPECT_FALSE(GhzIsPlaying());
    apptest::WriteBytes(dir_ + "bad.wav", "RIFF....WAVEjunk");
    EXPECT_FALSE(GhzOpen(dir_ + "bad.wav"));
}

} // namespace
