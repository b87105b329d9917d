// A playback module for the binder's tests. Compile-time switches make its
// variants: TM_CAPSIZE_WRONG (answers another capability size), TM_EXTENDED,
// TM_NO_FREEFILE, TM_FORMAT and TM_COMPRESSION. Its state is exported as
// tmState so that a test can look at what the binder did.

#include <cstring>

#include "media/playback/playbackplug/PlaybackModule.h"
#include "media/render/renderhost/tests/module/TestModuleState.h"

namespace {
// Each variant is a library of its own and so has its own copy of these counters.
TestModuleState g_state;
// Only its address matters: it serves as the player handle, the same one for each open.
int g_player = 0;
} // namespace

// Hands out the live state and not a copy, so the pointer is good only while the library stays
// loaded. StateOf holds a reference for that reason.
KN_EXTERN_C TestModuleState* tmState() {
    return &g_state;
}

KN_EXTERN_C int WINAPI zpbInitialize() {
    ++g_state.initialized;
    return 1;
}

KN_EXTERN_C int WINAPI zpbUninitialize() {
    ++g_state.uninitialized;
    return 1;
}

KN_EXTERN_C int WINAPI zpbGetCapability(LPZPBCAPABILITY c) {
#ifdef TM_CAPSIZE_WRONG
    // Four bytes more than the real structure, so the binder must reject the module. The other
    // variants leave the size as the caller set it.
    c->dwSize = sizeof(ZPBCAPABILITY) + 4;
#endif
    c->dwFormat = TM_FORMAT;
    c->dwCompression = TM_COMPRESSION;
#ifdef TM_EXTENDED
    c->dwExtended = 1;
#endif
    c->pszName = "test module";
    return 1;
}

KN_EXTERN_C void* WINAPI zpbOpen(HWND window, BITMAPINFOHEADER*, WAVEFORMATEX*, DWORD rate) {
    ++g_state.opens;
    g_state.window = window;
    g_state.rate = rate;
    return &g_player;
}

KN_EXTERN_C int WINAPI zpbClose(void*) {
    ++g_state.closes;
    return 1;
}

KN_EXTERN_C int WINAPI zpbAddFile(void*, int type, const void* path, int in, int out) {
    g_state.addType = type;
    // Keeps the bare pointer, so a test can compare it with a segment's data by address.
    g_state.addPath = path;
    g_state.addIn = in;
    g_state.addOut = out;
    return 1;
}

KN_EXTERN_C int WINAPI zpbPrepare(void*, ZPBPROGRESSPROC progress, void*) {
    // Only kept, never called here; the test calls it in the module's place.
    g_state.progress = progress;
    return 1;
}

KN_EXTERN_C int WINAPI zpbPlay(void*, int start, int) {
    ++g_state.plays;
    g_state.playStart = start;
    return 1;
}

KN_EXTERN_C int WINAPI zpbStop(void*) {
    return 1;
}

KN_EXTERN_C int WINAPI zpbUnprepare(void*) {
    return 1;
}

KN_EXTERN_C int WINAPI zpbGetCurPos(void*) {
    return 17;
}

#ifdef TM_EXTENDED
KN_EXTERN_C int WINAPI zpbSetMiscData(int id, void* data) {
    // Copies the block, so the module's view of it can be compared with the caller's own
    // afterwards. Other ids are accepted and ignored.
    if (id == 1)
        std::memcpy(&g_state.misc, data, sizeof g_state.misc);
    return 1;
}

// Shares the opens counter with zpbOpen, so a test counts openings by either way in.
KN_EXTERN_C int WINAPI zpbOpenEx(void** player, LPZPBOPEN open) {
    ++g_state.opens;
    g_state.window = open->hWnd;
    g_state.rate = open->dwRate;
    *player = &g_player;
    return 1;
}

// Calls every item playable and asks the host nothing. The segment is a new int holding the start
// frame, which stays allocated until zpbFreeFile gets it back.
KN_EXTERN_C int WINAPI zpbCheckSegment(void*, int, int start, int, DWORD, int kind, int* playable,
                                       void** segment, int* type) {
    *playable = 1;
    *segment = new int(start);
    *type = kind == 1 ? ZPB_SEGMENT_VIDEO : ZPB_SEGMENT_AUDIO;
    return 1;
}

// Ignores the segment and returns whatever answer the test has put into the state.
KN_EXTERN_C int WINAPI zpbCheckZpbData(void*, int, int, int, DWORD, void*, int* valid) {
    ++g_state.dataChecks;
    *valid = g_state.validAnswer;
    return 1;
}

#ifndef TM_NO_FREEFILE
// Deletes the int made by zpbCheckSegment, so nothing else may be passed in. The variant with
// TM_NO_FREEFILE lacks this export, which is what gets it dropped by the binder.
KN_EXTERN_C int WINAPI zpbFreeFile(int, void* segment) {
    ++g_state.freed;
    delete static_cast<int*>(segment);
    return 1;
}
#endif
#endif
