#pragma once
// A host that answers the render source from a script: items on tracks
// over time ranges, their properties, and frames whose pixels tell which
// item and frame they show. Every call is logged.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/playback/rendersource/RenderSource.h"

namespace rstest {

struct Item {
    int id = 0;
    int track = 0; // 0: the whole-frame item
    int start = 0, end = 1000;
    int width = 8, height = 6, bits = 24;
    int fieldOrder = 0;
    std::map<int, int> props; // extra properties (1 correction, 3 motion ...)
    uint8_t base = 0;         // pixel value: base + frame number (frame sources)
    bool rowValues = false;   // pixel value: the bottom-up row number
    int visible = 1;          // motion geometry answer
    int rect[4] = {0, 0, 0, 0};
};

class ScriptedHost {
public:
    ScriptedHost();
    ~ScriptedHost();
    void Add(const Item& item) { items.push_back(item); }
    Item* Find(int id);
    // The log since the last call.
    std::vector<std::string> Take();
    int Count(const std::string& prefix) const;

    std::vector<Item> items;
    std::vector<std::string> log;
    // Operation 10: a prepared frame and its track count (none when empty).
    std::vector<uint8_t> prepared;
    int preparedTracks = 0;
    int preparedResult = 1;
    int directAnswer = 1; // operation 8
    DSAPIENTRYFORRENDER api{};
    // Frames handed out (kept until the host ends).
    std::vector<std::vector<uint8_t>> frames;
};

ScriptedHost& Current();

std::vector<uint8_t> MakeFrame(int width, int height, int bits, uint8_t fill);
inline BITMAPINFOHEADER* Header(std::vector<uint8_t>& f) {
    return reinterpret_cast<BITMAPINFOHEADER*>(f.data());
}
// Byte (x, row) of a 24-bit frame, row bottom-up.
uint8_t Pixel(const BITMAPINFOHEADER* f, int x, int row, int byte = 0);

} // namespace rstest
