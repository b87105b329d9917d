#pragma once
// TIFF images through the image library's libtiff functions: 8-bit samples,
// uncompressed or compressed by LZW, JPEG, PackBits or Deflate, read by scan
// lines (grey, palette, RGB and RGBA) and written as 8-bit palette or 24-bit
// RGB images.

#include <string>

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"
#include "converter/engine/formats/UniFile.h"
#include "platform/codecs/image/ImgTiff.h"

namespace framemill {

struct TifFile {
    libimg::TIFF* Handle = nullptr;
    DWORD Height = 0;
    DWORD Width = 0;
    LONGLONG ScanlineSize = 0;
    WORD BitsPerSample = 0;
    WORD BytesPerPixel = 0; // scan-line size div width
    WORD Compression = 0;
    WORD Photometric = 0;
    BOOL Supported = 0;
};

// Installs the hooks and opens for reading: a file the library cannot open
// records (7, 8). Supported: 8 bits per sample, compression 1, 5, 7, 32773
// or 32946.
void TIFOpen_(TifFile& file, const std::string& fileName);
// Opens for writing: failure records (7, 11).
void TIFCreate_(libimg::TIFF*& handle, const std::string& fileName);
void TIFClose_(TifFile& file);
// 16 when any of the first count entries of the colour map is 256 or more.
LONG checkpal_(LONG count, const WORD* red, const WORD* green, const WORD* blue);
// Unsupported files record (7, 1), a failed scan-line read (7, 3).
void TIFLoad(const std::string& fileName, Qimg& image);
// Writes 8-bit images with a colour map and others as 24-bit RGB; a failed
// scan-line write records (7, 5).
void TIFSave(const std::string& fileName, Qimg& image);
// The compression of later saves: 1, 5, 7, 32773 or 32946; any other code
// writes uncompressed files.
void TIFSetOptions(LONG code);
// The name of a compression code ("" for codes without one).
std::string TIFCompressionName(LONG code);

void TIFInfo(const std::string& fileName, QffInfo& info);
// Takes the prepared compression code of an output's save options.
void TIFSetSaveOpts(const QffSaveOpts& options);

} // namespace framemill
