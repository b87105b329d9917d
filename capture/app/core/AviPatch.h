#pragma once
// Rewrites the frame rate in the headers of an AVI file: the main header's
// microseconds per frame and the scale and rate of its video stream.

#include <string>

namespace capdesk {

// rate + decimal / 100 frames per second. The video stream is the first
// stream list whose header says "vids", wherever it stands. False when the
// file is no AVI file or has no video stream header; what could be patched
// before stays patched.
bool PatchAviFrameRate(const std::string& path, int rate, int decimal);

}  // namespace capdesk
