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

#include <unordered_map>

#include "platform/gdi/GdiTypes.h"
#include "vector/objects/text/CzFont.h"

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
};
