#include "platform/directshow/tests/Media.h"

#include "platform/directshow/tests/DShowTestSupport.h"

namespace dstest {

std::string SmallVideo() {
    return MakeMedia("small.m1v", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "30", "-c:v",
                                   "mpeg1video", "-g", "6", "-bf", "2", "-q:v", "4"});
}

std::string SmallSystem() {
    return MakeMedia("small.mpg", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-f", "lavfi", "-i",
                                   "sine=f=440:d=1.2", "-frames:v", "30", "-c:v", "mpeg1video", "-g", "6", "-bf", "2",
                                   "-q:v", "4", "-c:a", "mp2", "-b:a", "128k", "-f", "mpeg"});
}

std::string SmallTone() {
    return MakeMedia("tone.mp2", {"-f", "lavfi", "-i", "sine=f=660:d=1", "-c:a", "mp2", "-b:a", "128k"});
}

std::string LongVideo2997() {
    return MakeMedia("long2997.m1v", {"-f", "lavfi", "-i", "testsrc=size=32x32:rate=30000/1001", "-frames:v", "300",
                                      "-c:v", "mpeg1video", "-g", "15", "-bf", "2", "-q:v", "8"});
}

} // namespace dstest
