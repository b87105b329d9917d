// The exported functions: start-up and the requests around the render
// instance (reuse reading and storing, direct compression and the external
// monitor).

#include <cstring>
#include <new>

#include "media/playback/rendersource/RenderSource.h"
#include "media/render/renderhost/Engine.h"
#include "media/render/renderhost/RenderEngine.h"
#include "media/render/renderhost/Reuse.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zkmgr/ZkMgr.h"
#include "platform/suite/zlppmgr/ZlPPMgr.h"
#include "platform/suite/zrendera/ZRenderA.h"

using namespace zr;

namespace {

int FrameUs(int rate) {
    return rate > 0 ? int((1000000000LL + rate / 2) / rate) : 0;
}

RenderRequest* Of(void* handle) {
    return static_cast<RenderRequest*>(handle);
}

bool Uncompressed(const BITMAPINFOHEADER* f) {
    return f->biCompression == BI_RGB || f->biCompression == BI_BITFIELDS;
}

// Miscellaneous data every kind treats alike: 3 opens the reader, the rest
// goes to the reader when there is one.
bool ReuseMisc(RenderRequest& r, int id, const void* data) {
    if (id == DSMISC_CACHE) {
        if (!data || !(r.reuse & (DSREUSE_READBITS | DSREUSE_STORE)))
            return true;
        if (!r.reader)
            r.reader = std::make_unique<ReuseReader>();
        r.readerReady = r.reader->Open(r, *static_cast<const DSCACHEDESC*>(data));
        return true;
    }
    if (r.reader)
        r.reader->SetMiscData(id, data);
    return false;
}

// Direct compression and the external monitor of miscellaneous data 5.
// *store: the frame counts as one to store.
bool Compress(RenderRequest& r, BITMAPINFOHEADER** frame, bool timeline, bool* store) {
    if (r.compress.empty() || !*frame || !Uncompressed(*frame))
        return true;
    const auto* c = reinterpret_cast<const DSCOMPRESS*>(r.compress.data());
    if (c->nMonitor && !r.monitor) {
        if (!r.monitorQueried) {
            VIOFILEINFO q{};
            q.dwFormat = DWORD(c->nFormat);
            q.pPrivate = const_cast<void*>(c->pSettings);
            if (timeline) {
                q.wWidth = WORD(r.width);
                q.wHeight = WORD(r.height);
                q.wBitCount = WORD(r.bitCount);
            }
            r.monitorUsable = zVideoQueryCodecInfo(&q, 0, 0, 0, 2) > 0;
            r.monitorQueried = true;
        }
        if (!r.monitorUsable)
            return true;
    }
    if (!r.compressor &&
        zVideoDirectCompressVideoBegin(c->nFormat, c->pSettings, *frame, &r.compressor) <= 0) {
        r.compressor = nullptr;
        return false;
    }
    BITMAPINFOHEADER* packed = nullptr;
    if (zVideoDirectCompressVideo(c->nFormat, *frame, &packed, r.compressor) <= 0 || !packed)
        return false;
    *store = true;
    if (!c->nMonitor) {
        *frame = packed;
        return true;
    }
    if (!r.monitor &&
        zVideoDrawToExternalMonitorBegin(c->nFormat, c->pSettings, packed, nullptr, 1, &r.monitor) <= 0) {
        r.monitor = nullptr;
        return false;
    }
    return zVideoDrawToExternalMonitor(c->nFormat, packed, r.monitor) > 0;
}

void Close(RenderRequest* r) {
    r->reader.reset();
    if (!r->compress.empty()) {
        const auto* c = reinterpret_cast<const DSCOMPRESS*>(r->compress.data());
        if (r->compressor)
            zVideoDirectCompressVideoEnd(c->nFormat, r->compressor);
        if (r->monitor)
            zVideoDrawToExternalMonitorEnd(c->nFormat, r->monitor);
    }
    delete r;
}

} // namespace

int zrInit(const DSURINIT* init) {
    Engine& e = E();
    if (!init || !init->pApi)
        return Fail(3200, kModExport, 0);
    // The engine's own copy of the host's table: the host's stays unchanged.
    e.host = reinterpret_cast<RENDERHOSTPROC>(init->pApi->pEntry[DSAPI_HOSTPROC]);
    e.table = *init->pApi;
    e.table.pEntry[DSAPI_HOSTPROC] = reinterpret_cast<void*>(&FilterProc);
    e.hvTable = DSAPIENTRYFORHVRENDER{};
    e.hvTable.pEntry[0] = reinterpret_cast<void*>(e.host);
    e.hvTable.pEntry[1] = reinterpret_cast<void*>(&zrGetClipVideoBegin);
    e.hvTable.pEntry[2] = reinterpret_cast<void*>(&zrGetClipVideoSetMiscData);
    e.hvTable.pEntry[3] = reinterpret_cast<void*>(&zrGetClipVideo);
    e.hvTable.pEntry[4] = reinterpret_cast<void*>(&zrGetClipVideoEnd);
    e.hvTable.pEntry[5] = reinterpret_cast<void*>(&zrGetVideoBegin);
    e.hvTable.pEntry[6] = reinterpret_cast<void*>(&zrGetVideoSetMiscData);
    e.hvTable.pEntry[7] = reinterpret_cast<void*>(&zrGetVideo);
    e.hvTable.pEntry[8] = reinterpret_cast<void*>(&zrGetVideoEnd);
    bool ok = e.host && zvrsInit(&e.table) && zarInit(&e.table) &&
              CzRenderInst::fnInit(init->pszIniFile, &e.hvTable);
    if (ok) {
        PPINITREC pp{};
        pp.pfnCallback = &FilterProc;
        ok = PPInit(&pp) != 0;
    }
    if (ok) {
        e.cache = init->hCache;
        DSCACHETYPE type{1, 1, int(sizeof(ReuseKey)), &ReuseCallback};
        ok = e.cache && zkAddCacheType(e.cache, &type);
        if (!ok)
            Fail(3200, kModReuse, 4, 1);
    }
    if (!ok) {
        zrUninit();
        return 0;
    }
    e.running = true;
    return 1;
}

int zrUninit() {
    zvrsUninit();
    zarUninit();
    PPUninit();
    E().running = false;
    return 1;
}

int zrGetPluginCount() {
    return CzRenderInst::m_nRenderPlugins;
}

int zrGetLastError() {
    return 0;
}

int zrCloseAllInstance() {
    return 1;
}

// ---- timeline video ----------------------------------------------------------

int zrGetVideoBegin(void** ppHandle, DSGV* request) {
    if (!ppHandle)
        return Fail(3200, kModExport, 1);
    *ppHandle = nullptr;
    if (!request)
        return Fail(3200, kModExport, 1, 1);
    DWORD sel = request->dwSelection;
    if ((sel & DSSEL_ALL) || ((sel & DSSEL_UPTO) && (sel & 0xFFFF) >= 4))
        request->dwOptions |= DSOPT_PREPARED;
    auto* r = new (std::nothrow) RenderRequest;
    if (!r)
        return Fail(1001, kModExport, 1, 2);
    request->pRequest = r;
    r->kind = 1;
    r->project = request->nProject;
    r->selection = sel ? sel : DSSEL_ALL;
    r->options = request->dwOptions;
    r->reuse = request->dwOptions & (DSREUSE_READBITS | DSREUSE_STORE | DSREUSE_CHECKONLY);
    r->frameRate = request->nFrameRate;
    r->frameUs = FrameUs(request->nFrameRate);
    r->fieldOrder = request->nFieldOrder;
    r->width = request->wWidth;
    r->height = request->wHeight;
    r->bitCount = request->wBitCount;
    r->quality = request->nQuality;
    r->save = request->pSave;
    r->inst.fnGetVideoBegin(request);
    *ppHandle = r;
    return 1;
}

int zrGetVideoSetMiscData(void* handle, int id, const void* data) {
    RenderRequest* r = Of(handle);
    if (!r)
        return Fail(3200, kModRequest, 2);
    switch (id) {
    case DSMISC_DIRECTTARGET:
        if (r->reader)
            r->reader->SetMiscData(id, data);
        return r->inst.fnGetVideoSetMiscData(id, data);
    case DSMISC_DIRECTALLOW:
    case DSMISC_6:
    case DSMISC_PLUGIN:
        return r->inst.fnGetVideoSetMiscData(id, data);
    case DSMISC_COMPRESS:
        if (!data)
            return Fail(3200, kModRequest, 2, 1);
        r->compress.assign(static_cast<const BYTE*>(data),
                           static_cast<const BYTE*>(data) + sizeof(DSCOMPRESS));
        return 1;
    case DSMISC_CACHE:
        ReuseMisc(*r, id, data);
        return 1;
    default:
        ReuseMisc(*r, id, data);
        return 0;
    }
}

int zrGetVideo(void* handle, int time, BITMAPINFOHEADER** ppFrame, BYTE** ppMask, int pass, int* pnPass) {
    if (ppFrame)
        *ppFrame = nullptr;
    if (ppMask)
        *ppMask = nullptr;
    RenderRequest* r = Of(handle);
    if (!r || !ppFrame)
        return Fail(3200, kModExport, 5);
    if (r->readerReady && (r->reuse & DSREUSE_READBITS)) {
        bool found = false;
        BITMAPINFOHEADER* f = nullptr;
        if (r->reader->Lookup(time, r->width, r->height, r->bitCount, r->fieldOrder, &f, &found) && found) {
            *ppFrame = f;
            return 1;
        }
    }
    if (!r->inst.fnGetVideo(time, ppFrame, ppMask, pass, pnPass))
        return 0;
    bool store = false;
    if (r->reuse & DSREUSE_STORE) {
        DSQUERYITEM q{};
        q.nSize = 100;
        q.nKind = DSITEM_WHOLEFRAME;
        q.nProject = r->project;
        q.nTime = time;
        int item = 0;
        if (Host(DSOP_ITEM, &q, &item)) {
            if (!item) {
                store = true;
            } else {
                int w = 0, h = 0, b = 0;
                auto prop = [item](int p, int* v) {
                    DSQUERYPROP pr{};
                    pr.nSize = 124;
                    pr.nProperty = p;
                    pr.nItem = item;
                    int* cell = v;
                    return Host(DSOP_PROPERTY, &pr, &cell) != 0;
                };
                if (prop(DSPROP_WIDTH, &w) && prop(DSPROP_HEIGHT, &h) && prop(DSPROP_BITCOUNT, &b))
                    store = w != r->width || h != r->height || b != r->bitCount;
            }
        }
    }
    if (!Compress(*r, ppFrame, true, &store))
        return 0;
    if ((r->reuse & DSREUSE_STORE) && store && r->readerReady && *ppFrame)
        r->reader->Store(time, *ppFrame);
    return 1;
}

int zrGetVideoEnd(void* handle) {
    RenderRequest* r = Of(handle);
    if (!r)
        return Fail(3200, kModExport, 6);
    r->inst.fnGetVideoEnd();
    Close(r);
    return 1;
}

// ---- clip video ------------------------------------------------------------------

int zrGetClipVideoBegin(void** ppHandle, DSGCV* request) {
    if (!ppHandle)
        return Fail(3200, kModExport, 2);
    *ppHandle = nullptr;
    if (!request)
        return Fail(3200, kModExport, 2, 1);
    auto* r = new (std::nothrow) RenderRequest;
    if (!r)
        return Fail(1001, kModExport, 2, 2);
    request->pRequest = r;
    r->kind = 2;
    r->item = request->nItem;
    r->options = request->dwFlags;
    r->reuse = request->dwFlags & (DSREUSE_READBITS | DSREUSE_STORE | DSREUSE_CHECKONLY);
    r->frameRate = request->nFrameRate;
    r->frameUs = FrameUs(request->nFrameRate);
    r->fieldOrder = request->nFieldOrder;
    r->width = request->wWidth;
    r->height = request->wHeight;
    r->bitCount = request->wBitCount ? request->wBitCount : 24;
    r->quality = request->nQuality;
    r->inst.fnGetClipVideoBegin(request);
    *ppHandle = r;
    return 1;
}

int zrGetClipVideoSetMiscData(void* handle, int id, const void* data) {
    RenderRequest* r = Of(handle);
    if (!r)
        return Fail(3200, kModRequest, 4);
    if (id == DSMISC_DIRECTTARGET || id == DSMISC_DIRECTALLOW) {
        if (r->reader && id == DSMISC_DIRECTTARGET)
            r->reader->SetMiscData(id, data);
        return r->inst.fnGetClipVideoSetMiscData(id, data);
    }
    if (id == DSMISC_COMPRESS && data) {
        r->compress.assign(static_cast<const BYTE*>(data),
                           static_cast<const BYTE*>(data) + sizeof(DSCOMPRESS));
        return 1;
    }
    ReuseMisc(*r, id, data);
    return 1;
}

int zrGetClipVideo(void* handle, int time, BITMAPINFOHEADER** ppFrame, BYTE** ppMask, int pass, int* pnPass) {
    if (ppFrame)
        *ppFrame = nullptr;
    if (ppMask)
        *ppMask = nullptr;
    RenderRequest* r = Of(handle);
    if (!r)
        return Fail(3200, kModExport, 9);
    if (r->readerReady && (r->reuse & DSREUSE_READBITS) && ppFrame) {
        bool found = false;
        BITMAPINFOHEADER* f = nullptr;
        if (r->reader->Lookup(time, r->width, r->height, r->bitCount, r->fieldOrder, &f, &found) && found) {
            *ppFrame = f;
            return 1;
        }
    }
    if (!r->inst.fnGetClipVideo(time, ppFrame, ppMask, pass, pnPass))
        return 0;
    bool store = ppFrame && *ppFrame && Uncompressed(*ppFrame) && (*ppFrame)->biWidth == r->width &&
                 std::abs((*ppFrame)->biHeight) == r->height && (*ppFrame)->biBitCount == r->bitCount;
    if (ppFrame && !Compress(*r, ppFrame, false, &store))
        return 0;
    if ((r->reuse & DSREUSE_STORE) && store && r->readerReady && ppFrame && *ppFrame)
        r->reader->Store(time, *ppFrame);
    return 1;
}

int zrGetClipVideoEnd(void* handle) {
    RenderRequest* r = Of(handle);
    if (!r)
        return Fail(3200, kModExport, 10);
    r->inst.fnGetClipVideoEnd();
    Close(r);
    return 1;
}

// ---- audio -------------------------------------------------------------------------

int zrGetAudioBegin(void** ppHandle, DSGA* request) {
    if (!ppHandle)
        return Fail(3200, kModExport, 3);
    *ppHandle = nullptr;
    if (!request || !request->pFormat)
        return Fail(3200, kModExport, 3, 1);
    auto* r = new (std::nothrow) RenderRequest;
    if (!r)
        return Fail(1001, kModExport, 3, 2);
    request->pRequest = r;
    r->kind = 3;
    r->project = request->nProject;
    r->selection = request->dwSelection ? request->dwSelection : DSSEL_ALL;
    r->reuse = request->dwReuse;
    r->frameRate = request->nFrameRate;
    r->frameUs = FrameUs(request->nFrameRate);
    r->width = 320;
    r->height = 240;
    r->bitCount = 24;
    r->inst.fnGetAudioBegin(request);
    *ppHandle = r;
    return 1;
}

int zrGetAudioSetMiscData(void* handle, int id, const void* data) {
    RenderRequest* r = Of(handle);
    if (!r)
        return Fail(3200, kModRequest, 6);
    ReuseMisc(*r, id, data);
    return 1;
}

int zrGetAudio(void* handle, int first, int count, unsigned char** ppData, int pass) {
    if (ppData)
        *ppData = nullptr;
    RenderRequest* r = Of(handle);
    if (!r || !ppData || count < 0)
        return Fail(3200, kModExport, 11);
    return r->inst.fnGetAudio(first, count, ppData, pass);
}

int zrGetAudioEnd(void* handle) {
    RenderRequest* r = Of(handle);
    if (!r)
        return Fail(3200, kModExport, 12);
    r->inst.fnGetAudioEnd();
    Close(r);
    return 1;
}

int zrGetClipAudioBegin(void** ppHandle, DSGCA* request) {
    if (!ppHandle)
        return Fail(3200, kModExport, 4);
    *ppHandle = nullptr;
    if (!request || !request->pFormat)
        return Fail(3200, kModExport, 4, 1);
    auto* r = new (std::nothrow) RenderRequest;
    if (!r)
        return Fail(1001, kModExport, 4, 2);
    request->pRequest = r;
    r->kind = 4;
    r->item = request->nProject;
    r->reuse = request->dwReuse;
    r->frameUs = FrameUs(request->nFrameRate);
    r->width = 320;
    r->height = 240;
    r->bitCount = 24;
    r->inst.fnGetClipAudioBegin(request);
    *ppHandle = r;
    return 1;
}

int zrGetClipAudioSetMiscData(void* handle, int id, const void* data) {
    RenderRequest* r = Of(handle);
    if (!r)
        return Fail(3200, kModRequest, 8);
    ReuseMisc(*r, id, data);
    return 1;
}

int zrGetClipAudio(void* handle, int first, int count, unsigned char** ppData) {
    if (ppData)
        *ppData = nullptr;
    RenderRequest* r = Of(handle);
    if (!r || !ppData || count < 0)
        return Fail(3200, kModExport, 13);
    return r->inst.fnGetClipAudio(first, count, ppData);
}

int zrGetClipAudioEnd(void* handle) {
    RenderRequest* r = Of(handle);
    if (!r)
        return Fail(3200, kModExport, 14);
    r->inst.fnGetClipAudioEnd();
    Close(r);
    return 1;
}
