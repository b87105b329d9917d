#pragma once
// Inside the multimedia layer: the sound system behind the wave devices
// and DirectSound. A backend opens output and input streams of one exact
// PCM format; the devices above it keep the queues, callbacks and
// positions.
//
// Streams are driven by one thread (the device's) and never block: Write
// and Read move what can be moved now, and the thread waits on the clock
// (null) or on the stream's descriptors (ALSA) for more.

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mm/ClockedThread.h"
#include "platform/mm/NullAudio.h"
#include "platform/mm/Wave.h"

namespace kn::mm {

enum class Backend { Null, Alsa, None, Invalid };

struct AudioSettings {
    Backend backend = Backend::Null;
    std::string outputPcm = "default";
    std::string inputPcm = "default";
    int latencyMs = 60;
    std::string outputName;
    std::string inputName;
};

// Prints a complaint on standard error, once per process for each text.
void ReportOnce(const std::string& message);

// The settings of the environment now (read at every call, so that a test
// may change them); an unknown backend is reported once.
AudioSettings CurrentAudioSettings();

// A PCM or float format of a device.
struct SampleFormat {
    WORD tag = WAVE_FORMAT_PCM; // WAVE_FORMAT_PCM or WAVE_FORMAT_IEEE_FLOAT
    int channels = 0;
    DWORD rate = 0;
    int bits = 0;
    int Align() const { return channels * (bits / 8); }
    WAVEFORMATEX ToWave() const;
    bool operator==(const SampleFormat& o) const {
        return tag == o.tag && channels == o.channels && rate == o.rate && bits == o.bits;
    }
};

// A caller's record as a device format: MMSYSERR_NOERROR, or
// WAVERR_BADFORMAT for anything a device cannot take (a wrong block
// alignment, 0 channels or 0 Hz among them).
MMRESULT ReadSampleFormat(const WAVEFORMATEX& wave, SampleFormat& format);

// Frames of `rate` in `ticks`, and the moment a count of frames takes.
int64_t FramesIn(Ticks ticks, DWORD rate);
Ticks TicksFor(int64_t frames, DWORD rate); // rounded up

class OutputStream {
public:
    virtual ~OutputStream() = default;
    // Takes up to `frames` frames now; returns how many it took.
    virtual uint64_t Write(const BYTE* data, uint64_t frames, Ticks now) = 0;
    // Frames played since the stream opened; never falls.
    virtual uint64_t Played(Ticks now) = 0;
    // Frames taken and not yet played are forgotten (they never play).
    virtual void Drop(Ticks now) = 0;
    // True when the stream keeps what it holds while paused; false when it
    // has forgotten the unplayed frames, which the caller writes again from
    // Played() on.
    virtual bool Pause(Ticks now) = 0;
    virtual void Resume(Ticks now) = 0;
    // When the device thread should look again, wanting `frame` played
    // (kNever: only a wake-up or a descriptor can change anything).
    virtual Ticks NextWake(uint64_t frame, Ticks now) = 0;
    // Room the stream has for more frames right now (a very large number
    // for a stream that takes everything).
    virtual uint64_t Room(Ticks now) = 0;
    // True once the device has vanished.
    virtual bool Lost() { return false; }
    virtual void Descriptors(std::vector<pollfd>&) {}
    virtual uint64_t Xruns() { return 0; }
    // Before the stream goes: what was taken plays to its end.
    virtual void Close() {}
};

class InputStream {
public:
    virtual ~InputStream() = default;
    virtual void Start(Ticks now) = 0;
    virtual void Stop(Ticks now) = 0;
    // Frames that can be read now.
    virtual uint64_t Available(Ticks now) = 0;
    // Reads up to `frames` frames into data (null: they are thrown away).
    virtual uint64_t Read(BYTE* data, uint64_t frames, Ticks now) = 0;
    // When `frames` more frames will be there (kNever when unknown).
    virtual Ticks NextWake(uint64_t frames, Ticks now) = 0;
    virtual bool Lost() { return false; }
    virtual void Descriptors(std::vector<pollfd>&) {}
    virtual uint64_t Xruns() { return 0; }
};

// Opening: MMSYSERR_NOERROR with the stream, WAVERR_BADFORMAT when the
// device does not take the format, MMSYSERR_NODRIVER when it will not open,
// MMSYSERR_BADDEVICEID when there is no device. `query` only asks.
MMRESULT OpenOutputStream(const SampleFormat& format, bool query, std::unique_ptr<OutputStream>* stream);
MMRESULT OpenInputStream(const SampleFormat& format, bool query, std::unique_ptr<InputStream>* stream);

// The device's product name (at most 31 characters).
std::string DeviceName(nullaudio::Direction direction);
// True when the device takes the format (asked of the hardware for ALSA).
bool DeviceTakes(nullaudio::Direction direction, const SampleFormat& format);
// The same for several formats at once.
std::vector<bool> DeviceTakes(nullaudio::Direction direction, const std::vector<SampleFormat>& formats);
// The position type the null device's hook imposes (0: as asked).
UINT ImposedPositionType(nullaudio::Direction direction);

// The backends.
MMRESULT OpenNullOutput(const SampleFormat& format, bool query, std::unique_ptr<OutputStream>* stream);
MMRESULT OpenNullInput(const SampleFormat& format, bool query, std::unique_ptr<InputStream>* stream);
bool NullTakes(nullaudio::Direction direction, const SampleFormat& format);
// The formats the null device's hook was given (empty: every format).
std::vector<nullaudio::PcmSpec> NullFormats(nullaudio::Direction direction);
MMRESULT OpenAlsaOutput(const AudioSettings& settings, const SampleFormat& format, bool query,
                        std::unique_ptr<OutputStream>* stream);
MMRESULT OpenAlsaInput(const AudioSettings& settings, const SampleFormat& format, bool query,
                       std::unique_ptr<InputStream>* stream);
std::vector<bool> AlsaTakes(const AudioSettings& settings, nullaudio::Direction direction,
                            const std::vector<SampleFormat>& formats);

// Whether the DirectSound buffers should report themselves lost (the null
// hook's LoseBuffers); each buffer takes the count it has seen.
uint64_t LostBufferGeneration();

} // namespace kn::mm
