#pragma once
// The media files the tests play, made by ffmpeg once per test program.

#include <string>

namespace dstest {

// 64x48 test pattern, 25 frames/s, GOPs of 6 with B pictures.
std::string SmallVideo();        // 30 frames, .m1v
std::string SmallSystem();       // 30 frames and 1.2 s of a 440 Hz tone, .mpg
std::string SmallTone();         // 1 s of a 660 Hz tone, layer II, .mp2
std::string LongVideo2997();     // 300 frames at 30000/1001, .m1v
std::string SmallAvi();          // 25 frames of RGB24 and 1 s of 16-bit sound, .avi
// DV, 720x576 at 25 frames/s with 48 kHz stereo sound: 10 frames.
std::string RawDv();             // the DIF frames one after another, .dv
std::string Type2Avi();          // the raw file's frames and sound as two AVI streams

} // namespace dstest
