#pragma once
// The filter list a project keeps: a copy of the filter catalog's block,
// its head followed by its entries.

#include <cstdint>

#include "platform/base/Types.h"

constexpr uint64_t DVP_FILTERLIST_HEAD = 532;
constexpr uint64_t DVP_FILTERLIST_ENTRY = 344;

// Sets the block's size word for n entries.
inline void DvpFilterListSetSize(BYTE* list, uint64_t n) {
    const uint64_t size = DVP_FILTERLIST_HEAD + DVP_FILTERLIST_ENTRY * n;
    for (int i = 0; i < 4; ++i)
        list[i] = static_cast<BYTE>(size >> (8 * i));
}
