#pragma once
// Windows BMP images (device-independent bitmaps) of 8 bits with a palette,
// uncompressed or RLE8, and of 16 (held as 15) and 24 bits, read and
// written; files with the old 12-byte header are read too.

#include <string>

#include "converter/engine/formats/FFStill.h"
#include "converter/engine/formats/UniFile.h"

namespace framemill {

// A file that does not begin with "BM" records (7, 2).
void DIBOpen_(QffImgFile& file, const std::string& fileName);
void DIBInfo(const std::string& fileName, QffInfo& info);
// An unsupported file records (7, 1); damaged RLE8 data (7, 3).
void DIBLoad_(const std::string& fileName, Qimg& image);
void DIBSave_(const std::string& fileName, Qimg& image);

} // namespace framemill
