/*
 * Runs the HVDCFast encoder and its decoder through the shared codec check.
 */
#include "converter/engine/image/HavCodec.h"
#include "fuzz/havcodecs/FuzzHavCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return havfuzz::Run(framemill::HVDCFast, framemill::HVDCFastDecode, data, size);
}
