#pragma once
// The filter catalog: the video filters of "vft_plug" and the photo filters
// of the photo-filter host in one list, with their queries, dispatch and
// key-sequence packing.
//
// The catalog block (VFCATALOG followed by its VFENTRY records) has a fixed
// byte layout: the entries are stored byte for byte in the cache file and in
// project files. Integers are 32-bit little-endian, strings zero-terminated
// in fixed fields.

#include <cstddef>
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/suite/coolctl/CoolKeys.h"

#ifdef FILTERCATALOG_BUILDING
#define VF_API extern "C" __attribute__((visibility("default")))
#else
#define VF_API extern "C"
#endif

struct tagVFPARAM;
class CZItem;
class CZFolder;

// The version of the catalog block and of every entry.
#define VFCATALOG_VERSION 0x40000
// Bytes of the head before the first entry, and of one entry.
#define VFCATALOG_HEADSIZE 532
#define VFENTRY_SIZE 344

// Kind bits of VFENTRY::flags (an entry matches a mask m when flags & m == m).
#define VFKIND_AUDIO 0x01
#define VFKIND_VIDEO 0x02
#define VFKIND_APS 0x10
#define VFKIND_OWNFILM 0x20
#define VFKIND_APSVALID 0x40
// State bits, set by vfInit and consumed by the gallery synchronisation.
#define VFSTATE_WRITTEN 0x08000000u
#define VFSTATE_NEW 0x10000000u
#define VFSTATE_CHANGED 0x20000000u
#define VFSTATE_MISSING 0x40000000u

// Thumbnail flags of a photo-filter entry (VFENTRY::infoFlags).
#define VFTHUMB_SAMPLE 4
#define VFTHUMB_RUN 8

// One filter of the catalog (344 bytes).
typedef struct tagVFENTRY {
    int32_t size;          // +0   always VFENTRY_SIZE
    uint32_t flags;        // +4   kind bits (low byte) and state bits (top byte)
    int32_t version;       // +8   VFCATALOG_VERSION
    int32_t index;         // +12  video: catalog index when scanned; photo: the host's plug-in index
    int32_t optionSize;    // +16  bytes of one option record, 0 = no options
    int32_t categoryIndex; // +20  position of the category in the category list
    char refName[16];      // +24  stable identifier of the filter
    char name[64];         // +40  display name
    char menuText[64];     // +104
    char category[64];     // +168
    char categoryMenu[64]; // +232
    int32_t reserved;      // +296 copied from VFINFO +280
    int32_t infoFlags;     // +300 video: VFINFO flags; photo: VFTHUMB_*
    uint16_t atom;         // +304 global atom of the plug-in's file name (video only)
    uint8_t spare[38];     // +306 zero
} VFENTRY;

static_assert(sizeof(VFENTRY) == VFENTRY_SIZE, "VFENTRY is 344 bytes");
static_assert(offsetof(VFENTRY, flags) == 4);
static_assert(offsetof(VFENTRY, version) == 8);
static_assert(offsetof(VFENTRY, index) == 12);
static_assert(offsetof(VFENTRY, optionSize) == 16);
static_assert(offsetof(VFENTRY, categoryIndex) == 20);
static_assert(offsetof(VFENTRY, refName) == 24);
static_assert(offsetof(VFENTRY, name) == 40);
static_assert(offsetof(VFENTRY, menuText) == 104);
static_assert(offsetof(VFENTRY, category) == 168);
static_assert(offsetof(VFENTRY, categoryMenu) == 232);
static_assert(offsetof(VFENTRY, reserved) == 296);
static_assert(offsetof(VFENTRY, infoFlags) == 300);
static_assert(offsetof(VFENTRY, atom) == 304);
static_assert(offsetof(VFENTRY, spare) == 306);

// The head of the catalog block; `count` entries follow it at +532.
typedef struct tagVFCATALOG {
    int32_t size;          // +0   bytes of the block: 532 + 344 x capacity
    int32_t version;       // +4   VFCATALOG_VERSION
    int32_t count;         // +8   number of entries
    char videoFolder[260]; // +12  the video-filter folder, with a trailing separator
    char audioFolder[260]; // +272 the audio-filter folder (recorded, never scanned)
} VFCATALOG;

static_assert(sizeof(VFCATALOG) == VFCATALOG_HEADSIZE, "the catalog head is 532 bytes");
static_assert(offsetof(VFCATALOG, version) == 4);
static_assert(offsetof(VFCATALOG, count) == 8);
static_assert(offsetof(VFCATALOG, videoFolder) == 12);
static_assert(offsetof(VFCATALOG, audioFolder) == 272);

// The entries of a catalog block.
inline VFENTRY* VfCatalogEntries(VFCATALOG* catalog) {
    return reinterpret_cast<VFENTRY*>(reinterpret_cast<BYTE*>(catalog) + VFCATALOG_HEADSIZE);
}
inline const VFENTRY* VfCatalogEntries(const VFCATALOG* catalog) {
    return reinterpret_cast<const VFENTRY*>(reinterpret_cast<const BYTE*>(catalog) + VFCATALOG_HEADSIZE);
}

// The host data of a filter-gallery item, and the head of a packed key
// sequence. In memory the key-sequence header holds natural pointers; the
// packed form (vfMicroPack) is 44 + 8n + n x optionSize bytes, each key
// stored as (time, option slot) with slot 1 when an option record follows
// and 0 when none does.
typedef struct tagVFITEMDATA {
    int32_t idPlusOne;  // catalog index of the filter + 1
    int32_t optionSize; // option-record size of the filter
    char refName[16];   // reference name
    DSKEYSEQ keySeq;    // zero in items made by the catalog
} VFITEMDATA;

// Bytes of the item data as stored (and of the head of a packed sequence).
#define VFITEMDATA_PACKED 44
#define VFKEY_PACKED 8

// The name of the cache file of the video filters, in the suite's temporary
// folder; its first 11 bytes are this text.
#define VF_CACHE_NAME "zlvft40.dat"

// Start-up and queries.
VF_API int vfInit();
VF_API void vfEnd();
VF_API int vfGetNumOfCategory();
VF_API int vfGetNextCategoryName(char* dst, int restart);
VF_API int vfGetNumOfFilter(unsigned kindMask, int category);
VF_API int vfGetNextFilterName(char* dst, unsigned kindMask, int category, int restart);
VF_API int vfGetFilterIDByRefName(const char* refName);
VF_API int vfGetNameByFilterID(int id, char* dst, int dstSize, int wantCategory);
VF_API int vfGetRefNameByFilterID(int id, char* dst, int dstSize);
VF_API int vfIsAps(int id);
VF_API int vfGetOptionSize(int id);
VF_API const char* vfGetMenuItem(int id);
VF_API const char* vfGetMenuGroup(int id);
VF_API int vfGetVideoSample(void** outDib);

// The catalog block itself (null before vfInit), for the gallery and tests.
VF_API VFCATALOG* vfGetCatalog();
// Whether the last vfInit rebuilt the video-filter cache.
VF_API int vfCacheRebuilt();

// Dispatch of video filters.
VF_API int vfGetHelpID(int id);
VF_API int vfGetPluginDefault(int id, HWND window, DSKEYSEQ* seq);
VF_API int vfShowPluginDlg(int id, struct tagVFPARAM* param);
VF_API int vfPluginApply(int id, struct tagVFPARAM* param);
VF_API int vfGetPluginPreview(VFENTRY* entry, BITMAPINFOHEADER* dib, void** film, int* filmSize);

// Dispatch of photo filters.
VF_API int vfGetApsDefault(HWND window, int id, DSKEYSEQ* seq, void* dib);
VF_API int vfApsAction(void* srcDib, BITMAPINFOHEADER* dstDib, int id, int optionSize, void* options);
VF_API int vfGetApsThumb(VFENTRY* entry, BITMAPINFOHEADER* dib);

// Key sequences and their packed form.
VF_API int vfDeleteDsKeySeq(DSKEYSEQ* seq);
VF_API int vfMicroPack(const VFITEMDATA* src, void* dst);
// size: bytes of the packed block; a block of any other size than its
// header and keys give is refused.
VF_API VFITEMDATA* vfMicroUnpack(const void* packed, int size);

// The filter gallery: "VDFilter.rsf" in the suite's temporary folder, one
// folder per category with an item per filter (an 80 x 60 8-bit thumbnail
// of 5,864 bytes, a film of 15 such frames for video filters, the 44-byte
// item data) and a "Custom" folder of the user's own items. Gallery
// handles are the gallery library's (an address).
//
// vfOpenGallery loads the gallery and brings it in step with the catalog
// (or builds it anew after the catalog cache was rebuilt); the host's
// gallery callback must already forward item notifications (code 0x1000)
// of this gallery to vfIdentify. The handle, also stored in galleryOut, or 0.
VF_API unsigned long vfOpenGallery(unsigned long* galleryOut);
// The per-item callback of the synchronisation; always 1.
VF_API int vfIdentify(unsigned long gallery, CZItem* item, CZFolder* folder);
// Adds a custom item for filter id with the name and a copy of the data
// block (normally a packed key sequence) to folder of the open filter
// gallery, or with a null folder to the folder the user picks in the Add To
// Library dialog ("Custom" preselected). 1 when the gallery took it.
VF_API int vfAddHWItem(int id, const char* name, void* data, int dataSize, CZFolder* folder);
