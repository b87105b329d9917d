// Takes the input as the flat block of a paint macro. A block is taken only
// when every record lies inside it and its first record (the last stroke's
// button-up) counts what it holds; a taken block flattens back to the same
// bytes.

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "paintapp/tools/PaintMacro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const std::vector<BYTE> block(data, data + size);
    std::vector<FrbMacroEvent> events;
    if (!CPaintMacro::fnParse(block.data(), block.size(), &events))
        return 0;
    CHECK(!events.empty());
    CHECK(events.front().nKind == FRB_MACRO_UP);
    CHECK(events.front().nTotalEvents == int32_t(events.size()));
    size_t bytes = 0;
    for (const FrbMacroEvent& e : events) {
        CHECK(e.nKind == FRB_MACRO_TOOL || e.nKind == FRB_MACRO_MOVE || e.nKind == FRB_MACRO_DOWN ||
              e.nKind == FRB_MACRO_UP);
        bytes += size_t(e.fnSize());
    }
    CHECK(bytes == size);
    CHECK(CPaintMacro::fnFlatten(events) == block);
    return 0;
}
