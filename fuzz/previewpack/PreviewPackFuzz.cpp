// zpUnpackEx over fuzzed blocks. At start a sample-host project of colour
// items is previewed once, so that preview files are registered and the
// cache holds entries, and its packed block is kept. An input whose first
// byte is 0 is a block of its own; any other input edits the kept block:
// two bytes give the length it is cut to, then each three bytes write a
// byte at a position (two bytes).

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "media/render/renderhost/PreviewApi.h"
#include "media/render/samplehost/SampleHost.h"
#include "media/render/samplehost/SamplePlayback.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/Window.h"

using namespace kvsample;

namespace {

constexpr int W = 16, H = 12, kRate = 25000;

// Lives for the whole process. DSUPPACK points at output, and output at save, so the object must
// stay at one address while packing or unpacking uses them.
struct Project {
    std::unique_ptr<SampleHost> host;
    std::unique_ptr<SamplePlayback> side;
    SAVEDATA save{};
    DSSAVEVIDEO output{};
    std::string root, path;
    std::vector<BYTE> block;
    int project = 0;

    // Builds the request afresh for each call, so changes a call makes to the structure itself do
    // not reach the next input; output and save behind it stay shared.
    DSUPPACK Pack() {
        DSUPPACK p{};
        p.dwSize = sizeof p;
        p.nProject = project;
        std::snprintf(p.szPath, sizeof p.szPath, "%s", path.c_str());
        p.nInstance = host->Project();
        p.pSave = &output;
        return p;
    }
};
Project* g = nullptr;

LRESULT CALLBACK Plain(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProc(h, m, w, l);
}

// Runs once before the first input and stops at the first step that fails. The project is
// registered and previewed before packing, as the kept block is to hold its preview entries.
bool Prepare() {
    char folder[] = "/tmp/fuzz_previewpack_XXXXXX";
    if (!mkdtemp(folder))
        return false;
    setenv("KINOVIA_ROOT", folder, 1);
    g = new Project;
    g->root = folder;
    g->path = g->root + "/project.kvp";
    g->host = std::make_unique<SampleHost>(W, H, kRate);
    // Three items of four frames each lie end to end, at frames 0-4, 4-8 and 8-12, and so fill the
    // range previewed below.
    for (int i = 0; i < 3; ++i) {
        VideoItem v;
        v.start = g->host->FrameTime(i * 4);
        v.end = g->host->FrameTime(i * 4 + 4);
        v.colour = RGB(40 * i, 200, 100);
        g->host->AddVideo(v);
    }
    if (!g->host->StartEngine())
        return false;
    g->side = std::make_unique<SamplePlayback>(*g->host);
    std::string ini = g->root + "/preview.ini", index = g->root + "/previews.idx";
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // StartPreview gets their path.
    std::ofstream(ini) << "[PlayBack]\n";
    if (!g->side->StartPreview(ini, index) || !zpRegProject(g->path.c_str(), &g->project, 0))
        return false;
    // A reference into g, not a local copy, because output keeps a pointer to it after Prepare
    // returns.
    SAVEDATA& s = g->save;
    s.dwSize = sizeof s;
    s.wHasVideo = 1;
    s.dwRate = kRate;
    s.wWidth = W;
    s.wHeight = H;
    s.wBitCount = 24;
    if (zVideoGetSaveFileInfo(&s) <= 0)
        return false;
    g->output.dwSize = sizeof g->output;
    g->output.nProject = g->host->Project();
    g->output.pSave = &s;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Plain;
    wc.lpszClassName = "FuzzPreview";
    RegisterClass(&wc);
    DSPREVIEW r{};
    r.dwSize = sizeof r;
    r.hWnd = CreateWindowEx(0, "FuzzPreview", "", WS_POPUP, 0, 0, W, H, nullptr, nullptr, nullptr, nullptr);
    r.nInstance = g->host->Project();
    r.nEnd = g->host->FrameTime(12);
    r.bVideo = 1;
    r.pfnRender = SamplePlayback::PreviewRender();
    r.pSave = &s;
    r.nProject = g->project;
    std::snprintf(r.szVideoExt, sizeof r.szVideoExt, "avi");
    void* h = nullptr;
    int render = 1;
    if (!zpPreviewBegin(&h, &r, &render))
        return false;
    zpPreviewEnd(h);
    DSUPPACK p = g->Pack();
    unsigned long size = 0;
    // The first call, without a buffer, gets the size; the second fills the block and must report
    // the same size.
    if (!zpPack(&p, &size, nullptr))
        return false;
    g->block.resize(size);
    return zpPack(&p, &size, g->block.data()) && size == g->block.size();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CHECK(Prepare());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> block;
    if (size > 0 && data[0] == 0) {
        block.assign(data + 1, data + size);
    } else {
        // Works on a copy, so edits never build up from one input to the next. An empty input or a
        // single nonzero byte unpacks the kept block unchanged.
        block = g->block;
        // The remainder by size + 1 allows lengths from 0 to the whole block: with 1000 bytes
        // kept, 1000 stays 1000 and 1001 becomes 0.
        if (size >= 2)
            block.resize(std::min<size_t>(block.size(), size_t(data[0] | data[1] << 8) % (g->block.size() + 1)));
        // Positions are low byte first: 05 01 FF writes FF at 261. Positions past the cut are
        // skipped, as are one or two leftover bytes.
        for (size_t i = 2; i + 3 <= size; i += 3) {
            size_t at = size_t(data[i] | data[i + 1] << 8);
            if (at < block.size())
                block[at] = data[i + 2];
        }
    }
    // Cutting leaves the old capacity allocated; giving it back lets a memory checker notice reads
    // past the shortened end.
    block.shrink_to_fit();
    DSUPPACK p = g->Pack();
    int id = -1;
    int r = zpUnpackEx(&p, block.empty() ? nullptr : block.data(), block.size(), &id);
    // Refusing a block is as good an answer as taking it; only another value fails here.
    CHECK(r == 0 || r == 1);
    return 0;
}
