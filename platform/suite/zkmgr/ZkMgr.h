#pragma once
// The render cache: keyed blocks of data in memory, grouped by type, that
// the render engine and its preview side keep between requests (reuse
// registrations, rendered frames, preview segments).
//
// A host makes a cache with zkCreate and ends it with zkDestroy. Each type
// is registered with zkAddCacheType: its id, the size of its keys and a
// callback that the cache calls with
//   1 compare  (key a, key b, out: 1 equal, 0 different),
//   2 free     (key a: the entry's key is dropped; release what it holds),
//   3 enumerate (key a, once per entry, from zkEnumData),
//   4 removed  (key a, the entry is about to go: removed or evicted;
//              *pnOut holds its index),
//   5 in use   (key a, out: 1 while the entry must not be evicted),
//   6 detach   (no key: the type leaves the cache, at zkDestroy).
// A type without a callback compares keys byte for byte.
//
// Entries are copies (key and data); each gets an index (1 upwards) that
// stays the same while the entry lives and is never given to another entry.
// Storing under a key equal to an existing entry's replaces that entry.
// The cache holds at most KINOVIA_RENDER_CACHE_MB megabytes (default 512)
// of keys and data: a store that would pass the limit evicts the oldest
// entries whose callback does not report them in use (each gets 4, then 2),
// and fails when that does not make room.
//
// All functions return non-zero on success. The cache is safe to use from
// several threads; callbacks run with its lock held and may call it again.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

typedef int(CALLBACK* ZKCALLBACK)(int nCode, const void* pKeyA, const void* pKeyB, int* pnOut);

#define ZK_COMPARE 1
#define ZK_FREE 2
#define ZK_ENUMERATE 3
#define ZK_REMOVED 4
#define ZK_INUSE 5
#define ZK_DETACH 6

typedef struct tagDSCACHETYPE {
    int nType;              // +0 the type id (above 0)
    int nOne;               // +4 1
    int nKeySize;           // +8 bytes of each key
    ZKCALLBACK pfnCallback; // +12 or null
} DSCACHETYPE;

typedef struct tagDSCACHEITEM {
    int nType;         // +0
    const void* pKey;  // +4 nKeySize bytes
    const void* pData; // the data (copied)
    int nDataSize;
} DSCACHEITEM;

KN_EXTERN_C void* zkCreate();
KN_EXTERN_C void zkDestroy(void* hCache);
// Registers a type, or gives an existing one a new key size and callback
// when it has no entries (1); 0 for a bad record or a type with entries
// whose key size differs.
KN_EXTERN_C int zkAddCacheType(void* hCache, const DSCACHETYPE* type);
// Stores a copy; *pnIndex (may be null) receives the entry's index.
KN_EXTERN_C int zkSetData(void* hCache, const DSCACHEITEM* item, int* pnIndex);
// The data of the first entry whose key compares equal (pKey non-null), or
// of the entry with the index. *pnSize holds the buffer's size and receives
// the data's; a buffer too small (or null) fails with the size given.
KN_EXTERN_C int zkGetData(void* hCache, int nType, const void* pKey, void* buffer, int* pnSize, int nIndex);
// The index of the first entry whose key compares equal; 0 when none.
KN_EXTERN_C int zkFindData(void* hCache, int nType, const void* pKey, int* pnIndex);
KN_EXTERN_C int zkGetDataSize(void* hCache, int nType, const void* pKey, int* pnSize, int nIndex);
// Removes the first entry that matches the key, or the entry with the
// index; with neither (null key, index 0) every entry of the type.
KN_EXTERN_C int zkRemoveData(void* hCache, int nType, const void* pKey, int nIndex);
// Calls the type's callback with code 3 for every entry (which may remove
// entries meanwhile); 0 for an unknown type or one without a callback.
KN_EXTERN_C int zkEnumData(void* hCache, int nType);
// Drops the entries of every type but the reuse registrations (type 1).
KN_EXTERN_C int zkClearPreviewData(void* hCache);
// What the cache holds (entries and bytes of keys and data), for hosts that
// show it.
KN_EXTERN_C int zkGetUsage(void* hCache, int* pnEntries, long long* pnBytes);
