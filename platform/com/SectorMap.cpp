/*
 * Keeps a use count per sector and a bitmap in step, a set bit meaning a count of zero. Ref, Unref
 * and Allocate change the count and have SetFree update the bit, which also pulls the search start
 * back when an earlier word gains a free sector. A sector needs its entry, from Reset, Ref or
 * Allocate, before Unref or Count uses it, as neither checks the index.
 */
#include "platform/com/SectorMap.h"

namespace kn::cfb {

void SectorMap::SetFree(uint32_t s, bool free) {
    size_t w = s >> 6;
    uint64_t bit = uint64_t(1) << (s & 63);
    if (free) {
        freeBits_[w] |= bit;
        if (w < firstWord_)
            firstWord_ = w;
    } else {
        freeBits_[w] &= ~bit;
    }
}

void SectorMap::Reset(uint32_t size) {
    counts_.assign(size, 0);
    freeBits_.assign((size_t(size) + 63) / 64, ~uint64_t(0));
    // Bits past the last sector must stay clear, or Allocate would pick sectors that have no
    // count: size 70 gives two words, the second 0x3F.
    if (size % 64)
        freeBits_.back() = (uint64_t(1) << (size % 64)) - 1;
    firstWord_ = 0;
}

void SectorMap::Ref(uint32_t s) {
    if (s >= counts_.size()) {
        uint32_t old = Size();
        counts_.resize(size_t(s) + 1, 0);
        freeBits_.resize((counts_.size() + 63) / 64, 0);
        for (uint32_t i = old; i <= s; ++i)
            SetFree(i, true);
    }
    if (counts_[s]++ == 0)
        SetFree(s, false);
}

void SectorMap::Unref(uint32_t s) {
    // The count must be above zero here, since it is unsigned and would wrap.
    if (--counts_[s] == 0)
        SetFree(s, true);
}

bool SectorMap::Allocate(uint32_t limit, uint32_t& sector) {
    for (size_t w = firstWord_; w < freeBits_.size(); ++w) {
        if (freeBits_[w]) {
            firstWord_ = w;
            sector = static_cast<uint32_t>(w * 64 + __builtin_ctzll(freeBits_[w]));
            counts_[sector] = 1;
            SetFree(sector, false);
            return true;
        }
    }
    // No word has a free bit, so later searches start past them until SetFree lowers the index.
    firstWord_ = freeBits_.size();
    if (counts_.size() >= limit)
        return false;
    sector = Size();
    Ref(sector);
    return true;
}

void SectorMap::TrimTrailingFree() {
    size_t n = counts_.size();
    while (n > 0 && counts_[n - 1] == 0)
        --n;
    if (n == counts_.size())
        return;
    counts_.resize(n);
    freeBits_.resize((n + 63) / 64);
    if (n % 64)
        freeBits_.back() &= (uint64_t(1) << (n % 64)) - 1;
    if (firstWord_ > freeBits_.size())
        firstWord_ = freeBits_.size();
}

} // namespace kn::cfb
