#pragma once
// A DV file of the synthetic camera's frames, with a 440 Hz tone in its
// sound, made with libavcodec's DV encoder and libavformat's DV muxer: the
// tape a simulated deck plays, and a fixture of tests.

#include <string>

#include "platform/base/Types.h"

namespace kn::devices {

// Frames 0 .. frames - 1 of the test pattern at 720 x 576 (PAL, 25 fps) or
// 720 x 480 (NTSC, 30000/1001 fps). False with a message.
KN_EXPORT bool WriteTestDvFile(const std::string& path, int frames, bool pal, std::string* error);

} // namespace kn::devices
