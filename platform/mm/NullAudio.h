#pragma once
// The test hook of the null sound devices (KINOVIA_AUDIO=null), used by
// tests and never by the suite: it narrows what the devices accept, changes
// how they answer, makes them fail, and records what the output played.
//
// KINOVIA_AUDIO_NULL_DUMP=<folder> also writes what each output played as a
// wave file there when it closes. The input records the wave file named by
// KINOVIA_AUDIO_IN_FILE (converted to the recording format, looped) or,
// without one, a 440 Hz sine at half of full scale (-6 dBFS).

#include <cstdint>
#include <vector>

#include "platform/mm/Wave.h"

namespace kn::nullaudio {

enum Direction { Output = 0, Input = 1 };

// A PCM format by its three numbers (float when floating is set, 32 bits).
struct PcmSpec {
    DWORD rate = 0;
    WORD bits = 0;
    WORD channels = 0;
    bool floating = false;
};

// The formats the device takes; an empty list (the default) takes every
// valid format. The input's list is also what acmFormatEnum reports as the
// hardware's input formats.
KN_EXPORT void SetFormats(Direction direction, std::vector<PcmSpec> formats);
// The time type the device answers GetPosition with whatever is asked
// (TIME_MS, TIME_BYTES, TIME_SMPTE or TIME_SAMPLES); 0 answers as asked.
KN_EXPORT void SetPositionType(Direction direction, UINT type);
// Every open of the device fails with `result`; 0 lets them succeed again.
KN_EXPORT void FailOpens(Direction direction, MMRESULT result);
// With `forgets` set, the output behaves like a sound card that cannot
// pause: a pause throws away what it holds and the device writes it again.
KN_EXPORT void PauseForgets(bool forgets);
// Every DirectSound buffer that exists reports DSERR_BUFFERLOST until it is
// restored.
KN_EXPORT void LoseBuffers();

// What one opened output played: its format and its bytes, in order.
struct PlayedSound {
    WAVEFORMATEX format{};
    std::vector<BYTE> data;
};
// Starts recording what the outputs play (an empty log); until then, and
// after ResetAll, nothing is kept.
KN_EXPORT void StartLog();
KN_EXPORT std::vector<PlayedSound> PlayLog();

// Everything back to the defaults; the log is dropped and stops.
KN_EXPORT void ResetAll();

} // namespace kn::nullaudio

namespace kn {

// What a device has counted since it was opened: underruns (ALSA recovers
// from them and goes on) and input samples that found no header queued.
struct WaveCounters {
    uint64_t xruns = 0;
    uint64_t lostFrames = 0;
};
KN_EXPORT MMRESULT GetWaveCounters(HWAVEOUT device, WaveCounters* counters);
KN_EXPORT MMRESULT GetWaveCounters(HWAVEIN device, WaveCounters* counters);

} // namespace kn
