#pragma once
// ZSoft PCX images: run-length encoded 8-bit images with a 256-colour
// palette (one plane) and 24-bit images (three planes), read and written.

#include <string>

#include "converter/engine/formats/FFStill.h"
#include "converter/engine/formats/UniFile.h"

namespace framemill {

// A manufacturer byte other than 10 records (7, 2).
void PCXOpen_(QffImgFile& file, const std::string& fileName);
void PCXInfo(const std::string& fileName, QffInfo& info);
// An unsupported file records (7, 1); damaged data (7, 3).
void PCXLoad_(const std::string& fileName, Qimg& image);
// Writes 8-bit and 24-bit images; other depths are written as 24 bits.
void PCXSave_(const std::string& fileName, Qimg& image);

// The encoder of one row: a run of 2 to 63 equal bytes is 192 + count and
// the value, a single byte below 192 itself, a single byte of 192 or more
// 193 and the byte. The output needs room for twice the input.
LONG PCXEncode(const BYTE* source, LONG count, BYTE* out);

} // namespace framemill
