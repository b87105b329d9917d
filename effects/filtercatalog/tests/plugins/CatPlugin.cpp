// Plug-ins for the catalog tests, one source built several ways:
//  VFCT_MAIN   three filters "CatA", "CatB", "CatC" (two categories); the
//              option size comes from VFCT_OPTSIZE (default 8); each load
//              counts up VFCT_LOADS; vfAction inverts the picture and adds
//              the first option byte.
//  VFCT_TWO    two blocks, the second of interface version 0x30000; it
//              draws films (nothing else of vfGetInfo).
//  VFCT_MORE   one filter "CatZ" in the category of VFCT_MAIN's first two;
//              it draws films.
//  VFCT_MANY   250 filters.
//  VFCT_NOEXPRESS  no vfExpress at all.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "effects/filterhost/VftPlugin.h"
#include "platform/base/Export.h"
#include "platform/kernel/Memory.h"

namespace {

struct LoadCounter {
    LoadCounter() {
        const char* v = std::getenv("VFCT_LOADS");
        char text[16];
        std::snprintf(text, sizeof text, "%d", (v ? std::atoi(v) : 0) + 1);
        setenv("VFCT_LOADS", text, 1);
    }
} g_counter;

[[maybe_unused]] void Fill(VFINFO& info, const char* ref, const char* name, const char* category,
                           int optionSize) {
    std::memset(&info, 0, sizeof info);
    info.version = VFT_INTERFACE_VERSION;
    std::snprintf(info.refName, sizeof info.refName, "%s", ref);
    std::snprintf(info.name, sizeof info.name, "%s", name);
    std::snprintf(info.menuText, sizeof info.menuText, "&%s", name);
    std::snprintf(info.category, sizeof info.category, "%s", category);
    std::snprintf(info.categoryMenu, sizeof info.categoryMenu, "&%s", category);
    info.optionSize = optionSize;
    info.flags = VFINFO_OWNFILM | 12;
}

[[maybe_unused]] int OptionSize() {
    const char* v = std::getenv("VFCT_OPTSIZE");
    return v ? std::atoi(v) : 8;
}

} // namespace

#ifndef VFCT_NOEXPRESS
KN_EXTERN_C int vfExpress(VFINFO* out) {
#if defined(VFCT_MAIN)
    if (out) {
        Fill(out[0], "CatA", "Cat A", "Cat Tools", OptionSize());
        Fill(out[1], "CatB", "Cat B", "Cat Tools", OptionSize());
        Fill(out[2], "CatC", "Cat C", "Alpha Tools", 0);
    }
    return 3;
#elif defined(VFCT_TWO)
    if (out) {
        Fill(out[0], "TwoNew", "Two New", "Two", 4);
        Fill(out[1], "TwoOld", "Two Old", "Two", 4);
        out[1].version = 0x30000;
    }
    return 2;
#elif defined(VFCT_MORE)
    if (out)
        Fill(out[0], "CatZ", "Cat Z", "Cat Tools", 4);
    return 1;
#elif defined(VFCT_MANY)
    if (out)
        for (int i = 0; i < 250; ++i) {
            char ref[16], name[32];
            std::snprintf(ref, sizeof ref, "Many%03d", i);
            std::snprintf(name, sizeof name, "Many %03d", i);
            Fill(out[i], ref, name, "Many", 4);
        }
    return 250;
#endif
}
#endif

#if defined(VFCT_MAIN) || defined(VFCT_TWO) || defined(VFCT_MORE)
// Help ids, defaults (every option byte 0x40 + key index) and the film.
KN_EXTERN_C int vfGetInfo(const char* refName, HWND, int type, void* data) {
#ifndef VFCT_MAIN
    if (type != VFINFO_FILM)
        return 0;
#endif
    if (type == VFINFO_HELPID)
        return std::strcmp(refName, "CatA") == 0 ? 4242 : 4343;
    if (type == VFINFO_DEFAULTS) {
        auto* seq = static_cast<DSKEYSEQ*>(data);
        for (int k = 0; k < seq->keyCount; ++k)
            if (seq->keys[k].options)
                std::memset(seq->keys[k].options, 0x40 + k, size_t(OptionSize()));
        return 1;
    }
    if (type == VFINFO_FILM) {
        auto* film = static_cast<VFFILM*>(data);
        BITMAPINFOHEADER* out = film->output;
        if (!out || out->biBitCount != 24)
            return 0;
        int stride = (out->biWidth * 3 + 3) & ~3;
        BYTE* bits = reinterpret_cast<BYTE*>(out + 1);
        for (int y = 0; y < out->biHeight; ++y)
            for (int x = 0; x < out->biWidth * 3; ++x)
                bits[y * stride + x] = BYTE(film->frame * 16 + (x / 3) % 16);
        return 1;
    }
    return 0;
}
#endif

#ifdef VFCT_MAIN
// Begin keeps a work area in the record, each frame inverts the source and
// adds the first option byte at the frame's time, end frees the work area.
KN_EXTERN_C int vfAction(const char*, VFPARAM* p) {
    switch (p->action) {
    case VFACTION_DIALOG:
        return 1;
    case VFACTION_BEGIN:
        p->work = kn::AllocLocked(64);
        std::strcpy(static_cast<char*>(p->work), "cat work");
        return p->work != nullptr;
    case VFACTION_FILTER: {
        if (!p->work || std::strcmp(static_cast<char*>(p->work), "cat work") != 0)
            return 0;
        BYTE add = 0;
        if (p->keySeq && p->keySeq->keyCount > 0 && p->keySeq->keys[0].options)
            add = *static_cast<BYTE*>(p->keySeq->keys[0].options);
        int stride = (p->srcHeader->biWidth * 3 + 3) & ~3;
        const BYTE* src = static_cast<const BYTE*>(p->srcBits);
        BYTE* dst = static_cast<BYTE*>(p->dstBits);
        for (int i = 0; i < stride * p->srcHeader->biHeight; ++i)
            dst[i] = BYTE(255 - src[i] + add + p->time);
        return 1;
    }
    case VFACTION_END:
        kn::FreeLocked(p->work);
        p->work = nullptr;
        return 1;
    }
    return 0;
}
#endif
