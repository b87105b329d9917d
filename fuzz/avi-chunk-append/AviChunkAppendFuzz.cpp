// Damaged capture files handed to the chunk writer that appends the reel
// name and time code: it either refuses and leaves the file as it was, or
// writes the chunks into a last RIFF whose size then covers them.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/plugins/dshowcap/AviChunks.h"
#include "fuzz/FuzzCheck.h"

namespace {

const std::string& FuzzFile() {
    static const std::string name = "/tmp/fuzz_avichunks_" + std::to_string(getpid()) + ".avi";
    return name;
}

std::vector<uint8_t> ReadBack() {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(FuzzFile().c_str(), "rb")) {
        uint8_t buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    FILE* f = std::fopen(FuzzFile().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // The first byte picks which texts are given.
    const int texts = size ? data[0] & 3 : 3;
    const bool ok = dshowcap::AppendAviChunks(FuzzFile().c_str(), texts & 1 ? "Reel" : nullptr,
                                             texts & 2 ? "00:00:01:00" : nullptr);
    std::vector<uint8_t> after = ReadBack();
    if (!ok) {
        CHECK(after.size() == size && (size == 0 || std::memcmp(after.data(), data, size) == 0));
    } else {
        CHECK(after.size() >= 12 && std::memcmp(after.data(), "RIFF", 4) == 0);
    }
    std::remove(FuzzFile().c_str());
    return 0;
}
