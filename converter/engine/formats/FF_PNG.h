#pragma once
// PNG images through the image library's libpng functions, read and written
// through the converter's tracked files. Every colour type and bit depth
// loads: palette images and grey images (grey below 8 bits expanded to
// 8 bits) as 8-bit images, the others as 24 bits (16-bit samples and alpha
// dropped). 8-bit images are written with their palette, the others as RGB.

#include <string>

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"
#include "converter/engine/formats/UniFile.h"
#include "platform/codecs/image/ImgPng.h"

namespace framemill {

struct PngFile {
    LONG Handle = 0;
    libimg::png_structp Read = nullptr;
    libimg::png_infop Info = nullptr;
    DWORD Width = 0;
    DWORD Height = 0;
    LONG Channels = 0;
    LONG BitDepth = 0;
    LONG ColourType = 0;
    LONG Interlace = 0;
    LONG Compression = 0;
    LONG Filter = 0;
};

// Opens and reads the header: a file that does not start with the PNG
// signature records (7, 2), structures that cannot be made (7, 7). Errors
// the library reports end the operation with its message (family 1).
void PNGOpen_(PngFile& file, const std::string& fileName);
void PNGClose_(PngFile& file);
void PNGLoad(const std::string& fileName, Qimg& image);
void PNGSave(const std::string& fileName, Qimg& image);
// Clamps the compression level of later saves to 0 to 9 (the unset mark
// leaves it) and returns the level in force; 6 before any call.
LONG PNGSetOptions(LONG level);

void PNGInfo(const std::string& fileName, QffInfo& info);
// Takes the prepared level of an output's save options.
void PNGSetSaveOpts(const QffSaveOpts& options);

} // namespace framemill
