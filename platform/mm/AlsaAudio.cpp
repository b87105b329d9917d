// The ALSA backend: one PCM per open stream, non-blocking, driven by the
// device's thread through poll.
//
// Output position: the frames written less the frames still queued in the
// PCM (snd_pcm_delay), never falling. An underrun while the device had
// nothing more to give is the device running dry, not an error; one while
// it still had samples waiting is an xrun: it is recovered and counted.

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>

#include "platform/mm/AudioBackend.h"

namespace kn::mm {

namespace {

snd_pcm_format_t AlsaFormat(const SampleFormat& f) {
    if (f.tag == WAVE_FORMAT_IEEE_FLOAT)
        return SND_PCM_FORMAT_FLOAT_LE;
    switch (f.bits) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    default:
        return SND_PCM_FORMAT_S32_LE;
    }
}

bool Vanished(int error) {
    return error == -ENODEV || error == -EBADFD || error == -ENXIO;
}

// ALSA's own messages go nowhere: a failure is reported once, by us.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Opens the PCM of a direction; reports once when it will not open.
snd_pcm_t* OpenPcm(const std::string& name, snd_pcm_stream_t direction) {
    static const bool quiet = (snd_lib_error_set_handler(&QuietAlsa), true);
    (void)quiet;
    snd_pcm_t* pcm = nullptr;
    int r = snd_pcm_open(&pcm, name.c_str(), direction, SND_PCM_NONBLOCK);
    if (r < 0) {
        ReportOnce("the ALSA PCM \"" + name + "\" will not open (" + snd_strerror(r) +
                   "); there is no sound");
        return nullptr;
    }
    return pcm;
}

// Sets the exact format and the latency; false when the PCM refuses the
// format.
bool Configure(snd_pcm_t* pcm, const SampleFormat& f, int latencyMs, snd_pcm_uframes_t* period,
               bool* canPause) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0)
        return false;
    unsigned rate = f.rate;
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, AlsaFormat(f)) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(f.channels)) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) < 0)
        return false;
    unsigned bufferUs = static_cast<unsigned>(latencyMs) * 1000, periodUs = bufferUs / 4;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr);
    if (snd_pcm_hw_params(pcm, hw) < 0)
        return false;
    snd_pcm_uframes_t p = 0;
    snd_pcm_hw_params_get_period_size(hw, &p, nullptr);
    *period = p > 0 ? p : 1;
    *canPause = snd_pcm_hw_params_can_pause(hw) == 1;

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm, sw);
    snd_pcm_sw_params_set_avail_min(pcm, sw, *period);
    snd_pcm_sw_params_set_start_threshold(pcm, sw, 1);
    snd_pcm_sw_params(pcm, sw);
    return snd_pcm_prepare(pcm) >= 0;
}

bool Takes(snd_pcm_t* pcm, const SampleFormat& f) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0)
        return false;
    return snd_pcm_hw_params_test_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
           snd_pcm_hw_params_test_format(pcm, hw, AlsaFormat(f)) == 0 &&
           snd_pcm_hw_params_test_channels(pcm, hw, static_cast<unsigned>(f.channels)) == 0 &&
           snd_pcm_hw_params_test_rate(pcm, hw, f.rate, 0) == 0;
}

class AlsaPcm {
protected:
    AlsaPcm(snd_pcm_t* pcm, const SampleFormat& f, snd_pcm_uframes_t period, bool canPause)
        : pcm_(pcm), format_(f), period_(period), canPause_(canPause) {}
    ~AlsaPcm() {
        if (pcm_)
            snd_pcm_close(pcm_);
    }

    // Gives up on a PCM that has gone away.
    bool Check(long result) {
        if (result < 0 && Vanished(static_cast<int>(result)))
            lost_ = true;
        return !lost_;
    }

    void AddDescriptors(std::vector<pollfd>& fds) {
        int n = snd_pcm_poll_descriptors_count(pcm_);
        if (n <= 0)
            return;
        size_t at = fds.size();
        fds.resize(at + static_cast<size_t>(n));
        int got = snd_pcm_poll_descriptors(pcm_, fds.data() + at, static_cast<unsigned>(n));
        fds.resize(at + static_cast<size_t>(std::max(got, 0)));
    }

    Ticks PeriodTicks() const { return TicksFor(static_cast<int64_t>(period_), format_.rate); }

    snd_pcm_t* pcm_;
    SampleFormat format_;
    snd_pcm_uframes_t period_;
    bool canPause_;
    bool lost_ = false;
    uint64_t xruns_ = 0;
};

class AlsaOutput final : public OutputStream, private AlsaPcm {
public:
    AlsaOutput(snd_pcm_t* pcm, const SampleFormat& f, snd_pcm_uframes_t period, bool canPause)
        : AlsaPcm(pcm, f, period, canPause) {}

    uint64_t Write(const BYTE* data, uint64_t frames, Ticks) override {
        if (lost_ || paused_ || frames == 0)
            return 0;
        uint64_t done = 0;
        for (int attempt = 0; attempt < 2 && done < frames; ++attempt) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data + done * format_.Align(), frames - done);
            if (n == -EAGAIN)
                break;
            if (n == -EPIPE || n == -ESTRPIPE) {
                // Everything written has played; only an underrun with
                // samples still waiting counts as one.
                played_ = written_;
                if (hadMore_)
                    ++xruns_;
                if (!Check(snd_pcm_recover(pcm_, static_cast<int>(n), 1)))
                    return done;
                continue;
            }
            if (!Check(n) || n < 0)
                break;
            done += static_cast<uint64_t>(n);
            written_ += static_cast<uint64_t>(n);
        }
        hadMore_ = done < frames;
        return done;
    }

    uint64_t Played(Ticks) override {
        if (lost_)
            return played_;
        snd_pcm_sframes_t delay = 0;
        int r = snd_pcm_delay(pcm_, &delay);
        if (r == -EPIPE) {
            played_ = written_; // ran dry: all of it has played
        } else if (Check(r) && r == 0) {
            if (delay < 0)
                delay = 0;
            uint64_t queued = std::min<uint64_t>(static_cast<uint64_t>(delay), written_);
            played_ = std::max(played_, written_ - queued);
        }
        return played_;
    }

    void Drop(Ticks now) override {
        Played(now);
        if (lost_)
            return;
        Check(snd_pcm_drop(pcm_));
        Check(snd_pcm_prepare(pcm_));
        written_ = played_;
        hadMore_ = false;
        paused_ = false;
    }

    bool Pause(Ticks now) override {
        if (lost_ || paused_)
            return true;
        Played(now);
        snd_pcm_state_t state = snd_pcm_state(pcm_);
        if (canPause_ && state == SND_PCM_STATE_RUNNING && snd_pcm_pause(pcm_, 1) == 0) {
            paused_ = true;
            nativePause_ = true;
            return true;
        }
        // Without a pause of its own the PCM forgets what has not played;
        // the device writes it again on restart.
        Drop(now);
        paused_ = true;
        nativePause_ = false;
        return false;
    }

    void Resume(Ticks) override {
        if (!paused_)
            return;
        paused_ = false;
        if (nativePause_ && !lost_) {
            Check(snd_pcm_pause(pcm_, 0));
            if (snd_pcm_state(pcm_) == SND_PCM_STATE_XRUN)
                snd_pcm_prepare(pcm_);
        }
        nativePause_ = false;
    }

    Ticks NextWake(uint64_t frame, Ticks now) override {
        if (lost_)
            return now;
        if (paused_ || frame <= played_)
            return paused_ ? kNever : now;
        // The delay is a guess of the card's clock: look again at least
        // every period.
        Ticks left = TicksFor(static_cast<int64_t>(frame - played_), format_.rate);
        return now + std::min(left, PeriodTicks());
    }

    uint64_t Room(Ticks) override {
        if (lost_ || paused_)
            return 0;
        snd_pcm_sframes_t n = snd_pcm_avail_update(pcm_);
        if (n == -EPIPE || n == -ESTRPIPE) {
            played_ = written_;
            if (!Check(snd_pcm_recover(pcm_, static_cast<int>(n), 1)))
                return 0;
            n = snd_pcm_avail_update(pcm_);
        }
        if (!Check(n) || n < 0)
            return 0;
        return static_cast<uint64_t>(n);
    }

    bool Lost() override { return lost_; }

    void Descriptors(std::vector<pollfd>& fds) override {
        // Woken for room only while samples wait for it.
        if (!lost_ && hadMore_ && !paused_)
            AddDescriptors(fds);
    }

    uint64_t Xruns() override { return xruns_; }

    void Close() override {
        if (lost_)
            return;
        // What was written plays to its end.
        snd_pcm_nonblock(pcm_, 0);
        snd_pcm_drain(pcm_);
    }

private:
    uint64_t written_ = 0;
    uint64_t played_ = 0;
    bool hadMore_ = false;
    bool paused_ = false;
    bool nativePause_ = false;
};

// A PCM that ends in ALSA's null device (the null PCM itself, or a plug-in
// over it such as the file plug-in) has no clock: it gives samples as fast
// as they are asked for.
bool Unclocked(snd_pcm_t* pcm) {
    if (snd_pcm_type(pcm) == SND_PCM_TYPE_NULL)
        return true;
    snd_pcm_info_t* info = nullptr;
    snd_pcm_info_alloca(&info);
    return snd_pcm_info(pcm, info) == 0 && snd_pcm_info_get_card(info) < 0 &&
           std::strcmp(snd_pcm_info_get_id(info), "null") == 0;
}

class AlsaInput final : public InputStream, private AlsaPcm {
public:
    AlsaInput(snd_pcm_t* pcm, const SampleFormat& f, snd_pcm_uframes_t period, bool canPause)
        : AlsaPcm(pcm, f, period, canPause), unclocked_(Unclocked(pcm)) {}

    void Start(Ticks now) override {
        if (lost_ || started_)
            return;
        Check(snd_pcm_start(pcm_));
        started_ = true;
        startedAt_ = now;
        taken_ = 0;
    }

    void Stop(Ticks) override {
        if (lost_ || !started_)
            return;
        Check(snd_pcm_drop(pcm_));
        Check(snd_pcm_prepare(pcm_));
        started_ = false;
    }

    uint64_t Available(Ticks now) override {
        if (lost_ || !started_)
            return 0;
        snd_pcm_sframes_t n = snd_pcm_avail_update(pcm_);
        if (n == -EPIPE || n == -ESTRPIPE) {
            ++xruns_;
            if (!Check(snd_pcm_recover(pcm_, static_cast<int>(n), 1)))
                return 0;
            Check(snd_pcm_start(pcm_));
            n = snd_pcm_avail_update(pcm_);
        }
        if (!Check(n) || n < 0)
            return 0;
        // Without a clock of its own the PCM is read at the tick clock's
        // rate, as a card would record.
        if (unclocked_)
            n = std::min<snd_pcm_sframes_t>(n, std::max<int64_t>(0, FramesIn(now - startedAt_, format_.rate) -
                                                                        static_cast<int64_t>(taken_)));
        return static_cast<uint64_t>(n);
    }

    uint64_t Read(BYTE* data, uint64_t frames, Ticks) override {
        if (lost_ || !started_ || frames == 0)
            return 0;
        std::vector<BYTE> scratch;
        if (!data) {
            scratch.resize(static_cast<size_t>(frames) * format_.Align());
            data = scratch.data();
        }
        uint64_t done = 0;
        while (done < frames) {
            snd_pcm_sframes_t n = snd_pcm_readi(pcm_, data + done * format_.Align(), frames - done);
            if (n == -EAGAIN || n == 0)
                break;
            if (n == -EPIPE || n == -ESTRPIPE) {
                ++xruns_;
                if (!Check(snd_pcm_recover(pcm_, static_cast<int>(n), 1)))
                    break;
                Check(snd_pcm_start(pcm_));
                continue;
            }
            if (!Check(n) || n < 0)
                break;
            done += static_cast<uint64_t>(n);
        }
        taken_ += done;
        return done;
    }

    Ticks NextWake(uint64_t, Ticks now) override {
        if (lost_)
            return now;
        return started_ ? now + PeriodTicks() : kNever;
    }

    bool Lost() override { return lost_; }

    void Descriptors(std::vector<pollfd>& fds) override {
        // An unclocked PCM is always ready: its wake is the period's.
        if (!lost_ && started_ && !unclocked_)
            AddDescriptors(fds);
    }

    uint64_t Xruns() override { return xruns_; }

private:
    bool started_ = false;
    const bool unclocked_;
    Ticks startedAt_ = 0;
    uint64_t taken_ = 0; // frames read since the start
};

template <class Stream, class Base>
MMRESULT Open(const std::string& name, snd_pcm_stream_t direction, const AudioSettings& settings,
              const SampleFormat& format, bool query, std::unique_ptr<Base>* stream) {
    snd_pcm_t* pcm = OpenPcm(name, direction);
    if (!pcm)
        return MMSYSERR_NODRIVER;
    if (query) {
        bool takes = Takes(pcm, format);
        snd_pcm_close(pcm);
        return takes ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
    }
    snd_pcm_uframes_t period = 0;
    bool canPause = false;
    if (!Configure(pcm, format, settings.latencyMs, &period, &canPause)) {
        snd_pcm_close(pcm);
        return WAVERR_BADFORMAT;
    }
    *stream = std::make_unique<Stream>(pcm, format, period, canPause);
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT OpenAlsaOutput(const AudioSettings& settings, const SampleFormat& format, bool query,
                        std::unique_ptr<OutputStream>* stream) {
    return Open<AlsaOutput>(settings.outputPcm, SND_PCM_STREAM_PLAYBACK, settings, format, query, stream);
}

MMRESULT OpenAlsaInput(const AudioSettings& settings, const SampleFormat& format, bool query,
                       std::unique_ptr<InputStream>* stream) {
    return Open<AlsaInput>(settings.inputPcm, SND_PCM_STREAM_CAPTURE, settings, format, query, stream);
}

std::vector<bool> AlsaTakes(const AudioSettings& settings, nullaudio::Direction direction,
                            const std::vector<SampleFormat>& formats) {
    std::vector<bool> out(formats.size(), false);
    snd_pcm_t* pcm =
        OpenPcm(direction == nullaudio::Output ? settings.outputPcm : settings.inputPcm,
                direction == nullaudio::Output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE);
    if (!pcm)
        return out;
    for (size_t i = 0; i < formats.size(); ++i)
        out[i] = Takes(pcm, formats[i]);
    snd_pcm_close(pcm);
    return out;
}

} // namespace kn::mm
