// The texture half of the engine: option records, their verification and
// derivation, tile images and the fill of a buffer.

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/kernel/Paths.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zur/ZurInternal.h"

namespace zur {

namespace {

// Skips blanks and comments of a PNM header; false at the end of the data.
bool SkipSpace(const BYTE* p, size_t n, size_t& i) {
    while (i < n) {
        if (p[i] == '#') {
            // The scan stops on the newline itself, which the blank branch then skips; a comment
            // that never ends runs i up to n and yields false.
            while (i < n && p[i] != '\n')
                ++i;
        } else if (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n') {
            ++i;
        } else {
            return true;
        }
    }
    return false;
}

// A decimal header number of at most 5 digits.
bool ReadNumber(const BYTE* p, size_t n, size_t& i, int& value) {
    // When SkipSpace returns true, i is below n, so p[i] can be read.
    if (!SkipSpace(p, n, i) || p[i] < '0' || p[i] > '9')
        return false;
    value = 0;
    int digits = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9') {
        // Refusing the sixth digit keeps value at 99999 or less, so the int cannot overflow; 65535
        // still parses and is left to the caller's range checks.
        if (++digits > 5)
            return false;
        value = value * 10 + (p[i] - '0');
        ++i;
    }
    return true;
}

} // namespace

// All checks come before the first write to tile, so a refused image leaves the caller's tile as
// it was.
bool DecodeTile(const BYTE* pData, size_t nSize, Tile& tile) {
    if (!pData || nSize < 2 || pData[0] != 'P' || (pData[1] != '5' && pData[1] != '6'))
        return false;
    const int channels = pData[1] == '6' ? 3 : 1;
    size_t i = 2;
    int w = 0, h = 0, depth = 0;
    if (!ReadNumber(pData, nSize, i, w) || !ReadNumber(pData, nSize, i, h) ||
        !ReadNumber(pData, nSize, i, depth))
        return false;
    if (w < 1 || h < 1 || w > ZUR_TILE_MAX_SIZE || h > ZUR_TILE_MAX_SIZE || depth != 255)
        return false;
    // One blank ends the header.
    if (i >= nSize)
        return false;
    // Exactly one byte is skipped, not a run of blanks, because the first pixel byte may itself
    // have the value of a blank or of '#'.
    ++i;
    const size_t need = static_cast<size_t>(w) * h * channels;
    // i is at most nSize here, so the subtraction cannot wrap. Bytes after the last pixel are
    // ignored.
    if (nSize - i < need)
        return false;
    tile.nWidth = w;
    tile.nHeight = h;
    tile.pixels.resize(static_cast<size_t>(w) * h * 3);
    const BYTE* src = pData + i;
    for (size_t px = 0; px < static_cast<size_t>(w) * h; ++px) {
        // A gray image has one source byte a pixel, which goes to all three channels: pixel 3
        // fills bytes 9 to 11 from src[3].
        for (int c = 0; c < 3; ++c)
            tile.pixels[px * 3 + c] = src[px * channels + (channels == 3 ? c : 0)];
    }
    return true;
}

} // namespace zur

namespace {

using zur::Clamp;

// The built-in tile: a 16 x 16 checkerboard of 8 x 8 squares.
zur::Tile BuiltInTile() {
    zur::Tile t;
    t.nWidth = 16;
    t.nHeight = 16;
    t.pixels.resize(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Both quotients are 0 or 1, so the XOR is nonzero where exactly one coordinate lies
            // in the second half: (8, 0) gives 0x80, while (0, 0) and (8, 8) give 0xC0.
            const BYTE v = ((x / 8) ^ (y / 8)) ? 0x80 : 0xC0;
            for (int c = 0; c < 3; ++c)
                t.pixels[(y * 16 + x) * 3 + c] = v;
        }
    return t;
}

bool LoadTile(const char* pszStored, zur::Tile& tile) {
    const std::string path = kn::MapStoredPath(pszStored);
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return false;
    // The largest tile with its header; anything longer is not a tile.
    const size_t limit = static_cast<size_t>(ZUR_TILE_MAX_SIZE) * ZUR_TILE_MAX_SIZE * 3 + 4096;
    std::vector<BYTE> data;
    BYTE chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
        // Tested before the insert, so data never grows past the limit however long the file is.
        if (data.size() + got > limit)
            return false;
        data.insert(data.end(), chunk, chunk + got);
    }
    // An empty file arrives here with size 0 and is refused by DecodeTile.
    return zur::DecodeTile(data.data(), data.size(), tile);
}

// The tile pixel of a target offset d at the given scale (percent), rounded
// down, so that the grid continues left of and above the offset.
long long TileStep(long long d, long long scale) {
    // Integer division truncates towards zero, so the negative side is rounded up in magnitude and
    // then negated. At scale 200, d = -1 gives -((100 + 199) / 200) = -1; plain division would
    // give 0 and make tile pixel 0 too wide at the offset.
    return d >= 0 ? d * 100 / scale : -((-d * 100 + scale - 1) / scale);
}

// x mod m in 0..m-1.
long long Wrap(long long x, long long m) {
    // The remainder takes the sign of x, so -1 with m = 2 gives -1 and becomes 1. m must be
    // positive.
    const long long r = x % m;
    return r < 0 ? r + m : r;
}

} // namespace

// Normalises the record in place and returns 1 only if nothing had to change. A null pointer, an
// unknown version and any corrected field all give 0, so 0 does not mean the record is unusable
// afterwards.
int zurVerifyTextureOption(TextureOption* pOption) {
    if (!pOption)
        return 0;
    TextureOption& o = *pOption;
    // The fields of another version are not interpreted; the whole record falls back to the
    // defaults.
    if (o.dwVersion != ZUR_TEXTURE_VERSION) {
        o = TextureOption();
        return 0;
    }
    bool changed = false;
    auto fix = [&changed](INT& field, int value) {
        changed = changed || field != value;
        field = value;
    };
    if (o.dwReserved1 || o.dwReserved2)
        changed = true;
    o.dwReserved1 = 0;
    o.dwReserved2 = 0;
    // 0 is kept because it stands for the default, which the fill and the derivation read as 100
    // percent. Any other value is forced into 10..1000, so 5 becomes 10.
    fix(o.nScale, o.nScale == 0 ? 0 : Clamp(o.nScale, 10, 1000));
    fix(o.nBlendMode, (o.nBlendMode >= ZUR_BLEND_NONE && o.nBlendMode <= ZUR_BLEND_MULTIPLY)
                          ? o.nBlendMode
                          : ZUR_BLEND_NONE);
    fix(o.nBlendPercent, Clamp(o.nBlendPercent, 0, 100));
    changed = changed || (o.crTint & 0xFF000000u) != 0;
    o.crTint &= 0xFFFFFF;
    // The path ends at its first terminator, at the latest in the last byte.
    const size_t len = strnlen(o.szTile, ZUR_TILE_PATH_SIZE - 1);
    // ClearBytes has to stand left of the ||, otherwise an earlier change would short-circuit the
    // call and leave the bytes uncleared. At least one byte is cleared, which guarantees the
    // terminator.
    changed = zur::ClearBytes(o.szTile + len, ZUR_TILE_PATH_SIZE - len) || changed;
    changed = zur::ClearBytes(o.byReserved, sizeof o.byReserved) || changed;
    changed = zur::ClearBytes(o.byTail, sizeof o.byTail) || changed;
    return changed ? 0 : 1;
}

// Writes the record at position k between pA and pB. Both ends are copied and normalised first, so
// the inputs stay unchanged and pDst may point to either of them.
int zurDeriveTextureOption(const TextureOption* pA, const TextureOption* pB, TextureOption* pDst, int nLo,
                           int nHi, int k) {
    if (!pA || !pB || !pDst)
        return 0;
    TextureOption a = *pA, b = *pB;
    zurVerifyTextureOption(&a);
    zurVerifyTextureOption(&b);
    // An empty range gives 0 and therefore the first record.
    const double t = zur::RangePart(nLo, nHi, k);
    if (t <= 0.0) {
        *pDst = a;
        return 1;
    }
    if (t >= 1.0) {
        *pDst = b;
        return 1;
    }
    // Fields that are not blended below, such as the tile path and the blend mode, stay those of
    // the first record until k reaches the end.
    TextureOption r = a;
    // The default 0 must count as 100 before blending: from 0 to 300, halfway gives 200, not 150.
    // Two zeros stay 0, so the default is preserved.
    const int sa = a.nScale ? a.nScale : 100, sb = b.nScale ? b.nScale : 100;
    r.nScale = (a.nScale == 0 && b.nScale == 0) ? 0 : zur::Blend(sa, sb, t);
    r.nOffsetX = zur::Blend(a.nOffsetX, b.nOffsetX, t);
    r.nOffsetY = zur::Blend(a.nOffsetY, b.nOffsetY, t);
    r.nBlendPercent = zur::Blend(a.nBlendPercent, b.nBlendPercent, t);
    r.crTint = zur::BlendColor(a.crTint, b.crTint, t);
    zurVerifyTextureOption(&r);
    *pDst = r;
    return 1;
}

int zurTextureEngine(const ZurFillRequest* pRequest) {
    int w = 0, h = 0;
    if (!pRequest || !pRequest->pOption) {
        c32SetDLLErrInfo(nullptr, ZUR_ERR_ARGUMENT, 2, ZUR_MODULE, 2, 0);
        return 0;
    }
    // Normalising a copy leaves the caller's record alone and guarantees a nonzero scale and a
    // terminated path below.
    TextureOption o = *static_cast<const TextureOption*>(pRequest->pOption);
    zurVerifyTextureOption(&o);
    zur::Tile tile;
    if (o.szTile[0] == 0) {
        tile = BuiltInTile();
    } else if (!LoadTile(o.szTile, tile)) {
        c32SetDLLErrInfo(nullptr, ZUR_ERR_TILE, 2, ZUR_MODULE, 2, 1);
        return 0;
    }
    // The tile is loaded before the lock is taken, so a tile error can return with nothing to
    // unlock. Once the lock is held, no path leaves before buf32Unlock.
    BYTE* mem = zur::LockRequest(pRequest, 2, &w, &h);
    if (!mem)
        return 0;
    const long long scale = o.nScale ? o.nScale : 100;
    const int tr = GetRValue(o.crTint), tg = GetGValue(o.crTint), tb = GetBValue(o.crTint);
    const int tint[3] = {tr, tg, tb};
    for (int y = 0; y < h; ++y) {
        // The row of the tile depends on y alone, so it is worked out once per target row.
        const long long v = Wrap(TileStep(static_cast<long long>(y) - o.nOffsetY, scale), tile.nHeight);
        BYTE* p = mem + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x, p += 3) {
            const long long u = Wrap(TileStep(static_cast<long long>(x) - o.nOffsetX, scale), tile.nWidth);
            const BYTE* s = &tile.pixels[(static_cast<size_t>(v) * tile.nWidth + static_cast<size_t>(u)) * 3];
            for (int c = 0; c < 3; ++c) {
                int value = s[c];
                if (o.nBlendMode == ZUR_BLEND_MIX)
                    value = zur::Blend(value, tint[c], o.nBlendPercent / 100.0);
                else if (o.nBlendMode == ZUR_BLEND_MULTIPLY)
                    value = zur::Blend(value, zur::Round(value * tint[c] / 255.0), o.nBlendPercent / 100.0);
                // The channel order of tile, tint and buffer is the same, red first, so one index
                // c serves all three.
                p[c] = static_cast<BYTE>(Clamp(value, 0, 255));
            }
        }
    }
    buf32Unlock(pRequest->hBuf);
    return 1;
}

// Only ZUR_OPTION_DEFAULT is answered; for any other code the record is left untouched.
int zurGetTextureOption(const char* pszPluginPath, TextureOption* pOption, int nCode) {
    (void)pszPluginPath;
    if (!pOption || nCode != ZUR_OPTION_DEFAULT)
        return 0;
    *pOption = TextureOption();
    return 1;
}
