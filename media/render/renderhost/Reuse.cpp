// Segment reuse: saved files registered per segment in the render cache,
// found again for later saves, the request's reader of stored frames, and
// the packed form of the registrations.

#include "media/render/renderhost/Reuse.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>

#include "media/render/renderhost/PreviewApi.h"
#include "media/render/renderhost/RenderEngine.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zkmgr/ZkMgr.h"
#include "platform/suite/zlppmgr/ZlPPMgr.h"

namespace zr {

namespace {

constexpr int kReuseType = 1;
constexpr int kItemBytes = int(sizeof(ReuseFileItem));

// The settings copies that keys hold, by handle.
struct Settings {
    std::mutex lock;
    std::map<DWORD, std::vector<BYTE>> blocks;
    DWORD next = 1;
};
Settings& S() {
    static Settings* s = new Settings;
    return *s;
}

} // namespace

DWORD KeepSettings(const std::vector<BYTE>& block) {
    if (block.empty())
        return 0;
    std::lock_guard<std::mutex> hold(S().lock);
    DWORD h = S().next++;
    S().blocks[h] = block;
    return h;
}
void DropSettings(DWORD h) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().blocks.erase(h);
}
const BYTE* SettingsOf(DWORD h) {
    std::lock_guard<std::mutex> hold(S().lock);
    auto f = S().blocks.find(h);
    return f == S().blocks.end() ? nullptr : f->second.data();
}

namespace {

// The result of the last settings comparison of this thread's lookup.
thread_local int t_lastCompare = 0;

DWORD Fold(DWORD c) {
    return c | 0x20202020u;
}
bool SameCompression(DWORD a, DWORD b) {
    DWORD dvsd = Fold(0x44535644u), dvcs = Fold(0x53435644u); // "DVSD", "DVCS"
    a = Fold(a);
    b = Fold(b);
    return a == b || (a == dvsd && b == dvcs) || (a == dvcs && b == dvsd);
}

// The pack in progress (code 3 of the callback).
struct PackState {
    bool active = false;
    int kind = 1;
    ReuseKey templ{};
    std::vector<int> identities;
    std::vector<ReuseKey> found;
};
PackState g_pack;
std::mutex g_packLock;

bool FileFacts(const std::string& path, DWORD* size, FILETIME* written) {
    HANDLE f = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    *size = GetFileSize(f, nullptr);
    GetFileTime(f, nullptr, nullptr, written);
    CloseHandle(f);
    return true;
}

bool Unchanged(const ReuseFileItem& item) {
    DWORD size = 0;
    FILETIME t{};
    return FileFacts(item.szFile, &size, &t) && size == item.dwFileSize &&
           t.dwLowDateTime == item.ftWrite.dwLowDateTime && t.dwHighDateTime == item.ftWrite.dwHighDateTime;
}

int Subtract(int a, int b) {
    DSQUERYTIME t{};
    t.nSubOperation = DSTIME_SUBTRACT;
    t.nFirst = a;
    t.nSecond = b;
    int out = 0;
    int* cell = &out;
    Host(DSOP_TIME, &t, &cell);
    return out;
}

int Compare(int a, int b, bool* ok) {
    int out = 0;
    *ok = HostTime(DSTIME_COMPARE, a, b, &out) && *ok;
    return out;
}

} // namespace

std::vector<BYTE> SettingsBuffer(SAVEDATA* save) {
    int size = 0;
    std::vector<BYTE> block;
    if (zVideoSetSettingsBufFromSaveData(save, nullptr, &size) > 0 && size > 0 && size < (1 << 20)) {
        block.resize(size_t(size));
        if (zVideoSetSettingsBufFromSaveData(save, block.data(), &size) <= 0)
            block.clear();
    }
    return block;
}

namespace {

// The key template of a save, kind 1 video or 0 audio.
ReuseKey Template(DSSAVEVIDEO* dss, int kind) {
    SAVEDATA* s = dss->pSave;
    ReuseKey k{};
    k.nKind = kind;
    k.nStored = 1;
    k.nIdentity = -1;
    k.nFormatId = int(s->dwFormat);
    if (kind == 1) {
        k.dwCompression = s->dwCompression;
        k.wWidth = s->wWidth;
        k.wHeight = s->wHeight;
        k.wBitCount = s->wBitCount;
        k.nFrameUs = s->dwRate ? int((1000000000LL + s->dwRate / 2) / s->dwRate) : 0;
        k.nFieldOrder = dss->nFieldOrder;
        k.dwHost = dss->dwHost48;
    } else {
        k.dwCompression = s->dwFormatTag;
        k.wAudio[0] = s->wOutChannels;
        k.wAudio[1] = s->wOutBitsPerSample;
        k.wAudio[2] = WORD(s->dwOutSamplesPerSec);
    }
    return k;
}

DSQUERYPPID QueryOf(DSSAVEVIDEO* dss, int project, DWORD selection, int kind) {
    SAVEDATA* s = dss->pSave;
    DSQUERYPPID q{};
    q.dwSize = 116;
    q.nProject = project;
    q.dwSelection = selection ? selection : DSSEL_ALL;
    q.nRate = int(s->dwRate);
    q.nKind = kind;
    q.wWidth = s->wWidth;
    q.wHeight = s->wHeight;
    q.nBitCount = s->wBitCount;
    q.nValue = int(dss->dwHost48);
    return q;
}

// The identity of every segment of the project's list, in segment order.
// The identities of a project's segments; with `hold`, each is given a
// reference before the query ends (the caller releases them).
bool Identities(DSSAVEVIDEO* dss, int project, int kind, std::vector<int>* out, bool hold = false) {
    out->clear();
    std::vector<DSSEGITEM> list;
    if (!HostSegments(project, DSSEL_ALL, kind == 0 ? 1 : 0, kind == 0 ? 1 : 0, true, &list))
        return false;
    DSQUERYPPID q = QueryOf(dss, project, DSSEL_ALL, kind);
    void* query = nullptr;
    if (!PPQueryPPIdBegin(1, &query, &q))
        return false;
    bool ok = true;
    for (const DSSEGITEM& s : list) {
        int id = -1, offset = 0;
        ok = PPQueryPPId(1, query, s.nStart, &id, &offset) != 0;
        if (!ok)
            break;
        out->push_back(id);
    }
    if (ok && hold)
        for (int id : *out)
            if (id >= 0)
                PPAddRef(1, id);
    PPQueryPPIdEnd(1, query);
    return ok;
}

} // namespace

int CALLBACK ReuseCallback(int code, const void* a, const void* b, int* out) {
    const auto* ka = static_cast<const ReuseKey*>(a);
    const auto* kb = static_cast<const ReuseKey*>(b);
    switch (code) {
    case ZK_COMPARE: {
        *out = 0;
        if (!ka || !kb || !ka->nStored || !kb->nStored)
            return 1;
        if (ka->nKind != kb->nKind || ka->nIdentity != kb->nIdentity || ka->nFormatId != kb->nFormatId ||
            !SameCompression(ka->dwCompression, kb->dwCompression))
            return 1;
        if (ka->nKind == 1 &&
            (ka->wWidth != kb->wWidth || ka->wHeight != kb->wHeight || ka->wBitCount != kb->wBitCount ||
             ka->nFieldOrder != kb->nFieldOrder || ka->nFrameUs != kb->nFrameUs))
            return 1;
        if (ka->nKind == 0 && std::memcmp(ka->wAudio, kb->wAudio, sizeof ka->wAudio) != 0)
            return 1;
        const BYTE* sa = SettingsOf(ka->dwSettings);
        const BYTE* sb = SettingsOf(kb->dwSettings);
        if (sa && sb) {
            int r = zVideoCompareVioSettings(sa, sb);
            t_lastCompare = r == 8 ? 4 : r;
            if (r == 1 || r == 4 || r == 8)
                *out = 1;
            else if (r != 2)
                return 0;
        } else {
            t_lastCompare = 0;
            *out = 1;
        }
        return 1;
    }
    case ZK_FREE:
        if (ka && ka->nStored) {
            if (ka->nIdentity >= 0)
                PPRelease(ka->nKind, ka->nIdentity);
            DropSettings(ka->dwSettings);
        }
        return 1;
    case ZK_ENUMERATE: {
        if (!ka || !g_pack.active || ka->nKind != g_pack.kind)
            return 1;
        auto pos = std::find(g_pack.identities.begin(), g_pack.identities.end(), ka->nIdentity);
        if (pos == g_pack.identities.end() || ka->nIdentity < 0)
            return 1;
        ReuseKey t = g_pack.templ;
        t.nIdentity = ka->nIdentity;
        int same = 0;
        t_lastCompare = 0;
        ReuseCallback(ZK_COMPARE, &t, ka, &same);
        if (same && (t_lastCompare == 4 || t_lastCompare == 1 || t_lastCompare == 0)) {
            ReuseKey k = *ka;
            k.nPosition = int(pos - g_pack.identities.begin());
            g_pack.found.push_back(k);
        }
        return 1;
    }
    }
    return 1;
}

} // namespace zr

using namespace zr;

// ---- registering saved files ---------------------------------------------------------

namespace {

int PreparePass(int project, DSSAVEVIDEO* dss, int a, int b, DWORD selection, int kind) {
    Engine& e = E();
    if (!e.cache || !dss || !dss->pSave)
        return 0;
    SAVEDATA* s = dss->pSave;
    std::vector<DSSEGITEM> list;
    if (!HostSegments(project, selection ? selection : DSSEL_ALL, kind == 0 ? 1 : 0, kind == 0 ? 1 : 0, true, &list))
        return 0;
    DSQUERYPPID q = QueryOf(dss, project, selection, kind);
    void* query = nullptr;
    if (!PPQueryPPIdBegin(1, &query, &q))
        return 0;
    std::vector<BYTE> settings = SettingsBuffer(s);
    ReuseKey templ = Template(dss, kind);
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::memcpy(info.szFileName, s->szFileName, sizeof info.szFileName);
    bool haveInfo = zVideoGetFileInfo(&info) > 0;
    ReuseFileItem item{};
    std::memcpy(item.szFile, s->szFileName, sizeof item.szFile);
    int result = haveInfo && FileFacts(item.szFile, &item.dwFileSize, &item.ftWrite) ? 1 : 0;
    item.wValue288 = kind == 1 ? info.wHasVideo : info.wHasAudio;
    item.dwValue292 = kind == 1 ? info.dwFrames : info.dwAudioFrames;
    for (const DSSEGITEM& seg : list) {
        if (!result)
            break;
        bool ok = true;
        bool overlaps = Compare(a, seg.nEnd, &ok) < 0 && Compare(seg.nStart, b, &ok) <= 0;
        if (!ok) {
            result = 0;
            break;
        }
        if (!overlaps)
            continue;
        int id = -1, offset = 0;
        if (!PPQueryPPId(1, query, seg.nStart, &id, &offset)) {
            result = 0;
            break;
        }
        ReuseKey key = templ;
        key.nIdentity = id;
        key.dwSettings = KeepSettings(settings);
        ReuseFileItem it = item;
        it.nS = Compare(a, seg.nStart, &ok) > 0 ? Subtract(a, seg.nStart) : 0;
        int end = Compare(seg.nEnd, b, &ok) < 0 ? seg.nEnd : b;
        it.nE = Subtract(end, seg.nStart);
        it.nF = Compare(seg.nStart, a, &ok) > 0 ? Subtract(seg.nStart, a) : 0;
        if (id >= 0)
            PPAddRef(1, id);
        DSCACHEITEM c{kReuseType, &key, &it, kItemBytes};
        if (!zkSetData(e.cache, &c, nullptr)) {
            if (id >= 0)
                PPRelease(1, id);
            DropSettings(key.dwSettings);
            result = 0;
        }
    }
    PPQueryPPIdEnd(1, query);
    if (haveInfo)
        zVideoFreeFileInfo(&info);
    return result;
}

} // namespace

int zrPrepareReuse(int nProject, DSSAVEVIDEO* pSave, int nStart, int nEnd, DWORD dwSelection) {
    if (!pSave || !pSave->pSave)
        return Fail(3200, kModReuse, 3);
    int video = pSave->pSave->wHasVideo ? PreparePass(nProject, pSave, nStart, nEnd, dwSelection, 1) : 1;
    int audio = pSave->pSave->wHasAudio ? PreparePass(nProject, pSave, nStart, nEnd, dwSelection, 0) : 1;
    return video * audio;
}

int zrGetReuseFile(int nTime, DSSAVEVIDEO* pSave, int nKind, DIRECT_TRANSFER_INFO* pInfo, DWORD dwSelection) {
    if (!pInfo || !pSave || !pSave->pSave)
        return Fail(3200, kModReuse, 5);
    pInfo->nFirst = -1;
    pInfo->nEnd = -1;
    Engine& e = E();
    if (!e.cache)
        return 0;
    int kind = nKind ? 1 : 0;
    DSQUERYPPID q = QueryOf(pSave, pSave->nProject, dwSelection, kind);
    void* query = nullptr;
    int id = -1, o = 0;
    if (!PPQueryPPIdBegin(1, &query, &q))
        return 0;
    bool ok = PPQueryPPId(1, query, nTime, &id, &o) != 0;
    std::vector<DSSEGITEM> list;
    ok = ok && HostSegments(pSave->nProject, dwSelection ? dwSelection : DSSEL_ALL, kind == 0 ? 1 : 0, kind == 0 ? 1 : 0, true, &list);
    int result = 1;
    if (ok) {
        const DSSEGITEM* seg = nullptr;
        for (const DSSEGITEM& s : list) {
            bool good = true;
            if (Compare(s.nStart, nTime, &good) <= 0 && Compare(s.nEnd, nTime, &good) > 0 && good) {
                seg = &s;
                break;
            }
        }
        if (seg) {
            int L = Subtract(seg->nEnd, seg->nStart);
            ReuseKey key = Template(pSave, kind);
            key.nIdentity = id;
            std::vector<BYTE> settings = SettingsBuffer(pSave->pSave);
            key.dwSettings = KeepSettings(settings);
            ReuseFileItem item{};
            int size = kItemBytes;
            t_lastCompare = 0;
            int got = zkGetData(e.cache, kReuseType, &key, &item, &size, 0);
            int compare = t_lastCompare;
            DropSettings(key.dwSettings);
            if (!got && size == 0) {
                result = 0;
            } else if (got && size == kItemBytes && item.nS <= o && Unchanged(item) && o < item.nE) {
                SAVEDATA* s = pSave->pSave;
                auto convert = [&](int t, int* v) {
                    if (kind == 1) {
                        int us = s->dwRate ? int((1000000000LL + s->dwRate / 2) / s->dwRate) : 0;
                        return HostTime(DSTIME_TOFRAME, t, 0, v, 0, us, 0);
                    }
                    return HostTime(DSTIME_TOSAMPLE, t, 0, v, 0, 0, int(s->dwOutSamplesPerSec));
                };
                int first = 0, end = 0;
                if (convert(o - item.nS + item.nF, &first) &&
                    convert(std::min(L, item.nE) - item.nS + item.nF, &end)) {
                    pInfo->nFirst = first;
                    pInfo->nEnd = end;
                    std::memcpy(pInfo->szFile, item.szFile, sizeof pInfo->szFile);
                    pInfo->nIdentical = compare == 1 ? 1 : 0;
                } else {
                    result = 0;
                }
            }
        }
    } else {
        result = 0;
    }
    PPQueryPPIdEnd(1, query);
    return result;
}

int zrClearReuseFileCache() {
    return E().cache ? zkRemoveData(E().cache, kReuseType, nullptr, 0) : 1;
}

int zrGetReuseSegBegin(void** ppHandle, DSCACHEINFO*, DSSAVEVIDEO*, int) {
    if (ppHandle)
        *ppHandle = nullptr;
    return 0;
}
int zrGetReuseSeg(void*, int, DIRECT_TRANSFER_INFO*, int*) {
    return 0;
}
int zrGetReuseSegEnd(void*) {
    return 0;
}

// ---- packing ---------------------------------------------------------------------------

namespace {

std::vector<BYTE> g_block;

void Put32(std::vector<BYTE>& out, int v) {
    BYTE b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

// One part: the count and the entries. An entry whose item cannot be had
// (or, for video, whose file is not the save's output) is written as zeros.
bool PackPart(DSSAVEVIDEO* dss, int project, int kind, std::vector<BYTE>& out) {
    std::vector<int> ids;
    if (!Identities(dss, project, kind, &ids))
        ids.clear();
    {
        std::lock_guard<std::mutex> hold(g_packLock);
        g_pack = PackState{};
        g_pack.active = true;
        g_pack.kind = kind;
        g_pack.templ = Template(dss, kind);
        std::vector<BYTE> settings = SettingsBuffer(dss->pSave);
        g_pack.templ.dwSettings = KeepSettings(settings);
        g_pack.identities = ids;
        if (!ids.empty())
            zkEnumData(E().cache, kReuseType);
        g_pack.active = false;
        DropSettings(g_pack.templ.dwSettings);
    }
    std::vector<ReuseKey> keys = g_pack.found;
    Put32(out, int(keys.size()));
    for (ReuseKey k : keys) {
        ReuseFileItem item{};
        int size = kItemBytes;
        bool have = zkGetData(E().cache, kReuseType, &k, &item, &size, 0) && size == kItemBytes;
        if (have && kind == 1 && strcasecmp(item.szFile, dss->pSave->szFileName) != 0)
            have = false;
        BYTE entry[kReuseEntryBytes] = {};
        if (have) {
            k.dwSettings = 0;
            std::memcpy(entry, &k, sizeof k);
            std::memcpy(entry + 88, &item, sizeof item);
        }
        out.insert(out.end(), entry, entry + kReuseEntryBytes);
    }
    return true;
}

bool UnpackPart(DSSAVEVIDEO* dss, int project, int kind, const BYTE* entries, int count) {
    std::vector<int> ids;
    if (!Identities(dss, project, kind, &ids, true))
        return count == 0;
    std::vector<BYTE> settings = SettingsBuffer(dss->pSave);
    // The identities are held while the entries are stored: an identity
    // nothing holds is gone once its query ends.
    struct Held {
        std::vector<int>& ids;
        ~Held() {
            for (int id : ids)
                if (id >= 0)
                    PPRelease(1, id);
        }
    } held{ids};
    for (int i = 0; i < count; ++i) {
        ReuseKey key;
        ReuseFileItem item;
        std::memcpy(&key, entries + size_t(i) * kReuseEntryBytes, sizeof key);
        std::memcpy(&item, entries + size_t(i) * kReuseEntryBytes + 88, sizeof item);
        item.szFile[sizeof item.szFile - 1] = 0;
        if (key.nPosition < 0 || size_t(key.nPosition) >= ids.size() || ids[size_t(key.nPosition)] < 0)
            continue;
        if (!Unchanged(item))
            continue;
        key.nKind = kind;
        key.nStored = 1;
        key.nIdentity = ids[size_t(key.nPosition)];
        key.nPosition = 0;
        key.dwSettings = KeepSettings(settings);
        PPAddRef(1, key.nIdentity);
        DSCACHEITEM c{kReuseType, &key, &item, kItemBytes};
        if (!zkSetData(E().cache, &c, nullptr)) {
            PPRelease(1, key.nIdentity);
            DropSettings(key.dwSettings);
            return false;
        }
    }
    return true;
}

int Notice(int code) {
    return Host(DSOP_NOTICE, &code, nullptr);
}

} // namespace

int zrPackReuseData(int nProject, DSSAVEVIDEO* pSave, const BYTE** ppBlock, int* pnSize) {
    if (!ppBlock || !pnSize)
        return Fail(3200, kModReuse, 6);
    *ppBlock = nullptr;
    *pnSize = 0;
    g_block.clear();
    if (!pSave || !pSave->pSave || !E().cache)
        return 1;
    Notice(DSNOTICE_PACKBEGIN);
    PackPart(pSave, nProject, 1, g_block);
    PackPart(pSave, nProject, 0, g_block);
    Notice(DSNOTICE_PACKEND);
    *ppBlock = g_block.data();
    *pnSize = int(g_block.size());
    return 1;
}

int zrUnpackReuseData(int nProject, DSSAVEVIDEO* pSave, const BYTE* pBlock, int nSize) {
    if (!pSave || !pSave->pSave || !E().cache)
        return 1;
    // The part's length is the caller's; the counts must account for it
    // exactly, or nothing is stored.
    if (!pBlock || nSize < 8)
        return Fail(4020, kModReuse, 7, 1);
    int32_t nv = 0, na = 0;
    std::memcpy(&nv, pBlock, 4);
    if (nv < 0 || 4 + int64_t(nv) * kReuseEntryBytes + 4 > int64_t(nSize))
        return Fail(4020, kModReuse, 7, 2);
    std::memcpy(&na, pBlock + 4 + size_t(nv) * kReuseEntryBytes, 4);
    if (na < 0 || 8 + (int64_t(nv) + int64_t(na)) * kReuseEntryBytes != int64_t(nSize))
        return Fail(4020, kModReuse, 7, 3);
    Notice(DSNOTICE_PACKBEGIN);
    bool ok = UnpackPart(pSave, nProject, 1, pBlock + 4, nv) &&
              UnpackPart(pSave, nProject, 0, pBlock + 8 + size_t(nv) * kReuseEntryBytes, na);
    Notice(DSNOTICE_PACKEND);
    return ok ? 1 : Fail(1001, kModReuse, 7, 4);
}

// ---- the request's reader -----------------------------------------------------------------

namespace zr {

namespace {

bool SameFrameKey(const FrameKey& a, const FrameKey& b) {
    return a.nClip == b.nClip && a.nIdentity == b.nIdentity && a.nOffset == b.nOffset &&
           a.nZero24[0] == b.nZero24[0] && a.wWidth == b.wWidth && a.wHeight == b.wHeight &&
           a.wBitCount == b.wBitCount && a.nFrameUs == b.nFrameUs && a.nFieldOrder == b.nFieldOrder;
}

int CALLBACK FrameCallback(int code, const void* a, const void* b, int* out) {
    const auto* ka = static_cast<const FrameKey*>(a);
    if (code == ZK_COMPARE) {
        *out = ka && b && SameFrameKey(*ka, *static_cast<const FrameKey*>(b)) ? 1 : 0;
    } else if (code == ZK_FREE && ka && ka->nStored && ka->nIdentity >= 0) {
        PPRelease(1, ka->nIdentity);
    }
    return 1;
}

size_t StoredBytes(const BITMAPINFOHEADER* f) {
    size_t palette = f->biBitCount == 8 ? 4 * size_t(f->biClrUsed ? f->biClrUsed : 256) : 0;
    if (f->biCompression != BI_RGB && f->biCompression != BI_BITFIELDS)
        return 40 + palette + f->biSizeImage;
    int rows = f->biHeight < 0 ? -f->biHeight : f->biHeight;
    return 40 + palette + size_t(rows) * size_t(((f->biWidth * f->biBitCount / 8) + 3) & ~3);
}

} // namespace

ReuseReader::~ReuseReader() {
    if (query_)
        PPQueryPPIdEnd(1, query_);
    if (partialQuery_)
        PPQueryPPIdEnd(1, partialQuery_);
    if (preview_)
        zpGetPreviewEnd(preview_);
    if (fileOpen_) {
        zVideoReadVideoEnd(&file_, fileReader_);
        zVideoFreeFileInfo(&file_);
    }
}

bool ReuseReader::Open(RenderRequest& r, const DSCACHEDESC& cache) {
    cache_ = cache.hCache;
    type_ = cache.nType;
    frameUs_ = r.frameUs ? r.frameUs : 30000;
    quality_ = r.quality;
    selection_ = r.selection;
    clip_ = r.kind == 2 || r.kind == 4 ? 1 : 0;
    project_ = clip_ ? r.item : r.project;
    save_ = r.save;
    switches_ = r.reuse;
    width_ = r.width;
    height_ = r.height;
    bits_ = r.bitCount;
    fieldOrder_ = r.fieldOrder;
    DSQUERYPPID q{};
    q.dwSize = 116;
    q.nProject = project_;
    q.dwSelection = selection_;
    q.nRate = frameUs_;
    q.nClip = clip_;
    q.nKind = r.kind >= 3 ? 0 : 1;
    q.wWidth = WORD(r.width);
    q.wHeight = WORD(r.height);
    q.nBitCount = r.bitCount;
    q.nValue = quality_;
    if (!PPQueryPPIdBegin(1, &query_, &q))
        return false;
    if (cache_ && type_ > 0 && !typeAdded_) {
        DSCACHETYPE t{type_, 1, int(sizeof(FrameKey)), &FrameCallback};
        if (!zkAddCacheType(cache_, &t))
            return false;
        typeAdded_ = true;
    }
    return true;
}

void ReuseReader::SetMiscData(int id, const void* data) {
    if (id == DSMISC_DIRECTTARGET && data)
        data1_.assign(static_cast<const BYTE*>(data),
                      static_cast<const BYTE*>(data) + sizeof(DSDIRECTTARGET));
}

bool ReuseReader::Identity(void* query, int time, int* id, int* offset) {
    *id = -1;
    *offset = 0;
    return query && PPQueryPPId(1, query, time, id, offset) != 0;
}

FrameKey ReuseReader::KeyOf(int id, int offset, int width, int height, int bits, int fieldOrder) const {
    FrameKey k{};
    k.nOne = 1;
    k.nClip = clip_;
    k.nIdentity = id;
    k.nOffset = offset;
    k.wWidth = WORD(width);
    k.wHeight = WORD(height);
    k.wBitCount = WORD(bits);
    k.nFrameUs = frameUs_;
    k.nFieldOrder = fieldOrder;
    return k;
}

bool ReuseReader::FromCache(int id, int offset, int width, int height, int bits, int fieldOrder,
                            BITMAPINFOHEADER** frame, bool* found) {
    if (!cache_)
        return true;
    FrameKey key = KeyOf(id, offset, width, height, bits, fieldOrder);
    int size = 0;
    if (CheckOnly()) {
        *found = zkGetDataSize(cache_, type_, &key, &size, 0) && size > 0;
        return true;
    }
    if (!zkGetDataSize(cache_, type_, &key, &size, 0) || size < 40)
        return true;
    if (buffer_.size() < size_t(size))
        buffer_.resize(size_t(size));
    if (!zkGetData(cache_, type_, &key, buffer_.data(), &size, 0))
        return true;
    *frame = reinterpret_cast<BITMAPINFOHEADER*>(buffer_.data());
    *found = true;
    return true;
}

bool ReuseReader::FromFiles(int id, int offset, int width, int height, int bits, int fieldOrder,
                            BITMAPINFOHEADER** frame, bool* found) {
    if (!save_ || !save_->pSave || !E().cache)
        return true;
    ReuseKey key = Template(save_, 1);
    key.nIdentity = id;
    key.wWidth = WORD(width);
    key.wHeight = WORD(height);
    key.wBitCount = WORD(bits);
    key.nFieldOrder = fieldOrder;
    std::vector<BYTE> settings = SettingsBuffer(save_->pSave);
    key.dwSettings = KeepSettings(settings);
    ReuseFileItem item{};
    int size = kItemBytes;
    int got = zkGetData(E().cache, kReuseType, &key, &item, &size, 0);
    DropSettings(key.dwSettings);
    if (!got || size != kItemBytes || !Unchanged(item))
        return true;
    if (!fileOpen_ || strcasecmp(file_.szFileName, item.szFile) != 0) {
        if (fileOpen_) {
            zVideoReadVideoEnd(&file_, fileReader_);
            zVideoFreeFileInfo(&file_);
            fileOpen_ = false;
        }
        file_ = VIOFILEINFO{};
        file_.dwSize = sizeof file_;
        std::memcpy(file_.szFileName, item.szFile, sizeof file_.szFileName);
        if (zVideoGetFileInfo(&file_) <= 0)
            return true;
        if (int(file_.dwFormat) != key.nFormatId && int(file_.dwFileKind) != key.nFormatId) {
            // The format index of the save record names the same format.
        }
        if (file_.wHasVideo != item.wValue288 || file_.dwFrames != item.dwValue292) {
            zVideoFreeFileInfo(&file_);
            return true;
        }
        int flags = 1;
        if (zVideoReadVideoBegin(&file_, &flags, &fileReader_, 0) <= 0) {
            zVideoFreeFileInfo(&file_);
            return true;
        }
        fileOpen_ = true;
    }
    if (offset < item.nS || offset >= item.nE)
        return true;
    if (CheckOnly()) {
        *found = true;
        return true;
    }
    int us = file_.dwRate ? int((1000000000LL + file_.dwRate / 2) / file_.dwRate) : frameUs_;
    int n = 0;
    if (!HostTime(DSTIME_TOFRAME, item.nF + (offset - item.nS), 0, &n, 0, us, 0))
        return false;
    if (n < 0 || DWORD(n) >= file_.dwFrames)
        return true;
    LPBITMAPINFOHEADER f = nullptr;
    if (!data1_.empty()) {
        int keyFrame = 0;
        if (zVideoReadCompVideo(&file_, n, &f, &keyFrame, 0, fileReader_) <= 0)
            return false;
        const auto* t = reinterpret_cast<const DSDIRECTTARGET*>(data1_.data());
        if (!keyFrame && t->nValue20 == 0 &&
            zVideoReadCompVideo(&file_, n, &f, &keyFrame, 1, fileReader_) <= 0)
            return false;
    } else if (zVideoReadVideo(&file_, n, &f, nullptr, fileReader_) <= 0) {
        return false;
    }
    *frame = f;
    *found = f != nullptr;
    return true;
}

bool ReuseReader::FromPreview(int id, int offset, int width, int height, int bits, int fieldOrder,
                              BITMAPINFOHEADER** frame, bool* found) {
    if (!preview_) {
        if (!save_ || !save_->pSave)
            return true;
        SAVEDATA* s = save_->pSave;
        DWORD codec = s->dwCompression;
        int format = int(s->dwFormat);
        if (!data1_.empty()) {
            const auto* t = reinterpret_cast<const DSDIRECTTARGET*>(data1_.data());
            codec = t->dwCompression;
            format = t->nFormatId;
        }
        if (!zpGetPreviewBegin(&preview_, id, DWORD(fieldOrder), WORD(width), WORD(height), WORD(bits), codec,
                               format, s))
            return false;
    }
    if (CheckOnly()) {
        int valid = 0;
        if (!zpCheckPreview(preview_, id, DWORD(offset), &valid))
            return false;
        if (valid) {
            *found = true;
            return true;
        }
    }
    BITMAPINFOHEADER* f = nullptr;
    BYTE* bitsOut = nullptr;
    int key = 0;
    if (!zpGetPreview(preview_, id, DWORD(offset), &f, &bitsOut, data1_.empty() ? 0 : 1, 0, &key, 0))
        return false;
    if (f) {
        *frame = f;
        *found = true;
    }
    return true;
}

bool ReuseReader::Lookup(int time, int width, int height, int bits, int fieldOrder, BITMAPINFOHEADER** frame,
                         bool* found) {
    *frame = nullptr;
    *found = false;
    width_ = width;
    height_ = height;
    bits_ = bits;
    fieldOrder_ = fieldOrder;
    int id = -1, offset = 0;
    if (!Identity(query_, time, &id, &offset))
        return false;
    if (id < 0)
        return true;
    if ((switches_ & DSREUSE_PREVIEW) && !FromPreview(id, offset, width, height, bits, fieldOrder, frame, found))
        return false;
    if (!*found && (switches_ & DSREUSE_FILES) &&
        !FromFiles(id, offset, width, height, bits, fieldOrder, frame, found))
        return false;
    if (!*found && (switches_ & DSREUSE_CACHE) &&
        !FromCache(id, offset, width, height, bits, fieldOrder, frame, found))
        return false;
    if (*found && *frame) {
        const BITMAPINFOHEADER* f = *frame;
        int rows = f->biHeight < 0 ? -f->biHeight : f->biHeight;
        if (f->biWidth != width || rows != height || f->biBitCount != bits) {
            *found = false;
            *frame = nullptr;
        }
    }
    return true;
}

bool ReuseReader::Partial(int time, BITMAPINFOHEADER** frame, int* tracks) {
    *frame = nullptr;
    *tracks = 0;
    if (!partialQuery_) {
        DSQUERYPPID q{};
        q.dwSize = 116;
        q.nProject = project_;
        q.dwSelection = DSSEL_UPTO + 3;
        q.nRate = frameUs_;
        q.nClip = clip_;
        q.nKind = 1;
        q.nValue = quality_;
        if (!PPQueryPPIdBegin(1, &partialQuery_, &q))
            return false;
    }
    int id = -1, offset = 0;
    if (!Identity(partialQuery_, time, &id, &offset))
        return false;
    if (id < 0)
        return true;
    bool found = false;
    DWORD keep = switches_;
    switches_ &= ~DSREUSE_CHECKONLY;
    bool ok = true;
    // The request's own size and depth: frames of the lower tracks are
    // stored as the request renders them.
    if (cache_)
        ok = FromCache(id, offset, width_, height_, bits_, fieldOrder_, frame, &found);
    if (ok && (!found || !*frame || (*frame)->biCompression != BI_RGB)) {
        found = false;
        *frame = nullptr;
        // The preview files through the reader a full lookup opened.
        if (preview_ && (switches_ & DSREUSE_PREVIEW)) {
            BYTE* bitsOut = nullptr;
            ok = zpGetPreview(preview_, id, DWORD(offset), frame, &bitsOut, 0, 0, nullptr, 0) != 0;
            found = ok && *frame;
        }
        if (ok && !found && (switches_ & DSREUSE_FILES))
            ok = FromFiles(id, offset, width_, height_, bits_, fieldOrder_, frame, &found);
    }
    if (found && *frame && (*frame)->biCompression != BI_RGB) {
        found = false;
        *frame = nullptr;
    }
    switches_ = keep;
    if (found && *frame)
        *tracks = 3;
    return ok;
}

bool ReuseReader::Store(int time, const BITMAPINFOHEADER* frame) {
    if (!cache_ || !frame)
        return false;
    int id = -1, offset = 0;
    if (!Identity(query_, time, &id, &offset) || id < 0)
        return false;
    int rows = frame->biHeight < 0 ? -frame->biHeight : frame->biHeight;
    FrameKey key = KeyOf(id, offset, frame->biWidth, rows, frame->biBitCount, fieldOrder_);
    key.nStored = 1;
    PPAddRef(1, id);
    DSCACHEITEM item{type_, &key, frame, int(StoredBytes(frame))};
    if (!zkSetData(cache_, &item, nullptr)) {
        PPRelease(1, id);
        return false;
    }
    return true;
}

} // namespace zr
