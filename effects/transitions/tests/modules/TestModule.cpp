// Transition modules for the tests, one source built several ways:
//  VXT_XFADE     "Cross Fade" in "Dissolves": 16 bytes of options (defaults
//                0xA5), blends A into B by the progress in each tile
//  VXT_DUP       a second "Cross Fade" (dropped by the catalog)
//  VXT_MASK      "Mask Wipe" in "Masks", a mask transition: each output
//                pixel is the mask value
//  VXT_KEEP      "Kept Fade": options and the keep flag
//  VXT_BADPROBE  answers level 39 in the probe
//  VXT_NODEF     options but no vxDLLGetDefault
// Every tile rendered is appended to the file VXT_LOG names, when set:
// "module left top width height state progress first".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "effects/transitions/CzTxEffect.h"
#include "platform/base/Export.h"

namespace {

// Each load counts up VXT_LOADS.
struct LoadCounter {
    LoadCounter() {
        const char* v = std::getenv("VXT_LOADS");
        char text[16];
        std::snprintf(text, sizeof text, "%d", (v ? std::atoi(v) : 0) + 1);
        setenv("VXT_LOADS", text, 1);
    }
} g_counter;

#if defined(VXT_XFADE)
const char* kName = "Cross Fade";
const char* kFolder = "Dissolves";
const DWORD kCaps = VXCAP_OPTIONS;
#elif defined(VXT_DUP)
const char* kName = "Cross Fade";
const char* kFolder = "Dissolves";
const DWORD kCaps = 0;
#elif defined(VXT_MASK)
const char* kName = "Mask Wipe";
const char* kFolder = "Masks";
const DWORD kCaps = VXCAP_MASK;
#elif defined(VXT_KEEP)
const char* kName = "Kept Fade";
const char* kFolder = "Dissolves";
const DWORD kCaps = VXCAP_OPTIONS | VXCAP_KEEP;
#elif defined(VXT_BADPROBE)
const char* kName = "Bad Probe";
const char* kFolder = "Dissolves";
const DWORD kCaps = 0;
#elif defined(VXT_NODEF)
const char* kName = "No Defaults";
const char* kFolder = "Slides";
const DWORD kCaps = VXCAP_OPTIONS;
#endif

} // namespace

KN_EXTERN_C int vxDLLGetEffInfo(void* record) {
    if (!record)
        return 1;
    auto* e = static_cast<DSEFFENUMITEM*>(record);
#ifdef VXT_BADPROBE
    e->level = 39;
#else
    e->level = VX_INTERFACE_LEVEL;
#endif
    if (e->module[0] == 0)
        return 1; // the probe
    std::snprintf(e->folder, sizeof e->folder, "%s", kFolder);
    std::snprintf(e->name, sizeof e->name, "%s", kName);
    std::snprintf(e->description, sizeof e->description, "%s, a test transition", kName);
    e->type = 7;
    e->identity = 0x1234;
    e->parameter = 55;
    e->caps = kCaps;
    e->initialFlags = 0x10;
    e->value248 = 248;
    e->optionSize = 16;
    return 1;
}

#if !defined(VXT_NODEF)
KN_EXTERN_C void vxDLLGetDefault(void* options) {
    std::memset(options, 0xA5, 16);
}
#endif

KN_EXTERN_C int vxDLLApplyEffect(int mode, void* record, int value) {
    if (mode == 0) {
        auto* data = static_cast<OPTIONDATA*>(record);
        // The sample callback hands out sample A for 0 and B otherwise.
        auto* a = reinterpret_cast<BITMAPINFOHEADER*>(data->sample(0, 0, 0, 4));
        return a && a->biWidth == 80 && data->sample(0, 0, 0, 9) == 1 ? 77 : 0;
    }
    auto* r = static_cast<VXAPPLYREC*>(record);
    if (const char* log = std::getenv("VXT_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s %d %d %d %d %u %.4f %s\n", kName, r->left, r->top, r->width, r->height,
                         r->state ? *r->state : 0, r->progress, r->firstBits == r->outputBits ? "?" : "");
            std::fclose(f);
        }
    }
    const int stride = (r->output->biWidth * 3 + 3) & ~3;
    auto* out = static_cast<BYTE*>(r->outputBits);
    const auto* a = static_cast<const BYTE*>(r->firstBits);
    const auto* b = static_cast<const BYTE*>(r->secondBits);
    const int maskStride = (r->output->biWidth + 3) & ~3;
    for (int y = r->top; y < r->top + r->height; ++y)
        for (int x = r->left; x < r->left + r->width; ++x)
            for (int k = 0; k < 3; ++k) {
                size_t at = size_t(y) * stride + size_t(x) * 3 + k;
#ifdef VXT_MASK
                (void)a;
                (void)b;
                out[at] = r->mask ? r->mask[size_t(y) * maskStride + x] : 0;
#else
                (void)maskStride;
                out[at] = BYTE(a[at] + (b[at] - a[at]) * r->progress + 0.5f);
#endif
            }
    return value >= 0 ? 1 : 0;
}
