// Damaged type-set files ("CapMPTyp.ini"): the input is the file; the sets
// read from it keep every value the capture plug-in indexes or divides with
// inside its range.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture/plugins/dshowcap/TypeSets.h"
#include "fuzz/FuzzCheck.h"

namespace {

// The file name itself is fixed, so the process id goes into the folder to keep parallel fuzzers
// apart.
const std::string& FuzzFile() {
    static const std::string name = "/tmp/fuzz_capmptyp_" + std::to_string(getpid()) + "/CapMPTyp.ini";
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    const std::string folder = FuzzFile().substr(0, FuzzFile().rfind('/'));
    // The result is not looked at: from the second input on the folder already exists and the call
    // fails. A folder that is really missing shows when fopen fails.
    mkdir(folder.c_str(), 0700);
    FILE* f = std::fopen(FuzzFile().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<dshowcap::MpegTypeSet> sets;
    int selected = -1;
    if (dshowcap::ReadTypeSets(FuzzFile(), "User Defined", &sets, &selected)) {
        CHECK(!sets.empty());
        // `selected` starts at -1, so a reader that reports success without choosing a set is
        // caught here too.
        CHECK(selected >= 0 && selected < static_cast<int>(sets.size()));
        for (const dshowcap::MpegTypeSet& t : sets) {
            const MPEGENCPARAMS b = dshowcap::CurrentBlock(t);
            CHECK(t.name[sizeof t.name - 1] == 0);
            CHECK(b.mpeg_type == 0 || b.mpeg_type == 1);
            CHECK(b.frame_rate_code >= 1 && b.frame_rate_code <= 5);
            CHECK(b.audio_bitrate_index >= 0 && b.audio_bitrate_index <= 9);
            CHECK(b.pixel_aspect_ratio >= 1 && b.pixel_aspect_ratio <= 15);
            CHECK(b.audio_mode >= 0 && b.audio_mode <= 3);
            CHECK(b.me_performance >= 1 && b.me_performance <= 15);
            CHECK(t.pFrames >= 0 && t.pFrames <= 4 && t.bFrames >= 0 && t.bFrames <= 6);
            CHECK(t.iFrameOnly || b.frames_in_group == (t.bFrames + 1) * (t.pFrames + 1));
            CHECK(!t.fixedSize || (t.width > 0 && t.width <= 4096 && t.height > 0 && t.height <= 4096));
        }
    }
    // Only the file goes; the folder stays for the next input.
    std::remove(FuzzFile().c_str());
    return 0;
}
