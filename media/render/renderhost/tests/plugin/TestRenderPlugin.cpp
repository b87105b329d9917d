// A render plug-in for the engine's tests. It reports every call to the
// host's own callback as operation 250 with a text, and renders frames
// whose bytes are 200. Compile switches: RP_NO_END leaves hvGetVideoEnd
// out; RP_COVERAGE the coverage it accepts with (default all tracks);
// RP_FAIL_GET makes hvGetVideo fail; RP_REFUSE refuses after handing out
// an instance; RP_FROM accepts only times at or after it.

#include <cstdio>
#include <cstring>
#include <vector>

#include "media/render/renderhost/RenderApi.h"

#ifndef RP_COVERAGE
#define RP_COVERAGE 0x10000
#endif
#ifndef RP_FROM
#define RP_FROM 0
#endif

namespace {

RENDERHOSTPROC g_host = nullptr;
std::vector<BYTE> g_frame;
int g_instances = 0;

void Say(const char* fmt, int a = 0, int b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, fmt, a, b);
    if (g_host)
        g_host(250, text, nullptr, nullptr);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int hvInit(DSAPIENTRYFORHVRENDER* table) {
    g_host = reinterpret_cast<RENDERHOSTPROC>(table->pEntry[0]);
    Say("init %d", table->pEntry[8] != nullptr);
    return 1;
}

extern "C" __attribute__((visibility("default"))) int hvUninit() {
    return 1;
}

extern "C" __attribute__((visibility("default"))) int hvGetVideoBegin(void** instance, int time,
                                                                      DSGV* request) {
    *instance = &g_instances;
    ++g_instances;
#ifdef RP_REFUSE
    Say("refuse %d", time);
    return 0;
#else
    if (time < RP_FROM) {
        *instance = nullptr;
        Say("refuse %d", time);
        return 0;
    }
    request->dwCoverage = RP_COVERAGE;
    Say("begin %d", time);
    return 1;
#endif
}

extern "C" __attribute__((visibility("default"))) int hvGetVideoSetMiscData(void*, int id, const void*) {
    Say("misc %d", id);
    return 1;
}

extern "C" __attribute__((visibility("default"))) int hvGetVideo(void*, int time, BITMAPINFOHEADER** frame) {
    Say("get %d", time);
#ifdef RP_FAIL_GET
    *frame = nullptr;
    return 0;
#else
    int w = 8, h = 6, stride = 24;
    g_frame.assign(40 + size_t(stride * h), 200);
    BITMAPINFOHEADER hd{};
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = 24;
    hd.biSizeImage = DWORD(stride * h);
    std::memcpy(g_frame.data(), &hd, 40);
    *frame = reinterpret_cast<BITMAPINFOHEADER*>(g_frame.data());
    return 1;
#endif
}

#ifndef RP_NO_END
extern "C" __attribute__((visibility("default"))) int hvGetVideoEnd(void*) {
    Say("end");
    return 1;
}
#endif
