// The render cache. Entries live in one map by index; the index order is
// also the age order that eviction follows.

#include "platform/suite/zkmgr/ZkMgr.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// A registered type. The entries count goes up in zkSetData and down in Drop, and zkAddCacheType
// relies on it to refuse a new key size while keys of the old size are stored.
struct Type {
    int keySize = 0;
    ZKCALLBACK callback = nullptr;
    int entries = 0;
};

struct Entry {
    int type = 0;
    std::vector<unsigned char> key;
    std::vector<unsigned char> data;
    // The size charged against the limit. Stores add it and Drop subtracts it, so key and data
    // must not change size while the entry is in the map.
    size_t Bytes() const { return key.size() + data.size(); }
};

struct Cache {
    // Recursive because callbacks run with the lock held and may call the cache again on the same
    // thread.
    std::recursive_mutex lock;
    std::map<int, Type> types;
    std::map<int, Entry> entries; // by index, oldest first
    // Starts at 1 so that 0 can mean "no index" in the calls that take or return one.
    int nextIndex = 1;
    // The sum of Bytes() over all entries, kept up to date so that making room needs no recount.
    long long bytes = 0;
    long long limit = 0;
};

long long LimitFromEnvironment() {
    long long mb = 512;
    if (const char* v = std::getenv("KINOVIA_RENDER_CACHE_MB")) {
        char* end = nullptr;
        long long n = std::strtoll(v, &end, 10);
        // Text without a leading number, zero and negative values keep the default. "64" gives 64
        // * 1024 * 1024 = 67108864 bytes, and so does "64MB", since what follows the digits is
        // ignored.
        if (end != v && n > 0)
            mb = n;
    }
    return mb * 1024 * 1024;
}

// With a callback, equality is what it writes to out, not what it returns; out starts at 0, so a
// callback that writes nothing means different. Without one, both keys must have keySize bytes.
bool Equal(const Type& t, const void* a, const void* b) {
    if (t.callback) {
        int out = 0;
        t.callback(ZK_COMPARE, a, b, &out);
        return out != 0;
    }
    return std::memcmp(a, b, size_t(t.keySize)) == 0;
}

// The first entry of the type whose key equals key, or the entry with the
// index; entries.end() when none.
std::map<int, Entry>::iterator Find(Cache& c, int type, const void* key, int index) {
    auto t = c.types.find(type);
    if (t == c.types.end())
        return c.entries.end();
    // The index counts only when there is no key; when both are given, the key decides.
    if (!key) {
        auto e = c.entries.find(index);
        // An index that belongs to an entry of another type is treated as not found.
        return e != c.entries.end() && e->second.type == type ? e : c.entries.end();
    }
    // A plain scan in index order, so the oldest match wins and the cost grows with the number of
    // entries of all types.
    for (auto e = c.entries.begin(); e != c.entries.end(); ++e)
        if (e->second.type == type && Equal(t->second, key, e->second.key.data()))
            return e;
    return c.entries.end();
}

// Removes one entry, telling its type's callback (4, then 2).
void Drop(Cache& c, std::map<int, Entry>::iterator e) {
    const int index = e->first;
    // The entry is moved out and erased, and the totals corrected, before any callback runs. A
    // callback that calls the cache again sees it without this entry, while the key it was given
    // stays alive in gone.
    Entry gone = std::move(e->second);
    c.entries.erase(e);
    c.bytes -= static_cast<long long>(gone.Bytes());
    auto t = c.types.find(gone.type);
    if (t == c.types.end())
        return;
    --t->second.entries;
    if (t->second.callback) {
        int out = index;
        t->second.callback(ZK_REMOVED, gone.key.data(), nullptr, &out);
        // The removed call passes the index in through out; it is cleared so that the free call
        // doesn't get it too.
        out = 0;
        t->second.callback(ZK_FREE, gone.key.data(), nullptr, &out);
    }
}

// An entry can be kept from eviction only by its type's callback; without one, it can always be
// evicted.
bool InUse(Cache& c, const Entry& e) {
    auto t = c.types.find(e.type);
    if (t == c.types.end() || !t->second.callback)
        return false;
    int out = 0;
    t->second.callback(ZK_INUSE, e.key.data(), nullptr, &out);
    return out != 0;
}

// Evicts the oldest entries not in use until `needed` more bytes fit.
bool MakeRoom(Cache& c, long long needed) {
    // A block larger than the whole limit could never fit, so it is refused before anything is
    // evicted.
    if (needed > c.limit)
        return false;
    // With a limit of 100, 90 bytes held and 30 needed, entries go until at most 70 bytes remain.
    while (c.bytes + needed > c.limit) {
        auto victim = c.entries.end();
        // Each round searches again from the oldest entry, because the callbacks run by Drop may
        // have removed others.
        for (auto e = c.entries.begin(); e != c.entries.end(); ++e)
            if (!InUse(c, e->second)) {
                victim = e;
                break;
            }
        if (victim == c.entries.end())
            return false;
        Drop(c, victim);
    }
    return true;
}

Cache* Of(void* handle) {
    return static_cast<Cache*>(handle);
}

} // namespace

void* zkCreate() {
    Cache* c = new Cache;
    c->limit = LimitFromEnvironment();
    return c;
}

void zkDestroy(void* hCache) {
    Cache* c = Of(hCache);
    if (!c)
        return;
    {
        std::lock_guard<std::recursive_mutex> hold(c->lock);
        // Takes the first entry anew each time, as a callback may remove further entries while one
        // is dropped.
        while (!c->entries.empty())
            Drop(*c, c->entries.begin());
        // Detach comes last, when the types have no entries left to release.
        for (auto& [id, t] : c->types)
            if (t.callback) {
                int out = 0;
                t.callback(ZK_DETACH, nullptr, nullptr, &out);
            }
    }
    // The lock is part of the cache, so the block above must release it first. No other thread may
    // still be using the handle.
    delete c;
}

int zkAddCacheType(void* hCache, const DSCACHETYPE* type) {
    Cache* c = Of(hCache);
    if (!c || !type || type->nType <= 0 || type->nKeySize <= 0)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    // A new id gets a fresh Type with no entries, so the key size check below can only refuse a
    // type that was registered before.
    Type& t = c->types[type->nType];
    if (t.entries > 0 && t.keySize != type->nKeySize)
        return 0;
    t.keySize = type->nKeySize;
    t.callback = type->pfnCallback;
    return 1;
}

int zkSetData(void* hCache, const DSCACHEITEM* item, int* pnIndex) {
    Cache* c = Of(hCache);
    if (pnIndex)
        *pnIndex = 0;
    if (!c || !item || !item->pKey || item->nDataSize < 0 || (item->nDataSize > 0 && !item->pData))
        return 0;
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    auto t = c->types.find(item->nType);
    if (t == c->types.end())
        return 0;
    // The old entry goes first, so its bytes don't count when room is made for the new one. The
    // replacement gets a new index and so becomes the youngest.
    auto old = Find(*c, item->nType, item->pKey, 0);
    if (old != c->entries.end())
        Drop(*c, old);
    Entry e;
    e.type = item->nType;
    const auto* key = static_cast<const unsigned char*>(item->pKey);
    // The key's length comes from the registered type, not from the item, so pKey must point to at
    // least that many bytes.
    e.key.assign(key, key + t->second.keySize);
    const auto* data = static_cast<const unsigned char*>(item->pData);
    e.data.assign(data, data + item->nDataSize);
    if (!MakeRoom(*c, static_cast<long long>(e.Bytes())))
        return 0;
    int index = c->nextIndex++;
    c->bytes += static_cast<long long>(e.Bytes());
    c->entries.emplace(index, std::move(e));
    ++c->types[item->nType].entries;
    if (pnIndex)
        *pnIndex = index;
    return 1;
}

int zkGetData(void* hCache, int nType, const void* pKey, void* buffer, int* pnSize, int nIndex) {
    Cache* c = Of(hCache);
    if (!c || !pnSize)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    auto e = Find(*c, nType, pKey, nIndex);
    if (e == c->entries.end())
        return 0;
    int size = static_cast<int>(e->second.data.size());
    // Allows a call in two steps: a first one with a null buffer fails but reports the size, and a
    // second one with a buffer that large gets the data.
    if (!buffer || *pnSize < size) {
        *pnSize = size;
        return 0;
    }
    if (size > 0)
        std::memcpy(buffer, e->second.data.data(), size_t(size));
    *pnSize = size;
    return 1;
}

int zkFindData(void* hCache, int nType, const void* pKey, int* pnIndex) {
    Cache* c = Of(hCache);
    if (pnIndex)
        *pnIndex = 0;
    if (!c || !pKey || !pnIndex)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    auto e = Find(*c, nType, pKey, 0);
    if (e == c->entries.end())
        return 0;
    *pnIndex = e->first;
    return 1;
}

int zkGetDataSize(void* hCache, int nType, const void* pKey, int* pnSize, int nIndex) {
    Cache* c = Of(hCache);
    if (!c || !pnSize)
        return 0;
    *pnSize = 0;
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    auto e = Find(*c, nType, pKey, nIndex);
    if (e == c->entries.end())
        return 0;
    *pnSize = static_cast<int>(e->second.data.size());
    return 1;
}

int zkRemoveData(void* hCache, int nType, const void* pKey, int nIndex) {
    Cache* c = Of(hCache);
    if (!c)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    // An unknown type fails, whereas a known type without entries succeeds in the remove-all case
    // below.
    if (c->types.find(nType) == c->types.end())
        return 0;
    if (!pKey && nIndex == 0) {
        std::vector<int> indexes;
        for (auto& [index, e] : c->entries)
            if (e.type == nType)
                indexes.push_back(index);
        // A callback may remove more entries meanwhile.
        for (int index : indexes) {
            // Looked up again by index: indexes are never reused, so one that is gone simply isn't
            // found and can't hit a newer entry.
            auto e = c->entries.find(index);
            if (e != c->entries.end())
                Drop(*c, e);
        }
        return 1;
    }
    auto e = Find(*c, nType, pKey, nIndex);
    if (e == c->entries.end())
        return 0;
    Drop(*c, e);
    return 1;
}

int zkEnumData(void* hCache, int nType) {
    Cache* c = Of(hCache);
    if (!c)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    auto t = c->types.find(nType);
    if (t == c->types.end() || !t->second.callback)
        return 0;
    // The callback is copied, so the whole enumeration uses the same one even if the type is
    // registered again meanwhile.
    ZKCALLBACK callback = t->second.callback;
    // The indexes are listed beforehand, so entries stored by the callback during the enumeration
    // aren't visited.
    std::vector<int> indexes;
    for (auto& [index, e] : c->entries)
        if (e.type == nType)
            indexes.push_back(index);
    for (int index : indexes) {
        auto e = c->entries.find(index);
        if (e == c->entries.end())
            continue;
        // The callback may remove this entry: hand it a copy of the key.
        std::vector<unsigned char> key = e->second.key;
        int out = 0;
        callback(ZK_ENUMERATE, key.data(), nullptr, &out);
    }
    return 1;
}

int zkClearPreviewData(void* hCache) {
    Cache* c = Of(hCache);
    if (!c)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    // The ids are collected before anything is removed, so a type registered by a callback during
    // the removal isn't included. The types themselves stay registered.
    std::vector<int> types;
    for (auto& [id, t] : c->types)
        if (id != 1)
            types.push_back(id);
    for (int id : types)
        zkRemoveData(hCache, id, nullptr, 0);
    return 1;
}

int zkGetUsage(void* hCache, int* pnEntries, long long* pnBytes) {
    Cache* c = Of(hCache);
    if (!c)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    // Either output may be null when the caller wants only the other; both are read under one lock
    // and so belong together.
    if (pnEntries)
        *pnEntries = static_cast<int>(c->entries.size());
    if (pnBytes)
        *pnBytes = c->bytes;
    return 1;
}
