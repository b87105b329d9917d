#pragma once
// BAY raw images of a Bayer-pattern sensor: 512 x 144 or 512 x 384 bytes of
// 2 x 2 tiles and a 1,024-byte trailer naming the camera's maker, its mode
// (colour or monochrome) and its shutter speed. Read only.

#include <string>

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"
#include "converter/engine/formats/UniFile.h"

namespace framemill {

struct BayFile {
    LONG Handle = 0;
    BOOL Colour = 0; // three bytes per pixel
    BOOL Supported = 0;
    LONG Width = 0;         // always 512
    LONG Height = 0;        // 144 or 384
    LONG BytesPerPixel = 0; // 3 colour, 1 monochrome, 0 unknown
    BOOL TileOrder = 0;     // always set
    LONGLONG FileSize = 0;
    double Speed = 0;
    std::string Maker; // two letters
};

// Checks size, signature and mode: a size other than 74,752 or 197,632
// bytes, or a trailer without "BAY 2", records (7, 2).
void BayOpen_(BayFile& file, const std::string& fileName);
// An unknown mode records (7, 1).
void BayLoad(const std::string& fileName, Qimg& image);
// The compression name that the information reports for the file.
std::string BayCompressionName(const BayFile& file);

void BayInfo(const std::string& fileName, QffInfo& info);

} // namespace framemill
