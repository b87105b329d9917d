// The packed form of a project's preview cache: a header, the records of
// the valid preview files and of the segments' partial data, and the
// render engine's reuse part; and its checked unpacking.

#include <cstring>

#include "files/proxycache/Pfm.h"
#include "media/render/renderhost/Preview.h"
#include "media/render/renderhost/RenderEngine.h"
#include "platform/suite/zkmgr/ZkMgr.h"
#include "platform/suite/zlppmgr/ZlPPMgr.h"

namespace zp {

namespace {

constexpr int kHeaderBytes = int(sizeof(PreviewPackHeader));
// Bounds each part on its own, 64 MiB apiece, so the sizes read from a block stay small enough to
// add up without overflow.
constexpr int64_t kPartLimit = 64ll << 20;

// What the sizing call collected for the writing call.
struct Collected {
    // Each list runs parallel to its segment list below: entry i of one belongs to entry i of the
    // other, so both must be pushed together.
    std::vector<PreviewCacheKey> video, audio;
    std::vector<int> videoSegments, audioSegments; // the segment of each record
    std::vector<BYTE> reuse;
    // Byte size of the preview part, both counts included; 0 means that no sizing call has filled
    // this since the last reset.
    int previewBytes = 0;
};
// One instance serves the whole process and is never destroyed. It carries state from the sizing
// call of zpPack to the writing call, so packs of two projects must not be interleaved.
Collected& C() {
    static auto* c = new Collected;
    return *c;
}

// Copying through memcpy lets the address be unaligned, which matters because counts and records
// follow each other without padding.
void Put32(BYTE* at, int v) {
    std::memcpy(at, &v, 4);
}
int Get32(const BYTE* at) {
    int v = 0;
    std::memcpy(&v, at, 4);
    return v;
}

void ReleaseIds(const std::vector<int>& ids, int kind) {
    for (int id : ids)
        if (id >= 0)
            PPRelease(kind, id);
}

// The partial data of a segment when its file passes the check.
bool PartialRecord(int segment, int kind, int position, PreviewCacheKey* record) {
    const int handle = SegmentHandle(segment, kind);
    PreviewFileRef ref{};
    PreviewFileRef* cell = &ref;
    // The answers are read from the locals, not through the cells, so the host has to write into
    // the buffer that a cell points at.
    if (!Host(DSOP_GETPARTIAL, reinterpret_cast<void*>(intptr_t(handle)), &cell) || ref.nFile <= 0 ||
        (ref.nKind != 1 && ref.nKind != 2) || !FileValid(ref))
        return false;
    int start = 0, end = 0;
    int* sc = &start;
    int* ec = &end;
    if (!Host(DSOP_GETTRIMSTART, reinterpret_cast<void*>(intptr_t(handle)), &sc) ||
        !Host(DSOP_GETTRIMEND, reinterpret_cast<void*>(intptr_t(handle)), &ec))
        return false;
    PreviewCacheKey k{};
    // An id of -1 marks the record as partial data; Restore branches on it and gives the segment
    // its trims and file instead of storing a cache entry.
    k.nId = -1;
    k.nStart = start;
    k.nEnd = end;
    k.nKind = kind;
    k.nFile = ref.nFile;
    k.nFileKind = ref.nKind;
    k.nPosition = position;
    k.dwFileSize = ref.dwFileSize;
    k.ftWrite = ref.ftWrite;
    *record = k;
    return true;
}

bool Collect(DSUPPACK* pack) {
    Module& m = M();
    Collected& c = C();
    c = Collected{};
    SAVEDATA* save = pack->pSave->pSave;
    std::vector<int> video, audio;
    // Without the video ids there is nothing to pack, so the call fails with the size of two empty
    // counts. Failing audio ids only leave the audio list empty.
    if (!TimelineIds(pack->nInstance, save, int(pack->pSave->dwHost48), 1, &video)) {
        c.previewBytes = 8;
        return false;
    }
    if (!TimelineIds(pack->nInstance, save, int(pack->pSave->dwHost48), 0, &audio))
        audio.clear();
    // The flags are switched to video only while the reference key is built and matched, then put
    // back below. The caller's save record must come out unchanged.
    const WORD v = save->wHasVideo, a = save->wHasAudio;
    save->wHasVideo = 1;
    save->wHasAudio = 0;
    Format f = FormatOf(save, DWORD(pack->pSave->nFieldOrder));
    PreviewCacheKey reference{};
    MakeKey(f, save, -1, 0, 0, 1, &reference);
    reference.wChannels = f.channels;
    reference.wBitsPerSample = f.sampleBits;
    reference.wSampleRate = f.sampleRate;
    std::vector<PreviewCacheKey> found;
    {
        // The id list is module state, so it is filled, used and cleared under one hold of the
        // lock. Video ids come first and videoIds marks the border: 3 video and 2 audio ids give 5
        // entries with videoIds 3.
        std::lock_guard<std::recursive_mutex> hold(m.lock);
        m.ids = video;
        m.ids.insert(m.ids.end(), audio.begin(), audio.end());
        m.videoIds = video.size();
        CollectEntries(reference, f.tag, &found);
        m.ids.clear();
        m.videoIds = 0;
    }
    DropKey(&reference);
    save->wHasVideo = v;
    save->wHasAudio = a;
    for (const PreviewCacheKey& k : found) {
        if (k.nKind == 1) {
            c.video.push_back(k);
            c.videoSegments.push_back(k.nPosition);
        } else {
            c.audio.push_back(k);
            c.audioSegments.push_back(k.nPosition);
        }
    }
    int keeps = 0;
    int* cell = &keeps;
    if (Host(DSOP_KEEPSPARTIAL, nullptr, &cell) && keeps) {
        // Partial records are appended after the cache entries of the same kind, so a segment can
        // have a record of each sort; the unpacking handles them in that order.
        for (int kind : {1, 0}) {
            const size_t count = kind == 1 ? video.size() : audio.size();
            for (size_t i = 0; i < count; ++i) {
                PreviewCacheKey record{};
                if (!PartialRecord(int(i), kind, int(i), &record))
                    continue;
                (kind == 1 ? c.video : c.audio).push_back(record);
                (kind == 1 ? c.videoSegments : c.audioSegments).push_back(int(i));
            }
        }
    }
    ReleaseIds(video, 1);
    ReleaseIds(audio, 0);
    // The 8 bytes are the two record counts. With 3 video and 2 audio records the part takes 8 + 5
    // * kKeyBytes, which must equal what WriteRecords advances by, so kKeyBytes and the size of
    // PreviewCacheKey have to agree.
    c.previewBytes = 8 + kKeyBytes * int(c.video.size() + c.audio.size());
    return true;
}

void WriteRecords(BYTE*& at, const std::vector<PreviewCacheKey>& records, const std::vector<int>& segments,
                  int kind) {
    Put32(at, int(records.size()));
    at += 4;
    for (size_t i = 0; i < records.size(); ++i) {
        // Works on a copy, so the collected record keeps its values. The settings value is cleared
        // because Restore obtains a new one from KeepSettings.
        PreviewCacheKey k = records[i];
        k.dwSettings = 0;
        k.dwSerial = 0;
        std::memcpy(at, &k, sizeof k);
        at += sizeof k;
        Host(DSOP_PACKEDENTRY, reinterpret_cast<void*>(intptr_t(SegmentHandle(segments[i], kind))), nullptr);
    }
}

// The checks of a block against its length: the header, both parts'
// sizes and the preview part's counts. Positions are checked as records
// are read.
bool Fits(const BYTE* block, size_t length) {
    // The stored header size doubles as a format check: a block whose first integer differs from
    // this build's header size is refused.
    if (!block || length < size_t(kHeaderBytes) || Get32(block) != kHeaderBytes)
        return false;
    // These fixed offsets are the header's preview and reuse sizes, also read by zpUnpack, so the
    // header layout must not shift. The 64-bit type keeps the sums and products below from
    // overflowing.
    const int64_t n = Get32(block + 268), m = Get32(block + 272);
    if (n < 0 || m < 0 || n > kPartLimit || m > kPartLimit || int64_t(kHeaderBytes) + n + m > int64_t(length))
        return false;
    if (n == 0)
        return true;
    if (n < 4)
        return false;
    const BYTE* part = block + kHeaderBytes;
    const int64_t nv = Get32(part);
    if (nv < 0)
        return true; // the preview part is skipped
    // Proves that the audio count, which lies behind the video records, is inside the part before
    // it is read.
    if (4 + nv * kKeyBytes + 4 > n)
        return false;
    const int64_t na = Get32(part + 4 + nv * kKeyBytes);
    if (na < 0)
        return 8 + nv * kKeyBytes == n;
    // The counts must fill the part exactly: 2 video and 1 audio record need n to be 8 + 3 *
    // kKeyBytes, and one byte more or less is refused.
    return 8 + (nv + na) * kKeyBytes == n;
}

// Re-enters the records of one kind; false when a host operation or a
// store fails (the rest of the part is not read).
bool Restore(DSUPPACK* pack, const BYTE* records, int count, int kind) {
    SAVEDATA* save = pack->pSave->pSave;
    std::vector<int> ids;
    if (!TimelineIds(pack->nInstance, save, int(pack->pSave->dwHost48), kind, &ids))
        return false;
    // Releases the ids on every return from here on, including the early ones inside the loop.
    struct Held {
        std::vector<int>& ids;
        int kind;
        ~Held() { ReleaseIds(ids, kind); }
    } held{ids, kind};
    // More audio records than segments drops the whole audio list, yet counts as success. Video
    // has no such test; its records are judged one by one.
    if (kind == 0 && size_t(count) > ids.size())
        return true;
    std::vector<BYTE> settings;
    if (kind == 1) {
        // The settings are taken with the video-only flags that Collect used for its reference
        // key, then the flags are put back. For audio the buffer stays empty.
        const WORD v = save->wHasVideo, a = save->wHasAudio;
        save->wHasVideo = 1;
        save->wHasAudio = 0;
        settings = SettingsBuffer(save);
        save->wHasVideo = v;
        save->wHasAudio = a;
    }
    for (int i = 0; i < count; ++i) {
        PreviewCacheKey k;
        std::memcpy(&k, records + size_t(i) * kKeyBytes, sizeof k);
        // The position comes from the block, so it is checked before it indexes the ids. A bad
        // record is skipped and the rest still go in.
        if (k.nPosition < 0 || size_t(k.nPosition) >= ids.size() || ids[size_t(k.nPosition)] < 0)
            continue;
        if (k.nFileKind != (kind == 1 ? 1 : 2) || k.nFile <= 0)
            continue;
        PreviewFileRef ref{};
        ref.nFile = k.nFile;
        ref.nKind = k.nFileKind;
        if (!FileFacts(k.nFile, nullptr, &ref.dwFileSize, &ref.ftWrite))
            continue;
        // A file that changed since the save may hold another segment now.
        const bool stamped = k.dwFileSize != 0 || k.ftWrite.dwLowDateTime != 0 || k.ftWrite.dwHighDateTime != 0;
        // A record whose size and time are all zero carries no stamp and is accepted as it is;
        // otherwise any difference in size or time skips it.
        if (stamped && (k.dwFileSize != ref.dwFileSize || k.ftWrite.dwLowDateTime != ref.ftWrite.dwLowDateTime ||
                        k.ftWrite.dwHighDateTime != ref.ftWrite.dwHighDateTime))
            continue;
        const int id = ids[size_t(k.nPosition)];
        const int handle = SegmentHandle(k.nPosition, kind);
        void* segment = reinterpret_cast<void*>(intptr_t(handle));
        // Partial data goes straight to the host's segment and never reaches Store. A refused
        // operation ends the loop, but what earlier records entered stays.
        if (k.nId == -1) {
            if (!Host(DSOP_SETID, segment, reinterpret_cast<void*>(intptr_t(id))) ||
                !Host(DSOP_SETTRIMSTART, segment, reinterpret_cast<void*>(intptr_t(k.nStart))) ||
                !Host(DSOP_SETTRIMEND, segment, reinterpret_cast<void*>(intptr_t(k.nEnd))) ||
                !Host(DSOP_SETPARTIAL, segment, &ref) || !Host(DSOP_PACKEDENTRY, segment, nullptr))
                return false;
            continue;
        }
        // Turns the packed record back into a cache key: the id is the one the timeline has now,
        // and the stamp and position, needed only in the pack, are cleared. The file's current
        // facts travel in ref.
        k.nId = id;
        k.nKind = kind;
        k.dwFileSize = 0;
        k.ftWrite = FILETIME{};
        k.nPosition = 0;
        k.dwSettings = KeepSettings(settings);
        k.nSettingsSize = int(settings.size());
        int index = 0;
        if (!Store(k, ref, &index))
            return false;
        if (!Host(DSOP_SETID, segment, reinterpret_cast<void*>(intptr_t(id))) ||
            !Host(DSOP_SETINDEX, segment, &index) || !Host(DSOP_PACKEDENTRY, segment, nullptr))
            return false;
    }
    return true;
}

} // namespace

} // namespace zp

using namespace zp;

// Works in two calls. With a null buffer it collects the records and reports the size; with a
// buffer it writes what was collected, without asking the timeline again. The buffer must hold at
// least the reported size, as it is not checked here.
int zpPack(DSUPPACK* pack, unsigned long* size, BYTE* buffer) {
    if (size)
        *size = 0;
    Module& m = M();
    if (!pack || !size || !pack->pSave || !pack->pSave->pSave || !m.cache)
        return 0;
    pfmRenameProject(pack->nProject, pack->szPath);
    pfmSaveProject(pack->nProject);
    Collected& c = C();
    unsigned long total = kHeaderBytes;
    if (!buffer) {
        if (!Collect(pack)) {
            *size = total + 8;
            // Discards whatever was gathered before the failure but keeps room for two zero
            // counts, so the writing call still yields a well-formed preview part.
            c = Collected{};
            c.previewBytes = 8;
        }
        const BYTE* reuse = nullptr;
        int reuseBytes = 0;
        DSSAVEVIDEO* reuseSave = pack->pReuseSave ? pack->pReuseSave : pack->pSave;
        if (zrPackReuseData(pack->nInstance, reuseSave, &reuse, &reuseBytes) && reuse && reuseBytes > 0)
            c.reuse.assign(reuse, reuse + reuseBytes);
        *size = total + static_cast<unsigned long>(c.previewBytes) + c.reuse.size();
        return 1;
    }
    PreviewPackHeader h{};
    h.nHeaderSize = kHeaderBytes;
    h.nProject = pack->nProject;
    std::memcpy(h.szPath, pack->szPath, sizeof h.szPath);
    h.szPath[sizeof h.szPath - 1] = 0;
    // Falls back to 8 when nothing was collected, which matches the two zero counts that
    // WriteRecords then produces.
    h.nPreviewBytes = c.previewBytes ? c.previewBytes : 8;
    h.nReuseBytes = int(c.reuse.size());
    h.nHostValue = pack->nHostValue;
    BYTE* at = buffer + kHeaderBytes;
    Host(DSOP_PACKBEGIN, nullptr, nullptr);
    // The order video, audio, reuse data is fixed: the unpacking finds each part by the sizes of
    // those before it.
    WriteRecords(at, c.video, c.videoSegments, 1);
    WriteRecords(at, c.audio, c.audioSegments, 0);
    if (!c.reuse.empty())
        std::memcpy(at, c.reuse.data(), c.reuse.size());
    std::memcpy(buffer, &h, sizeof h);
    *size = total + static_cast<unsigned long>(h.nPreviewBytes) + static_cast<unsigned long>(h.nReuseBytes);
    // The collection is used up here; another writing call needs a new sizing call first.
    c = Collected{};
    return 1;
}

// For callers without a length: it is derived from the block's own sizes, so 100 preview and 20
// reuse bytes give kHeaderBytes + 120. The caller must supply a block that really is that long.
int zpUnpack(DSUPPACK* pack, const BYTE* block, int* project) {
    if (!block)
        return 0;
    const int64_t n = Get32(block + 268), m = Get32(block + 272);
    // Tested before the sum becomes a size_t, where a negative size would turn into a huge one.
    if (n < 0 || m < 0 || n > kPartLimit || m > kPartLimit)
        return Fail(4020, kModPreview, 7);
    return zpUnpackEx(pack, block, size_t(kHeaderBytes + n + m), project);
}

int zpUnpackEx(DSUPPACK* pack, const BYTE* block, size_t length, int* project) {
    Module& m = M();
    if (project)
        *project = 0;
    if (!pack || !block || !project || !pack->pSave || !pack->pSave->pSave)
        return 0;
    if (!Fits(block, length))
        return Fail(4020, kModPreview, 7);
    PreviewPackHeader h;
    std::memcpy(&h, block, sizeof h);
    h.szPath[sizeof h.szPath - 1] = 0;
    if (!h.szPath[0])
        std::memcpy(h.szPath, pack->szPath, sizeof h.szPath);
    // Terminated a second time because the path may just have been replaced by the one from the
    // pack record.
    h.szPath[sizeof h.szPath - 1] = 0;
    int id = h.nProject;
    // The stored project id is kept only if it still goes with the path; otherwise the path is
    // registered for a new id. With no path at all the id becomes 0 and unpacking goes on without
    // an active project being set.
    if (!pfmCheckProjectID(id, h.szPath)) {
        id = 0;
        if (h.szPath[0] && !pfmRegProject(h.szPath, &id, 0))
            return 0;
    }
    if (id && !pfmSetActiveProject(id))
        return 0;
    *project = id;
    pack->nProject = id;
    pack->nHostValue = h.nHostValue;
    const BYTE* part = block + kHeaderBytes;
    if (h.nPreviewBytes != 0 && m.cache) {
        m.project = id;
        SAVEDATA* save = pack->pSave->pSave;
        const WORD v = save->wHasVideo, a = save->wHasAudio;
        const int nv = Get32(part);
        // A negative video count skips the whole preview part, and a failed video restore skips
        // the audio. Neither fails the call, since the project can be opened without its previews.
        if (nv >= 0 && Restore(pack, part + 4, nv, 1)) {
            // Reading here relies on Fits, which has shown that the video records and this count
            // lie within the part.
            const int na = Get32(part + 4 + size_t(nv) * kKeyBytes);
            if (na > 0)
                Restore(pack, part + 8 + size_t(nv) * kKeyBytes, na, 0);
        }
        save->wHasVideo = v;
        save->wHasAudio = a;
    }
    // Reuse data of 0 or 10 bytes is not handed on. The result of unpacking it is ignored, so it
    // cannot fail the call either.
    if (h.nReuseBytes != 0 && h.nReuseBytes != 10) {
        DSSAVEVIDEO* reuseSave = pack->pReuseSave ? pack->pReuseSave : pack->pSave;
        zrUnpackReuseData(pack->nInstance, reuseSave, part + h.nPreviewBytes, h.nReuseBytes);
    }
    return 1;
}
