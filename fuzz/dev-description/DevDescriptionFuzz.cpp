// Description blocks of deck plug-ins as the device manager reads them: a
// block shorter than its length says is refused, and a text never reaches
// past the block.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/suite/zdevmgr/ZDevMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that the sanitizer sees any read past the end.
    std::vector<uint8_t> block(data, data + size);
    std::string text;
    if (zdev::ReadDescription(block.data(), block.size(), &text)) {
        CHECK(size >= 9 && std::memcmp(block.data(), "PLUG_IN", 7) == 0);
        CHECK(text.size() == (static_cast<size_t>(block[7]) | (static_cast<size_t>(block[8]) << 8)));
        CHECK(text.size() <= size - 9);
        CHECK(std::memcmp(text.data(), block.data() + 9, text.size()) == 0);
    } else {
        CHECK(size < 9 || std::memcmp(block.data(), "PLUG_IN", 7) != 0 ||
              (static_cast<size_t>(block[7]) | (static_cast<size_t>(block[8]) << 8)) > size - 9);
    }
    return 0;
}
