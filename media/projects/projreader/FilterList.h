#pragma once
// The filter list a project keeps: a copy of the filter catalog's block
// (VFCATALOG followed by its VFENTRY records), head and entries laid out as
// the catalog lays them.

#include <cstdint>

#include "effects/filtercatalog/FilterCatalog.h"
#include "platform/base/Types.h"

constexpr uint64_t DVP_FILTERLIST_HEAD = sizeof(VFCATALOG);
constexpr uint64_t DVP_FILTERLIST_ENTRY = sizeof(VFENTRY);

// Sets the block's size word for n entries.
inline void DvpFilterListSetSize(BYTE* list, uint64_t n) {
    const uint64_t size = DVP_FILTERLIST_HEAD + DVP_FILTERLIST_ENTRY * n;
    for (int i = 0; i < 4; ++i)
        list[i] = static_cast<BYTE>(size >> (8 * i));
}
