#pragma once
// Documents made from reference sounds and read back into them, the
// clipboard filled with a wave block, and a progress window that queues an
// Escape at a chosen step.

#include <string>
#include <vector>

#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/tests/AECoreTestEnv.h"
#include "audioeditor/core/tests/AEEditReference.h"

namespace aetest {

PCMWAVEFORMAT FormatOf(const aeref::Sound& x);
std::vector<BYTE> BytesOf(const aeref::Sound& x);
aeref::Sound SoundOf(const PCMWAVEFORMAT& f, const std::vector<BYTE>& bytes);
// A document of the sound with its cues, the selection [lo, hi] (lo -1:
// none) and the caret, made the active one.
int DocOf(const aeref::Sound& x, int forceFile, long long lo = -1, long long hi = 0, long long caret = 0);
// The document's samples and cues.
aeref::Sound ReadDoc(int slot);
// A sound of `frames` frames: noise with exact silences of several lengths
// (some longer than a hundredth of a second), quiet stretches and a few
// full-scale samples.
aeref::Sound Fixture(int rate, int channels, int bits, long long frames, unsigned seed);
// A complete RIFF WAVE file of the sound (as another program would put it
// on the clipboard), with optional chunks in front of "data".
std::vector<BYTE> WaveFile(const aeref::Sound& x, bool listChunk = false);
// Puts bytes on the clipboard as CF_WAVE.
void PutOnClipboard(const std::vector<BYTE>& bytes);

// A progress window whose step n (1-based) queues an Escape.
class EscapeAt {
public:
    explicit EscapeAt(int step);
    ~EscapeAt();
    int Steps() const;

private:
    HWND window_ = nullptr;
};

} // namespace aetest
