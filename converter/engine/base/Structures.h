#pragma once
// Bit arrays: bit n lives in word n div 32 at the bit of value 2^(n mod 32).
// The words are a tracked memory block. Indexes must be below the count.

#include "platform/base/Types.h"

namespace framemill {

struct QBitArray {
    LONG count = 0;
    DWORD* items = nullptr;
};

void BitAlloc(QBitArray& bitArray, LONG count);
void BitFill(QBitArray& bitArray, bool flag);
void BitSet(QBitArray& bitArray, LONG index, bool flag);
LONG BitGet(const QBitArray& bitArray, LONG index);
void BitFree(QBitArray& bitArray);

} // namespace framemill
