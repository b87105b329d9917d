// Key sequences: freeing, and the packed form in which the paint program
// stores a filter's options (the data block of "Custom" gallery items).
//
// Packed block: the 44-byte item data (idPlusOne, optionSize, refName[16],
// then the sequence header reserved, endPosition, keyCount, key slot 0,
// procedure slot 0), the keys as (time, option slot) pairs of 32 bits, the
// slot 1 when the key has an option record and 0 when not, then one record
// of optionSize bytes per key in key order (zero for a key without one).

#include <cstring>

#include "effects/filtercatalog/CatalogState.h"
#include "platform/kernel/Memory.h"

using namespace vfcat;

namespace {

void Put32(BYTE* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (8 * i));
}
uint32_t Get32(const BYTE* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes of the packed form of n keys of optionSize bytes, or -1 when the
// numbers are negative or the block would pass 2 GiB.
int64_t PackedSize(int64_t n, int64_t optionSize) {
    if (n < 0 || optionSize < 0)
        return -1;
    int64_t size = VFITEMDATA_PACKED + n * VFKEY_PACKED + n * optionSize;
    return size > 0x7FFFFFFF ? -1 : size;
}

} // namespace

int vfDeleteDsKeySeq(DSKEYSEQ* seq) {
    if (!seq || seq->keyCount <= 0 || !seq->keys)
        return 0;
    for (int k = 0; k < seq->keyCount; ++k)
        kn::FreeLocked(seq->keys[k].options);
    kn::FreeLocked(seq->keys);
    return 1;
}

int vfMicroPack(const VFITEMDATA* src, void* dst) {
    int64_t size = src ? PackedSize(src->keySeq.keyCount, src->optionSize) : -1;
    if (size < 0 || (src->keySeq.keyCount > 0 && !src->keySeq.keys)) {
        Fail(3200, kModPack, 7);
        return 0;
    }
    if (!dst)
        return int(size);
    const int n = src->keySeq.keyCount;
    const size_t optionSize = size_t(src->optionSize);
    BYTE* p = static_cast<BYTE*>(dst);
    std::memset(p, 0, size_t(size));
    Put32(p, uint32_t(src->idPlusOne));
    Put32(p + 4, uint32_t(src->optionSize));
    std::memcpy(p + 8, src->refName, sizeof src->refName);
    Put32(p + 24, uint32_t(src->keySeq.reserved));
    Put32(p + 28, src->keySeq.endPosition);
    Put32(p + 32, uint32_t(n));
    BYTE* keys = p + VFITEMDATA_PACKED;
    BYTE* records = keys + size_t(n) * VFKEY_PACKED;
    for (int k = 0; k < n; ++k) {
        const DSKEY& key = src->keySeq.keys[k];
        bool hasRecord = optionSize > 0 && key.options;
        Put32(keys + size_t(k) * VFKEY_PACKED, key.time);
        Put32(keys + size_t(k) * VFKEY_PACKED + 4, hasRecord ? 1 : 0);
        if (hasRecord)
            std::memcpy(records + size_t(k) * optionSize, key.options, optionSize);
    }
    return 1;
}

VFITEMDATA* vfMicroUnpack(const void* packed, int size) {
    const BYTE* p = static_cast<const BYTE*>(packed);
    // The block is read only as far as its own numbers say, and only when
    // they account for exactly the bytes given.
    if (!p || size < VFITEMDATA_PACKED ||
        PackedSize(int32_t(Get32(p + 32)), int32_t(Get32(p + 4))) != int64_t(size)) {
        Fail(3200, kModPack, 11);
        return nullptr;
    }
    const int n = int32_t(Get32(p + 32));
    const size_t optionSize = size_t(int32_t(Get32(p + 4)));
    const BYTE* keys = p + VFITEMDATA_PACKED;
    const BYTE* records = keys + size_t(n) * VFKEY_PACKED;
    for (int k = 0; k < n; ++k) {
        uint32_t slot = Get32(keys + size_t(k) * VFKEY_PACKED + 4);
        if (slot > 1 || (slot == 1 && optionSize == 0)) {
            Fail(3200, kModPack, 11);
            return nullptr;
        }
    }
    auto* item = static_cast<VFITEMDATA*>(kn::AllocLocked(sizeof(VFITEMDATA)));
    if (!item) {
        Fail(1001, kModPack, 8);
        return nullptr;
    }
    item->idPlusOne = int32_t(Get32(p));
    item->optionSize = int32_t(optionSize);
    std::memcpy(item->refName, p + 8, sizeof item->refName);
    item->keySeq.reserved = int32_t(Get32(p + 24));
    item->keySeq.endPosition = Get32(p + 28);
    if (n == 0)
        return item;
    item->keySeq.keys = static_cast<DSKEY*>(kn::AllocLocked(size_t(n) * sizeof(DSKEY)));
    if (!item->keySeq.keys) {
        kn::FreeLocked(item);
        Fail(1001, kModPack, 9);
        return nullptr;
    }
    item->keySeq.keyCount = n;
    for (int k = 0; k < n; ++k) {
        DSKEY& key = item->keySeq.keys[k];
        key.time = Get32(keys + size_t(k) * VFKEY_PACKED);
        if (Get32(keys + size_t(k) * VFKEY_PACKED + 4) != 1)
            continue;
        key.options = kn::AllocLocked(optionSize, false);
        if (!key.options) {
            vfDeleteDsKeySeq(&item->keySeq);
            kn::FreeLocked(item);
            Fail(1001, kModPack, 10);
            return nullptr;
        }
        std::memcpy(key.options, records + size_t(k) * optionSize, optionSize);
    }
    return item;
}
