#pragma once
// What the preview side's parts share: the module-wide state, the host
// procedure's operations and the preview cache's lookups and stores.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media/render/renderhost/PlaybackBinder.h"
#include "media/render/renderhost/PreviewApi.h"
#include "media/render/renderhost/Reuse.h"

namespace zp {

using zr::DropSettings;
using zr::KeepSettings;
using zr::SettingsBuffer;
using zr::SettingsOf;

constexpr int kModReader = 19201, kModPreview = 19206, kModEntry = 19210;
// The render cache's types of the preview side: segment previews, and the
// lists type that is registered but holds no entries. Type 1 of the cache
// holds the render engine's reuse registrations.
constexpr int kSegmentType = ZP_CACHE_SEGMENTS, kListType = 13;
constexpr int kKeyBytes = int(sizeof(PreviewCacheKey));
constexpr int kListKeyBytes = 124;
constexpr int kRefBytes = int(sizeof(PreviewFileRef));

int Fail(int code, int module, int function, int place = 1, const char* text = nullptr);

struct Module {
    std::recursive_mutex lock; // the module-wide lists and tables below
    std::atomic<RENDERHOSTPROC> host{nullptr};
    std::atomic<void*> cache{nullptr};
    PlaybackBinder* binder = nullptr;
    std::string prefix;
    std::atomic<int> project{0};
    bool pfm = false;
    std::atomic<bool> deleting{false}, clearing{false};
    std::vector<int> inUse; // cache indexes of the running timeline preview
    // The timeline's plug-in ids (video first) for clearing and packing.
    std::vector<int> ids;
    size_t videoIds = 0;
    // Segment files of the binder, by the handle a PreviewFileRef holds.
    std::map<int, ZPBSEGMENT*> segments;
    int nextSegment = 1;
    std::atomic<DWORD> nextSerial{1};
    std::atomic<int> useThread{1};
};
Module& M();

// The host procedure: operation, a1, a2 (a3 = 0).
int Host(int op, void* a1, void* a2);
// A time operation (7): *out receives the answer.
bool Time(int sub, int first, int second, int* out, int sample = 0, int rate = 0, int sampleRate = 0);
// The host's segments of a kind (operation 4 sub-ops 1 to 3), 96-byte items.
bool Segments(int instance, int audio, std::vector<DSSEGITEM>* out);
// Segment-handle operations 13 to 27.
inline int SegmentHandle(int index, int kind) {
    return DSSEGHANDLE(index, kind);
}
int MakeFrameUs(const SAVEDATA* save);

// Ends a timeline preview still running (zpUninit).
void EndTimelinePreview();

// ---- the preview cache -------------------------------------------------------
// The file's path (lock then unlock in proxycache, current project), its
// size and last-write time; false when the file cannot be had.
bool FileFacts(int file, std::string* path, DWORD* size, FILETIME* written, bool keepLock = false);
// The file check of a cached or partial file of kind 1 or 2.
bool FileValid(const PreviewFileRef& ref, std::string* path = nullptr);
// A binder segment file by its handle, and a new handle for one.
ZPBSEGMENT* SegmentFile(int handle);
int KeepSegmentFile(ZPBSEGMENT* segment);
void FreeSegmentFile(int handle);

// The save record sound is written with when its file format is not the
// save's own (a preview's sound in a file of its own): the save's fields
// with that format's settings; free it with zVideoFreeSaveFileInfo.
bool SoundSaveOf(const SAVEDATA& save, int format, SAVEDATA* sound);

// The key of a segment: the format of the preview, the segment's id, range
// and kind (1 video, 0 audio); its settings block is made from the save
// record with only that kind switched on, in the format the kind's file is
// written in (dropped with DropKey).
struct Format {
    WORD width = 0, height = 0, bits = 0, channels = 0, sampleBits = 0, sampleRate = 0;
    DWORD option = 0, codec = 0, tag = 0;
    int videoFormat = 0, audioFormat = 0, frameUs = 0;
};
Format FormatOf(SAVEDATA* save, DWORD option);
bool MakeKey(const Format& f, SAVEDATA* save, int id, int start, int end, int kind, PreviewCacheKey* key);
void DropKey(PreviewCacheKey* key);
// Looks a key up (by the index when above 0): the value and the index of a
// hit, and whether the settings compared as usable (1, 4 or 8).
bool Lookup(const PreviewCacheKey& key, int index, PreviewFileRef* value, int* foundIndex, int* compare);
// Stores an entry (the key takes file and kind); the new index.
bool Store(PreviewCacheKey key, const PreviewFileRef& value, int* index);
// The last settings comparison of this thread's lookup.
int LastCompare();

// ---- packing -----------------------------------------------------------------
// The entries whose id is among M().ids of their kind, equal to the
// reference key (video) or of the format tag (sound), with valid files:
// as packed records (positions among the segments of their kind).
void CollectEntries(const PreviewCacheKey& reference, DWORD tag, std::vector<PreviewCacheKey>* found);
// The plug-in ids of the timeline's segments of a kind, each held once
// (PPAddRef) for the caller.
bool TimelineIds(int instance, SAVEDATA* save, int value, int kind, std::vector<int>* ids);

} // namespace zp
