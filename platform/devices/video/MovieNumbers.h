#pragma once
// Reads the synthetic camera's frame numbers back from a movie file: every
// video frame is decoded (through FFmpeg) and its number read from its
// luma. For tests and for kinovia-simcam --read.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace kn::devices {

// The number of every video frame in decoding order (-1 for a frame that
// shows none); false with a message when the file cannot be read.
KN_EXPORT bool ReadMovieFrameNumbers(const std::string& path, std::vector<int64_t>* numbers,
                                     std::string* error);

} // namespace kn::devices
