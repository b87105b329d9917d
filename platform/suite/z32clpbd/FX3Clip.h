#pragma once
// The suite's image clip format: one selection (a 24-bit image, its
// selection record with an 8-bit mask, a transparency, the size of the frame
// it came from and a background colour) on the clipboard, readable by every
// program of the suite. Beside it the clip offers CF_DIB, the image merged
// over the background through the mask, so that other programs paste a
// picture.
//
// The clip's bytes, all little-endian: the header below, then the image's
// rows (imageHeight rows of imageWidth x 3 bytes, red, green, blue, top row
// first, no padding), then, when hasMask is set, the mask's rows (height
// rows of width bytes, top row first).

#include <cstddef>
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/base/Geometry.h"
#include "platform/user/UserTypes.h"

// The selection record: where the selection lies and its mask.
struct Z32SELREC {
    int32_t x = 0; // the mask's top-left in layer coordinates
    int32_t y = 0;
    int32_t width = 0; // the mask's size
    int32_t height = 0;
    BYTE* pMask = nullptr; // width x height bytes, top row first; null: no mask
    int32_t nShape = 0;    // the shape kind of the selection
    int32_t nOwn = 0;      // the selection library's own word
    RECT rcBounds{};
    RECT rcRepaint{};
};

constexpr uint32_t Z32FX3_MAGIC = 0x43335846u; // "FX3C"
constexpr uint32_t Z32FX3_VERSION = 1;

// The clip's header as it is stored.
struct Z32FX3HEADER {
    uint32_t magic;
    uint32_t version;
    int32_t imageWidth;
    int32_t imageHeight;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t hasMask;
    int32_t shape;
    int32_t own;
    int32_t bounds[4];  // left, top, right, bottom
    int32_t repaint[4];
    int32_t transparency;
    int32_t frameWidth;
    int32_t frameHeight;
    uint32_t background; // 0x00BBGGRR
};
static_assert(sizeof(Z32FX3HEADER) == 92 && offsetof(Z32FX3HEADER, bounds) == 44 &&
                  offsetof(Z32FX3HEADER, transparency) == 76 && offsetof(Z32FX3HEADER, background) == 88,
              "the clip header is 92 bytes");

// Largest side of a clip's image or mask.
constexpr int32_t Z32FX3_MAX_SIDE = 32768;

// Registers the clip format by its name ("Quarro_FX3_Clip") once; its number.
KN_EXTERN_C UINT z32RegisterFX3CBFormat();
// Nonzero while the clipboard holds a clip of the format.
KN_EXTERN_C BOOL z32IsFX3CBFormatAvailable();
// Empties the clipboard (opened for hwndOwner) and puts the clip on it, with
// CF_DIB beside it. pImage holds nImageWidth x nImageHeight pixels of the
// selection's image (red, green, blue, top row first). 0 on failure (bad
// contents, a clipboard that cannot be opened), with the reason recorded.
KN_EXTERN_C int z32SetFX3CBData(HWND hwndOwner, const BYTE* pImage, int nImageWidth, int nImageHeight,
                                const Z32SELREC* pRec, int nTransparency, int nFrameWidth, int nFrameHeight,
                                COLORREF crBackground);
// Reads the clip on the clipboard into a new selection. The record's mask
// (when the clip has one) and, when ppImage is given, the image are new
// blocks of z32FX3Alloc that the caller frees with z32FX3Free; the image's
// size goes to *pnImageWidth and *pnImageHeight. Any out pointer but pRec
// may be null. 0 on failure (no clip, a damaged one), with the reason
// recorded and nothing handed out.
KN_EXTERN_C int z32GetFX3CBData(HWND hwndOwner, BYTE** ppImage, int* pnImageWidth, int* pnImageHeight,
                                Z32SELREC* pRec, int* pnTransparency);
// The frame size and background colour of the clip on the clipboard; 0 when
// there is none. Any pointer may be null.
KN_EXTERN_C int z32GetFX3CBFrame(int* pnFrameWidth, int* pnFrameHeight, COLORREF* pcrBackground);
KN_EXTERN_C void* z32FX3Alloc(size_t nBytes);
KN_EXTERN_C void z32FX3Free(void* pBlock);

namespace kn::fx3 {
// The clip's bytes for these contents, a new block of z32FX3Alloc; false
// when they are not valid.
KN_EXPORT bool Encode(const BYTE* pImage, int nImageWidth, int nImageHeight, const Z32SELREC& rec,
                      int nTransparency, int nFrameWidth, int nFrameHeight, COLORREF crBackground,
                      BYTE** ppOut, size_t* pnSize);
// The header of a clip's bytes, checked against its size; false when the
// bytes are not a whole clip of this version.
KN_EXPORT bool ReadHeader(const BYTE* pData, size_t nSize, Z32FX3HEADER* pHeader);
} // namespace kn::fx3
