/*
 * Converts brush options between the struct and the stored block, one field at a time through byte
 * helpers, so the machine's own byte order plays no part. Reading checks the header first, then
 * the field ranges, and only then hands over the result.
 */
#include "platform/suite/zfcpntbs/PntOptions.h"

#include <cstring>

namespace {
// Low byte first: 300 is stored as 44, 1.
void put16(BYTE* p, unsigned v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}
void put32(BYTE* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (8 * i));
}
unsigned get16(const BYTE* p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}
uint32_t get32(const BYTE* p) {
    // Each byte is widened before its shift, because p[3] << 24 in a signed int could overflow.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

void PntWriteOptions(const PNTOPTIONS& o, BYTE* p) {
    // This also clears the reserved bytes; they, the size and the version are not taken from o.
    std::memset(p, 0, PNTOPT_SIZE);
    put16(p + 0, PNTOPT_SIZE);
    put16(p + 2, PNTOPT_VERSION);
    put32(p + 4, uint32_t(o.nToolId));
    put16(p + 8, o.nDiameter);
    p[10] = o.nHardness;
    p[11] = o.nOpacity;
    put16(p + 12, o.nSpacing);
    p[14] = o.bPressureSize;
    p[15] = o.bPressureOpacity;
    put32(p + 16, o.crColor);
    p[20] = o.nStrokeMode;
    p[21] = o.bErase;
    p[22] = o.nAlign;
}

// Size, version and tool id are not looked at here; PntReadOptions tests the first two itself.
int PntOptionsValid(const PNTOPTIONS& o) {
    if (o.nDiameter < PNT_MIN_DIAMETER || o.nDiameter > PNT_MAX_DIAMETER || o.nHardness > 100 ||
        o.nOpacity < 1 || o.nOpacity > 100 || o.nSpacing < 1 || o.nSpacing > 200 || o.bPressureSize > 1 ||
        o.bPressureOpacity > 1 || (o.crColor >> 24) != 0 || o.nStrokeMode > 2 || o.bErase > 1 || o.nAlign > 2)
        return 0;
    for (uint8_t r : o.reserved)
        if (r)
            return 0;
    return 1;
}

int PntReadOptions(const void* pBlock, int nLength, PNTOPTIONS* pOut) {
    // The size and version take four bytes, so a shorter block must be refused before either is
    // read.
    if (!pBlock || !pOut || nLength < 4)
        return 0;
    const BYTE* p = static_cast<const BYTE*>(pBlock);
    const unsigned size = get16(p);
    if (size != PNTOPT_SIZE || unsigned(nLength) < size || get16(p + 2) != PNTOPT_VERSION)
        return 0;
    // Decoding goes into a local, so a block that fails the range check never reaches pOut.
    PNTOPTIONS o{};
    o.nSize = uint16_t(size);
    o.nVersion = PNTOPT_VERSION;
    o.nToolId = int32_t(get32(p + 4));
    o.nDiameter = uint16_t(get16(p + 8));
    o.nHardness = p[10];
    o.nOpacity = p[11];
    o.nSpacing = uint16_t(get16(p + 12));
    o.bPressureSize = p[14];
    o.bPressureOpacity = p[15];
    o.crColor = get32(p + 16);
    o.nStrokeMode = p[20];
    o.bErase = p[21];
    o.nAlign = p[22];
    std::memcpy(o.reserved, p + 23, sizeof o.reserved);
    if (!PntOptionsValid(o))
        return 0;
    *pOut = o;
    return 1;
}
