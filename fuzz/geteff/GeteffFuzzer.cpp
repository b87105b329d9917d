// Takes the input as a packed GETEFF (a transition stored in a project) and
// unpacks it with an empty catalog: only the bytes given are read, and a
// record that unpacks holds neither curve nor options (its module is not
// in the catalog).

#include <cstdint>
#include <vector>

#include "effects/transitions/CzTxEffect.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> block(data, data + size);
    CzTxEffect fx;
    GETEFF e{};
    if (fx.vxUnpack(&e, block.data(), int(block.size())) == 1)
        CHECK(e.number == -1 && !e.curve && !e.optionData);
    fx.vxClipDelete(&e);
    return 0;
}
