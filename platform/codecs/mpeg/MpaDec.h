#pragma once
// MPEG audio decoding (layers I, II and III, MPEG-1 and the low sampling
// frequencies of MPEG-2) from audio files and from system streams, into
// interleaved 16-bit PCM at the stream's own rate and channel count.
//
// The decoder keeps its handle in the first four bytes of the state block
// (MPA_STATE_BYTES) that every call takes.

#include "platform/codecs/mpeg/MpegErrors.h"

#define MPA_STATE_BYTES 8204

// What GetMPAInfo reports, 56 bytes.
typedef struct MPAINFO {
    double sampleRate;
    int channels;
    int bitsPerSample;
    int reserved1;
    int samplesPerFrame;
    int reserved2[2];
    int version; // 1 MPEG-1, 0 MPEG-2 low sampling frequencies
    int layer;   // 1, 2 or 3
    int totalSamples;
    int frames;
    int kbps;
    int reserved3;
} MPAINFO;
static_assert(sizeof(MPAINFO) == 56, "MPAINFO is 56 bytes");
static_assert(offsetof(MPAINFO, channels) == 8 && offsetof(MPAINFO, bitsPerSample) == 12 &&
                  offsetof(MPAINFO, samplesPerFrame) == 20 && offsetof(MPAINFO, version) == 32 &&
                  offsetof(MPAINFO, layer) == 36 && offsetof(MPAINFO, totalSamples) == 40 &&
                  offsetof(MPAINFO, frames) == 44 && offsetof(MPAINFO, kbps) == 48,
              "MPAINFO layout");

namespace mpadec {

KN_EXPORT void MOSLErrorFuncSet(MOSLErrorFunc handler);
KN_EXPORT int GetMPAInfo(const char* name, MPAINFO* info);
KN_EXPORT int OpenMPA(void* state, const char* name);
// Decodes up to count sample frames into data; *decoded receives how many.
KN_EXPORT int GetMPAData(void* state, BYTE* data, int count, int* decoded);
// Makes audio frame (0-based) the next one decoded.
KN_EXPORT int SeekMPA(void* state, int frame);
KN_EXPORT int CloseMPA(void* state);

} // namespace mpadec
