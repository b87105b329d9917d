#pragma once
// Use counts of the sectors (or mini sectors) of a compound file, with the
// free ones found quickly: a bit per sector marks it free, and allocation
// takes the lowest free sector, or a new one at the end.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kn::cfb {

class SectorMap {
public:
    // `size` sectors, all free.
    void Reset(uint32_t size);
    uint32_t Size() const { return static_cast<uint32_t>(counts_.size()); }
    uint32_t Count(uint32_t sector) const { return counts_[sector]; }

    // One more user; a sector beyond the end extends the map (the sectors
    // in between are free).
    void Ref(uint32_t sector);
    void Unref(uint32_t sector);
    // The lowest free sector with one user, or a new sector at the end;
    // false when the map already has `limit` sectors and none is free.
    bool Allocate(uint32_t limit, uint32_t& sector);
    // Drops free sectors at the end.
    void TrimTrailingFree();

private:
    void SetFree(uint32_t sector, bool free);

    std::vector<uint32_t> counts_;
    std::vector<uint64_t> freeBits_; // one bit per sector below Size()
    size_t firstWord_ = 0;           // no free sector in the words before this one
};

} // namespace kn::cfb
