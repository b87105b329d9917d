// Decodes the input as a tile image. A tile that decodes must have a size
// within the engine's limits and exactly three bytes a pixel; a damaged one
// must be refused without touching memory outside the input.

#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "platform/suite/zur/ZurInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zur::Tile tile;
    if (zur::DecodeTile(data, size, tile)) {
        CHECK(tile.nWidth >= 1 && tile.nWidth <= ZUR_TILE_MAX_SIZE);
        CHECK(tile.nHeight >= 1 && tile.nHeight <= ZUR_TILE_MAX_SIZE);
        CHECK(tile.pixels.size() == static_cast<size_t>(tile.nWidth) * tile.nHeight * 3);
        // The pixels came from the input: it holds at least one byte each.
        CHECK(size >= static_cast<size_t>(tile.nWidth) * tile.nHeight);
    }
    return 0;
}
