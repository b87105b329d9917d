/*
 * Builds test clips by handing MakeMedia a file name and an ffmpeg argument list, and passes on
 * the string that MakeMedia returns. Pictures and tones come from ffmpeg's own generators, so no
 * source material is needed. The one exception is the type-2 AVI, which is remuxed from the raw DV
 * clip and therefore makes that clip first.
 */
#include "platform/directshow/tests/Media.h"

#include "platform/directshow/tests/DShowTestSupport.h"

namespace dstest {

std::string SmallVideo() {
    return MakeMedia("small.m1v", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "30", "-c:v",
                                   "mpeg1video", "-g", "6", "-bf", "2", "-q:v", "4"});
}

// 30 frames at 25 frames/s last 1.2 s, the same as the tone, so both streams end together.
std::string SmallSystem() {
    return MakeMedia("small.mpg", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-f", "lavfi", "-i",
                                   "sine=f=440:d=1.2", "-frames:v", "30", "-c:v", "mpeg1video", "-g", "6", "-bf", "2",
                                   "-q:v", "4", "-c:a", "mp2", "-b:a", "128k", "-f", "mpeg"});
}

std::string SmallTone() {
    return MakeMedia("tone.mp2", {"-f", "lavfi", "-i", "sine=f=660:d=1", "-c:a", "mp2", "-b:a", "128k"});
}

// 300 frames at 30000/1001 frames/s last 300 * 1001 / 30000 = 10.01 s.
std::string LongVideo2997() {
    return MakeMedia("long2997.m1v", {"-f", "lavfi", "-i", "testsrc=size=32x32:rate=30000/1001", "-frames:v", "300",
                                      "-c:v", "mpeg1video", "-g", "15", "-bf", "2", "-q:v", "8"});
}

std::string SmallAvi() {
    return MakeMedia("small.avi", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-f", "lavfi", "-i",
                                   "sine=f=440:d=1", "-frames:v", "25", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a",
                                   "pcm_s16le"});
}

// The length is set by time: 0.4 s at 25 frames/s gives the 10 frames.
std::string RawDv() {
    return MakeMedia("raw.dv", {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000", "-t", "0.4", "-ac", "2", "-target", "pal-dv"});
}

std::string Type2Avi() {
    // An empty path ends the work here, before it could become ffmpeg's input name. The video is
    // copied, so its DV frames stay as they were; the sound is decoded into a PCM stream of its
    // own.
    std::string raw = RawDv();
    return raw.empty() ? "" : MakeMedia("type2.avi", {"-i", raw, "-c:v", "copy", "-c:a", "pcm_s16le"});
}

} // namespace dstest
