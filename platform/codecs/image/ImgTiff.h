#pragma once
// The libtiff functions the image library exports, under their own names in
// the library's namespace. Errors and warnings that libtiff reports while
// one of these runs are collected and, once libtiff has returned, handed to
// the hooks of ImgLib.h: an error hook that throws ends the call with its
// exception; otherwise the function returns its failure value.

#include <cstdint>

#include "platform/base/Export.h"

namespace libimg {

struct TIFF;

constexpr uint32_t TIFFTAG_SUBFILETYPE = 254;
constexpr uint32_t TIFFTAG_IMAGEWIDTH = 256;
constexpr uint32_t TIFFTAG_IMAGELENGTH = 257;
constexpr uint32_t TIFFTAG_BITSPERSAMPLE = 258;
constexpr uint32_t TIFFTAG_COMPRESSION = 259;
constexpr uint32_t TIFFTAG_PHOTOMETRIC = 262;
constexpr uint32_t TIFFTAG_ORIENTATION = 274;
constexpr uint32_t TIFFTAG_SAMPLESPERPIXEL = 277;
constexpr uint32_t TIFFTAG_ROWSPERSTRIP = 278;
constexpr uint32_t TIFFTAG_PLANARCONFIG = 284;
constexpr uint32_t TIFFTAG_PREDICTOR = 317;
constexpr uint32_t TIFFTAG_COLORMAP = 320;
constexpr uint32_t TIFFTAG_EXTRASAMPLES = 338;

constexpr uint32_t FILETYPE_REDUCEDIMAGE = 1;
constexpr uint16_t EXTRASAMPLE_UNASSALPHA = 2;

constexpr uint16_t COMPRESSION_NONE = 1;
constexpr uint16_t COMPRESSION_LZW = 5;
constexpr uint16_t COMPRESSION_JPEG = 7;
constexpr uint16_t COMPRESSION_PACKBITS = 32773;
constexpr uint16_t COMPRESSION_DEFLATE = 32946;

constexpr uint16_t PHOTOMETRIC_MINISWHITE = 0;
constexpr uint16_t PHOTOMETRIC_MINISBLACK = 1;
constexpr uint16_t PHOTOMETRIC_RGB = 2;
constexpr uint16_t PHOTOMETRIC_PALETTE = 3;
constexpr uint16_t ORIENTATION_TOPLEFT = 1;
constexpr uint16_t PLANARCONFIG_CONTIG = 1;
constexpr uint16_t PREDICTOR_HORIZONTAL = 2;

// Modes "r" and "w" (and the other libtiff modes). Null when the file cannot
// be opened.
KN_EXPORT TIFF* TIFFOpen(const char* name, const char* mode);
// The arguments libtiff takes for the tag: 1 when the tag was read or set.
KN_EXPORT int TIFFGetField(TIFF* tif, uint32_t tag, ...);
KN_EXPORT int TIFFSetField(TIFF* tif, uint32_t tag, ...);
KN_EXPORT int64_t TIFFScanlineSize(TIFF* tif);
// 1 on success, -1 on failure.
KN_EXPORT int TIFFReadScanline(TIFF* tif, void* buffer, uint32_t row, uint16_t sample = 0);
KN_EXPORT int TIFFWriteScanline(TIFF* tif, void* buffer, uint32_t row, uint16_t sample = 0);
// Ends the image being written and starts the next one of the file: 1 on
// success, 0 on failure.
KN_EXPORT int TIFFWriteDirectory(TIFF* tif);
// Flushes a file open for writing and releases the handle (null is ignored).
KN_EXPORT void TIFFClose(TIFF* tif);

} // namespace libimg
