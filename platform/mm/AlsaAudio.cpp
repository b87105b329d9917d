// The ALSA backend.

#include "platform/mm/AudioBackend.h"

namespace kn::mm {

MMRESULT OpenAlsaOutput(const AudioSettings& settings, const SampleFormat&, bool,
                        std::unique_ptr<OutputStream>*) {
    ReportOnce("the ALSA PCM " + settings.outputPcm + " is not available; there is no sound");
    return MMSYSERR_NODRIVER;
}

MMRESULT OpenAlsaInput(const AudioSettings& settings, const SampleFormat&, bool,
                       std::unique_ptr<InputStream>*) {
    ReportOnce("the ALSA PCM " + settings.inputPcm + " is not available; there is no sound");
    return MMSYSERR_NODRIVER;
}

bool AlsaTakes(const AudioSettings&, nullaudio::Direction, const SampleFormat&) {
    return false;
}

} // namespace kn::mm
