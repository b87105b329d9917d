// Feeds bytes as the reuse part of a project's saved data to the unpack,
// over a sample-host project of two colour segments. Seed: the golden
// block testdata/render/reuse-block.bin (scripts/run-fuzz seeds every
// target from testdata/).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/render/renderhost/RenderEngine.h"
#include "media/render/samplehost/SampleHost.h"
#include "platform/suite/z32video/Z32Video.h"

namespace {

struct Setup {
    kvsample::SampleHost host{32, 24, 25000};
    VIOSAVEINFO save{};
    DSSAVEVIDEO dss{};
    Setup() {
        kvsample::VideoItem a;
        a.end = host.FrameTime(10);
        a.colour = 0x102030;
        host.AddVideo(a);
        kvsample::VideoItem b = a;
        b.start = a.end;
        b.end = host.FrameTime(20);
        b.colour = 0x405060;
        host.AddVideo(b);
        host.StartEngine();
        save.dwSize = sizeof save;
        save.wHasVideo = 1;
        save.dwRate = 25000;
        save.wWidth = 32;
        save.wHeight = 24;
        save.wBitCount = 24;
        save.dwCompression = 0xFFFFFFFFu;
        std::strcpy(save.szFileName, "/nonexistent/out.avi");
        zVideoGetSaveFileInfo(&save);
        dss.dwSize = sizeof dss;
        dss.nProject = host.Project();
        dss.pSave = &save;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup* s = new Setup;
    if (size > (1u << 20))
        return 0;
    zrUnpackReuseData(s->host.Project(), &s->dss, data, int(size));
    zrClearReuseFileCache();
    return 0;
}
