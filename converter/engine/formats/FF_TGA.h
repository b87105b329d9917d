#pragma once
// Truevision TGA images: colour-mapped (types 1 and 9) and true-colour
// (types 2 and 10) images of 8, 15/16, 24 and 32 bits, uncompressed or
// run-length encoded, read and written. A 16-bit file is held as a 15-bit
// image and a 15-bit image is written with depth 16.

#include <string>

#include "converter/engine/formats/FFStill.h"
#include "converter/engine/formats/UniFile.h"

namespace framemill {

// Opens the file, reads and checks the header: an image type other than
// 1, 2, 9 or 10 records (7, 2) "Invalid image format.".
void TGAOpen_(QffImgFile& file, const std::string& fileName);
void TGAInfo(const std::string& fileName, QffInfo& info);
// An unsupported depth records (7, 1); damaged run-length data (7, 3).
void TGALoad_(const std::string& fileName, Qimg& image);
void TGASave_(const std::string& fileName, Qimg& image);
// The writer's run-length choice: 0 off, anything else on.
void TGASetRLE(LONG flag);
// Takes the prepared option of an output's save options.
void TGASetSaveOpts(const QffSaveOpts& options);

} // namespace framemill
