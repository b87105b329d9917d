// Fuzz inputs that become the streams of a compound file: the input is cut
// at each "\n--\n" into at most a given number of parts, and each part is
// written as one stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"

namespace fuzzparts {

inline std::vector<std::string> Split(const uint8_t* data, size_t size, size_t most) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t cut = input.find("\n--\n", at);
        parts.push_back(input.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
        if (cut == std::string::npos || parts.size() == most)
            break;
        at = cut + 4;
    }
    return parts;
}

inline void Put(IStorage* s, const std::string& name, const std::string& bytes) {
    IStream* st = nullptr;
    if (FAILED(s->CreateStream(kn::ToOle(name).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                               &st)))
        return;
    ULONG n = 0;
    st->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &n);
    st->Release();
}

} // namespace fuzzparts
