/*
 * Packs flags into 32-bit words of one tracked block, which must be allocated before single bits
 * are read or set.
 */
#include "converter/engine/base/Structures.h"

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"

namespace framemill {

namespace {
// Rounds up to whole words: 32 bits need 1 word, 33 bits need (33 + 31) / 32 = 2.
LONG WordCount(LONG count) {
    return (count + 31) / 32;
}
} // namespace

void BitAlloc(QBitArray& bitArray, LONG count) {
    TraceScope trace("Structures.BitAlloc");
    bitArray.count = count;
    _memalloc_(bitArray.items, WordCount(count) * 4, __LINE__, 0, "Structures.BitAlloc.bitArray.items");
}

void BitFill(QBitArray& bitArray, bool flag) {
    if (!bitArray.items)
        return;
    // Works on whole words, so the spare bits past the count in the last word change too.
    for (LONG i = 0; i < WordCount(bitArray.count); ++i)
        bitArray.items[i] = flag ? 0xffffffffu : 0u;
}

void BitSet(QBitArray& bitArray, LONG index, bool flag) {
    DWORD bit = 1u << (index % 32);
    if (flag)
        bitArray.items[index / 32] |= bit;
    else
        bitArray.items[index / 32] &= ~bit;
}

LONG BitGet(const QBitArray& bitArray, LONG index) {
    return (bitArray.items[index / 32] >> (index % 32)) & 1u;
}

void BitFree(QBitArray& bitArray) {
    MemFree(bitArray.items);
    bitArray.count = 0;
}

} // namespace framemill
