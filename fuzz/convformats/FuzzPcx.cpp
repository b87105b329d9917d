/*
 * Runs the shared still-image round trip on PCX input.
 */
#include "fuzz/convformats/FuzzConvFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return convfuzz::RunStill(data, size, "pcx");
}
