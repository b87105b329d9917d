// Reads the input as a native glyph outline. Whatever it holds, counting
// either refuses it or gives counts that the conversion fills exactly: every
// path gets at most the slots it was given (each node array is exactly that
// large, so the sanitizers see any overrun) and no free count goes negative.
// The paths made are then drawn as outlines and filled as an edge-smoothed
// mask into a small target.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/paths/EdgeMask.h"
#include "vector/paths/GlyphPath.h"
#include "vector/paths/OutlineDraw.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const DWORD n = static_cast<DWORD>(size);
    int count = 0;
    if (!zpathGetGlyphPathNoEx(&count, data, n, GLYPH_UNDERLINE | GLYPH_STRIKEOUT, nullptr)) {
        c32ResetDLLErrInfo();
        return 0;
    }
    Check(count >= 2 && static_cast<size_t>(count) <= size / 16 + 2);
    std::vector<int> nodes(static_cast<size_t>(count));
    Check(zpathGetGlyphNodeNoEx(nodes.data(), data, n, GLYPH_UNDERLINE | GLYPH_STRIKEOUT) == 1);

    std::vector<std::vector<tagZNODE>> arrays(static_cast<size_t>(count));
    std::vector<tagZPATH> records(static_cast<size_t>(count));
    std::vector<tagZPATH*> paths(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Check(nodes[i] >= 1);
        arrays[i].resize(static_cast<size_t>(nodes[i]));
        records[i] = tagZPATH{arrays[i].data(), 0, nodes[i], 0, 0};
        paths[i] = &records[i];
    }
    OUTLINETEXTMETRICA otm{};
    otm.otmEMSquare = 2048;
    otm.otmsUnderscorePosition = -200;
    otm.otmsUnderscoreSize = 100;
    otm.otmsStrikeoutPosition = 600;
    otm.otmsStrikeoutSize = 100;
    GLYPHMETRICS gm{};
    gm.gmCellIncX = 1200;
    const tagGLYPHINFO info{&otm, &gm, 40.0, GLYPH_UNDERLINE | GLYPH_STRIKEOUT, 10, 10};
    Check(zpathOriginGlyphToPathsEx(paths.data(), {8, 48}, data, n, &info) == 1);
    for (int i = 0; i < count; ++i) {
        Check(records[i].nNodeNo >= 1 && records[i].nNodeNo <= nodes[i]);
        Check(records[i].nFreeNodeNo >= 0 && records[i].nNodeNo + records[i].nFreeNodeNo == nodes[i]);
        Check(records[i].bClosed == 1);
    }

    std::vector<BYTE> bits(64 * 64 * 2, 0);
    tagOUTLINEMEM mem{bits.data(), RECT{0, 0, 64, 64}, 1.0, {0, 0}};
    Check(zpathGetOutlineImage(paths.data(), count, 128, 5, &mem) == 1);
    Check(zpathGetMask(paths.data(), count, 0, &mem) == 1);
    std::vector<BYTE> counts(64 * 64 * 2, 0);
    mem.pBits = counts.data();
    Check(zpathGetOutlineCount(paths.data(), count, 1, 1, &mem) == 1);
    Check(zpathGetOutlineCount(paths.data(), count, 0, 1, &mem) == 1);
    for (BYTE b : counts)
        Check(b == 0);
    c32ResetDLLErrInfo();
    return 0;
}
