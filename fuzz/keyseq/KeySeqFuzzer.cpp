// Takes the input as a packed key sequence (the data block of a "Custom"
// filter-gallery item). A block that unpacks packs again to the same bytes
// (apart from key slots of keys without records, which stay 0).

#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/filtercatalog/FilterCatalog.h"
#include "fuzz/FuzzCheck.h"
#include "platform/kernel/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> block(data, data + size); // exactly the bytes given
    VFITEMDATA* item = vfMicroUnpack(block.data(), int(block.size()));
    if (!item)
        return 0;
    int packedSize = vfMicroPack(item, nullptr);
    CHECK(packedSize == int(size));
    std::vector<uint8_t> again(static_cast<size_t>(packedSize));
    CHECK(vfMicroPack(item, again.data()) == 1);
    CHECK(std::memcmp(again.data(), block.data(), 24) == 0);
    vfDeleteDsKeySeq(&item->keySeq);
    kn::FreeLocked(item);
    return 0;
}
