// Wave devices and DirectSound through ALSA without a sound card: each test
// points ALSA at a configuration of its own whose PCMs are the file plugin
// over the null PCM (output into a file, input from one). The plugin runs
// faster than real time, so these tests look at order and content, never at
// pacing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"
#include "platform/mm/DirectSound.h"
#include "platform/mm/Wave.h"
#include "platform/mm/tests/MmTestSupport.h"
#include "platform/mm/tests/SoundTestSupport.h"
#include "tests/TestSupport.h"

using mmtest::Pcm;
using soundtest::Buffer;
using soundtest::Pattern;

namespace {

// The devices find their backend through environment variables, which belong to the whole process,
// so a test must open its devices while the fixture lives and cannot share the process with
// another audio test running at the same time.
class Alsa : public ::testing::Test {
protected:
    Alsa() {
        folder_ = kntest::ScratchFolder("alsa");
        output_ = folder_ + "/out.raw";
        input_ = folder_ + "/in.raw";
        // WriteConfig copies output_ and input_ into the configuration text, so both paths have to
        // be set before this call.
        WriteConfig("raw");
        setenv("KINOVIA_AUDIO", "alsa", 1);
        setenv("KINOVIA_AUDIO_OUT", "kntest_out", 1);
        setenv("KINOVIA_AUDIO_IN", "kntest_in", 1);
    }
    ~Alsa() override {
        // The backend goes back to "null" rather than to whatever was set before, so a later test
        // in the same process does not reach for ALSA.
        setenv("KINOVIA_AUDIO", "null", 1);
        unsetenv("KINOVIA_AUDIO_OUT");
        unsetenv("KINOVIA_AUDIO_IN");
        unsetenv("ALSA_CONFIG_PATH");
    }

    // The format is part of the file name as well as the plugin's setting, so a second call with
    // another format changes the path ALSA is given, not just the text behind an old path.
    void WriteConfig(const std::string& fileFormat) {
        std::string config = folder_ + "/asound-" + fileFormat + ".conf";
        std::ofstream out(config);
        // ALSA_CONFIG_PATH takes the place of the default configuration, so the stock file is
        // included by hand before the two PCMs are defined.
        out << "</usr/share/alsa/alsa.conf>\n"
            << "pcm.kntest_out { type file slave.pcm \"null\" file \"" << output_ << "\" format \""
            << fileFormat << "\" }\n"
            << "pcm.kntest_in { type file slave.pcm \"null\" file \"" << folder_ << "/unused.raw\" infile \""
            << input_ << "\" format \"raw\" }\n";
        // Closing flushes the text, so the path is published only once the configuration is
        // complete on disk.
        out.close();
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    }

    // Reads the output whole. With the "raw" format there is no header, so the bytes compare
    // directly with what was played. The tests call it after closing the device or releasing
    // DirectSound.
    std::vector<BYTE> Output() { return mmtest::ReadBytes(output_); }

    std::string folder_, output_, input_;
};

// What a device reported through CALLBACK_FUNCTION, in order.
struct Reports {
    // Guards messages and headers, which Report appends to while the test thread counts or copies
    // them.
    std::mutex lock;
    std::vector<UINT> messages;
    // Runs parallel to messages: headers[i] is the value that came with messages[i], so the two
    // must grow together.
    std::vector<DWORD_PTR> headers;
    // An auto-reset event: one wait uses up the signal, and several signals before a wait merge
    // into one. The counts in messages are therefore what decides, and the event only cuts the
    // waiting short.
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // The callback holds a bare pointer to this object, so the device has to be closed before the
    // object goes away.
    ~Reports() { CloseHandle(event); }
    size_t Count(UINT message) {
        std::lock_guard<std::mutex> guard(lock);
        return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
    }
    // Waits (on the real clock) until `n` messages of a kind have come.
    bool WaitFor(UINT message, size_t n) {
        // The count is taken again after each wake-up. A message that lands between the count and
        // the wait leaves the event set, so that wait returns at once. With 500 rounds of 20 ms, a
        // missing message fails after about 10 seconds instead of hanging.
        for (int i = 0; i < 500 && Count(message) < n; ++i)
            WaitForSingleObject(event, 20);
        return Count(message) >= n;
    }
};

// The callback handed to waveOutOpen and waveInOpen. The instance value is the Reports pointer
// given at opening. For done and data messages the next parameter is the address of the WAVEHDR
// that came back.
void CALLBACK Report(HDRVR, UINT message, DWORD_PTR instance, DWORD_PTR header, DWORD_PTR) {
    auto* r = reinterpret_cast<Reports*>(instance);
    {
        std::lock_guard<std::mutex> guard(r->lock);
        r->messages.push_back(message);
        r->headers.push_back(header);
    }
    // Signalled after the append and outside the lock, so a woken waiter finds the new message
    // counted and does not run into a lock still held here.
    SetEvent(r->event);
}

// Uses EXPECT because ASSERT needs a function that returns nothing. A failed open comes back as a
// null device, which callers check before going on.
HWAVEOUT OpenOut(const WAVEFORMATEX& f, Reports& r) {
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Report),
                          reinterpret_cast<DWORD_PTR>(&r), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return device;
}

// Plays data in `blocks` headers and waits until all are done.
void PlayInBlocks(HWAVEOUT device, Reports& r, const std::vector<BYTE>& data, int blocks, WORD align) {
    // The device works with the address of each WAVEHDR until it reports it done. Behind
    // unique_ptr the headers stay put when the vector grows, and they live until the wait below is
    // over.
    std::vector<std::unique_ptr<Buffer>> headers;
    // Divides in whole sample frames so that no block splits one. 4,410 bytes of 8-bit mono in
    // four blocks give 4410 / 1 / 4 = 1102 bytes each.
    size_t per = data.size() / align / blocks * align;
    for (int i = 0; i < blocks; ++i) {
        // The last block takes the remainder as well: in that example 4410 - 3 * 1102 = 1104
        // bytes.
        size_t from = per * i, to = i == blocks - 1 ? data.size() : per * (i + 1);
        headers.push_back(
            std::make_unique<Buffer>(std::vector<BYTE>(data.begin() + from, data.begin() + to)));
        ASSERT_EQ(waveOutPrepareHeader(device, &headers.back()->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &headers.back()->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_TRUE(r.WaitFor(MM_WOM_DONE, static_cast<size_t>(blocks)));
    std::lock_guard<std::mutex> guard(r.lock);
    // The list also holds the open message, so the done messages are picked out before their
    // headers are compared with the order of writing. The wait above guarantees at least `blocks`
    // entries.
    std::vector<DWORD_PTR> done;
    for (size_t i = 0; i < r.messages.size(); ++i)
        if (r.messages[i] == MM_WOM_DONE)
            done.push_back(r.headers[i]);
    for (int i = 0; i < blocks; ++i)
        EXPECT_EQ(done[i], reinterpret_cast<DWORD_PTR>(&headers[i]->header)) << "in order";
}

// sox's statistics of a file: its length and RMS amplitude.
bool SoxStat(const std::vector<std::string>& input, double* seconds, double* rms) {
    std::vector<std::string> args = {"sox"};
    args.insert(args.end(), input.begin(), input.end());
    // "-n" as the output throws the sound away, and the "stat" effect prints the figures.
    args.insert(args.end(), {"-n", "stat"});
    std::string out;
    // sox writes its statistics on standard error: run it through sh -c
    // with the streams swapped is not wanted, so ask for them on stdout.
    std::vector<std::string> shell = {"sh", "-c", ""};
    // Each argument is put in single quotes, so a path with blanks survives the shell. An argument
    // must not contain a single quote itself.
    for (const std::string& a : args)
        shell[2] += "'" + a + "' ";
    shell[2] += "2>&1";
    if (mmtest::RunTool(shell, &out) != 0)
        return false;
    // Finds the label and reads the number after the next colon, so "Length (seconds):
    // 0.400000" gives 0.4. A missing label leaves the target untouched and makes SoxStat fail.
    auto value = [&](const std::string& key, double* v) {
        size_t at = out.find(key);
        if (at == std::string::npos)
            return false;
        *v = std::atof(out.c_str() + out.find(':', at) + 1);
        return true;
    };
    // The labels must match sox's output to the blank, including the padding inside "RMS
    // amplitude".
    return value("Length (seconds)", seconds) && value("RMS     amplitude", rms);
}

// Checks the sound twice: byte for byte against the samples sox stored in the tone, then by
// letting sox measure the length and loudness of what came out.
TEST_F(Alsa, SoxTonesPlayedInFourBlocksReachTheFileUnchanged) {
    if (!mmtest::HaveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    struct Case {
        const char* name;
        DWORD rate;
        WORD bits;
        WORD channels;
        const char* encoding;
    };
    const Case cases[] = {
        {"U8 mono 11025", 11025, 8, 1, "unsigned-integer"},
        {"S16 stereo 44100", 44100, 16, 2, "signed-integer"},
        {"S24 stereo 48000", 48000, 24, 2, "signed-integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Output left by the previous case would spoil the comparison. On the first round there is
        // no file yet and the failed removal does no harm.
        std::remove(output_.c_str());
        std::string tone = folder_ + "/tone.wav";
        ASSERT_EQ(mmtest::RunTool({"sox", "-n", "-r", std::to_string(c.rate), "-b", std::to_string(c.bits),
                                   "-c", std::to_string(c.channels), "-e", c.encoding, tone, "synth", "0.4",
                                   "sine", "523", "vol", "0.6"}),
                  0);
        mmtest::WaveFile file;
        ASSERT_TRUE(mmtest::ParseWave(mmtest::ReadBytes(tone), file));
        // A fresh Reports for each case, so that its first and last messages belong to this
        // device's opening and closing.
        Reports r;
        HWAVEOUT device = OpenOut(file.Format(), r);
        ASSERT_TRUE(device);
        PlayInBlocks(device, r, file.data, 4, file.Format().nBlockAlign);
        MMTIME t{};
        t.wType = TIME_SAMPLES;
        // Asked after all blocks are done and before closing. The position counts sample frames,
        // not bytes: 0.4 s at 44,100 Hz is 17,640, whatever the channels and bits.
        ASSERT_EQ(waveOutGetPosition(device, &t, sizeof t), MMSYSERR_NOERROR);
        EXPECT_EQ(t.u.sample, file.data.size() / file.Format().nBlockAlign);
        ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
        {
            std::lock_guard<std::mutex> guard(r.lock);
            EXPECT_EQ(r.messages.front(), static_cast<UINT>(MM_WOM_OPEN));
            EXPECT_EQ(r.messages.back(), static_cast<UINT>(MM_WOM_CLOSE));
        }
        EXPECT_TRUE(Output() == file.data);
        double length = 0, rms = 0, toneLength = 0, toneRms = 0;
        // A raw file describes nothing of itself, so sox has to be told rate, encoding, bits and
        // channels. The tone beside it is a WAV file and needs only its name.
        ASSERT_TRUE(SoxStat({"-t", "raw", "-r", std::to_string(c.rate), "-e", c.encoding, "-b",
                             std::to_string(c.bits), "-c", std::to_string(c.channels), output_},
                            &length, &rms));
        ASSERT_TRUE(SoxStat({tone}, &toneLength, &toneRms));
        EXPECT_NEAR(length, 0.4, 0.001);
        EXPECT_NEAR(rms, toneRms, 0.001);
    }

    // The plugin's wave format: a file sox reads.
    std::remove(output_.c_str());
    // The new configuration has to be in place before the next device is opened.
    WriteConfig("wav");
    WAVEFORMATEX f = Pcm(22050, 1, 16);
    Reports r;
    HWAVEOUT device = OpenOut(f, r);
    ASSERT_TRUE(device);
    // 8,820 bytes of 16-bit mono are 4,410 samples, or 0.2 s, split into two blocks of 4,410
    // bytes.
    PlayInBlocks(device, r, Pattern(8820), 2, 2);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    std::string info;
    EXPECT_EQ(mmtest::RunTool({"sox", "--i", output_}, &info), 0);
    EXPECT_NE(info.find("22050"), std::string::npos) << info;
}

TEST_F(Alsa, ResetPauseAndAGapKeepTheSoundInOrder) {
    const WAVEFORMATEX f = Pcm(44100, 2, 16);
    // A frame is 4 bytes here, so A lasts one second (176,400 bytes) and B half a second (88,200
    // bytes).
    std::vector<BYTE> a = Pattern(44100 * 4, 1), b = Pattern(22050 * 4, 2);
    {
        // Reset in the middle: what reached the file is a prefix, in whole
        // blocks.
        Reports r;
        HWAVEOUT device = OpenOut(f, r);
        ASSERT_TRUE(device);
        Buffer big(a);
        ASSERT_EQ(waveOutPrepareHeader(device, &big.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &big.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        // How much has been played by now depends on timing, from nothing to all of A, so the
        // checks below accept any length that is whole frames and matches the start of A.
        ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
        // Reset has to hand the queued header back before it returns, without a further wait.
        EXPECT_TRUE(big.header.dwFlags & WHDR_DONE);
        ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
        std::vector<BYTE> out = Output();
        EXPECT_EQ(out.size() % 4, 0u);
        ASSERT_LE(out.size(), a.size());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), a.begin()));
    }
    // The second half compares the whole file, so the first half's bytes must be gone.
    std::remove(output_.c_str());
    {
        // A pause and a restart, then a gap of silence between A and B: the
        // file holds A then B, nothing lost or repeated.
        Reports r;
        HWAVEOUT device = OpenOut(f, r);
        ASSERT_TRUE(device);
        Buffer first(a), second(b);
        ASSERT_EQ(waveOutPrepareHeader(device, &first.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &first.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
        ASSERT_TRUE(r.WaitFor(MM_WOM_DONE, 1));
        // A is finished and nothing is queued, so the device runs without data for 100 ms before B
        // arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(waveOutPrepareHeader(device, &second.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &second.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        // Reports counts from the opening of the device, so B's completion is the second done
        // message, not a new first one.
        ASSERT_TRUE(r.WaitFor(MM_WOM_DONE, 2));
        MMTIME t{};
        t.wType = TIME_BYTES;
        ASSERT_EQ(waveOutGetPosition(device, &t, sizeof t), MMSYSERR_NOERROR);
        // The position counts the sound that was written and not the gap: 176,400 + 88,200 =
        // 264,600 bytes.
        EXPECT_EQ(t.u.cb, a.size() + b.size());
        ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
        std::vector<BYTE> both(a);
        both.insert(both.end(), b.begin(), b.end());
        EXPECT_TRUE(Output() == both);
    }
}

TEST_F(Alsa, ThreeRecordedBuffersAreTheHeadOfTheInputFile) {
    const WAVEFORMATEX f = Pcm(22050, 2, 16);
    std::vector<BYTE> recording = Pattern(22050 * 4, 9);
    // The temporary stream closes at the end of this statement, so the recording is complete on
    // disk before the input device is opened.
    std::ofstream(input_, std::ios::binary)
        .write(reinterpret_cast<const char*>(recording.data()),
               static_cast<std::streamsize>(recording.size()));
    Reports r;
    HWAVEIN device = nullptr;
    ASSERT_EQ(waveInOpen(&device, 0, &f, reinterpret_cast<DWORD_PTR>(&Report),
                         reinterpret_cast<DWORD_PTR>(&r), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // At 88,200 bytes a second each buffer holds 0.1 s. The three together take the first 26,460
    // bytes of the 88,200 in the file.
    Buffer a(std::vector<BYTE>(8820)), b(std::vector<BYTE>(8820)), c(std::vector<BYTE>(8820));
    for (Buffer* x : {&a, &b, &c}) {
        ASSERT_EQ(waveInPrepareHeader(device, &x->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        // All three are queued before the start, so recording runs from one into the next without
        // waiting for the test.
        ASSERT_EQ(waveInAddBuffer(device, &x->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // The unsigned difference taken later stays right even if the tick counter wraps during the
    // recording.
    const DWORD started = GetTickCount();
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(r.WaitFor(MM_WIM_DATA, 3));
    // The file plug-in over the null device has no clock of its own: the
    // 300 ms of the buffers are recorded in 300 ms, as a card would.
    EXPECT_GE(GetTickCount() - started, 290u);
    ASSERT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    // Joined in the order they were queued, so a swapped, lost or repeated buffer shows as a
    // mismatch.
    std::vector<BYTE> got(a.data);
    got.insert(got.end(), b.data.begin(), b.data.end());
    got.insert(got.end(), c.data.begin(), c.data.end());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), recording.begin()));
}

// Each sample is a running number. The buffer is filled once, then the part already played is
// overwritten with the next numbers while it loops. If the mixer reads in order and the refills
// keep up, the output never falls back to a smaller number.
TEST_F(Alsa, ALoopingBufferRefilledWithACounterWritesARisingCount) {
    LPDIRECTSOUND ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    soundtest::NoticeWindow window;
    ASSERT_EQ(ds->SetCooperativeLevel(window.hwnd(), DSSCL_PRIORITY), DS_OK);
    // One 32-bit mono frame is exactly one count, so the output file can be read as a plain row of
    // integers.
    WAVEFORMATEX f = Pcm(22050, 1, 32);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // A primary buffer is described without a size or a format. Its format is set by SetFormat,
    // which needs the priority level asked for above.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    LPDIRECTSOUNDBUFFER primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    // The primary gets the same format as the looping buffer, so the counts need no conversion on
    // their way to the output.
    ASSERT_EQ(primary->SetFormat(&f), DS_OK);
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_STICKYFOCUS;
    // Two seconds of 32-bit counts: the file plugin plays faster than real
    // time, and a test thread starved on a loaded machine must still refill
    // before the play cursor comes round to old counts.
    desc.dwBufferBytes = 176400;
    desc.lpwfxFormat = &f;
    LPDIRECTSOUNDBUFFER b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    // Starts at 1 so that silence, which reads as 0, is smaller than any count.
    int32_t count = 1;
    DWORD written = 0; // our next byte to fill
    // Fills from our last byte up to `upTo` (the whole buffer when they meet).
    auto fill = [&](DWORD upTo, bool whole) {
        // The distance forward from `written` to `upTo` around the ring: from 176000 to 400 it is
        // (400 + 176400 - 176000) % 176400 = 800. Equal positions give 0, which could mean empty
        // or full, so the first fill says `whole` explicitly.
        DWORD bytes = whole ? desc.dwBufferBytes : (upTo + desc.dwBufferBytes - written) % desc.dwBufferBytes;
        if (bytes == 0)
            return;
        void *p1, *p2;
        DWORD n1, n2;
        // A range that crosses the end comes back in two parts. Those 800 bytes from 176000 are
        // 400 at the end and 400 at the start. Without a crossing n2 is 0 and the second loop does
        // not run.
        ASSERT_EQ(b->Lock(written, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
        for (DWORD i = 0; i < n1; i += 4)
            std::memcpy(static_cast<BYTE*>(p1) + i, &count, 4), ++count;
        for (DWORD i = 0; i < n2; i += 4)
            std::memcpy(static_cast<BYTE*>(p2) + i, &count, 4), ++count;
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
        written = (written + bytes) % desc.dwBufferBytes;
    };
    // The buffer holds the counts 1 to 44,100 before it starts, so no stale memory is played.
    fill(0, true);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // 60,000 is more than one buffer's 44,100 counts, so the loop cannot end without refilling
    // behind the play cursor.
    while (count < 60000) {
        DWORD play = 0;
        ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
        fill(play, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(b->Stop(), DS_OK);
    b->Release();
    primary->Release();
    ds->Release();
    std::vector<BYTE> out = Output();
    // Only played bytes are refilled, so all but the last bufferful must have come out: 240,000 -
    // 176,400 = 63,600 bytes.
    ASSERT_GT(out.size(), 4u * 60000 - desc.dwBufferBytes); // what we wrote less at most a buffer
    int32_t last = 0;
    size_t rising = 0;
    for (size_t i = 0; i + 4 <= out.size(); i += 4) {
        int32_t v;
        std::memcpy(&v, &out[i], 4);
        // Equal neighbours are allowed, as for silence before the first count. A drop means old
        // counts were played again or silence fell in the middle.
        ASSERT_GE(v, last) << "sample " << i / 4;
        rising += v > last;
        last = v;
    }
    // A file of nothing but zeros would pass the check above, so a good number of real increases
    // is required too.
    EXPECT_GT(rising, 5000u);
}

TEST_F(Alsa, AMissingPcmGivesOneMessageAndNoDriver) {
    // A name of its own each run: the message comes once per name and process.
    static int run = 0;
    const std::string missing = "kntest_missing_" + std::to_string(++run);
    setenv("KINOVIA_AUDIO_OUT", missing.c_str(), 1);
    WAVEFORMATEX f = Pcm(44100, 2, 16);
    HWAVEOUT device = nullptr;
    // One capture spans all three attempts, so a message repeated by any of them is counted.
    testing::internal::CaptureStderr();
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    LPDIRECTSOUND ds = nullptr;
    // DirectSound goes to the same missing output and must fail in its own terms without a message
    // of its own.
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    std::string said = testing::internal::GetCapturedStderr();
    size_t first = said.find(missing);
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(missing, first + 1), std::string::npos) << said;
    // One line in all. The ALSA library prints its own errors to standard error by default, and
    // those would show here as extra lines.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The device is still counted although its PCM cannot be opened.
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
}

} // namespace
