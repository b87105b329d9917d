// The library: its start-up (blend table, extension module), the copy of
// the host's table and the calls every source makes of the host.

#include "media/playback/rendersource/RenderSource.h"

#include <cstring>

#include "media/playback/rendersource/Host.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace rs {

namespace {

AFX_EXTENSION_MODULE g_extension;
HGLOBAL g_blendBlock = nullptr;
BYTE* g_blend = nullptr;
DSAPIENTRYFORRENDER g_api;
bool g_haveApi = false;

// Attach registers the extension module and builds the blend table; detach releases both.
BOOL ModuleEntry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(g_extension, instance))
            return FALSE;
        new CDynLinkLibrary(g_extension);
        // One byte for each pair of 8-bit values, 256 * 256. Zero-filling matters because the
        // loops below start at 1 and leave row 0 and column 0 as they are, which is the right
        // product for a zero factor.
        g_blendBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 65536);
        g_blend = g_blendBlock ? static_cast<BYTE*>(GlobalLock(g_blendBlock)) : nullptr;
        if (!g_blend) {
            Fail(1001, 1);
            return FALSE;
        }
        for (int a = 1; a < 256; ++a)
            for (int b = 1; b < 256; ++b) {
                // Scaled product, rounded down: 128 and 128 give 16384 / 255 = 64, stored at index
                // 32896. With 255 as one factor the other comes back unchanged.
                int v = a * b / 255;
                g_blend[a * 256 + b] = BYTE(v > 255 ? 255 : v);
            }
    } else if (reason == DLL_PROCESS_DETACH) {
        if (g_blendBlock) {
            GlobalUnlock(g_blendBlock);
            GlobalFree(g_blendBlock);
        }
        g_blendBlock = nullptr;
        g_blend = nullptr;
        AfxTermExtensionModule(g_extension);
    }
    return TRUE;
}

} // namespace

int Fail(int code, int function, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, kModule, function, place);
    return 0;
}

DSAPIENTRYFORRENDER& Api() {
    return g_api;
}
bool HaveApi() {
    return g_haveApi;
}

// Until zvrsInit has copied a table, the entry is null and this returns 0, so the queries built on
// it report failure.
int HostProc(int operation, void* record, void* answer, void* context) {
    auto proc = Entry<RENDERHOSTPROC>(DSAPI_HOSTPROC);
    return proc ? proc(operation, record, answer, context) : 0;
}

bool Property(void* context, int item, int property, int argument, int* value) {
    DSQUERYPROP r{};
    r.nSize = 124;
    r.nProperty = property;
    r.nItem = item;
    r.nArgument = argument;
    *value = 0;
    // The host gets the address of this pointer, not of the value, so it reaches the result
    // through two levels. ItemAt differs: it hands over the address of the int itself.
    int* cell = value;
    return HostProc(DSOP_PROPERTY, &r, &cell, context) != 0;
}

bool TimeOp(void* context, int subOperation, int first, int second, int* value) {
    DSQUERYTIME t{};
    t.nSize = 112;
    t.nSubOperation = subOperation;
    t.nFirst = first;
    t.nSecond = second;
    *value = 0;
    int* cell = value;
    return HostProc(DSOP_TIME, &t, &cell, context) != 0;
}

bool ItemAt(void* context, int project, int kind, int time, int track, int* item) {
    DSQUERYITEM q{};
    q.nSize = 100;
    q.nKind = kind;
    q.nProject = project;
    q.nTime = time;
    q.nTrack = track;
    *item = 0;
    return HostProc(DSOP_ITEM, &q, item, context) != 0;
}

BITMAPINFOHEADER* Blank(void* context, int width, int height, int bits) {
    DSQUERYBLANK q{};
    q.nFour = 4;
    q.nWidth = width;
    q.nHeight = height;
    q.wBitCount = WORD(bits);
    BITMAPINFOHEADER* frame = nullptr;
    if (!HostProc(DSOP_BLANK, &q, &frame, context))
        return nullptr;
    return frame;
}

} // namespace rs

KN_MODULE_ENTRY(rs::ModuleEntry)

int zvrsInit(const DSAPIENTRYFORRENDER* api) {
    if (!api)
        return rs::Fail(3200, 2);
    // The table is copied, so the caller's struct need not outlive this call, though the functions
    // it points to must stay loaded. A second call replaces the first table.
    std::memcpy(&rs::g_api, api, sizeof rs::g_api);
    rs::g_haveApi = true;
    return 1;
}

int zvrsUninit() {
    return 1;
}

// Indexed as first * 256 + second. The pointer is valid from a successful attach until detach,
// which frees the block and resets it to null.
const BYTE* zvrsBlendTable() {
    return rs::g_blend;
}
