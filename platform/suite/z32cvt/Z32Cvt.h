#pragma once
// The picture converter: image buffers (z32base) and device-independent
// bitmaps turned into one another and between pixel types, with one colour
// quantiser for every conversion to 8 bits with an optimised palette.
//
// Buffer types (the data-type codes of the image-file library):
//   2  24 bits, red, green, blue           (a 24-bit buffer)
//   4  8-bit indices into a palette         (an 8-bit buffer and an HPALETTE)
//   16 16-bit 5-5-5 words, red in the high bits, little-endian (a 16-bit buffer)
//   32 8-bit grey levels                    (an 8-bit buffer)
//
// Bitmaps are packed: a BITMAPINFOHEADER, its colour table, then the rows
// bottom row first, blue, green, red, each padded to 4 bytes. The converter
// reads 1, 4, 8, 16, 24 and 32 bits (uncompressed or with bit fields, bottom
// up or top down) and writes 8 bits with a 256-entry colour table, 16 bits
// (5-5-5) and 24 bits.
//
// Failures return 0 and are recorded in the suite's error record (module
// 17910): 1001 out of memory, 3200 a bad argument, 4020 a damaged bitmap,
// 4030 a type or method the converter has no conversion for.

#include <cstddef>
#include <vector>

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/suite/z32base/Buf32.h"

#define CVT32_TYPE_RGB24 2
#define CVT32_TYPE_INDEX8 4
#define CVT32_TYPE_RGB16 16
#define CVT32_TYPE_GRAY8 32

// Largest bitmap side and pixel count the converter takes: sizes from a
// damaged bitmap fail instead of asking for a huge block.
#define CVT32_MAX_SIDE 32768
#define CVT32_MAX_PIXELS (1u << 28)

// Flags of the options record.
#define CVT32_OPT_EXACT 0x04    // a picture of no more colours than asked keeps them exactly
#define CVT32_OPT_REFINE 0x08   // the palette is refined by passes over the colour histogram
#define CVT32_OPT_WEIGHTED 0x10 // nearest colours by eye-weighted distance (green counts most)

// Options of the conversions to 8 bits (cvt32GetDefOptions gives a type's
// defaults). The record is six 32-bit values.
typedef struct tagCVT32OPTIONS {
    DWORD cbSize;    // 24
    DWORD dwFlags;   // CVT32_OPT_*
    DWORD dwSrcType; // type of the pixels the palette is made for (2)
    DWORD dwDither;  // 0 nearest colour, 1 error diffusion
    DWORD dwColours; // entries of the palette to make, 2 to 256
    DWORD dwReserved;
} CVT32OPTIONS, *LPCVT32OPTIONS;
static_assert(sizeof(CVT32OPTIONS) == 24, "CVT32OPTIONS is six 32-bit values");

// Palette methods of cvt32BufType for a target of type 4.
#define CVT32_PAL_UNIFORM 1   // the fixed 6 x 6 x 6 colour cube (216 entries)
#define CVT32_PAL_OPTIMISED 2 // a palette made for the picture
#define CVT32_PAL_GIVEN 3     // the palette passed as hSrcPalette, pixels mapped to it

// Methods of cvt32DIBToDIBOpt.
#define CVT32_DIB_TO_8BIT_OPT 4 // 8 bits with a palette made for the picture

// The default options of a target type (every type has the same: flags
// exact, refine and weighted, source type 2, no dithering, 256 colours).
// Returns 1, 0 for a null record.
KN_EXTERN_C int cvt32GetDefOptions(int nType, LPCVT32OPTIONS pOptions);

// Width, height and buffer type of a packed bitmap (24 for 16, 24 and 32
// bits: type 2; 8 bits or less with a grey ramp: type 32; else type 4).
// Each out pointer may be null. 1, or 0 for a bitmap the converter cannot
// read.
KN_EXTERN_C int cvt32GetDIBPtrInfo(const void* pDib, int* pnWidth, int* pnHeight, int* pnType);

// The pixels of a packed bitmap into a buffer of its type (see
// cvt32GetDIBPtrInfo). When *phBuf is a buffer of the bitmap's size and of
// that type's depth it is filled; when it is null a new buffer is made (the
// caller frees it). *pnType (optional) receives the type; *phPalette
// (optional) a new palette of the colour table for type 4 (null for other
// types), which the caller deletes.
KN_EXTERN_C int cvt32DIBPtrToBuf(const void* pDib, HBUF32* phBuf, int* pnType, HPALETTE* phPalette);

// A buffer of type nType as a new packed bitmap in movable memory (the
// caller frees it): type 2 as 24 bits, 16 as 16 bits, 32 as 8 bits with a
// grey ramp, 4 as 8 bits with the colours of hPalette (required). 8-bit
// bitmaps carry 256 table entries (entries past the palette are black).
KN_EXTERN_C int cvt32BufToDIB(HBUF32 hBuf, int nType, HPALETTE hPalette, HGLOBAL* phDib);

// Converts buffer hSrc of type nSrcType (with hSrcPalette for type 4) to
// type nDstType. *phDst is filled when it is a buffer of the source's size
// and the target's depth, made new when it is null (the caller frees it).
// For a target of type 4, nPalMethod (CVT32_PAL_*) says how the palette is
// made, pOptions (null: the defaults) how it is made for the picture, and
// the new palette goes to *phPalette, which the caller deletes (with a null
// phPalette the target's palette is not kept). nDither 1 diffuses the error
// to the neighbours for targets of types 4 and 16. The two last arguments
// are reserved, 0.
KN_EXTERN_C int cvt32BufType(int nPalMethod, int nDither, int nSrcType, int nDstType, HBUF32 hSrc, HBUF32* phDst,
                             const CVT32OPTIONS* pOptions, HPALETTE hSrcPalette, HPALETTE* phPalette,
                             int nReserved1, int nReserved2);

// A packed bitmap in movable memory converted by method nMethod into a new
// one in *phResult (the caller frees it). Method 4: 8 bits with a
// 256-entry colour table made for the picture (pOptions, null: the
// defaults). nReserved is 0.
KN_EXTERN_C int cvt32DIBToDIBOpt(HGLOBAL hDib, HGLOBAL* phResult, int nMethod, const CVT32OPTIONS* pOptions,
                                 int nReserved);

namespace z32cvt {

// A colour of the quantiser, red, green, blue.
struct Rgb {
    BYTE r, g, b;
};

// The quantiser: a palette of at most nColours entries for width x height
// 24-bit pixels (red, green, blue, rows packed), and the picture mapped to
// it as one index a pixel. False when memory is short.
KN_EXPORT bool Quantise(const BYTE* rgb, size_t pixelCount, int width, const CVT32OPTIONS& options,
                        Rgb* palette, int* paletteCount, BYTE* indices);

// The pixels of a packed bitmap as packed 24-bit rows, red, green, blue,
// top row first. blockSize is the bytes readable at pDib (0: unknown, the
// bitmap's own sizes are trusted). False (error recorded) for a bitmap the
// converter cannot read.
KN_EXPORT bool DibToRgb(const void* pDib, size_t blockSize, int* width, int* height, std::vector<BYTE>* rgb);

} // namespace z32cvt
