// The preview side's start and end, project registration with the
// preview-file manager, and the host procedure's operations.

#include "media/render/renderhost/Preview.h"

#include <cstring>
#include <new>

#include "files/proxycache/Pfm.h"
#include "media/render/renderhost/Engine.h"
#include "media/render/renderhost/Reuse.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zkmgr/ZkMgr.h"

namespace zp {

// Both callbacks are only declared here; zpInit hands their addresses to the render cache when it
// registers the two entry types.
int CALLBACK SegmentCallback(int code, const void* a, const void* b, int* out);
int CALLBACK ListCallback(int code, const void* a, const void* b, int* out);

// Created on first use and never deleted, so the lock and tables outlive the destruction of static
// objects at exit.
Module& M() {
    static Module* m = new Module;
    return *m;
}

// The result is 0 in every case, so a caller can record the error and leave in one return
// statement.
int Fail(int code, int module, int function, int place, const char* text) {
    c32SetDLLErrInfo(text, code, 2, module, function, place);
    return 0;
}

// The pointer is loaded once, so zpUninit clearing it cannot fall between the test and the call.
// Without a host the answer is 0, which callers treat as a failure.
int Host(int op, void* a1, void* a2) {
    RENDERHOSTPROC host = M().host.load();
    return host ? host(op, a1, a2, nullptr) : 0;
}

bool Time(int sub, int first, int second, int* out, int sample, int rate, int sampleRate) {
    return zr::HostTimeOf(M().host.load(), sub, first, second, out, sample, rate, sampleRate);
}

// The query runs in three steps on one record: step 1 gets the count, step 2 fetches one item per
// index, step 3 ends it. The result is all or nothing, so a failed item empties the list.
bool Segments(int instance, int audio, std::vector<DSSEGITEM>* out) {
    out->clear();
    DSQUERYSEG q{};
    q.nSize = sizeof q;
    q.nStep = 1;
    q.nProject = instance;
    q.nSelection = DSSEL_ALL;
    q.nMinus20 = -1;
    q.nAudio = audio;
    int count = 0;
    int* cell = &count;
    bool ok = Host(DSOP_SEGMENTS, &q, &cell) != 0 && count >= 0;
    for (int i = 0; ok && i < count; ++i) {
        DSSEGITEM item{};
        q.nStep = 2;
        q.nIndex = i;
        q.pItem = &item;
        // The item starts zeroed, so one the host did not fill fails the size test even if the
        // call reports success.
        ok = Host(DSOP_SEGMENTS, &q, nullptr) != 0 && item.nSize == int(sizeof item);
        if (ok)
            out->push_back(item);
    }
    // Step 3 is sent after a failure too. The item pointer is cleared first because the loop's
    // local item no longer exists.
    q.nStep = 3;
    q.pItem = nullptr;
    Host(DSOP_SEGMENTS, &q, nullptr);
    if (!ok)
        out->clear();
    return ok;
}

// The rate counts frames per 1000 seconds: 25000 gives 40000 microseconds, and 29970 gives 33367,
// as MulDiv rounds to nearest. A null save or zero rate gives 0.
int MakeFrameUs(const SAVEDATA* save) {
    return save && save->dwRate ? MulDiv(1000, 1000000, int(save->dwRate)) : 0;
}

namespace {

int CALLBACK BinderHost(int op, void* record, void* answer, int) {
    return Host(op, record, answer);
}

void EndBinder() {
    Module& m = M();
    if (!m.binder)
        return;
    // Segments go back through the binder while its modules are still loaded, so this loop must
    // precede StopAll.
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    for (auto& [handle, segment] : m.segments)
        m.binder->FreeSegment(segment);
    m.segments.clear();
    m.binder->StopAll();
    delete m.binder;
    m.binder = nullptr;
    zpbSetHostProc(nullptr);
}

} // namespace

ZPBSEGMENT* SegmentFile(int handle) {
    std::lock_guard<std::recursive_mutex> hold(M().lock);
    auto f = M().segments.find(handle);
    return f == M().segments.end() ? nullptr : f->second;
}

// Handles count up from 1 and are not reset when the binder ends, so a handle from before a
// restart does not find a newer segment.
int KeepSegmentFile(ZPBSEGMENT* segment) {
    std::lock_guard<std::recursive_mutex> hold(M().lock);
    int handle = M().nextSegment++;
    M().segments[handle] = segment;
    return handle;
}

void FreeSegmentFile(int handle) {
    Module& m = M();
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    auto f = m.segments.find(handle);
    if (f == m.segments.end())
        return;
    if (m.binder)
        m.binder->FreeSegment(f->second);
    else
        delete f->second;
    m.segments.erase(f);
}

} // namespace zp

using namespace zp;

// May be called again without zpUninit: the previous binder is ended first, while the preview-file
// manager, once started, is kept.
int zpInit(const DSUPINIT* init) {
    if (!init || !init->pfnHost)
        return Fail(3200, kModEntry, 6);
    Module& m = M();
    EndBinder();
    m.host = init->pfnHost;
    m.binder = new (std::nothrow) PlaybackBinder;
    if (!m.binder)
        return Fail(1001, kModEntry, 6);
    zpbSetHostProc(&BinderHost);
    bool ok = m.binder->Start(init->pszIniFile);
    if (ok && init->pMisc) {
        *reinterpret_cast<ZPBHOSTPROC*>(init->pMisc) = zpbForwardProc();
        m.binder->SetMiscData(1, init->pMisc);
    }
    if (ok && !m.pfm) {
        ok = pfmInit(init->pszPreviewDir, init->pszPrefix) != 0;
        m.pfm = ok;
    }
    if (ok) {
        char prefix[8] = {};
        pfmGetPrefixOfPrvFile(prefix);
        m.prefix = prefix;
        m.cache = init->hCache;
        DSCACHETYPE segments{kSegmentType, 1, kKeyBytes, &SegmentCallback};
        DSCACHETYPE lists{kListType, 1, kListKeyBytes, &ListCallback};
        ok = init->hCache && zkAddCacheType(init->hCache, &segments) && zkAddCacheType(init->hCache, &lists);
    }
    // A failure here leaves the preview-file manager running if it had started; m.pfm records that
    // for the next zpInit or zpUninit.
    if (!ok) {
        EndBinder();
        m.cache = nullptr;
        return 0;
    }
    return 1;
}

// The running preview ends first, while binder, files and host still exist; the host pointer is
// cleared only after the teardown calls that may need it.
int zpUninit() {
    Module& m = M();
    EndTimelinePreview();
    EndBinder();
    if (m.pfm)
        pfmUninit();
    m.pfm = false;
    m.cache = nullptr;
    m.host = nullptr;
    m.project = 0;
    return 1;
}

int zpRegProject(const char* path, int* id, int temporary) {
    if (id)
        *id = 0;
    // A project without a path counts as success with id 0, and nothing is registered.
    if (!path || !*path)
        return 1;
    return pfmRegProject(path, id, temporary);
}

int zpUnregProject(int id, int freeFiles) {
    return pfmUnregProject(id, freeFiles);
}

int zpSetActiveProject(int id) {
    return pfmSetActiveProject(id);
}

int zpRenameProject(int id, const char* path) {
    return pfmRenameProject(id, path);
}

int zpGetFoldersTemplate(HINSTANCE* module, int* templ, char* caption, DLGPROC* proc) {
    return pfmGetFoldersTemplate(module, templ, caption, proc);
}

int zpSetCallBack(void (*notify)(int, void*)) {
    return pfmSetCallBack(notify);
}

int zpGetPrefixOfPrvFile(char* prefix) {
    return pfmGetPrefixOfPrvFile(prefix);
}

void zpShowFreePFDialog(HWND parent) {
    pfmShowFreePFDialog(parent);
}
