// kinovia-simcam: the synthetic camera's tools.
//   --dv out.dv --frames N --pal|--ntsc   writes N frames of the camera and a
//                                         440 Hz tone as a DV file
//   --read <movie>                        prints the frame number of every
//                                         video frame of a movie, one a line

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/devices/firewire/TestDvFile.h"
#include "platform/devices/video/MovieNumbers.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: kinovia-simcam --dv out.dv --frames N --pal|--ntsc\n"
                         "       kinovia-simcam --read movie\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string dv, read;
    long frames = -1;
    int system = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--pal" || a == "--ntsc") {
            system = a == "--pal" ? 2 : 1;
        } else if ((a == "--dv" || a == "--read" || a == "--frames") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--dv")
                dv = v;
            else if (a == "--read")
                read = v;
            else {
                char* end = nullptr;
                frames = std::strtol(v.c_str(), &end, 10);
                if (*end || frames < 0 || frames > 10000000)
                    return Usage();
            }
        } else {
            return Usage();
        }
    }
    std::string error;
    if (!read.empty() && dv.empty()) {
        std::vector<int64_t> numbers;
        if (!kn::devices::ReadMovieFrameNumbers(read, &numbers, &error)) {
            std::fprintf(stderr, "kinovia-simcam: %s\n", error.c_str());
            return 1;
        }
        for (int64_t n : numbers)
            std::printf("%lld\n", static_cast<long long>(n));
        return 0;
    }
    if (dv.empty() || frames < 0 || system == 0 || !read.empty())
        return Usage();
    if (!kn::devices::WriteTestDvFile(dv, static_cast<int>(frames), system == 2, &error)) {
        std::fprintf(stderr, "kinovia-simcam: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
