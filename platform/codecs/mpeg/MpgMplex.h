#pragma once
// Multiplexing an MPEG video and an MPEG audio elementary stream into one
// system stream (MPEG-1, or MPEG-2 program stream for MPEG-2 video). A
// null audio name multiplexes the video alone.

#include "platform/codecs/mpeg/MpegErrors.h"

namespace mplex {

KN_EXPORT void MOSLErrorFuncSet(MOSLErrorFunc handler);
// Non-zero on success.
KN_EXPORT int MPlexMPEG(const char* output, const char* video, const char* audio);

} // namespace mplex
