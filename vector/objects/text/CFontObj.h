#pragma once
// A pooled font: one description (CzFont) realised once and shared, by
// reference count, by every character that carries it. It keeps what glyph
// outlines and layout need beyond a GDI font: the outline text metrics and
// the kerning pairs, both taken at the font's design height (one font unit
// per device unit), so that each character scales them to its own size by
// fnGetHeight() / fnGetOrgDesignHeight().
//
// Both blocks are GlobalAlloc'd and zero-filled, owned by the object and
// freed with it. Copies duplicate them.

#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "vector/objects/text/CzFont.h"
#include "vector/paths/objects/CzPaths.h"

class KN_EXPORT CFontObj {
public:
    // A default description, no blocks, no pairs, reference count 0.
    CFontObj();
    // The description, no blocks, reference count 1.
    explicit CFontObj(const CzFont& font);
    CFontObj(const CFontObj& other);
    CFontObj& operator=(const CFontObj& other);
    virtual ~CFontObj();

    CzFont* fnGetCzFont() { return &m_Font; }
    const CzFont* fnGetCzFont() const { return &m_Font; }
    // The description's LOGFONT height: the registration DC's device
    // height (negative).
    int fnGetHeight() const { return m_Font.logFont.lfHeight; }
    // -otmEMSquare with outline metrics, else 2048.
    int fnGetOrgDesignHeight() const;

    // The metrics at design height; null for a font without them.
    const OUTLINETEXTMETRICA* fnGetOutlineMetrics() const { return m_pOutlineMetrics; }
    const KERNINGPAIR* fnGetKerningPairs() const { return m_pKerningPairs; }
    int fnGetKerningPairNo() const { return m_nKerningPairs; }
    // The amount of the first pair, in pair order, whose codes are the two
    // characters' (codes 0x80 to 0x9F meaning the Western code page's
    // characters); 0 when there is none. Font units.
    int fnGetKernAmount(UINT first, UINT second) const;
    int fnGetRefCount() const { return m_nRefCount; }

    // A character's native outline at design height: the platform's answer
    // (GDI_ERROR for none), its glyph metrics and the outline's bytes.
    struct GlyphOutline {
        DWORD size = GDI_ERROR;
        GLYPHMETRICS metrics{};
        std::vector<BYTE> data;
    };
    // The outline of a code, asked of the DC (which holds this font at its
    // design height) the first time and kept; null when memory runs out.
    const GlyphOutline* fnGetGlyphOutline(CDC* pDC, UINT nCode) const;
    bool fnHasGlyphOutline(UINT nCode) const { return m_Outlines.count(nCode) != 0; }
    // The finished paths of a code at the font's size with the base point
    // at (0, 0), for the kerning amounts that set the length of its bars:
    // kept once made (fnKeepGlyphPaths takes them), null before.
    const CzPaths* fnFindGlyphPaths(UINT nCode, int nKernBefore, int nKernAfter) const;
    void fnKeepGlyphPaths(UINT nCode, int nKernBefore, int nKernAfter, std::unique_ptr<CzPaths> paths) const;

private:
    friend class CFontPool;

    // Takes the blocks (null for none) and indexes the pairs.
    void SetMetrics(OUTLINETEXTMETRICA* pMetrics);
    void SetKerningPairs(KERNINGPAIR* pPairs, int nPairs);
    void FreeBlocks();
    void CopyFrom(const CFontObj& other);

    CzFont m_Font;
    OUTLINETEXTMETRICA* m_pOutlineMetrics;
    KERNINGPAIR* m_pKerningPairs;
    int m_nKerningPairs;
    int m_nRefCount;
    // The pairs by their two codes, each giving the amount of the first
    // pair with those codes.
    std::unordered_map<DWORD, int> m_Kerning;
    // The outlines asked for so far, by code.
    mutable std::unordered_map<UINT, GlyphOutline> m_Outlines;
    mutable std::map<std::tuple<UINT, int, int>, std::unique_ptr<CzPaths>> m_GlyphPaths;
};
