// The choice of sound system and what every backend shares.

#include "platform/mm/AudioBackend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace kn::mm {

namespace {

// A variable set to an empty string counts as unset, so an empty KINOVIA_AUDIO still chooses
// "null".
std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string(fallback);
}

// Cuts to MAXPNAMELEN - 1 characters so that the closing zero still fits in a name field of
// MAXPNAMELEN.
std::string Clip(std::string name) {
    if (name.size() > MAXPNAMELEN - 1)
        name.resize(MAXPNAMELEN - 1);
    return name;
}

} // namespace

void ReportOnce(const std::string& message) {
    // Both objects are made on the heap and never deleted, so a thread or destructor that still
    // complains while the process exits finds them alive.
    static std::mutex* lock = new std::mutex;
    static std::set<std::string>* said = new std::set<std::string>;
    std::lock_guard<std::mutex> guard(*lock);
    // insert() reports true just for a text not yet in the set; the lock covers the printing too,
    // so two threads cannot print the same text twice.
    if (said->insert(message).second)
        std::fprintf(stderr, "kinovia: %s\n", message.c_str());
}

AudioSettings CurrentAudioSettings() {
    AudioSettings s;
    std::string kind = Env("KINOVIA_AUDIO", "null");
    if (kind == "null") {
        s.backend = Backend::Null;
    } else if (kind == "alsa") {
        s.backend = Backend::Alsa;
    } else if (kind == "none") {
        s.backend = Backend::None;
    } else {
        s.backend = Backend::Invalid;
        ReportOnce("KINOVIA_AUDIO=" + kind +
                   " is not a sound system (null, alsa or none); there is no sound");
    }
    s.outputPcm = Env("KINOVIA_AUDIO_OUT", "default");
    s.inputPcm = Env("KINOVIA_AUDIO_IN", "default");
    std::string latency = Env("KINOVIA_AUDIO_LATENCY", "60");
    char* end = nullptr;
    long ms = std::strtol(latency.c_str(), &end, 10);
    // The whole text must be a number: "60ms" stops at 'm' and is refused, as are 3 and 2001. The
    // default of 60 in AudioSettings then stays.
    if (end && *end == '\0' && ms >= 4 && ms <= 2000)
        s.latencyMs = static_cast<int>(ms);
    else
        ReportOnce("KINOVIA_AUDIO_LATENCY=" + latency + " is not a latency of 4 to 2000 ms; 60 ms are used");
    std::string defaultOut = s.backend == Backend::Alsa ? "ALSA " + s.outputPcm : "Null Sound Output";
    std::string defaultIn = s.backend == Backend::Alsa ? "ALSA " + s.inputPcm : "Null Sound Input";
    // The output's name can be replaced through the environment, the input's cannot; both are
    // clipped to the device name limit.
    s.outputName = Clip(Env("KINOVIA_AUDIO_OUT_NAME", defaultOut.c_str()));
    s.inputName = Clip(defaultIn);
    return s;
}

// The derived fields come from channels, bits and rate: 2 channels of 16 bits at 48000 Hz give a
// block of 4 bytes and 192000 bytes a second.
WAVEFORMATEX SampleFormat::ToWave() const {
    WAVEFORMATEX w{};
    w.wFormatTag = tag;
    w.nChannels = static_cast<WORD>(channels);
    w.nSamplesPerSec = rate;
    w.nBlockAlign = static_cast<WORD>(Align());
    w.nAvgBytesPerSec = rate * w.nBlockAlign;
    w.wBitsPerSample = static_cast<WORD>(bits);
    w.cbSize = 0;
    return w;
}

// Checks run before anything is stored, so `format` is untouched when WAVERR_BADFORMAT comes back.
MMRESULT ReadSampleFormat(const WAVEFORMATEX& wave, SampleFormat& format) {
    WORD tag = wave.wFormatTag;
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        // The sub-format names PCM or float; the samples fill their
        // containers (fewer valid bits play as the container's).
        static const BYTE kTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                       0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        // The 22 bytes hold the valid bits, the channel mask and the sub-format; they are read
        // from behind the record, so the caller's memory must really reach that far.
        if (wave.cbSize < 22)
            return WAVERR_BADFORMAT;
        const BYTE* extra = reinterpret_cast<const BYTE*>(&wave) + sizeof(WAVEFORMATEX);
        WORD valid = static_cast<WORD>(extra[0] | (extra[1] << 8));
        const BYTE* guid = extra + 6;
        DWORD first = guid[0] | (guid[1] << 8) | (guid[2] << 16) | (static_cast<DWORD>(guid[3]) << 24);
        if (std::memcmp(guid + 4, kTail, sizeof kTail) != 0 || valid > wave.wBitsPerSample)
            return WAVERR_BADFORMAT;
        if (first == WAVE_FORMAT_PCM || first == WAVE_FORMAT_IEEE_FLOAT)
            tag = static_cast<WORD>(first);
        else
            return WAVERR_BADFORMAT;
    }
    bool pcm = tag == WAVE_FORMAT_PCM;
    bool flt = tag == WAVE_FORMAT_IEEE_FLOAT;
    if (!pcm && !flt)
        return WAVERR_BADFORMAT;
    int bits = wave.wBitsPerSample;
    if (pcm && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return WAVERR_BADFORMAT;
    if (flt && bits != 32)
        return WAVERR_BADFORMAT;
    if (wave.nChannels < 1 || wave.nChannels > 8)
        return WAVERR_BADFORMAT;
    if (wave.nSamplesPerSec < 1000 || wave.nSamplesPerSec > 384000)
        return WAVERR_BADFORMAT;
    // The block must be packed exactly: 6 channels of 24 bits need 18 bytes.
    if (wave.nBlockAlign != wave.nChannels * (bits / 8))
        return WAVERR_BADFORMAT;
    format.tag = tag;
    format.channels = wave.nChannels;
    format.rate = wave.nSamplesPerSec;
    format.bits = bits;
    return MMSYSERR_NOERROR;
}

// Ticks are nanoseconds and the result is rounded down: 10 ms at 44100 Hz are 441 frames. The
// 128-bit product matters, since at 48000 Hz a 64-bit one would overflow after a little over two
// days.
int64_t FramesIn(Ticks ticks, DWORD rate) {
    if (ticks <= 0)
        return 0;
    return static_cast<int64_t>(static_cast<__int128>(ticks) * rate / 1000000000);
}

Ticks TicksFor(int64_t frames, DWORD rate) {
    if (frames <= 0 || rate == 0)
        return 0;
    __int128 n = static_cast<__int128>(frames) * 1000000000;
    // Rounding up makes sure the frame is complete at the moment returned: one frame at 44100 Hz
    // gives 22676 ns, for which FramesIn() answers 1, while 22675 would give 0.
    return static_cast<Ticks>((n + rate - 1) / rate);
}

// The settings are read again at each opening, so a changed environment affects the next stream
// and not those already open. "none" means there is no such device; an unknown system means there
// is no driver.
MMRESULT OpenOutputStream(const SampleFormat& format, bool query, std::unique_ptr<OutputStream>* stream) {
    AudioSettings s = CurrentAudioSettings();
    switch (s.backend) {
    case Backend::Null:
        return OpenNullOutput(format, query, stream);
    case Backend::Alsa:
        return OpenAlsaOutput(s, format, query, stream);
    case Backend::None:
        return MMSYSERR_BADDEVICEID;
    case Backend::Invalid:
        break;
    }
    return MMSYSERR_NODRIVER;
}

MMRESULT OpenInputStream(const SampleFormat& format, bool query, std::unique_ptr<InputStream>* stream) {
    AudioSettings s = CurrentAudioSettings();
    switch (s.backend) {
    case Backend::Null:
        return OpenNullInput(format, query, stream);
    case Backend::Alsa:
        return OpenAlsaInput(s, format, query, stream);
    case Backend::None:
        return MMSYSERR_BADDEVICEID;
    case Backend::Invalid:
        break;
    }
    return MMSYSERR_NODRIVER;
}

std::string DeviceName(nullaudio::Direction direction) {
    AudioSettings s = CurrentAudioSettings();
    return direction == nullaudio::Output ? s.outputName : s.inputName;
}

bool DeviceTakes(nullaudio::Direction direction, const SampleFormat& format) {
    return DeviceTakes(direction, std::vector<SampleFormat>{format})[0];
}

// The answers stand in the order of `formats`. ALSA gets the whole list in one call, the null
// device is asked format by format, and without a usable backend all answers stay false.
std::vector<bool> DeviceTakes(nullaudio::Direction direction, const std::vector<SampleFormat>& formats) {
    AudioSettings s = CurrentAudioSettings();
    std::vector<bool> out(formats.size(), false);
    switch (s.backend) {
    case Backend::Null:
        for (size_t i = 0; i < formats.size(); ++i)
            out[i] = NullTakes(direction, formats[i]);
        return out;
    case Backend::Alsa:
        return AlsaTakes(s, direction, formats);
    default:
        return out;
    }
}

} // namespace kn::mm
