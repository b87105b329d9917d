#pragma once
// The skeleton of a single-filter ".vft" plug-in, compiled into each one.
//
// Before including this header a plug-in defines
//   static const VftSkeletonTable g_vftTable = {...};
// and, after including it, in an unnamed namespace
//   int CALLBACK vftOptionProc(int op, unsigned time, void** out, DSKEY* a, DSKEY* b);
//   int CALLBACK vftFilterProc(VFAPPLY* rec);
//   INT_PTR CALLBACK vftDialogProc(HWND, UINT, WPARAM, LPARAM);  (see VftDialog.h)
// The plug-in links filterhost, platform_user and platform_kernel. The header gives
// the module's attach, its VFINFO (filled from the string table) and the three
// exports vfExpress, vfGetInfo and vfAction.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/filterhost/FilterHost.h"
#include "platform/kernel/Modules.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Resources.h"

// The plug-in's own procedures, defined after this header.
namespace {
int CALLBACK vftOptionProc(int op, unsigned time, void** out, DSKEY* a, DSKEY* b);
int CALLBACK vftFilterProc(VFAPPLY* rec);
INT_PTR CALLBACK vftDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l);
} // namespace

namespace vftskeleton {

inline HINSTANCE& Module() {
    static HINSTANCE module = nullptr;
    return module;
}

// A string of the plug-in, loaded with a 64-byte buffer and cut to its field.
inline void LoadField(int id, char* field, size_t size) {
    char text[64] = {0};
    LoadStringA(Module(), id, text, sizeof text);
    const size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(field, text, length);
    field[length] = 0;
}

// Shows string `id` of the plug-in through the host.
inline void Report(const VFPARAM& p, int id) {
    if (!p.hostProc)
        return;
    char text[256] = {0};
    LoadStringA(Module(), id, text, sizeof text);
    p.hostProc(VFHOST_MESSAGE, 0, text, 0);
}

// The options at `time` into rec: a copy of the key's record in a clip of
// fewer than 2 frames or at the first key, else interpolated.
inline int OptionsAt(const DSKEYSEQ* seq, unsigned frameCount, unsigned time, void* rec) {
    DSKEY* key = filterhostFindKey(seq, nullptr, frameCount, time);
    if (!key)
        return 0;
    void* out = rec;
    if (frameCount < 2 || key == seq->keys)
        return vftOptionProc(VFOPT_COPY, time, &out, key, nullptr);
    return vftOptionProc(VFOPT_INTERPOLATE, time, &out, key - 1, key);
}

// A filter-procedure record for the pictures of p.
inline VFAPPLY ApplyRecord(const VFPARAM& p, void* options, int action) {
    VFAPPLY rec{};
    rec.srcBits = p.srcBits;
    rec.dstBits = p.dstBits;
    rec.options = options;
    if (p.srcHeader) {
        rec.width = p.srcHeader->biWidth;
        rec.pixelBytes = p.srcHeader->biBitCount / 8;
        rec.rowBytes = rec.width * rec.pixelBytes;
        rec.height = p.srcHeader->biHeight;
    }
    rec.fieldCode = p.fieldCode;
    rec.flag = p.flag;
    rec.action = action;
    rec.work = p.work;
    return rec;
}

// Runs one step of a filter pass and reports an error string.
inline int RunFilter(const VFPARAM& p, VFAPPLY& rec) {
    const int result = vftFilterProc(&rec);
    if (result >= 2) {
        Report(p, result);
        return 0;
    }
    return result;
}

// The filter-information block, filled from the string table the first
// time it is asked for (the module's resources are registered among its
// static constructors, so they may not be there yet while it attaches).
inline const VFINFO& Info() {
    static const VFINFO info = [] {
        VFINFO block;
        std::memset(&block, 0, sizeof block);
        block.version = VFT_INTERFACE_VERSION;
        LoadField(IDS_VFT_REFNAME, block.refName, sizeof block.refName);
        LoadField(IDS_VFT_NAME, block.name, sizeof block.name);
        LoadField(IDS_VFT_MENU, block.menuText, sizeof block.menuText);
        LoadField(IDS_VFT_CATEGORY, block.category, sizeof block.category);
        LoadField(IDS_VFT_CATEGORYMENU, block.categoryMenu, sizeof block.categoryMenu);
        block.optionSize = g_vftTable.optionSize;
        block.reserved = 0;
        block.flags = VFINFO_SUITEFLAGS;
        return block;
    }();
    return info;
}

inline BOOL Attach(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        Module() = instance;
    return TRUE;
}

} // namespace vftskeleton

KN_MODULE_ENTRY(vftskeleton::Attach)

// The interpolation rule of every option procedure: a + trunc((b - a) * r + 0.5).
inline int vftInterpolateField(int a, int b, double r) {
    return a + static_cast<int>(std::trunc((b - a) * r + 0.5));
}

// The first steps of option procedure operation 0: a copy of a key's record
// at its own time, 0 for two keys at one time. Returns -1 when the caller
// interpolates, with the ratio in *r.
inline int vftInterpolateStart(unsigned time, void* out, const DSKEY* a, const DSKEY* b, int size,
                               double* r) {
    if (time == a->time) {
        std::memcpy(out, a->options, size);
        return 1;
    }
    if (time == b->time) {
        std::memcpy(out, b->options, size);
        return 1;
    }
    if (a->time == b->time)
        return 0;
    *r = (static_cast<double>(time) - a->time) / (static_cast<double>(b->time) - a->time);
    return -1;
}

// Option procedure operations 1, 2 and 3, the same for every plug-in.
inline int vftOptionCommon(int op, void** out, const DSKEY* a, int size) {
    switch (op) {
    case VFOPT_ALLOC:
        *out = kn::AllocLocked(size, true);
        return *out ? 1 : 0;
    case VFOPT_FREE:
        if (*out)
            kn::FreeLocked(*out);
        *out = nullptr;
        return 1;
    case VFOPT_COPY:
        std::memcpy(*out, a->options, size);
        return 1;
    }
    return 1;
}

KN_EXTERN_C int vfExpress(VFINFO* out) {
    if (out)
        std::memcpy(out, &vftskeleton::Info(), sizeof(VFINFO));
    return 1;
}

KN_EXTERN_C int vfGetInfo(const char*, HWND, int type, void* data) {
    const int size = g_vftTable.optionSize;
    if (type == VFINFO_DEFAULTS) {
        auto* seq = static_cast<DSKEYSEQ*>(data);
        if (!seq || !seq->keys)
            return 0;
        for (int i = 0; i < seq->keyCount; ++i)
            if (seq->keys[i].options)
                std::memcpy(seq->keys[i].options, i == 0 ? g_vftTable.firstDefaults : g_vftTable.lastDefaults,
                            size);
        return 1;
    }
    if (type == VFINFO_FILM) {
        auto* film = static_cast<VFFILM*>(data);
        if (!film)
            return 0;
        if (film->keySeq)
            return MakeFilm(film, vftOptionProc, vftFilterProc, -1);
        // The default film: two keys at 0 and 9 with the first and last defaults.
        DSKEY keys[2] = {{0, kn::AllocLocked(size, true)}, {9, kn::AllocLocked(size, true)}};
        int result = 0;
        if (keys[0].options && keys[1].options) {
            std::memcpy(keys[0].options, g_vftTable.firstDefaults, size);
            std::memcpy(keys[1].options, g_vftTable.lastDefaults, size);
            DSKEYSEQ seq{0, 9, 2, keys, vftOptionProc};
            film->keySeq = &seq;
            result = MakeFilm(film, vftOptionProc, vftFilterProc, -1);
            film->keySeq = nullptr;
        }
        kn::FreeLocked(keys[0].options);
        kn::FreeLocked(keys[1].options);
        return result;
    }
    if (type == VFINFO_HELPID)
        return g_vftTable.helpId;
    return 1;
}

namespace vftskeleton {

// Action 0: the options dialog over a working copy of the caller's key
// sequence, which replaces the caller's on OK.
inline int OptionsDialog(const VFPARAM& p, VFPARAM* param) {
    // One dialog at a time in a process: a second one touches nothing.
    if (filterhostDialogOpen() || !p.keySeq || !p.keySeq->keys || p.keySeq->keyCount <= 0)
        return 0;
    const int size = g_vftTable.optionSize;
    static DSKEYSEQ working;
    static VFDLGPARAM dlg;
    static BYTE lastSeen[64];
    static_assert(sizeof lastSeen >= 16, "room for every filter's options");
    if (size <= 0 || size > static_cast<int>(sizeof lastSeen))
        return 0;
    if (!filterhostDupKeySeq(p.keySeq, &working, size)) {
        Report(p, IDS_VFT_NOMEMORY);
        return 0;
    }
    working.optionProc = vftOptionProc;
    dlg = VFDLGPARAM{};
    dlg.param = p;
    dlg.param.keySeq = &working;
    dlg.module = Module();
    dlg.optionSize = size;
    dlg.currentKey = &working.keys[0];
    std::memcpy(lastSeen, working.keys[0].options, size);
    dlg.lastOptions = lastSeen;
    static VFINFO info;
    info = Info();
    dlg.info = &info;
    dlg.paneHook = g_vftTable.paneHook;
    dlg.optionProc = vftOptionProc;
    dlg.filterProc = vftFilterProc;
    dlg.dlgProc = vftDialogProc;
    filterhostRegisterDialogClasses();
    const INT_PTR answer = DialogBoxParamA(Module(), MAKEINTRESOURCEA(VFDLG_TEMPLATE), p.parent, PreviewDlgProc,
                                           reinterpret_cast<LPARAM>(&dlg));
    // The ruler edited the working copy in place; its header is the result.
    DSKEYSEQ* edited = dlg.param.keySeq ? dlg.param.keySeq : &working;
    if (answer == IDOK) {
        filterhostFreeKeySeq(param->keySeq);
        *param->keySeq = *edited;
    } else {
        filterhostFreeKeySeq(edited);
    }
    working = DSKEYSEQ{};
    dlg = VFDLGPARAM{};
    return answer == IDOK ? 1 : 0;
}

} // namespace vftskeleton

KN_EXTERN_C int vfAction(const char*, VFPARAM* param) {
    using namespace vftskeleton;
    if (!param)
        return 0;
    const VFPARAM p = *param;
    const int size = g_vftTable.optionSize;
    switch (p.action) {
    case VFACTION_DIALOG:
        return OptionsDialog(p, param);
    case VFACTION_BEGIN: {
        if (!p.keySeq || !p.keySeq->keys || p.keySeq->keyCount <= 0)
            return 0;
        VFAPPLY rec = ApplyRecord(p, p.keySeq->keys[0].options, VFACTION_BEGIN);
        rec.work = nullptr;
        const int result = RunFilter(p, rec);
        if (result == 1)
            param->work = rec.work;
        return result;
    }
    case VFACTION_FILTER: {
        if (!p.keySeq || !p.keySeq->keys || p.keySeq->keyCount <= 0)
            return 0;
        void* options = kn::AllocLocked(size, true);
        if (!options) {
            Report(p, IDS_VFT_NOMEMORY);
            return 0;
        }
        int result = 0;
        if (OptionsAt(p.keySeq, p.frameCount, p.time, options)) {
            VFAPPLY rec = ApplyRecord(p, options, VFACTION_FILTER);
            result = RunFilter(p, rec);
        }
        kn::FreeLocked(options);
        return result;
    }
    case VFACTION_END: {
        VFAPPLY rec = ApplyRecord(p, nullptr, VFACTION_END);
        return RunFilter(p, rec);
    }
    case VFACTION_COMPARE:
        return IsSameOption(p.keySeq, vftOptionProc, p.time1, p.time, size);
    case VFACTION_OPTIONS:
        // The options at a time go to the caller's buffer in the work field.
        if (!p.keySeq || !p.keySeq->keys || p.keySeq->keyCount <= 0 || !p.work)
            return 0;
        return OptionsAt(p.keySeq, p.frameCount, p.time, p.work);
    }
    return 0;
}

// The work area of a filter that needs only the two row tables.
struct VftRowWork {
    int height;
    BYTE** srcRows;
    BYTE** dstRows;
};

// Action 1 of such a filter: the work area in rec->work; 2 when memory is short.
inline int vftBeginRowWork(VFAPPLY* rec) {
    if (rec->height < 0)
        return 0;
    const size_t tables = 2 * (static_cast<size_t>(rec->height) + 1) * sizeof(BYTE*);
    BYTE* block = static_cast<BYTE*>(kn::AllocLocked(sizeof(VftRowWork) + tables, true));
    if (!block)
        return IDS_VFT_NOMEMORY;
    auto* work = reinterpret_cast<VftRowWork*>(block);
    work->height = rec->height;
    work->srcRows = reinterpret_cast<BYTE**>(block + sizeof(VftRowWork));
    work->dstRows = work->srcRows + rec->height + 1;
    rec->work = work;
    return 1;
}

// Action 3: frees the work area; 0 when there was none.
inline int vftEndWork(VFAPPLY* rec) {
    if (!rec->work)
        return 0;
    kn::FreeLocked(rec->work);
    rec->work = nullptr;
    return 1;
}

// The start of action 2: the row tables of this frame filled and handed to
// the record. NULL (nothing to filter) without a work area, for a picture
// that is not 3 bytes per pixel or one taller than the pass began with.
inline VftRowWork* vftFrameRows(VFAPPLY* rec) {
    auto* work = static_cast<VftRowWork*>(rec->work);
    if (!work || !rec->options || rec->pixelBytes != 3 || rec->height > work->height || rec->height <= 0 ||
        rec->width <= 0)
        return nullptr;
    const int stride = filterhostStride(rec->width, 3);
    filterhostFillRowTable(work->srcRows, rec->srcBits, rec->height, stride);
    filterhostFillRowTable(work->dstRows, rec->dstBits, rec->height, stride);
    rec->srcRows = work->srcRows;
    rec->dstRows = work->dstRows;
    return work;
}

inline BYTE vftClampByte(int v) {
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// An option procedure over records of type Options: operations 1 to 3 as
// every plug-in has them, and operation 0 with the keys' own records at their
// times, 0 for two keys at one time, else interpolate(a, b, r, out).
template <class Options, class Interpolate>
int vftOptionProcOf(int op, unsigned time, void** out, DSKEY* a, DSKEY* b, Interpolate interpolate) {
    if (op != VFOPT_INTERPOLATE)
        return vftOptionCommon(op, out, a, sizeof(Options));
    if (!out || !*out || !a || !b)
        return 0;
    double r = 0;
    const int start = vftInterpolateStart(time, *out, a, b, sizeof(Options), &r);
    if (start >= 0)
        return start;
    interpolate(*static_cast<const Options*>(a->options), *static_cast<const Options*>(b->options), r,
                *static_cast<Options*>(*out));
    return 1;
}

// The filter procedure of a filter whose work area is the row tables:
// begin, one frame through frame(), end.
inline int vftRowFilterProc(VFAPPLY* rec, int (*frame)(VFAPPLY*)) {
    if (!rec)
        return 0;
    switch (rec->action) {
    case VFACTION_BEGIN:
        return vftBeginRowWork(rec);
    case VFACTION_FILTER:
        return frame(rec);
    case VFACTION_END:
        return vftEndWork(rec);
    }
    return 0;
}

#include "effects/filterhost/VftDialog.h"
