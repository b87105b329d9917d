#pragma once
// Zur, the gradient and texture engine that every style carries. Its option
// records live inside the style records of documents, so their sizes and
// layouts below are stored format: every field is a little-endian 32-bit
// value at the offset given, and a record of zeros is always a valid record
// that means "the default" (an all-zero record is what a new style holds).
//
// Gradient option record, GradOption (2128 bytes):
//
//   offset  field          meaning
//   0       dwVersion      layout version; 0 is the layout described here
//   4       dwReserved1    0 (callers clear it after asking for defaults)
//   8       nKind          0 linear, 1 radial, 2 conical, 3 square
//   12      nAngle         direction in tenths of a degree, 0..3599; 0 runs
//                          left to right, 900 top to bottom (y grows down)
//   16      nCenterX       centre, per mille of the half width from the
//                          middle: -1000 left edge, 0 middle, 1000 right edge
//   20      dwReserved2    0 (callers clear it after asking for defaults)
//   24      nCenterY       the same for the height
//   28      nRepeat        repetitions 0..99; 0 and 1 both mean once
//   32      nFlags         ZUR_GRAD_MIRROR: every other repetition runs back
//   36      nStopNo        colour stops in use, 0..256; 0 gives the default
//                          ramp, white at 0 to black at 1000
//   40      (24 bytes)     reserved, 0
//   64      stops[256]     8 bytes each: colour (red in bits 0-7, green 8-15,
//                          blue 16-23, bits 24-31 0) and position 0..1000,
//                          positions never decreasing; unused stops are 0
//   2112    (16 bytes)     reserved, 0
//
// Geometry of a gradient over a target of W x H pixels, pixel centres at
// (x + 0.5, y + 0.5); the centre c is (W/2 (1 + nCenterX/1000),
// H/2 (1 + nCenterY/1000)) and u the direction of nAngle:
//   linear   t = (p - c).u / L + 0.5, L = |W cos| + |H sin|: 0 on one side
//            of the target, 1 on the other; beyond them the end colours
//   radial   t = |p - c| / (distance from c to its farthest corner)
//   conical  t = the angle of p - c from u, clockwise, as a part of a turn
//   square   t = the larger of the offsets along u and across it, over the
//            largest such value at a corner
// With n repetitions t becomes frac(n t) (its last end stays 1), reversed in
// every odd repetition when mirrored; the colour is the ramp's at t x 1000:
// the first stop's colour before it, the last's after it, and a straight
// blend of the two neighbouring stops between them.
//
// Texture option record, TextureOption (2124 bytes):
//
//   0       dwVersion      layout version; 0 is the layout described here
//   4       dwReserved1    0
//   8       nScale         size of a tile pixel in percent, 10..1000; 0 means
//                          100
//   12      nOffsetX       where the tile grid starts, in target pixels
//   16      nOffsetY
//   20      dwReserved2    0
//   24      nBlendMode     ZUR_BLEND_NONE tile as it is, ZUR_BLEND_MIX the
//                          tile mixed with the tint, ZUR_BLEND_MULTIPLY the
//                          tile multiplied by the tint
//   28      nBlendPercent  strength of the blend, 0..100
//   32      crTint         tint colour (bits 24-31 0)
//   36      (28 bytes)     reserved, 0
//   64      szTile[1024]   the tile image: a file path (a stored path is
//                          mapped to a native one), NUL-terminated, the bytes
//                          after the terminator 0; empty for the built-in
//                          tile, a 16 x 16 checkerboard of 8 x 8 squares of
//                          light and dark grey. Tile files are binary PPM
//                          (P6) or PGM (P5) images of depth 255 up to
//                          4096 x 4096
//   1088    (1036 bytes)   reserved, 0
//
// Colour ramp of a line or an extrude shadow: a GradOption followed by the
// style's 4-byte apply mode (2132 bytes together); the engine reads only the
// GradOption and turns it into a colour table of 1028 bytes: bytes 0-3 hold
// the number of entries (256), then entry i (0..255, the ramp at i/255)
// takes bytes 4 + 4i .. 7 + 4i: a 0 byte, then red, green and blue. Seen
// from the address 4 bytes into the table, the colour of index i is the
// three bytes at 4i + 1, 4i + 2 and 4i + 3.
//
// Verification normalises a record in place: a record of another version
// becomes the default record; reserved bytes, unused stops and the bytes
// after a tile path's terminator become 0; every field is brought into its
// range (angles taken modulo a turn, positions made non-decreasing). Derived
// records are verified too, so equal inputs give byte-identical results.

#include <cstddef>

#include "platform/base/Color.h"
#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/suite/z32base/Buf32.h"

constexpr DWORD ZUR_GRAD_VERSION = 0;
constexpr DWORD ZUR_TEXTURE_VERSION = 0;
constexpr int ZUR_MAX_STOPS = 256;

// Gradient kinds.
constexpr int ZUR_GRAD_LINEAR = 0;
constexpr int ZUR_GRAD_RADIAL = 1;
constexpr int ZUR_GRAD_CONICAL = 2;
constexpr int ZUR_GRAD_SQUARE = 3;
// Gradient flags.
constexpr int ZUR_GRAD_MIRROR = 1;

// Texture blend modes.
constexpr int ZUR_BLEND_NONE = 0;
constexpr int ZUR_BLEND_MIX = 1;
constexpr int ZUR_BLEND_MULTIPLY = 2;

constexpr int ZUR_TILE_PATH_SIZE = 1024;
constexpr int ZUR_TILE_MAX_SIZE = 4096;

// Size of a colour table and the number of its entries.
constexpr int ZUR_COLOR_TABLE_SIZE = 1028;
constexpr int ZUR_COLOR_TABLE_ENTRIES = 256;

// The code of zurGetGradOption and zurGetTextureOption that asks for the
// default record.
constexpr int ZUR_OPTION_DEFAULT = -3;

struct ZurColorStop {
    COLORREF crColor = 0;
    INT nPos = 0; // 0..1000
};

struct alignas(4) GradOption {
    DWORD dwVersion = 0;
    DWORD dwReserved1 = 0;
    INT nKind = 0;
    INT nAngle = 0;
    INT nCenterX = 0;
    DWORD dwReserved2 = 0;
    INT nCenterY = 0;
    INT nRepeat = 0;
    INT nFlags = 0;
    INT nStopNo = 0;
    BYTE byReserved[24] = {};
    ZurColorStop stops[ZUR_MAX_STOPS] = {};
    BYTE byTail[16] = {};
};

struct alignas(4) TextureOption {
    DWORD dwVersion = 0;
    DWORD dwReserved1 = 0;
    INT nScale = 0;
    INT nOffsetX = 0;
    INT nOffsetY = 0;
    DWORD dwReserved2 = 0;
    INT nBlendMode = 0;
    INT nBlendPercent = 0;
    COLORREF crTint = 0;
    BYTE byReserved[28] = {};
    char szTile[ZUR_TILE_PATH_SIZE] = {};
    BYTE byTail[1036] = {};
};

static_assert(sizeof(ZurColorStop) == 8);
static_assert(sizeof(GradOption) == 2128 && offsetof(GradOption, nKind) == 8 &&
              offsetof(GradOption, nAngle) == 12 && offsetof(GradOption, nCenterX) == 16 &&
              offsetof(GradOption, dwReserved2) == 20 && offsetof(GradOption, nCenterY) == 24 &&
              offsetof(GradOption, nRepeat) == 28 && offsetof(GradOption, nFlags) == 32 &&
              offsetof(GradOption, nStopNo) == 36 && offsetof(GradOption, stops) == 64 &&
              offsetof(GradOption, byTail) == 2112);
static_assert(sizeof(TextureOption) == 2124 && offsetof(TextureOption, nScale) == 8 &&
              offsetof(TextureOption, nOffsetX) == 12 && offsetof(TextureOption, nOffsetY) == 16 &&
              offsetof(TextureOption, dwReserved2) == 20 && offsetof(TextureOption, nBlendMode) == 24 &&
              offsetof(TextureOption, nBlendPercent) == 28 && offsetof(TextureOption, crTint) == 32 &&
              offsetof(TextureOption, szTile) == 64 && offsetof(TextureOption, byTail) == 1088);

// The request of zurGradEngine and zurTextureEngine: fill a 24-bit buffer
// with the colours of an option record. Fields not named are 0.
struct ZurFillRequest {
    INT nReserved1 = 0;
    HBUF32 hBuf = nullptr; // the 24-bit buffer to fill, whole
    INT nReserved3 = 0;
    INT nReserved4 = 0;
    const void* pOption = nullptr; // a GradOption or a TextureOption
    INT nWidth = 0;                // the buffer's width,
    INT nStride = 0;               // bytes per row (3 x width),
    INT nBytesPerPixel = 0;        // bytes per pixel (3)
    INT nHeight = 0;               // and height
    INT nQualityLevel = 0;         // 10 at high quality, else 0
    INT nQuality = 0;              // the render quality flag
    INT nOne = 0;                  // 1
    INT nReserved13 = 0;
    INT nReserved14 = 0;
};

// Normalise a record in place (see above). 1 when it was valid as given, 0
// when something had to change.
KN_EXTERN_C int zurVerifyGradOption(GradOption* pOption);
KN_EXTERN_C int zurVerifyTextureOption(TextureOption* pOption);

// The record at position k of the range lo..hi between the records a (at lo)
// and b (at hi), written to pDst, which may be a or b. Positions at or
// beyond the ends give verified copies of the ends. Between them the kind,
// flags, blend mode and tile are a's; the numbers are interpolated, angles
// the shorter way round; ramps of the same number of stops blend stop by
// stop, others at the stop positions of the one with more stops. 1 on
// success, 0 on a null record.
KN_EXTERN_C int zurDeriveGradOption(const GradOption* pA, const GradOption* pB, GradOption* pDst, int nLo,
                                    int nHi, int k);
KN_EXTERN_C int zurDeriveTextureOption(const TextureOption* pA, const TextureOption* pB, TextureOption* pDst,
                                       int nLo, int nHi, int k);

// Fill the request's buffer with the gradient or texture. 1 on success; 0
// on a bad request (no buffer, not 24 bits, a size that does not match the
// buffer's) or an unreadable tile, with the error record set (module
// ZUR_MODULE). The quality fields are accepted; every pixel is computed
// exactly at any quality.
KN_EXTERN_C int zurGradEngine(const ZurFillRequest* pRequest);
KN_EXTERN_C int zurTextureEngine(const ZurFillRequest* pRequest);

// The colour table of a ramp (see above) into pTable, ZUR_COLOR_TABLE_SIZE
// bytes. 1 on success, 0 on a null argument.
KN_EXTERN_C int zurDeriveColorTable(const GradOption* pOption, void* pTable);

// A record from the option store of a plug-in: with ZUR_OPTION_DEFAULT the
// default record (all zero). pszPluginPath names the plug-in whose options
// are asked for; the defaults do not depend on it and it may be null. 1 on
// success, 0 for a null record or another code (record untouched).
KN_EXTERN_C int zurGetGradOption(const char* pszPluginPath, GradOption* pOption, int nCode);
KN_EXTERN_C int zurGetTextureOption(const char* pszPluginPath, TextureOption* pOption, int nCode);

// Error record entries of the engine.
constexpr int ZUR_MODULE = 19400;
constexpr int ZUR_ERR_ARGUMENT = 3200;
constexpr int ZUR_ERR_MEMORY = 1001;
constexpr int ZUR_ERR_TILE = 4004;
