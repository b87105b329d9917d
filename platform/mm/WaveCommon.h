#pragma once
// Inside the multimedia layer: what the wave output and input devices
// share: where they report, header flags, positions and error texts.

#include <cstdint>

#include "platform/mm/AudioBackend.h"
#include "platform/mm/Wave.h"

namespace kn::mm {

// The callback given to waveOutOpen or waveInOpen.
class WaveCallback {
public:
    // MMSYSERR_INVALPARAM or MMSYSERR_INVALFLAG for one that cannot be used.
    MMRESULT Set(DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
    // Reports message about device (and header, for done and data).
    void Deliver(void* device, UINT message, LPWAVEHDR header) const;

private:
    DWORD type_ = CALLBACK_NULL;
    DWORD_PTR callback_ = 0;
    DWORD_PTR instance_ = 0;
};

// A header passed with its size: MMSYSERR_INVALPARAM for a null header, a
// wrong size or no data.
MMRESULT CheckHeader(const WAVEHDR* header, UINT size);

// Header flags are read by callers that poll them from other threads.
DWORD HeaderFlags(const WAVEHDR* header);
void ChangeHeaderFlags(WAVEHDR* header, DWORD set, DWORD clear);

// Fills an MMTIME with `frames` of `format` in the type asked (or the one
// imposed by the null device's hook): SAMPLES, BYTES and MS as asked, other
// types as BYTES.
MMRESULT FillPosition(LPMMTIME time, UINT size, uint64_t frames, const WAVEFORMATEX& format, UINT imposed);

MMRESULT ErrorText(MMRESULT error, LPSTR text, UINT size);

// The standard-format bits of a capability record the device takes.
DWORD StandardFormats(nullaudio::Direction direction);

// Checks the device number and the sound system: MMSYSERR_NOERROR,
// MMSYSERR_BADDEVICEID or MMSYSERR_NODRIVER.
MMRESULT CheckDevice(UINT_PTR deviceId);

} // namespace kn::mm
