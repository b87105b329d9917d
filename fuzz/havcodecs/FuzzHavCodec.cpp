/*
 * Drives one encoder and decoder pair in two passes over the same input. First the raw bytes go
 * straight to the decoder, whose result is ignored since damaged data may be refused; then a block
 * built from them is coded and must decode to itself. A broken round trip traps.
 */
#include "fuzz/havcodecs/FuzzHavCodec.h"

#include <cstring>
#include <vector>

#include "converter/engine/base/Errors.h"

namespace havfuzz {

int Run(Encoder encode, Decoder decode, const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const LONG bpp = 1 + data[0] % 3;
    const LONG width = 1 + data[1] % 96;
    const LONG rows = 1 + data[2] % 24;
    const bool delta = data[3] & 1;
    // The remainders keep a block between 1 and 3 * 96 * 24 = 6912 bytes.
    const size_t blockBytes = static_cast<size_t>(bpp * width * rows);
    const uint8_t* rest = data + 4;
    const size_t restBytes = size - 4;

    // The rest as a stream: whatever it holds, the decoder stays inside the
    // stream and the destination.
    std::vector<BYTE> stream(rest, rest + restBytes);
    std::vector<BYTE> destination(blockBytes, 0xab);
    framemill::ErrClear();
    decode(stream.empty() ? nullptr : stream.data(), static_cast<LONG>(stream.size()), destination.data(),
           width, bpp, rows);

    // The rest as a block (repeated to fill it): coded and decoded again.
    if (restBytes == 0)
        return 0;
    std::vector<BYTE> block(blockBytes), previous(blockBytes);
    for (size_t i = 0; i < blockBytes; ++i) {
        block[i] = rest[i % restBytes];
        // Bytes 0 to 6 differ, 7 to 20 match, 21 to 27 differ again, so a delta block has both
        // changed and unchanged runs.
        previous[i] = (i / 7) % 3 == 0 ? static_cast<BYTE>(block[i] ^ 0x5a) : block[i];
    }
    std::vector<BYTE> out(blockBytes + 8192);
    LONG n = encode(block.data(), out.data(), delta ? previous.data() : nullptr, delta, bpp, rows, width);
    if (n == 0)
        return 0;
    if (n < 0 || static_cast<size_t>(n) > blockBytes)
        __builtin_trap();
    // Cut to exactly n bytes, so a sanitizer can see the decoder read past the coded data.
    std::vector<BYTE> coded(out.begin(), out.begin() + n);
    std::vector<BYTE> decoded = delta ? previous : std::vector<BYTE>(blockBytes, 0);
    if (!decode(coded.data(), n, decoded.data(), width, bpp, rows) || decoded != block)
        __builtin_trap();
    return 0;
}

} // namespace havfuzz
