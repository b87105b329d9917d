// The private data packet of a captured MPEG file: a private_stream_2
// packet with "SEPA", the time code text in 16 bytes and the reel name in
// 50, put before the program end code (which a multiplexer may follow with
// padding up to its last pack); a file without one gets the packet and an
// end code at its end.

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/suite/sepa/Sepa.h"

namespace {

// How far before the end the program end code is looked for: one pack of
// the largest kind and its padding.
constexpr long kTailBytes = 4096;

} // namespace

int fnPutMPEGPrivateData(const char* path, const char* timeCode, const char* reelName) {
    if (!path)
        return 0;
    FILE* f = std::fopen(path, "r+b");
    if (!f)
        return 0;
    unsigned char packet[6 + sepa::kSepaPrivateBytes] = {0, 0, 1, 0xBF, 0, sepa::kSepaPrivateBytes, 'S', 'E', 'P', 'A'};
    if (timeCode)
        std::memcpy(packet + 10, timeCode, strnlen(timeCode, 16));
    if (reelName)
        std::memcpy(packet + 26, reelName, strnlen(reelName, 50));
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = size >= 0;
    // The tail from the last end code on moves behind the packet.
    const long from = size > kTailBytes ? size - kTailBytes : 0;
    std::vector<unsigned char> tail(static_cast<size_t>(ok ? size - from : 0));
    long at = size;
    if (ok && !tail.empty() && std::fseek(f, from, SEEK_SET) == 0 &&
        std::fread(tail.data(), 1, tail.size(), f) == tail.size()) {
        for (size_t i = tail.size() - 4 + 1; i-- > 0;)
            if (tail[i] == 0 && tail[i + 1] == 0 && tail[i + 2] == 1 && tail[i + 3] == 0xB9) {
                at = from + static_cast<long>(i);
                tail.erase(tail.begin(), tail.begin() + static_cast<long>(i));
                break;
            }
    }
    if (at == size)
        tail.assign({0, 0, 1, 0xB9});  // a stream without an end code gets one
    ok = ok && std::fseek(f, at, SEEK_SET) == 0 && std::fwrite(packet, 1, sizeof packet, f) == sizeof packet &&
         (tail.empty() || std::fwrite(tail.data(), 1, tail.size(), f) == tail.size());
    if (std::fclose(f) != 0)
        ok = false;
    return ok ? 1 : 0;
}

int fnGetMPEGPrivateData(const char* path, char* timeCode, char* reelName) {
    if (!path || !timeCode || !reelName)
        return 0;
    timeCode[0] = reelName[0] = '\0';
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    // The packet stands before the end code, which a multiplexer may follow
    // with padding: the same stretch the writer looks in, and the packet.
    constexpr long kSpan = kTailBytes + 6 + sepa::kSepaPrivateBytes;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    const long from = size > kSpan ? size - kSpan : 0;
    std::vector<unsigned char> tail(static_cast<size_t>(size > 0 ? size - from : 0));
    ok = size > 0 && std::fseek(f, from, SEEK_SET) == 0 && std::fread(tail.data(), 1, tail.size(), f) == tail.size();
    std::fclose(f);
    constexpr size_t kPacket = 6 + sepa::kSepaPrivateBytes;
    if (!ok || tail.size() < kPacket)
        return 0;
    static const unsigned char kHead[10] = {0, 0, 1, 0xBF, 0, sepa::kSepaPrivateBytes, 'S', 'E', 'P', 'A'};
    for (size_t i = tail.size() - kPacket + 1; i-- > 0;) {
        if (std::memcmp(tail.data() + i, kHead, sizeof kHead) != 0)
            continue;
        const char* text = reinterpret_cast<const char*>(tail.data() + i + 10);
        const size_t t = strnlen(text, 16), r = strnlen(text + 16, 50);
        std::memcpy(timeCode, text, t);
        timeCode[t] = '\0';
        std::memcpy(reelName, text + 16, r);
        reelName[r] = '\0';
        return 1;
    }
    return 0;
}
