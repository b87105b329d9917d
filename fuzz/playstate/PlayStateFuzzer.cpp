// Takes the input as the play state block of a work file. A block is taken
// only at the exact size of its header and whole records; what it gives
// always has the whole-range record first, and every other record names a
// file and a range that reads forward.

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "paintapp/playback/PlayPreview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    std::vector<BYTE> block(data, data + size);
    FrbPlayStateHeader header{};
    std::vector<FrbPlaySegment> segments;
    const bool ok = FrbParsePlayState(block.data(), int(block.size()), header, segments);
    if (!ok) {
        CHECK(segments.empty());
        return 0;
    }
    CHECK(size >= 96 && (size - 76) % 20 == 0);
    CHECK(std::memcmp(header.szMagic, "ZFOX", 4) == 0);
    CHECK(!segments.empty() && segments.size() <= (size - 76) / 20);
    CHECK(segments[0].nFirst <= segments[0].nLast);
    for (size_t i = 1; i < segments.size(); ++i)
        CHECK(segments[i].nId > 0 && segments[i].nFirst <= segments[i].nLast);
    return 0;
}
