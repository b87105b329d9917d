// Wave output: a queue of headers played in order through an output stream
// of the backend, by the device's own clocked thread.

#include <atomic>
#include <cstring>
#include <deque>

#include "platform/mm/SoundConvert.h"
#include "platform/mm/WaveCommon.h"
#include "platform/mm/WaveVolume.h"

namespace kn::mm {

namespace {

// The device's volume (left in the low word, right in the high word).
std::atomic<DWORD> g_volume{0xFFFFFFFFu};

// The frames with the volume applied, in `scratch`; the data itself at full
// volume or for a format the gain does not know.
const BYTE* WithVolume(const BYTE* data, uint64_t frames, const SampleFormat& f, std::vector<BYTE>& scratch) {
    // Read once, so a change from another thread cannot split one chunk between two settings.
    const DWORD v = g_volume.load();
    if (v == 0xFFFFFFFFu || f.tag != WAVE_FORMAT_PCM || (f.bits != 8 && f.bits != 16) || f.channels < 1)
        return data;
    const uint32_t left = v & 0xFFFF, right = v >> 16;
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(f.channels);
    scratch.resize(samples * static_cast<size_t>(f.bits / 8));
    for (size_t i = 0; i < samples; ++i) {
        // Mono takes the left gain. With more than two channels, only the second takes the right
        // gain and the others the left.
        const uint32_t gain = f.channels >= 2 && i % static_cast<size_t>(f.channels) == 1 ? right : left;
        if (f.bits == 16) {
            int16_t s;
            std::memcpy(&s, data + 2 * i, 2);
            // The product fits in 32 bits even for -32768 at gain 65535. A sample of 10000 at gain
            // 32768 becomes 5000.
            int16_t out = static_cast<int16_t>(static_cast<int32_t>(s) * static_cast<int32_t>(gain) / 65535);
            std::memcpy(&scratch[2 * i], &out, 2);
        } else {
            // 8-bit samples are unsigned with silence at 128, so the gain is applied to the
            // distance from 128: 228 at gain 32768 becomes 178, and silence stays 128.
            int32_t s = static_cast<int32_t>(data[i]) - 128;
            scratch[i] = static_cast<BYTE>(s * static_cast<int32_t>(gain) / 65535 + 128);
        }
    }
    // Valid until the scratch buffer is used again, so the caller must hand the frames on first.
    return scratch.data();
}

// A playing device. Headers wait in queue_; on the device's thread, under lock, Work carries out
// the requests, lets Feed write as much as the stream takes, and returns a header once the stream
// has played past its end. All places are frame counts of the stream, which run on across headers
// and resets; Rewind sets them back when the stream drops frames it had not played.
class WaveOutDevice final : public WaveDevice {
public:
    WaveOutDevice() : WaveDevice(MM_WOM_OPEN, MM_WOM_CLOSE) {}

    // Set by waveOutOpen before the device is registered.
    std::unique_ptr<acm::Conversion> decoder;
    std::unique_ptr<OutputStream> stream;

    // Pause, restart and reset take effect on the device thread before the
    // call returns.
    MMRESULT Pause() { return Ask(&pauseAsked_); }
    MMRESULT Restart() { return Ask(&restartAsked_); }
    // Allowed on a lost device too, so that its headers can be returned.
    MMRESULT Reset() { return Ask(&resetAsked_, true); }

    MMRESULT Position(LPMMTIME time, UINT size) {
        std::lock_guard<std::mutex> guard(lock);
        if (lost_)
            return MMSYSERR_NODRIVER;
        // The stream's count goes on through a reset, so the base is taken off: 96000 played with
        // a base of 48000 gives 48000.
        uint64_t played = stream->Played(Now()) - resetBase_;
        return FillPosition(time, size, played, clientFormat, ImposedPositionType(nullaudio::Output));
    }

private:
    // A queued header with its progress. The counts are frames of the stream's format, not of the
    // caller's. The decoded sound is kept until the header is returned, so that Rewind can have it
    // written again without decoding twice.
    struct Entry {
        LPWAVEHDR header = nullptr;
        bool placed = false; // its place in the stream is known
        uint64_t start = 0;  // stream frame of its first sample
        uint64_t frames = 0;
        uint64_t fed = 0;
        std::vector<BYTE> decoded;
    };

    void Enqueue(LPWAVEHDR header) override {
        // The place stays open until Feed reaches the entry, as it depends on the frames written
        // before.
        Entry e;
        e.header = header;
        queue_.push_back(std::move(e));
    }
    bool Idle() const override { return queue_.empty(); }
    void Descriptors(std::vector<pollfd>& fds) override {
        if (stream)
            stream->Descriptors(fds);
    }
    void CloseStream() override {
        if (stream)
            stream->Close();
    }
    void Count(WaveCounters* counters) override { counters->xruns = stream ? stream->Xruns() : 0; }

    // Gives the stream what it takes, from the first header not yet wholly
    // given.
    void Feed(Ticks now) {
        const size_t align = static_cast<size_t>(format.Align());
        // fedEntries_ is also the index of the first entry not wholly given, so the writing
        // resumes where it stopped.
        while (fedEntries_ < queue_.size()) {
            Entry& e = queue_[fedEntries_];
            if (!e.placed) {
                e.placed = true;
                // All earlier entries are wholly given by now, so this one starts right after
                // them. Placing happens once per entry and in queue order, which also keeps the
                // decoding in order.
                e.start = fedFrames_;
                const BYTE* data = reinterpret_cast<const BYTE*>(e.header->lpData);
                if (decoder) {
                    // Only whole compressed blocks are decoded: 1000 bytes in blocks of 256 give
                    // 768.
                    DWORD whole =
                        e.header->dwBufferLength / clientFormat.nBlockAlign * clientFormat.nBlockAlign;
                    e.decoded = ConvertAll(*decoder, data, whole, false);
                    e.frames = e.decoded.size() / align;
                } else {
                    // An incomplete last frame is left out: 1002 bytes with 4-byte frames give 250
                    // frames.
                    e.frames = e.header->dwBufferLength / align;
                }
            }
            // An entry without frames has nothing to write and counts as given at once.
            if (e.fed < e.frames) {
                const BYTE* data =
                    decoder ? e.decoded.data() : reinterpret_cast<const BYTE*>(e.header->lpData);
                // The gain is worked out anew for the frames still to be written, so a volume
                // change reaches a header that is already partly given.
                const BYTE* chunk = WithVolume(data + e.fed * align, e.frames - e.fed, format, volumeScratch_);
                uint64_t n = stream->Write(chunk, e.frames - e.fed, now);
                e.fed += n;
                fedFrames_ += n;
                // The stream is full; the rest follows in a later round, and the entry stays the
                // current one.
                if (e.fed < e.frames)
                    return;
            }
            ++fedEntries_;
        }
    }

    // The stream has forgotten what it held past `played`; the headers are
    // given to it again from there.
    void Rewind(uint64_t played) {
        // With three headers of 1000 frames starting at 0, 1000 and 2000 and 1500 played, the
        // first counts as given, the second goes on at its frame 500 and the third starts over.
        // Their start values stay right, because the same frames are written again in the same
        // order.
        fedFrames_ = played;
        fedEntries_ = 0;
        // Entries are placed in order, so nothing behind this one has been given yet.
        for (Entry& e : queue_) {
            if (!e.placed)
                break;
            if (e.start + e.frames <= played) {
                ++fedEntries_;
                continue;
            }
            e.fed = played > e.start ? played - e.start : 0;
        }
    }

    void First() {
        Done(queue_.front().header, MM_WOM_DONE);
        queue_.pop_front();
        // The index moves down with the queue. It may already be zero, as a reset also returns
        // headers that were never given.
        if (fedEntries_ > 0)
            --fedEntries_;
    }

    // Requests come before the feeding, so a reset does not first write sound that it would drop.
    // Headers are checked for completion after Feed, which settles their places.
    Ticks Work(Ticks now) override {
        if (!lost_ && stream->Lost()) {
            lost_ = true;
            // A lost device plays nothing more, so a reset returns the headers still queued.
            resetAsked_ = true;
        }
        if (pauseAsked_) {
            pauseAsked_ = false;
            // When Pause returns false, the stream has not kept its unplayed frames, and they must
            // be given again from the frame reached.
            if (!lost_ && !stream->Pause(now))
                Rewind(stream->Played(now));
        }
        if (restartAsked_) {
            restartAsked_ = false;
            stream->Resume(now);
        }
        if (resetAsked_) {
            resetAsked_ = false;
            if (!lost_)
                stream->Drop(now);
            while (!queue_.empty())
                First();
            // The next header must start at the frame the stream has reached. With the old count
            // its end would lie too far ahead, and it would be returned late.
            fedFrames_ = stream->Played(now);
            resetBase_ = fedFrames_;
            if (decoder)
                decoder->Start();
        }
        // Nothing more is written once the device is lost or closing.
        if (lost_ || Closing())
            return kNever;
        Feed(now);
        uint64_t played = stream->Played(now);
        // A header that starts at 1000 and has 500 frames is done when 1500 are played. Only
        // wholly given entries are looked at, since their ends are known. Several short ones can
        // finish in one round.
        while (fedEntries_ > 0 && queue_.front().start + queue_.front().frames <= played)
            First();
        if (queue_.empty())
            return kNever;
        const Entry& e = queue_.front();
        // The next moment of interest is the end of the front header, when it can be returned.
        return stream->NextWake(e.placed ? e.start + e.frames : fedFrames_ + 1, now);
    }

    std::deque<Entry> queue_;
    size_t fedEntries_ = 0;  // entries wholly given to the stream
    uint64_t fedFrames_ = 0; // frames given to the stream
    uint64_t resetBase_ = 0; // stream frames played at the last reset
    bool pauseAsked_ = false, restartAsked_ = false, resetAsked_ = false;
    // Kept between calls so that its memory is used again; the contents do not outlast one write.
    std::vector<BYTE> volumeScratch_;
};

std::shared_ptr<WaveOutDevice> Find(HWAVEOUT handle) {
    return FindDevice<WaveOutDevice>(handle);
}

} // namespace

void ResetVolume() { g_volume = 0xFFFFFFFFu; }

} // namespace kn::mm

using kn::mm::WaveOutDevice;

UINT waveOutGetNumDevs() {
    // MMSYSERR_NODRIVER still counts as one device; only a bad device number gives 0.
    return kn::mm::CheckDevice(0) == MMSYSERR_BADDEVICEID ? 0 : 1;
}

MMRESULT waveOutGetDevCaps(UINT_PTR deviceId, LPWAVEOUTCAPS caps, UINT size) {
    if (!caps || size == 0)
        return MMSYSERR_INVALPARAM;
    MMRESULT r = kn::mm::CheckDevice(deviceId);
    if (r != MMSYSERR_NOERROR)
        return r;
    WAVEOUTCAPS c{};
    c.wMid = 1;
    c.wPid = 1;
    c.vDriverVersion = 0x0100;
    std::snprintf(c.szPname, sizeof c.szPname, "%s", kn::mm::DeviceName(kn::nullaudio::Output).c_str());
    c.dwFormats = kn::mm::StandardFormats(kn::nullaudio::Output);
    c.wChannels = 2;
    c.dwSupport = WAVECAPS_SAMPLEACCURATE | WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    // Writes no more than the caller's size, so a shorter record gets just its beginning.
    std::memcpy(caps, &c, std::min<size_t>(size, sizeof c));
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetErrorText(MMRESULT error, LPSTR text, UINT size) {
    return kn::mm::ErrorText(error, text, size);
}

MMRESULT waveOutOpen(LPHWAVEOUT device, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
    using namespace kn::mm;
    const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
    // A failed open leaves a null handle, while a query does not touch the variable.
    if (device && !query)
        *device = nullptr;
    if (!format || (!device && !query))
        return MMSYSERR_INVALPARAM;
    MMRESULT r = CheckDevice(deviceId);
    if (r != MMSYSERR_NOERROR)
        return r;
    auto d = std::make_shared<WaveOutDevice>();
    d->deviceId = deviceId;
    // Copies the fixed part only; extra bytes of a compressed format are still read from the
    // caller's record below.
    d->clientFormat = *format;
    if (ReadSampleFormat(*format, d->format) == MMSYSERR_NOERROR) {
        d->clientFormat = d->format.ToWave();
    } else {
        // The mapper decodes what the Audio Compression Manager can.
        bool mapper = deviceId == WAVE_MAPPER || (flags & WAVE_MAPPED);
        // A zero block size is refused here because Feed divides by it.
        if (!mapper || (flags & WAVE_FORMAT_DIRECT) || format->nBlockAlign == 0)
            return WAVERR_BADFORMAT;
        // Also sets d->format to the decoded format, in which the stream is opened below.
        d->decoder = MakeMapperDecoder(*format, &d->format);
        if (!d->decoder)
            return WAVERR_BADFORMAT;
    }
    if (!query) {
        // Checked before the stream is opened, so a callback that cannot be used leaves nothing to
        // close.
        r = d->callback.Set(callback, instance, flags);
        if (r != MMSYSERR_NOERROR)
            return r;
    }
    // For a query the result alone is the answer: no stream is kept and no handle is made.
    r = OpenOutputStream(d->format, query, query ? nullptr : &d->stream);
    if (r != MMSYSERR_NOERROR || query)
        return r;
    *device = static_cast<HWAVEOUT>(WaveDevice::Register(d));
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
    return kn::mm::CloseDevice(kn::mm::Find(device), device);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
    return kn::mm::PrepareHeader(kn::mm::Find(device) != nullptr, header, size);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
    return kn::mm::UnprepareHeader(kn::mm::Find(device) != nullptr, header, size);
}

MMRESULT waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size) {
    // Holding the shared pointer keeps the device alive during the call, even if another thread
    // closes the handle.
    auto d = kn::mm::Find(device);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    MMRESULT r = kn::mm::CheckHeader(header, size);
    return r != MMSYSERR_NOERROR ? r : d->Queue(header);
}

MMRESULT waveOutPause(HWAVEOUT device) {
    auto d = kn::mm::Find(device);
    return d ? d->Pause() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutRestart(HWAVEOUT device) {
    auto d = kn::mm::Find(device);
    return d ? d->Restart() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutReset(HWAVEOUT device) {
    auto d = kn::mm::Find(device);
    return d ? d->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutGetPosition(HWAVEOUT device, LPMMTIME time, UINT size) {
    auto d = kn::mm::Find(device);
    return d ? d->Position(time, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutGetID(HWAVEOUT device, UINT* deviceId) {
    auto d = kn::mm::Find(device);
    return d ? d->Id(deviceId) : MMSYSERR_INVALHANDLE;
}

MMRESULT kn::GetWaveCounters(HWAVEOUT device, WaveCounters* counters) {
    auto d = kn::mm::Find(device);
    return d ? d->Counters(counters) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
    // The handle is only checked: one volume serves all outputs. A null handle stands for device
    // 0, and any failure of its check gives MMSYSERR_BADDEVICEID.
    if (device ? !kn::mm::Find(device) : kn::mm::CheckDevice(0) != MMSYSERR_NOERROR)
        return device ? MMSYSERR_INVALHANDLE : MMSYSERR_BADDEVICEID;
    // Heard from the next frames written on; those already in the stream keep the old gain.
    kn::mm::g_volume = volume;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume) {
    if (!volume)
        return MMSYSERR_INVALPARAM;
    // The same check as for setting; the value returned is the shared one, whichever handle is
    // passed.
    if (device ? !kn::mm::Find(device) : kn::mm::CheckDevice(0) != MMSYSERR_NOERROR)
        return device ? MMSYSERR_INVALHANDLE : MMSYSERR_BADDEVICEID;
    *volume = kn::mm::g_volume.load();
    return MMSYSERR_NOERROR;
}
