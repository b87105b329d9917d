#pragma once
// DV frames (25 Mbit/s, 525/60 and 625/50): the layout of their DIF
// blocks, the source packs that describe picture and sound, and the
// 16-bit sound carried in the audio blocks, which the DV Splitter takes
// out and the DV Mux puts in.
//
// A frame is 10 (525/60) or 12 (625/50) DIF sequences of 150 blocks of
// 80 bytes: a header block, two subcode blocks, three VAUX blocks, then
// nine audio blocks each followed by fifteen video blocks. The two stereo
// channels share the audio blocks: the first half of the sequences carries
// the left channel, the second half the right, each sample placed where
// the standard's shuffling puts it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/directshow/core/Streams.h"

namespace kn::dshow::dv {

constexpr size_t kBlock = 80;
constexpr size_t kBlocksPerSequence = 150;
constexpr size_t kSequenceBytes = kBlock * kBlocksPerSequence;
constexpr size_t kFrame625 = 12 * kSequenceBytes; // 144000
constexpr size_t kFrame525 = 10 * kSequenceBytes; // 120000

// The system a frame's header block names (its DSF bit); false when the
// bytes are not a DV frame's start.
bool FrameSystem(const BYTE* frame, size_t size, bool* pal);
inline size_t FrameBytes(bool pal) {
    return pal ? kFrame625 : kFrame525;
}

// A source pack's four bytes after its id, as DVINFO keeps them.
struct Packs {
    DWORD audioSource = 0xFFFFFFFF, audioControl = 0xFFFFFFFF;   // first channel's 0x50, 0x51
    DWORD audioSource1 = 0xFFFFFFFF, audioControl1 = 0xFFFFFFFF; // second half's
    DWORD videoSource = 0xFFFFFFFF, videoControl = 0xFFFFFFFF;   // 0x60, 0x61
};
KN_EXPORT Packs ReadPacks(const BYTE* frame, size_t size);
KN_EXPORT DVINFO ToDvInfo(const Packs& packs);

// The sound an audio source pack describes.
struct AudioFormat {
    int rate = 0;         // 48000, 44100 or 32000; 0 when unknown
    int samples = 0;      // per channel in this frame
    bool sixteenBit = false;
    bool pal = true;
};
AudioFormat ParseAudioSource(DWORD audioSource);

// Samples per channel in frame `number` of a stream at `rate`: fixed for
// 625/50, in a five-frame pattern for 48 kHz at 525/60.
int SamplesInFrame(bool pal, int rate, int64_t number);

// The 16-bit stereo sound of a frame (interleaved left, right); empty when
// the frame carries no 16-bit sound.
std::vector<int16_t> ExtractAudio(const BYTE* frame, size_t size);

// The source packs of a stream this layer writes: 16-bit stereo at the
// rate, `samples` a frame; a picture of the system.
DWORD AudioSourcePack(bool pal, int rate, int samples);
DWORD VideoSourcePack(bool pal);

// Writes `samples` stereo samples into the frame's audio blocks with the
// source and control packs for `rate`; the other blocks stay as they are.
void InsertAudio(BYTE* frame, size_t size, bool pal, int rate, const int16_t* stereo, int samples);

} // namespace kn::dshow::dv
