// Photo-filter plug-ins for the host tests, one source built several ways:
//  APST_MAIN     three PiPL resources in one file: "Invert Planes" (a
//                filter that inverts the planes it is told to request and
//                keeps the settings "IPv1" when asked for its parameters),
//                "Two Rect Import" (delivers a 4 x 3 RGB image as two
//                rectangles) and "Plain Export" (no category, 'mode' 0;
//                sums the bytes it is handed)
//  APST_PIMI     three old-style modules (PiMI)
//  APST_NOENTRY  a filter whose entry point the library does not have
//  APST_NAMES    two filters for the catalog's names: "Light Glow Edges" in
//                "Soft Focus" and "Colored Pencil..." in "Artistic"
// The filters are steered by environment variables: APST_PLANES "lo,hi",
// APST_START and APST_CONTINUE (the answer of those selectors),
// APST_OUTSIDE (a request past the image), APST_ESC (post Esc during the
// loop), APST_RATE (the input rate, whole), APST_IMPORT_OUTSIDE,
// APST_EXPORT_OUTSIDE. The selectors called are logged (apstLog), the last
// filter record is kept (apstLast), the input data of the last continue
// (apstInput), and the channel names an export was told (apstExportNames).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "effects/apshost/ApsHost.h"
#include "platform/base/Export.h"
#include "platform/kernel/Threads.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"

#ifdef APS_RESOURCES_MAIN
#include "effects/apshost/ApsResources.h"
#endif

namespace {

std::string g_log;
FilterRecord g_last;
int g_exportSum = 0;
std::string g_exportNames;
std::string g_input;

[[maybe_unused]] int Env(const char* name, int fallback = 0) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

} // namespace

KN_EXTERN_C const char* apstLog() {
    return g_log.c_str();
}
KN_EXTERN_C const FilterRecord* apstLast() {
    return &g_last;
}
KN_EXTERN_C int apstExportSum() {
    return g_exportSum;
}
KN_EXTERN_C const char* apstExportNames() {
    return g_exportNames.c_str();
}
KN_EXTERN_C const char* apstInput(int* size) {
    *size = int(g_input.size());
    return g_input.data();
}

#if defined(APST_MAIN) || defined(APST_PIMI)
KN_EXTERN_C void InvertEntry(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    auto* fr = static_cast<FilterRecord*>(record);
    g_log += char('0' + selector);
    *result = 0;
    ++*data;
    switch (selector) {
    case filterSelectorParameters:
        // The filter's settings: four bytes in a handle of the host.
        if (!fr->parameters && fr->handleProcs) {
            fr->parameters = fr->handleProcs->newProc(4);
            if (void* p = fr->parameters ? fr->handleProcs->lockProc(fr->parameters, 0) : nullptr) {
                std::memcpy(p, "IPv1", 4);
                fr->handleProcs->unlockProc(fr->parameters);
            }
        }
        break;
    case filterSelectorStart: {
        int lo = 0, hi = fr->planes - 1;
        if (const char* planes = std::getenv("APST_PLANES"))
            std::sscanf(planes, "%d,%d", &lo, &hi);
        fr->inRect = fr->outRect = fr->filterRect;
        if (Env("APST_OUTSIDE"))
            fr->inRect.right = int16_t(fr->inRect.right + 1);
        fr->inLoPlane = fr->outLoPlane = int16_t(lo);
        fr->inHiPlane = fr->outHiPlane = int16_t(hi);
        if (int rate = Env("APST_RATE"))
            fr->inputRate = rate << 16;
        *result = int16_t(Env("APST_START"));
        break;
    }
    case filterSelectorContinue: {
        int n = fr->inHiPlane - fr->inLoPlane + 1;
        int w = fr->inRect.right - fr->inRect.left, h = fr->inRect.bottom - fr->inRect.top;
        if (fr->inData)
            g_input.assign(static_cast<const char*>(fr->inData), size_t(fr->inRowBytes) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * n; ++x)
                static_cast<uint8_t*>(fr->outData)[y * fr->outRowBytes + x] =
                    uint8_t(255 - static_cast<uint8_t*>(fr->inData)[y * fr->inRowBytes + x]);
        if (Env("APST_ESC")) {
            PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
            break; // the same requests again: only the Esc key ends the loop
        }
        fr->inRect = fr->outRect = Rect16{0, 0, 0, 0};
        *result = int16_t(Env("APST_CONTINUE"));
        break;
    }
    default:
        break;
    }
    g_last = *fr;
}
#endif

#ifdef APST_MAIN
KN_EXTERN_C void ImportEntry(int16_t selector, void* record, intptr_t*, int16_t* result) {
    auto* ar = static_cast<AcquireRecord*>(record);
    static uint8_t pixels[2 * 3 * 3];
    static int delivered = 0;
    g_log += char('a' + selector);
    *result = 0;
    switch (selector) {
    case acquireSelectorStart:
        ar->imageMode = plugInModeRGBColor;
        ar->imageSize = Point16{3, 4};
        ar->depth = 8;
        ar->planes = 3;
        delivered = 0;
        break;
    case acquireSelectorContinue:
        if (delivered == 2) {
            ar->data = nullptr;
            break;
        }
        for (int i = 0; i < 18; ++i)
            pixels[i] = uint8_t(delivered * 100 + i);
        ar->theRect = Rect16{0, int16_t(2 * delivered), 3, int16_t(2 * delivered + 2)};
        if (Env("APST_IMPORT_OUTSIDE"))
            ar->theRect.bottom = 4;
        ar->loPlane = 0;
        ar->hiPlane = 2;
        ar->colBytes = 3;
        ar->rowBytes = 6;
        ar->data = pixels;
        ++delivered;
        break;
    default:
        break;
    }
}

KN_EXTERN_C void ExportEntry(int16_t selector, void* record, intptr_t*, int16_t* result) {
    auto* er = static_cast<ExportRecord*>(record);
    g_log += char('A' + selector);
    *result = 0;
    switch (selector) {
    case exportSelectorStart:
        g_exportSum = 0;
        // The names of the image's channels and of one more (the mask's).
        g_exportNames.clear();
        for (int i = 0; i <= er->planes; ++i) {
            Handle name = nullptr;
            OSErr e = er->propertyProcs->getPropertyProc(ApsCode("8BIM"), ApsCode("nmch"), i, nullptr, &name);
            if (i)
                g_exportNames += ',';
            if (e == noErr && name) {
                g_exportNames.append(static_cast<const char*>(er->handleProcs->lockProc(name, 0)),
                                     size_t(er->handleProcs->getSizeProc(name)));
                er->handleProcs->disposeProc(name);
            } else {
                g_exportNames += '-';
            }
        }
        er->theRect = Rect16{0, 0, er->imageSize.v, er->imageSize.h};
        if (Env("APST_EXPORT_OUTSIDE"))
            er->theRect.right = int16_t(er->theRect.right + 5);
        er->loPlane = 0;
        er->hiPlane = int16_t(er->planes - 1);
        break;
    case exportSelectorContinue: {
        int w = er->theRect.right - er->theRect.left, h = er->theRect.bottom - er->theRect.top;
        for (int i = 0; i < w * h * (er->hiPlane - er->loPlane + 1); ++i)
            g_exportSum += static_cast<uint8_t*>(er->data)[i];
        er->theRect = Rect16{0, 0, 0, 0};
        break;
    }
    default:
        break;
    }
}
#endif

#ifdef APST_PIMI
KN_EXTERN_C void ENTRYPOINT1(int16_t s, void* r, intptr_t* d, int16_t* e) {
    InvertEntry(s, r, d, e);
}
#endif

#ifdef APS_RESOURCES_MAIN
int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    aps::ResourceTree tree;
#if defined(APST_MAIN)
    tree.Add("PiPL", 16000,
             aps::Pipl()
                 .Kind("8BFM")
                 .Text("name", "Invert Planes")
                 .Text("catg", "Test8BF")
                 .Entry("InvertEntry")
                 .Mode(0x50)
                 .Build());
    tree.Add("PiPL", 16001,
             aps::Pipl()
                 .Kind("8BAM")
                 .Text("name", "Two Rect Import")
                 .Text("catg", "Acquire")
                 .Entry("ImportEntry")
                 .Build());
    tree.Add("PiPL", 16002,
             aps::Pipl().Kind("8BEM").Text("name", "Plain Export").Entry("ExportEntry").Mode(0).Build());
#elif defined(APST_PIMI)
    const char* names[] = {"Old One", "Old Two", "Old Three"};
    for (uint32_t id = 1; id <= 3; ++id) {
        tree.Add("PiMI", id, aps::PimiData(id == 2 ? "" : "Old Tools", 0x0A));
        tree.Add("_8BFM", id, aps::PimiName(names[id - 1]));
    }
#elif defined(APST_NAMES)
    tree.Add("PiPL", 1,
             aps::Pipl().Kind("8BFM").Text("name", "Light Glow Edges").Text("catg", "Soft Focus").Entry("Glow").Build());
    tree.Add("PiPL", 2,
             aps::Pipl().Kind("8BFM").Text("name", "Colored Pencil...").Text("catg", "Artistic").Entry("Pencil").Build());
#elif defined(APST_NOENTRY)
    tree.Add(
        "PiPL", 16000,
        aps::Pipl().Kind("8BFM").Text("name", "No Entry").Text("catg", "Broken").Entry("NotThere").Build());
#endif
    aps::Bytes bytes = tree.Build();
    FILE* f = std::fopen(argv[1], "wb");
    if (!f)
        return 1;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return 0;
}
#endif
