// The preview cache: segment previews kept in the host's render cache, the
// file checks, the cached-frame reader, cached files for the final save,
// partial data, clearing, and the engine's own files.

#include <algorithm>
#include <cstring>
#include <new>

#include "files/proxycache/Pfm.h"
#include "media/render/renderhost/Preview.h"
#include "media/render/renderhost/Reuse.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/suite/z32comm/PathText.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zkmgr/ZkMgr.h"
#include "platform/suite/zlppmgr/ZlPPMgr.h"

namespace zp {

namespace {

// The last settings comparison of this thread's key compare (0: none made).
thread_local int t_compare = 0;

// Cache indexes of the stored entries by their serial, for the removed and
// in-use questions, which come with the key only.
std::map<DWORD, int>& Serials() {
    // The map is created on first use and not deleted, so a callback that arrives while static
    // objects are being destroyed still finds a valid map.
    static auto* serials = new std::map<DWORD, int>;
    return *serials;
}

// Accepts exactly 8, or a value with bit 1 or bit 4 set. So 1, 4 and 5 pass, while 0, 2 and 10 do
// not. Lookup starts its result at 2, which therefore counts as no match until something better
// replaces it.
bool Usable(int compare) {
    return compare == 8 || (compare & 5) != 0;
}

// Decides whether a stored entry can serve a request. Identity, file format and kind must be equal
// first, then the fields of that kind, then the settings. nStart, nEnd, nFile and dwSerial are
// left out, so a request need not know them.
bool SameEntry(const PreviewCacheKey& a, const PreviewCacheKey& b) {
    if (a.nId != b.nId || a.nFormat != b.nFormat || a.nKind != b.nKind)
        return false;
    // Video codec codes are compared with bit 0x20 set in each byte, which makes ASCII letters
    // match whatever their case. The sound branch compares its format tag exactly, because that is
    // a number and not text.
    if (a.nKind == 1) {
        if (a.wWidth != b.wWidth || a.wHeight != b.wHeight || a.wBitCount != b.wBitCount ||
            a.nFrameUs != b.nFrameUs || a.dwOption != b.dwOption ||
            (a.dwCodec | 0x20202020u) != (b.dwCodec | 0x20202020u))
            return false;
    } else if (a.wChannels != b.wChannels || a.wBitsPerSample != b.wBitsPerSample ||
               a.wSampleRate != b.wSampleRate || a.dwCodec != b.dwCodec) {
        return false;
    }
    // When SettingsOf gives null for either side, the fields above decide alone and t_compare is
    // not written. SegmentCallback has set it to 0 beforehand, and Lookup turns that 0 into 4.
    const BYTE* sa = SettingsOf(a.dwSettings);
    const BYTE* sb = SettingsOf(b.dwSettings);
    if (!sa || !sb)
        return true;
    int r = zVideoCompareVioSettings(sa, sb);
    // The result is kept even when it means no match. Lookup reads it on the same thread after the
    // cache has called back, since the callback can only answer yes or no.
    t_compare = r;
    return Usable(r);
}

// What an enumeration is for: clearing, or collecting for a pack.
struct Enumeration {
    bool pack = false;
    const PreviewCacheKey* reference = nullptr; // the pack's reference key
    DWORD tag = 0;                              // the sound's format tag
    std::vector<PreviewCacheKey>* found = nullptr;
};
// Points at a stack object of CollectEntries during its zkEnumData call and is null otherwise.
// With null here, an enumeration that is not clearing does nothing.
Enumeration* g_enum = nullptr;

int KindOfFile(int fileKind) {
    return fileKind == 1 || fileKind == 4 ? 1 : 0;
}

// Searches the half-open range from..to, cut to the length of the list. The position reported is
// the index in the whole list, not one counted from the start of the range, and the first of
// several equal ids wins.
bool HasId(const std::vector<int>& ids, size_t from, size_t to, int id, int* position) {
    for (size_t i = from; i < to && i < ids.size(); ++i)
        if (ids[i] == id) {
            if (position)
                *position = int(i);
            return true;
        }
    return false;
}

// Handles one entry of a running zkEnumData call. While m.clearing is set it removes entries whose
// id is no longer in m.ids; otherwise it collects matching entries for CollectEntries. Both uses
// rely on m.ids and m.videoIds being filled before the enumeration starts.
void Enumerate(const PreviewCacheKey& k) {
    Module& m = M();
    if (k.nFileKind != 1 && k.nFileKind != 2 && k.nFileKind != 4 && k.nFileKind != 8)
        return;
    const bool video = KindOfFile(k.nFileKind) == 1;
    // m.ids holds the video ids first and the sound ids after them, with m.videoIds as the split.
    // With 3 video and 2 sound ids, video searches 0..3 and sound 3..5. Searching one part only
    // keeps an equal number of the other kind from counting as present.
    const size_t from = video ? 0 : m.videoIds, to = video ? m.videoIds : m.ids.size();
    int position = -1;
    bool present = HasId(m.ids, from, to, k.nId, &position);
    if (m.clearing) {
        if (!present) {
            int index = 0;
            // The callback gets the key but no cache index, so the index comes from the serial. An
            // entry without a recorded serial keeps index 0 and is left in the cache.
            auto f = Serials().find(k.dwSerial);
            if (f != Serials().end())
                index = f->second;
            if (index > 0)
                zkRemoveData(m.cache, kSegmentType, nullptr, index);
        }
        return;
    }
    // Only file kinds 1 and 2 can go into a pack. Kinds 4 and 8 take part in clearing but are
    // skipped here.
    if (!g_enum || !g_enum->pack || !present || (k.nFileKind != 1 && k.nFileKind != 2))
        return;
    // The probe is the reference key with this entry's id and kind put in. Those two then always
    // agree, and SameEntry really tests the format and the settings.
    PreviewCacheKey probe = *g_enum->reference;
    probe.nId = k.nId;
    probe.nKind = k.nKind;
    // For sound the reference's settings handle is cleared and the entry's own file format is
    // taken over. What is left to compare is channels, sample size, sample rate and the format tag
    // given to CollectEntries.
    if (!video) {
        probe.dwSettings = 0;
        probe.nFormat = k.nFormat;
        probe.dwCodec = g_enum->tag;
    }
    if (!SameEntry(probe, k))
        return;
    PreviewFileRef ref{};
    int size = kRefBytes;
    // An entry is collected only if its record has the expected size and its file still has the
    // recorded size and write time, so a pack does not list a file that was deleted or rewritten.
    int index = Serials().count(k.dwSerial) ? Serials()[k.dwSerial] : 0;
    if (index <= 0 || !zkGetData(m.cache, kSegmentType, nullptr, &ref, &size, index) || size != kRefBytes ||
        !FileValid(ref))
        return;
    // The settings handle belongs to the cache entry, which drops it in ZK_FREE, and the serial is
    // a key into this process's map. The copy outlives the enumeration, so it carries neither.
    PreviewCacheKey record = k;
    record.dwSettings = 0;
    record.dwSerial = 0;
    // The position is counted within the entry's own kind. With 3 video ids, a sound id found at
    // index 4 of m.ids is stored as position 1.
    record.nPosition = video ? position : position - int(m.videoIds);
    record.dwFileSize = ref.dwFileSize;
    record.ftWrite = ref.ftWrite;
    g_enum->found->push_back(record);
}

} // namespace

int LastCompare() {
    return t_compare;
}

// The caller must have filled m.ids and m.videoIds and left m.clearing off, because Enumerate
// reads them from the module. Entries are appended to the list without clearing it first, and the
// reference key is only borrowed for the call.
void CollectEntries(const PreviewCacheKey& reference, DWORD tag, std::vector<PreviewCacheKey>* found) {
    Enumeration e;
    e.pack = true;
    e.reference = &reference;
    e.tag = tag;
    e.found = found;
    g_enum = &e;
    zkEnumData(M().cache, kSegmentType);
    g_enum = nullptr;
}

// The cache calls this for everything it needs to know about a segment entry. A return of 1 means
// the code was handled; the actual answer to a question goes through out.
int CALLBACK SegmentCallback(int code, const void* a, const void* b, int* out) {
    Module& m = M();
    PreviewCacheKey k;
    if (a)
        std::memcpy(&k, a, sizeof k);
    switch (code) {
    case ZK_COMPARE: {
        if (!a || !b || !out)
            return 0;
        PreviewCacheKey other;
        std::memcpy(&other, b, sizeof other);
        // Reset before each comparison, so that a match made without comparing settings does not
        // show the result of an earlier entry.
        t_compare = 0;
        *out = SameEntry(k, other) ? 1 : 0;
        return 1;
    }
    // An entry owns its settings handle and one reference on its id, and gives both back here. A
    // file of kind 4 or 8 goes with its entry. A file of kind 1 or 2 stays on disk unless
    // m.deleting is set, which zpFreePreviewData and zpClearPreviewCache do around their cache
    // calls.
    case ZK_FREE:
        DropSettings(k.dwSettings);
        if (k.nFileKind == 4 || k.nFileKind == 8)
            FreeSegmentFile(k.nFile);
        else if ((k.nFileKind == 1 || k.nFileKind == 2) && m.deleting && k.nFile > 0)
            pfmFreePrvFile(m.project, k.nFile, 1);
        if (k.nId >= 0)
            PPRelease(k.nKind, k.nId);
        return 1;
    case ZK_ENUMERATE:
        Enumerate(k);
        return 1;
    case ZK_REMOVED: {
        int index = out ? *out : 0;
        {
            // The inner scope ends before the Host call, so the lock taken here is not held while
            // the host runs. A caller such as zpClearPreviewCache may still hold its own on the
            // same thread, which the recursive mutex allows.
            std::lock_guard<std::recursive_mutex> hold(m.lock);
            Serials().erase(k.dwSerial);
        }
        if (index > 0)
            Host(DSOP_ENTRYGONE, reinterpret_cast<void*>(intptr_t(k.nKind)), &index);
        return 1;
    }
    case ZK_INUSE: {
        if (!out)
            return 0;
        std::lock_guard<std::recursive_mutex> hold(m.lock);
        // The question is answered in two steps, from serial to cache index and from index to the
        // m.inUse list. An entry whose serial is not recorded is reported as not in use.
        auto f = Serials().find(k.dwSerial);
        *out = f != Serials().end() && std::find(m.inUse.begin(), m.inUse.end(), f->second) != m.inUse.end();
        return 1;
    }
    default:
        return 0;
    }
}

// Type 3: entries of two id lists each ended by -1 with their format
// fields; the engine stores none.
int CALLBACK ListCallback(int code, const void* a, const void* b, int* out) {
    if (code == ZK_COMPARE && out) {
        *out = a && b && std::memcmp(a, b, kListKeyBytes) == 0;
        return 1;
    }
    // These entries own nothing that needs releasing, so a free is simply acknowledged.
    return code == ZK_FREE ? 1 : 0;
}

// On success with keepLock the caller owns the lock on the file and must unlock it; on failure no
// lock is left behind. The path can be filled in even when the call then fails to open the file,
// while size and write time are set only on success.
bool FileFacts(int file, std::string* path, DWORD* size, FILETIME* written, bool keepLock) {
    char buffer[260] = {};
    const int project = M().project;
    if (file <= 0 || !pfmLockPrvFile(project, file, buffer))
        return false;
    if (!keepLock)
        pfmUnlockPrvFile(project, file);
    if (path)
        *path = buffer;
    // Sharing is granted for reading only, so the open fails while another handle has the file
    // open for writing. A file still being written therefore counts as unavailable.
    HANDLE f = CreateFile(buffer, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        if (keepLock)
            pfmUnlockPrvFile(project, file);
        return false;
    }
    // A size that cannot be read becomes 0 and the call still succeeds. The write time is likewise
    // zeroed first, so it is defined even if GetFileTime fails.
    DWORD s = GetFileSize(f, nullptr);
    *size = s == INVALID_FILE_SIZE ? 0 : s;
    *written = FILETIME{};
    GetFileTime(f, nullptr, nullptr, written);
    CloseHandle(f);
    return true;
}

// Valid means that both size and write time equal the recorded values exactly; the contents are
// not read. The lock is not kept, so the result describes the file at the moment of the check.
bool FileValid(const PreviewFileRef& ref, std::string* path) {
    DWORD size = 0;
    FILETIME t{};
    if (!FileFacts(ref.nFile, path, &size, &t))
        return false;
    return size == ref.dwFileSize && t.dwLowDateTime == ref.ftWrite.dwLowDateTime &&
           t.dwHighDateTime == ref.ftWrite.dwHighDateTime;
}

Format FormatOf(SAVEDATA* save, DWORD option) {
    Format f;
    f.width = save->wWidth;
    f.height = save->wHeight;
    f.bits = save->wBitCount;
    f.channels = save->wOutChannels;
    f.sampleBits = save->wOutBitsPerSample;
    // Only the low 16 bits are kept, as the key field is a WORD: 48000 stays 48000, 96000 becomes
    // 30464. Keys match only if both were built with the same cut.
    f.sampleRate = WORD(save->dwOutSamplesPerSec & 0xFFFF);
    f.codec = save->dwCompression;
    f.tag = save->dwFormatTag;
    f.option = option;
    // Both formats start out as the save's own. A caller that keeps sound in another file format
    // changes audioFormat afterwards, and MakeKey tests for that difference.
    f.videoFormat = int(save->dwFormat);
    f.audioFormat = int(save->dwFormat);
    f.frameUs = MakeFrameUs(save);
    return f;
}

bool SoundSaveOf(const SAVEDATA& save, int format, SAVEDATA* sound) {
    *sound = save;
    // The copy must not share these pointers with the caller's save, because MakeKey passes the
    // copy to zVideoFreeSaveFileInfo when it is done.
    sound->pPrivate = nullptr;
    sound->pText101 = sound->pText102 = sound->pPreview = nullptr;
    sound->dwFormat = DWORD(format);
    sound->wHasVideo = 0;
    sound->wHasAudio = 1;
    return zVideoGetSaveFileInfo(sound) > 0;
}

// On success the caller owns the settings handle in the key and must either call DropKey or pass
// the key to Store, which takes it over. On failure the output key is not written. Fields of the
// other kind stay zero, and a null save gives a key without settings.
bool MakeKey(const Format& f, SAVEDATA* save, int id, int start, int end, int kind, PreviewCacheKey* key) {
    PreviewCacheKey k{};
    k.nId = id;
    k.nStart = start;
    k.nEnd = end;
    k.nKind = kind;
    k.dwOption = f.option;
    if (kind == 1) {
        k.wWidth = f.width;
        k.wHeight = f.height;
        k.wBitCount = f.bits;
        k.nFormat = f.videoFormat;
        k.dwCodec = f.codec;
        k.nFrameUs = f.frameUs;
    } else {
        k.wChannels = f.channels;
        k.wBitsPerSample = f.sampleBits;
        k.wSampleRate = f.sampleRate;
        k.nFormat = f.audioFormat;
        k.dwCodec = f.tag;
    }
    if (save) {
        std::vector<BYTE> settings;
        if (kind == 0 && int(save->dwFormat) != f.audioFormat) {
            // Sound kept in a file format of its own compares by that
            // format's settings, the ones its file was written with, so a
            // sound-only save in that format finds it.
            SAVEDATA sound{};
            if (SoundSaveOf(*save, f.audioFormat, &sound))
                settings = SettingsBuffer(&sound);
            zVideoFreeSaveFileInfo(&sound);
        } else {
            // The two flags are switched for the moment so that the buffer describes one kind
            // only, then restored. Without this, a video key made from a save with sound would
            // also depend on the sound settings.
            WORD v = save->wHasVideo, a = save->wHasAudio;
            save->wHasVideo = kind == 1;
            save->wHasAudio = kind == 0;
            settings = SettingsBuffer(save);
            save->wHasVideo = v;
            save->wHasAudio = a;
        }
        k.nSettingsSize = int(settings.size());
        k.dwSettings = KeepSettings(settings);
        // An empty settings buffer is accepted and gives a key without settings. Only a buffer
        // with content that could not be kept is an error.
        if (!settings.empty() && !k.dwSettings)
            return Fail(1001, kModPreview, 3) != 0;
    }
    *key = k;
    return true;
}

void DropKey(PreviewCacheKey* key) {
    DropSettings(key->dwSettings);
    key->dwSettings = 0;
}

// With an index above 0 the entry is read directly, the key is ignored and the result is graded 4.
// With index 0 the cache searches by key through SegmentCallback, and the grade comes from the
// settings comparison. The value is written only on success.
bool Lookup(const PreviewCacheKey& key, int index, PreviewFileRef* value, int* foundIndex, int* compare) {
    void* cache = M().cache;
    *foundIndex = 0;
    *compare = 2;
    PreviewFileRef ref{};
    int size = kRefBytes;
    if (index > 0) {
        if (!zkGetData(cache, kSegmentType, nullptr, &ref, &size, index))
            return false;
        *compare = 4;
        *foundIndex = index;
    } else {
        // Cleared first because the callback may not run at all, for example when the cache holds
        // no entry, and an older grade would then remain.
        t_compare = 0;
        if (!zkGetData(cache, kSegmentType, &key, &ref, &size, 0))
            return false;
        // Saved before zkFindData, which can run the key comparison again and overwrite t_compare.
        // A 0 means that no settings were compared, and it is reported as 4.
        int c = t_compare;
        if (!zkFindData(cache, kSegmentType, &key, foundIndex))
            return false;
        *compare = c == 0 ? 4 : c;
    }
    if (size != kRefBytes || !Usable(*compare))
        return false;
    *value = ref;
    return true;
}

// Takes over the settings handle of the key in either case: on success ZK_FREE drops it later, on
// failure it is dropped here. The caller must not call DropKey afterwards.
bool Store(PreviewCacheKey key, const PreviewFileRef& value, int* index) {
    Module& m = M();
    *index = 0;
    key.nFile = value.nFile;
    key.nFileKind = value.nKind;
    key.dwSerial = m.nextSerial++;
    // This reference belongs to the cache entry and keeps its id alive as long as the entry
    // exists. ZK_FREE gives it back, or the failure path below if no entry was made.
    PPAddRef(key.nKind, key.nId);
    DSCACHEITEM item{kSegmentType, &key, &value, kRefBytes};
    // The lock covers both zkSetData and the serial record, so a removed or in-use question from
    // another thread waits until the index is known. The mutex is recursive, so callbacks on this
    // thread can take it again.
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    if (!zkSetData(m.cache, &item, index)) {
        PPRelease(key.nKind, key.nId);
        DropSettings(key.dwSettings);
        return false;
    }
    Serials()[key.dwSerial] = *index;
    return true;
}

// Gives one id per segment in timeline order, with negative values kept so that positions still
// match the segments. On success the caller holds a reference on every id of 0 or more and must
// release it; on failure the list is empty and nothing is held.
bool TimelineIds(int instance, SAVEDATA* save, int value, int kind, std::vector<int>* ids) {
    ids->clear();
    DSQUERYPPID q{};
    q.dwSize = sizeof q;
    q.nProject = instance;
    q.dwSelection = DSSEL_ALL;
    q.nRate = int(save->dwRate);
    q.nKind = kind;
    q.wWidth = save->wWidth;
    q.wHeight = save->wHeight;
    q.nBitCount = save->wBitCount;
    q.nValue = value;
    std::vector<DSSEGITEM> segments;
    if (!Segments(instance, kind == 0, &segments))
        return false;
    void* query = nullptr;
    if (!PPQueryPPIdBegin(kind, &query, &q))
        return false;
    bool ok = true;
    for (const DSSEGITEM& s : segments) {
        int id = -1, offset = 0;
        if (!PPQueryPPId(kind, query, s.nStart, &id, &offset)) {
            ok = false;
            break;
        }
        ids->push_back(id);
    }
    // The ids are held while the caller uses them.
    for (int id : *ids)
        if (id >= 0)
            PPAddRef(kind, id);
    // The query ends only after the references are taken, so the ids are held without a gap.
    PPQueryPPIdEnd(kind, query);
    if (!ok) {
        for (int id : *ids)
            if (id >= 0)
                PPRelease(kind, id);
        ids->clear();
    }
    return ok;
}

namespace {

// Returns the references taken by TimelineIds for a joined list. Entries before split are released
// as video and the rest as sound: with split 2 and three ids, the third is a sound id. Negative
// ids never had a reference.
void ReleaseIds(const std::vector<int>& ids, size_t split) {
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] >= 0)
            PPRelease(i < split ? 1 : 0, ids[i]);
}

// The cached-frame reader.
struct Reader {
    int id = -1;
    DWORD option = 0;
    WORD width = 0, height = 0, bits = 0;
    DWORD codec = 0;
    int format = 0;
    int frameUs = 0;
    DWORD settings = 0;
    int settingsSize = 0;
    // The file open now, and its lock.
    int openId = -1;
    int lockedFile = 0;
    // The project is remembered with the lock, because M().project can change before the unlock,
    // for instance through zpFreePreviewData.
    int lockedProject = 0;
    VIOFILEINFO file{};
    void* reader = nullptr;
    bool open = false;

    void Unlock() {
        if (lockedFile > 0)
            pfmUnlockPrvFile(lockedProject, lockedFile);
        lockedFile = 0;
    }
    // Does nothing harmful when no file is open, so it can be called before every change of file.
    // The lock goes last, after the reader has let go of the file.
    void Close() {
        if (open) {
            zVideoReadVideoEnd(&file, reader);
            zVideoFreeFileInfo(&file);
        }
        open = false;
        reader = nullptr;
        openId = -1;
        Unlock();
    }
    // The key borrows the reader's settings handle. It must not go to DropKey or Store, since
    // zpGetPreviewEnd drops that handle once.
    PreviewCacheKey Key(int forId) const {
        PreviewCacheKey k{};
        k.nId = forId;
        k.nKind = 1;
        k.wWidth = width;
        k.wHeight = height;
        k.wBitCount = bits;
        k.dwOption = option;
        k.nFormat = format;
        k.dwCodec = codec;
        k.nFrameUs = frameUs;
        k.nSettingsSize = settingsSize;
        k.dwSettings = settings;
        return k;
    }
    // Looks the id up; for a kind-1 file that passes the check its path and
    // the lock on it (kept while the reader has the file open).
    bool Check(int forId, bool* valid, std::string* path, int* lockFile) {
        *valid = false;
        *lockFile = 0;
        PreviewFileRef ref{};
        int index = 0, compare = 0;
        if (!Lookup(Key(forId), 0, &ref, &index, &compare))
            return false;
        // An entry with another file kind is found but not valid, and no lock is taken for it.
        if (ref.nKind != 1)
            return true;
        DWORD size = 0;
        FILETIME t{};
        // From here on the file is locked even if it turns out to be stale. A caller must
        // therefore look at lockFile and not only at valid when deciding what to unlock.
        if (!FileFacts(ref.nFile, path, &size, &t, true))
            return false;
        *lockFile = ref.nFile;
        *valid = size == ref.dwFileSize && t.dwLowDateTime == ref.ftWrite.dwLowDateTime &&
                 t.dwHighDateTime == ref.ftWrite.dwHighDateTime;
        return true;
    }
};

} // namespace

} // namespace zp

using namespace zp;

// Only records the format and settings to look for. No file is opened until zpGetPreview needs
// one, and the handle must be released with zpGetPreviewEnd.
int zpGetPreviewBegin(void** handle, int id, unsigned long option, WORD width, WORD height, WORD bits,
                      unsigned long codec, int format, SAVEDATA* save) {
    if (!handle)
        return 0;
    *handle = nullptr;
    auto* r = new (std::nothrow) Reader;
    if (!r)
        return Fail(1001, kModEntry, 8);
    r->id = id;
    r->option = DWORD(option);
    r->width = width;
    r->height = height;
    r->bits = bits;
    r->codec = DWORD(codec);
    r->format = format;
    r->frameUs = MakeFrameUs(save);
    if (save) {
        std::vector<BYTE> settings = SettingsBuffer(save);
        r->settingsSize = int(settings.size());
        r->settings = KeepSettings(settings);
    }
    *handle = r;
    return 1;
}

// A return of 0 means that the lookup or the file access failed. A return of 1 with valid at 0
// means that an entry exists but its file cannot be used.
int zpCheckPreview(void* handle, int id, unsigned long, int* valid) {
    if (!handle || !valid)
        return 0;
    auto* r = static_cast<Reader*>(handle);
    bool ok = false;
    std::string path;
    int lockFile = 0;
    if (!r->Check(id, &ok, &path, &lockFile))
        return 0;
    // Only an open file keeps its lock; a check alone lets it go again.
    if (lockFile > 0 && lockFile != r->lockedFile)
        pfmUnlockPrvFile(M().project, lockFile);
    *valid = ok ? 1 : 0;
    return 1;
}

// A return of 1 with a null frame means there is no picture to give: the file is not valid, the
// time lies outside it, or reading failed. A return of 0 means that the lookup, opening the file
// or the time conversion failed.
int zpGetPreview(void* handle, int id, unsigned long time, BITMAPINFOHEADER** frame, BYTE** bits,
                 int compressed, unsigned long read, int* key, int retry) {
    if (frame)
        *frame = nullptr;
    if (bits)
        *bits = nullptr;
    if (!handle || !frame)
        return 0;
    auto* r = static_cast<Reader*>(handle);
    // Repeated calls for the same id go on reading the open file without a new lookup or file
    // check. Only a change of id, or no open file, leads to the full path below.
    if (!r->open || r->openId != id) {
        bool valid = false;
        std::string path;
        int lockFile = 0;
        if (!r->Check(id, &valid, &path, &lockFile))
            return 0;
        if (!valid) {
            if (lockFile > 0 && lockFile != r->lockedFile)
                pfmUnlockPrvFile(M().project, lockFile);
            return 1;
        }
        // The reader moves to the new file: the old one's lock goes with it.
        if (lockFile == r->lockedFile)
            r->lockedFile = 0;
        r->Close();
        r->lockedFile = lockFile;
        r->lockedProject = M().project;
        r->file = VIOFILEINFO{};
        r->file.dwSize = sizeof r->file;
        std::snprintf(r->file.szFileName, sizeof r->file.szFileName, "%s", path.c_str());
        int flags = 1;
        // r->open is still false here, so Close would not release a half-opened file. Each failure
        // therefore undoes exactly the steps that were completed before it.
        if (zVideoGetFileInfo(&r->file) <= 0) {
            r->Unlock();
            return 0;
        }
        if (zVideoReadVideoBegin(&r->file, &flags, &r->reader, 0) <= 0) {
            zVideoFreeFileInfo(&r->file);
            r->Unlock();
            return 0;
        }
        r->open = true;
        r->openId = id;
    }
    int index = 0;
    if (!Time(DSTIME_TOSAMPLE, int(time), 0, &index, 0, 0, int(r->file.dwRate)))
        return 0;
    // The conversion gives thousandths of a frame, rounded here to the nearest frame: 12499
    // becomes 12 and 12500 becomes 13.
    index = (index + 500) / 1000;
    if (index < 0 || DWORD(index) >= r->file.dwFrames)
        return 1;
    LPBITMAPINFOHEADER f = nullptr;
    if (compressed) {
        int keyFlag = 0;
        if (zVideoReadCompVideo(&r->file, index, &f, &keyFlag, int(read), r->reader) > 0 && f &&
            f->biSizeImage == 0 && retry) {
            // A first read that succeeds with an image size of 0 has no data for this frame. With
            // retry set, the frame is read once more with the key flag already at 1, and the flag
            // from that second read is what the caller gets.
            keyFlag = 1;
            zVideoReadCompVideo(&r->file, index, &f, &keyFlag, int(read), r->reader);
        }
        if (key)
            *key = keyFlag;
    } else if (zVideoReadVideo(&r->file, index, &f, nullptr, r->reader) <= 0) {
        f = nullptr;
    }
    *frame = f;
    // The pixels follow the header and the colour table. An 8-bit frame with a 40-byte header and
    // biClrUsed 0 has 256 entries of 4 bytes, so they start at 1064; a 24-bit frame has no table
    // here and they start at 40.
    if (f && bits)
        *bits = reinterpret_cast<BYTE*>(f) + f->biSize + (f->biBitCount <= 8 ? (f->biClrUsed ? f->biClrUsed : 256u) * 4 : 0);
    return 1;
}

int zpGetPreviewEnd(void* handle) {
    if (!handle)
        return 0;
    auto* r = static_cast<Reader*>(handle);
    r->Close();
    DropSettings(r->settings);
    delete r;
    return 1;
}

namespace {

struct PrevFileHandle {
    SAVEDATA save{};
    DWORD settings = 0;
};

} // namespace

int zpGetPrevFileBegin(void** handle, DSPREVIEW* preview, int) {
    if (!handle)
        return 0;
    *handle = nullptr;
    if (!preview || !preview->pSave)
        return Fail(3200, kModEntry, 5);
    auto* h = new (std::nothrow) PrevFileHandle;
    if (!h)
        return Fail(1001, kModPreview, 5);
    // A plain structure copy: pointers inside it still belong to the caller's save. The settings
    // handle is the part this object must release, in zpGetPrevFileEnd.
    h->save = *preview->pSave;
    h->settings = KeepSettings(SettingsBuffer(preview->pSave));
    *handle = h;
    return 1;
}

int zpGetPrevFileEnd(void* handle) {
    auto* h = static_cast<PrevFileHandle*>(handle);
    if (h) {
        DropSettings(h->settings);
        delete h;
    }
    return 1;
}

// Finds the id at the given time, then the segment that contains it, then the cached entry. A
// return of 1 with nFirst and nEnd still at -1 means that an entry exists but its file cannot be
// used directly.
int zpGetPrevFile(unsigned long time, DSSAVEVIDEO* dss, int kind, DIRECT_TRANSFER_INFO* info,
                  unsigned long value) {
    if (!dss || !dss->pSave || !info)
        return 0;
    info->nFirst = -1;
    info->nEnd = -1;
    SAVEDATA* save = dss->pSave;
    DSQUERYPPID q{};
    q.dwSize = sizeof q;
    q.nProject = dss->nProject;
    q.dwSelection = DWORD(value);
    q.nRate = int(save->dwRate);
    q.nKind = kind;
    q.wWidth = save->wWidth;
    q.wHeight = save->wHeight;
    q.nBitCount = save->wBitCount;
    q.nValue = int(dss->dwHost48);
    void* query = nullptr;
    if (!PPQueryPPIdBegin(kind, &query, &q))
        return 0;
    int id = -1, second = 0;
    bool ok = PPQueryPPId(kind, query, int(time), &id, &second) != 0;
    // The key takes its own reference before the query lets the id go.
    if (ok && id >= 0)
        PPAddRef(kind, id);
    PPQueryPPIdEnd(kind, query);
    if (!ok || id < 0)
        return 0;
    // Gives the id reference back on every return below, so no exit path has to do it by hand.
    struct Release {
        int kind, id;
        ~Release() { PPRelease(kind, id); }
    } release{kind, id};
    std::vector<DSSEGITEM> segments;
    if (!Segments(dss->nProject, kind == 0, &segments))
        return 0;
    const DSSEGITEM* segment = nullptr;
    for (const DSSEGITEM& s : segments) {
        int a = 0, b = 0;
        if (!Time(DSTIME_COMPARE, s.nStart, int(time), &a) || !Time(DSTIME_COMPARE, int(time), s.nEnd, &b))
            return 0;
        // The start belongs to the segment and the end does not. For neighbours 0..100 and
        // 100..200, time 100 selects the second.
        if (a <= 0 && b < 0) {
            segment = &s;
            break;
        }
    }
    if (!segment)
        return 0;
    int length = 0;
    if (!Time(DSTIME_SUBTRACT, segment->nEnd, segment->nStart, &length))
        return 0;
    Format f = FormatOf(save, dss->nFieldOrder);
    f.videoFormat = f.audioFormat = int(save->dwFormat);
    PreviewCacheKey key{};
    // The time stands in for both start and end, which is enough because SameEntry does not
    // compare them.
    if (!MakeKey(f, save, id, int(time), int(time), kind, &key))
        return Fail(1001, kModPreview, 6);
    PreviewFileRef ref{};
    int index = 0, compare = 0;
    bool found = Lookup(key, 0, &ref, &index, &compare);
    DropKey(&key);
    if (!found)
        return 0;
    std::string path;
    if ((ref.nKind == 1 || ref.nKind == 2) && FileValid(ref, &path)) {
        std::snprintf(info->szFile, sizeof info->szFile, "%s", path.c_str());
        // Only a comparison result of 1 counts as identical. Other usable results, such as the 4
        // given when no settings were compared, still supply the file but report 0.
        info->nIdentical = compare == 1 ? 1 : 0;
        int first = 0, end = 0;
        if (kind == 1) {
            int rate = int(save->dwRate);
            if (!Time(DSTIME_TOSAMPLE, second, 0, &first, 0, 0, rate) ||
                !Time(DSTIME_TOSAMPLE, length, 0, &end, 0, 0, rate))
                return 0;
            // Video positions arrive in thousandths of a frame and are rounded to whole frames;
            // the sound branch uses its converted values as they are. Both results go into info
            // only after both conversions succeed, so a failure leaves them at -1.
            first = (first + 500) / 1000;
            end = (end + 500) / 1000;
        } else {
            int rate = int(save->dwSamplesPerSec);
            if (!Time(DSTIME_TOSAMPLE, second, 0, &first, 0, 0, rate) ||
                !Time(DSTIME_TOSAMPLE, length, 0, &end, 0, 0, rate))
                return 0;
        }
        info->nFirst = first;
        info->nEnd = end;
    }
    return 1;
}

int zpIsInternalFile(const char* path, int* internal) {
    if (!path || !internal)
        return 0;
    *internal = 0;
    char folder[260] = {}, name[260] = {};
    zfdSplitPathname(path, folder, name);
    const std::string& prefix = M().prefix;
    // An empty prefix would match every name, so it is skipped. The comparison is case-sensitive
    // and looks at the name part only, not at the folder.
    if (!prefix.empty() && std::strncmp(name, prefix.c_str(), prefix.size()) == 0) {
        *internal = 1;
        return 1;
    }
    // Names without the prefix are left to the binder. With no binder the call succeeds and the
    // file counts as not internal.
    PlaybackBinder* binder = M().binder;
    return binder ? binder->CheckInternalFile(path, internal) : 1;
}

int zpFreePartialData(int project, PreviewFileRef* ref) {
    if (!ref)
        return 0;
    return pfmFreePrvFile(project, ref->nFile, 1);
}

int zpCheckPartialData(PreviewFileRef* ref, int* valid, char* path) {
    if (!ref || !valid)
        return 0;
    // With no file number there is nothing to check. The call succeeds and valid keeps the value
    // the caller put there.
    if (ref->nFile == 0)
        return 1;
    std::string p;
    *valid = FileValid(*ref, &p) ? 1 : 0;
    // The path is written only for a valid file, and the caller's buffer must have room for 260
    // characters.
    if (*valid && path)
        std::snprintf(path, 260, "%s", p.c_str());
    return 1;
}

int zpFreePreviewData(int project, int index) {
    Module& m = M();
    if (!m.cache)
        return 0;
    // ZK_FREE gets no project of its own and uses m.project to free the file, so it must be set
    // before the removal. It keeps this value afterwards.
    m.project = project;
    m.deleting = true;
    int r = zkRemoveData(m.cache, kSegmentType, nullptr, index);
    m.deleting = false;
    return r ? 1 : 0;
}

// Removes the entries whose ids the timeline no longer uses, and their files with them. Entries
// still in use on the timeline are kept.
int zpClearPreviewCache(int instance, SAVEDATA* save, int value) {
    Module& m = M();
    if (!m.cache || !save)
        return 0;
    std::vector<int> video, audio;
    if (!TimelineIds(instance, save, value, 1, &video) || !TimelineIds(instance, save, value, 0, &audio))
        return 0;
    // Held over the whole enumeration, because the callbacks read m.ids and the two flags set
    // below.
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    m.ids = video;
    m.ids.insert(m.ids.end(), audio.begin(), audio.end());
    m.videoIds = video.size();
    // The first flag makes Enumerate remove entries instead of collecting them; the second makes
    // ZK_FREE delete files of kind 1 and 2 as well. Both must be off again before other cache
    // calls, or ordinary removals would delete files too.
    m.clearing = true;
    m.deleting = true;
    int r = zkEnumData(m.cache, kSegmentType);
    m.clearing = false;
    m.deleting = false;
    // The references from TimelineIds are returned only after the enumeration, so the ids stay
    // held while entries are compared with them. The list is then emptied so that no released id
    // remains in it.
    ReleaseIds(m.ids, m.videoIds);
    m.ids.clear();
    m.videoIds = 0;
    return r ? 1 : 0;
}
