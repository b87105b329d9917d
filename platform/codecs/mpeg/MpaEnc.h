#pragma once
// MPEG audio layer II encoding of interleaved 16-bit PCM into an audio
// file. The encoder keeps its handle in the first four bytes of the state
// block (MPA_ENC_STATE_BYTES).

#include "platform/codecs/mpeg/MpegErrors.h"

#define MPA_ENC_STATE_BYTES 4645

namespace mpaenc {

KN_EXPORT void MOSLErrorFuncSet(MOSLErrorFunc handler);
// params: 2; sample rate (32000, 44100 or 48000); channel mode (3 one
// channel, 0 two); 2; 0; bit rate in kilobits per second. Non-zero on
// success.
KN_EXPORT int MPACreate(void* state, const char* name, const int* params);
KN_EXPORT int MPASave(void* state, const BYTE* data, int samples);
KN_EXPORT int MPAClose(void* state);

} // namespace mpaenc
