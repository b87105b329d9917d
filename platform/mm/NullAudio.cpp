// The null sound devices: an output that plays nothing at the real rate (or
// on the virtual clock) and an input that records a file or a tone, with
// the test hook that narrows, fails and logs them.

#include "platform/mm/NullAudio.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/mm/AudioBackend.h"
#include "platform/mm/SoundConvert.h"
#include "platform/mm/WaveCommon.h"
#include "platform/mm/WaveFileReader.h"

namespace kn::mm {

namespace {

// Simulates sound devices by arithmetic on the time passed in: an output's position and an input's
// captured count are computed from the ticks since a base time, and no thread or device is
// involved. The open functions first apply the imposed failure, then the format list, and only
// then build a stream. The settings, the list and the log of played sound sit in one HookState
// shared by all streams and guarded by its lock; the functions in nullaudio change it. Streams
// hold no lock of their own for their positions.
struct HookState {
    std::mutex lock;
    std::vector<nullaudio::PcmSpec> formats[2];
    UINT positionType[2] = {0, 0};
    MMRESULT failOpen[2] = {0, 0};
    bool pauseForgets = false;
    bool logging = false;
    uint64_t logGeneration = 0;
    std::vector<nullaudio::PlayedSound> log;
};

HookState& Hook() {
    static HookState* state = new HookState; // lives until the process ends
    return *state;
}

std::atomic<uint64_t> g_lostGeneration{0};
std::atomic<unsigned> g_dumpNumber{0};

// The floating flag is compared as well because 32-bit integer and 32-bit float samples agree in
// rate, channels and bits.
bool Matches(const nullaudio::PcmSpec& spec, const SampleFormat& f) {
    bool floating = f.tag == WAVE_FORMAT_IEEE_FLOAT;
    return spec.rate == f.rate && spec.channels == f.channels && spec.bits == f.bits &&
           spec.floating == floating;
}

// Writes what an output played as a wave file in the dump folder.
void DumpSound(const std::string& folder, const SampleFormat& format, const std::vector<BYTE>& data) {
    // The process id keeps processes apart and the counter keeps outputs of one process apart.
    // fetch_add returns the old value, so the first file gets number 1.
    std::string name = folder + "/null-output-" + std::to_string(getpid()) + "-" +
                       std::to_string(g_dumpNumber.fetch_add(1) + 1) + ".wav";
    HMMIO file = mmioOpen(name.data(), nullptr, MMIO_WRITE | MMIO_CREATE);
    if (!file) {
        std::fprintf(stderr, "kinovia: cannot write the null sound dump %s\n", name.c_str());
        return;
    }
    // Each MMCKINFO must live until its own mmioAscend, which needs the offset stored in it.
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    mmioCreateChunk(file, &riff, MMIO_CREATERIFF);
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    mmioCreateChunk(file, &fmt, 0);
    WAVEFORMATEX wave = format.ToWave();
    mmioWrite(file, reinterpret_cast<const char*>(&wave), sizeof wave);
    // The format chunk is left before the data chunk is made; otherwise the data would be written
    // inside it.
    mmioAscend(file, &fmt, 0);
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    mmioCreateChunk(file, &chunk, 0);
    size_t at = 0;
    while (at < data.size()) {
        // mmioWrite takes a LONG count, so the data goes out in pieces of at most 16 MiB: 40 MiB
        // is written as 16, 16 and 8.
        LONG n = static_cast<LONG>(std::min<size_t>(data.size() - at, 1u << 24));
        if (mmioWrite(file, reinterpret_cast<const char*>(data.data() + at), n) != n)
            break;
        at += static_cast<size_t>(n);
    }
    // Inner chunk first: the data chunk has to be complete before the RIFF chunk around it is.
    mmioAscend(file, &chunk, 0);
    mmioAscend(file, &riff, 0);
    mmioClose(file, 0);
}

class NullOutput final : public OutputStream {
public:
    explicit NullOutput(const SampleFormat& format) : format_(format) {
        const char* dump = std::getenv("KINOVIA_AUDIO_NULL_DUMP");
        // With a dump folder set, everything played stays in memory until the destructor writes it
        // out.
        if (dump && *dump) {
            dumpFolder_ = dump;
            keep_ = true;
        }
        HookState& h = Hook();
        std::lock_guard<std::mutex> guard(h.lock);
        if (h.logging) {
            logGeneration_ = h.logGeneration;
            // The index is taken before the push, so it is that of the new entry. It stays right
            // because the log only grows until it is cleared, and every clearing also raises the
            // generation.
            logIndex_ = h.log.size();
            nullaudio::PlayedSound entry;
            entry.format = format.ToWave();
            h.log.push_back(std::move(entry));
            logging_ = true;
        }
    }

    ~NullOutput() override {
        if (!dumpFolder_.empty())
            DumpSound(dumpFolder_, format_, kept_);
    }

    uint64_t Write(const BYTE* data, uint64_t frames, Ticks now) override {
        // PlayedAt never exceeds written_, so this asks whether all frames have been played. At
        // 48000 Hz, take 4800 frames written at 0 ms and more at 250 ms: with the old base, 12000
        // frames would have elapsed, and up to 7200 of the new ones would count as played at once.
        // The new base is frame 4800 at 250 ms.
        if (!paused_ && PlayedAt(now) >= written_ && now != droppedAt_) {
            // The device had run dry: the clock starts again now. (Frames
            // written at the moment of a drop go on without a break.)
            base_ = written_;
            baseTime_ = now;
        }
        written_ += frames;
        size_t bytes = static_cast<size_t>(frames) * format_.Align();
        if (keep_)
            kept_.insert(kept_.end(), data, data + bytes);
        if (logging_)
            WithLog([&](std::vector<BYTE>& log) { log.insert(log.end(), data, data + bytes); });
        return frames;
    }

    uint64_t Played(Ticks now) override { return PlayedAt(now); }

    void Drop(Ticks now) override {
        // Taken before written_ changes. The kept data and the log entry hold the frames up to
        // written_, so cutting them to this length leaves just what was heard.
        uint64_t played = PlayedAt(now);
        size_t bytes = static_cast<size_t>(played) * format_.Align();
        if (keep_)
            kept_.resize(bytes);
        if (logging_)
            WithLog([&](std::vector<BYTE>& log) { log.resize(bytes); });
        // PlayedAt is capped by written_, so the position now stands still until more is written.
        written_ = played;
        if (paused_)
            frozen_ = played;
        droppedAt_ = now;
    }

    bool Pause(Ticks now) override {
        if (paused_)
            return true;
        bool forgets = false;
        {
            HookState& h = Hook();
            std::lock_guard<std::mutex> guard(h.lock);
            forgets = h.pauseForgets;
        }
        // With 1000 frames written and 300 played, Drop cuts written_ to 300 and the position
        // freezes there. The false result tells the caller that the unplayed frames are gone.
        if (forgets)
            Drop(now);
        frozen_ = PlayedAt(now);
        paused_ = true;
        return !forgets;
    }

    void Resume(Ticks now) override {
        if (!paused_)
            return;
        paused_ = false;
        // The paused time is left out by counting on from the frozen frame at the present tick.
        base_ = frozen_;
        baseTime_ = now;
    }

    Ticks NextWake(uint64_t frame, Ticks now) override {
        // A frame not yet written cannot be reached by waiting, nor can any while paused.
        if (paused_ || frame > written_)
            return kNever;
        if (frame <= PlayedAt(now))
            return now;
        return baseTime_ + TicksFor(static_cast<int64_t>(frame - base_), format_.rate);
    }

    // Write accepts whatever it is given, so the room is as good as endless; a quarter of the
    // range lets a caller add to it without wrapping.
    uint64_t Room(Ticks) override { return UINT64_MAX / 4; }

private:
    uint64_t PlayedAt(Ticks now) const {
        if (paused_)
            return frozen_;
        // Counted from the base each time, not added up call by call, so rounding does not
        // accumulate.
        uint64_t p = base_ + static_cast<uint64_t>(FramesIn(now - baseTime_, format_.rate));
        return p < written_ ? p : written_;
    }

    template <class F> void WithLog(F f) {
        HookState& h = Hook();
        std::lock_guard<std::mutex> guard(h.lock);
        // The generation guards against a restarted log. If this output has index 0 and StartLog
        // clears the list, the next output also gets index 0, and without the check both would
        // write to one entry. Once out of date, the stream stops logging for good.
        if (!h.logging || h.logGeneration != logGeneration_ || logIndex_ >= h.log.size()) {
            logging_ = false;
            return;
        }
        f(h.log[logIndex_].data);
    }

    SampleFormat format_;
    uint64_t written_ = 0;
    uint64_t base_ = 0;
    Ticks baseTime_ = 0;
    // No drop yet; with 0 here, a first write at tick 0 would look like one made at the moment of
    // a drop.
    Ticks droppedAt_ = -1;
    bool paused_ = false;
    uint64_t frozen_ = 0;
    bool logging_ = false;
    uint64_t logGeneration_ = 0;
    size_t logIndex_ = 0;
    bool keep_ = false;
    std::vector<BYTE> kept_;
    std::string dumpFolder_;
};

class NullInput final : public InputStream {
public:
    NullInput(const SampleFormat& format, std::vector<BYTE> recording)
        : format_(format), recording_(std::move(recording)) {
        // Bytes after the last whole frame are ignored: 10 bytes at 4 per frame give 2 frames. A
        // count of 0 selects the tone.
        recordingFrames_ = recording_.size() / static_cast<size_t>(format_.Align());
    }

    void Start(Ticks now) override {
        if (started_)
            return;
        started_ = true;
        startTime_ = now;
        // Capture continues the count of earlier runs, so frames still unread after a Stop stay
        // available.
        startFrames_ = captured_;
    }

    void Stop(Ticks now) override {
        if (!started_)
            return;
        // Must come before started_ is cleared, since CapturedAt then returns the old captured_.
        captured_ = CapturedAt(now);
        started_ = false;
    }

    uint64_t Available(Ticks now) override { return CapturedAt(now) - position_; }

    uint64_t Read(BYTE* data, uint64_t frames, Ticks now) override {
        uint64_t n = std::min<uint64_t>(frames, Available(now));
        // A null buffer skips the frames: the position moves on and nothing is copied.
        if (data) {
            const size_t align = static_cast<size_t>(format_.Align());
            for (uint64_t i = 0; i < n; ++i)
                MakeFrame(position_ + i, data + i * align);
        }
        position_ += n;
        return n;
    }

    Ticks NextWake(uint64_t frames, Ticks) override {
        if (!started_)
            return kNever;
        uint64_t target = position_ + frames;
        // The result may lie before now, meaning the frames are already there. With position 100,
        // 50 frames wanted and a start at 400, the cast gives -250 instead of a huge unsigned
        // number.
        return startTime_ + TicksFor(static_cast<int64_t>(target - startFrames_), format_.rate);
    }

private:
    uint64_t CapturedAt(Ticks now) const {
        if (!started_)
            return captured_;
        return startFrames_ + static_cast<uint64_t>(FramesIn(now - startTime_, format_.rate));
    }

    void MakeFrame(uint64_t frame, BYTE* out) const {
        const size_t align = static_cast<size_t>(format_.Align());
        if (recordingFrames_ > 0) {
            // The recording repeats without end: with 1000 frames, frame 2500 is its frame 500.
            std::memcpy(out, recording_.data() + (frame % recordingFrames_) * align, align);
            return;
        }
        // 440 Hz at half of full scale; the phase is taken modulo a whole
        // number of cycles' worth of frames so that it stays exact.
        uint64_t cycle = frame * 440 % format_.rate;
        // At 44100 Hz, frame 441 lies 4.4 cycles in: 441 * 440 % 44100 is 17640, which is 0.4 of a
        // cycle.
        double v = 0.5 * std::sin(2.0 * M_PI * static_cast<double>(cycle) / format_.rate);
        int32_t s = static_cast<int32_t>(std::lround(v * 2147483647.0));
        const int bytes = format_.bits / 8;
        for (int c = 0; c < format_.channels; ++c)
            WriteDeviceSample(format_, out + c * bytes, s);
    }

    SampleFormat format_;
    std::vector<BYTE> recording_;
    size_t recordingFrames_ = 0;
    bool started_ = false;
    Ticks startTime_ = 0;
    uint64_t startFrames_ = 0;
    uint64_t captured_ = 0;
    uint64_t position_ = 0;
};

// The recording of KINOVIA_AUDIO_IN_FILE in the device's format, or
// nothing (the tone) without one.
std::vector<BYTE> InputRecording(const SampleFormat& format) {
    const char* path = std::getenv("KINOVIA_AUDIO_IN_FILE");
    if (!path || !*path)
        return {};
    std::vector<BYTE> wave, data, out;
    // The order matters: the header bytes in wave are read as a WAVEFORMATEX only after
    // ReadWaveFile has succeeded.
    if (!ReadWaveFile(path, wave, data) ||
        !ConvertSound(*reinterpret_cast<const WAVEFORMATEX*>(wave.data()), data, format, out)) {
        ReportOnce(std::string("KINOVIA_AUDIO_IN_FILE=") + path +
                   " is not a wave file that can be recorded; the input records a tone");
        return {};
    }
    return out;
}

} // namespace

bool NullTakes(nullaudio::Direction direction, const SampleFormat& format) {
    HookState& h = Hook();
    std::lock_guard<std::mutex> guard(h.lock);
    // An empty list means no restriction, not that nothing is accepted.
    const std::vector<nullaudio::PcmSpec>& list = h.formats[direction];
    if (list.empty())
        return true;
    for (const nullaudio::PcmSpec& spec : list)
        if (Matches(spec, format))
            return true;
    return false;
}

std::vector<nullaudio::PcmSpec> NullFormats(nullaudio::Direction direction) {
    HookState& h = Hook();
    std::lock_guard<std::mutex> guard(h.lock);
    return h.formats[direction];
}

UINT ImposedPositionType(nullaudio::Direction direction) {
    // The imposed type applies only while the null backend is the chosen one; 0 means none is
    // imposed.
    if (CurrentAudioSettings().backend != Backend::Null)
        return 0;
    HookState& h = Hook();
    std::lock_guard<std::mutex> guard(h.lock);
    return h.positionType[direction];
}

uint64_t LostBufferGeneration() {
    return g_lostGeneration.load();
}

MMRESULT OpenNullOutput(const SampleFormat& format, bool query, std::unique_ptr<OutputStream>* stream) {
    {
        // The block ends before NullTakes is called, because that function takes the same
        // non-recursive mutex and would deadlock. A query gets the same errors as a real open but
        // leaves stream untouched.
        HookState& h = Hook();
        std::lock_guard<std::mutex> guard(h.lock);
        if (h.failOpen[nullaudio::Output])
            return h.failOpen[nullaudio::Output];
    }
    if (!NullTakes(nullaudio::Output, format))
        return WAVERR_BADFORMAT;
    if (!query)
        *stream = std::make_unique<NullOutput>(format);
    return MMSYSERR_NOERROR;
}

MMRESULT OpenNullInput(const SampleFormat& format, bool query, std::unique_ptr<InputStream>* stream) {
    {
        HookState& h = Hook();
        std::lock_guard<std::mutex> guard(h.lock);
        if (h.failOpen[nullaudio::Input])
            return h.failOpen[nullaudio::Input];
    }
    if (!NullTakes(nullaudio::Input, format))
        return WAVERR_BADFORMAT;
    // The recording is read and converted anew at each open, so the environment variable can
    // change between opens.
    if (!query)
        *stream = std::make_unique<NullInput>(format, InputRecording(format));
    return MMSYSERR_NOERROR;
}

} // namespace kn::mm

namespace kn::nullaudio {

using kn::mm::Hook;
using kn::mm::HookState;

void SetFormats(Direction direction, std::vector<PcmSpec> formats) {
    HookState& h = Hook();
    std::lock_guard<std::mutex> guard(h.lock);
    h.formats[direction] = std::move(formats);
}

void SetPositionType(Direction direction, UINT type) {
    HookState& h = Hook();
    std::lock_guard<std::mutex> guard(h.lock);
    h.positionType[direction] = type;
}

void FailOpens(Direction direction, MMRESULT result) {
    HookState& h = Hook();
    std::lock_guard<std::mutex> guard(h.lock);
    h.failOpen[direction] = result;
}

void PauseForgets(bool forgets) {
    HookState& h = Hook();
    std::lock_guard<std::mutex> guard(h.lock);
    // Pause reads this at each call, so streams already open follow the change too.
    h.pauseForgets = forgets;
}

void LoseBuffers() {
    // Only a change of the number tells of a loss, so a reader has to compare it with one it kept.
    kn::mm::g_lostGeneration.fetch_add(1);
}

void StartLog() {
    HookState& h = Hook();
    std::lock_guard<std::mutex> guard(h.lock);
    h.logging = true;
    // Outputs opened before this point stop logging at their next write or drop; only those opened
    // later appear.
    ++h.logGeneration;
    h.log.clear();
}

std::vector<PlayedSound> PlayLog() {
    HookState& h = Hook();
    std::lock_guard<std::mutex> guard(h.lock);
    // Copied under the lock, as open outputs may still be adding to their entries.
    return h.log;
}

void ResetAll() {
    kn::mm::ResetVolume();
    HookState& h = Hook();
    std::lock_guard<std::mutex> guard(h.lock);
    for (int d = 0; d < 2; ++d) {
        h.formats[d].clear();
        h.positionType[d] = 0;
        h.failOpen[d] = 0;
    }
    h.pauseForgets = false;
    h.logging = false;
    // Raised here as well, so an output still open cannot write into a log started later. The
    // lost-buffer count is not put back.
    ++h.logGeneration;
    h.log.clear();
}

} // namespace kn::nullaudio
