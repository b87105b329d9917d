#pragma once
// The common body of the two codec fuzzers.

#include <cstddef>
#include <cstdint>

#include "platform/base/Types.h"

namespace havfuzz {

using Encoder = LONG (*)(const BYTE*, BYTE*, const BYTE*, bool, LONG, LONG, LONG);
using Decoder = bool (*)(const BYTE*, LONG, BYTE*, LONG, LONG, LONG);

// The first three bytes choose bytes per pixel, width and rows; the rest is
// decoded as a stream into an exactly sized buffer, and is also coded as a
// block (a delta block against a changed copy when the fourth byte is odd)
// whose decoding must give it back.
int Run(Encoder encode, Decoder decode, const uint8_t* data, size_t size);

} // namespace havfuzz
