#pragma once
// DV movies for tests: raw DV made by the simulated camera, wrapped into a
// type-1 AVI (one interleaved "iavs" stream) or, by ffmpeg, a type-2 AVI.

#include <string>

namespace viotest {

// `frames` frames of the simulated camera as raw DV (PAL or NTSC).
bool MakeRawDv(const std::string& path, int frames, bool pal, std::string* error);
// The frames of a raw DV file as a type-1 AVI: one "iavs" stream with the
// handler "dvsd", one frame a chunk.
bool WrapType1Avi(const std::string& dv, const std::string& avi, bool pal, std::string* error);

} // namespace viotest
