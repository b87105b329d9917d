#pragma once
// A brush's options as a stored block. Brush items of the gallery keep this
// block, so its layout is fixed: 32 bytes, every field little-endian at the
// offset given, written and read field by field.
//
//   0  u16  block size (32)
//   2  u16  version (1)
//   4  i32  tool id
//   8  u16  diameter, 1..200 pixels
//  10  u8   hardness, 0..100 (% of the radius painted at full strength)
//  11  u8   opacity (retouch: strength), 1..100 %
//  12  u16  spacing, 1..200 (% of the diameter between dabs)
//  14  u8   pressure changes the size, 0 or 1
//  15  u8   pressure changes the opacity, 0 or 1
//  16  u32  colour (0x00BBGGRR)
//  20  u8   stroke mode, 0 freehand, 1 line, 2 polyline
//  21  u8   erase, 0 or 1
//  22  u8   alignment of the clone tools (0 every stroke from the source
//           point, 1 the same place of the source, 2 the offset of the first
//           stroke kept), 0..2; 0 for the other tools
//  23  nine reserved bytes, 0
//
// A block is accepted only when it is at least as long as its size field
// says, the size is 32, the version 1 and every field within its range.

#include <cstdint>

#include "platform/base/Export.h"
#include "platform/base/Types.h"

struct PNTOPTIONS {
    uint16_t nSize;
    uint16_t nVersion;
    int32_t nToolId;
    uint16_t nDiameter;
    uint8_t nHardness;
    uint8_t nOpacity;
    uint16_t nSpacing;
    uint8_t bPressureSize;
    uint8_t bPressureOpacity;
    uint32_t crColor;
    uint8_t nStrokeMode;
    uint8_t bErase;
    uint8_t nAlign;
    uint8_t reserved[9];
};
static_assert(sizeof(PNTOPTIONS) == 32, "the stored options block is 32 bytes");

constexpr int PNTOPT_SIZE = 32;
constexpr int PNTOPT_VERSION = 1;
constexpr int PNT_MIN_DIAMETER = 1;
constexpr int PNT_MAX_DIAMETER = 200;

// Writes the block's 32 bytes.
KN_EXPORT void PntWriteOptions(const PNTOPTIONS& opt, BYTE* pOut);
// Reads and checks a block of nLength bytes. 0 (pOut untouched) when it is
// refused.
KN_EXPORT int PntReadOptions(const void* pBlock, int nLength, PNTOPTIONS* pOut);
// Whether every field is within its range.
KN_EXPORT int PntOptionsValid(const PNTOPTIONS& opt);
