#include "vector/objects/text/CFontObj.h"

#include <cstring>
#include <new>

#include "platform/kernel/Memory.h"
#include "platform/mfc/AfxWin.h"
#include "vector/objects/text/TextInternal.h"

namespace {

DWORD PairKey(UINT first, UINT second) {
    return (static_cast<DWORD>(vectext::LookupCode(first) & 0xFFFF) << 16) |
           (vectext::LookupCode(second) & 0xFFFF);
}

// A copy of a GlobalAlloc'd block, or null.
template <class T> T* CopyBlock(const T* p) {
    if (!p)
        return nullptr;
    const SIZE_T n = GlobalSize(const_cast<T*>(p));
    void* copy = GlobalAlloc(GPTR, n);
    if (copy)
        std::memcpy(copy, p, n);
    return static_cast<T*>(copy);
}

} // namespace

CFontObj::CFontObj()
    : m_pOutlineMetrics(nullptr), m_pKerningPairs(nullptr), m_nKerningPairs(0), m_nRefCount(0) {}

CFontObj::CFontObj(const CzFont& font) : CFontObj() {
    m_Font = font;
    m_nRefCount = 1;
}

CFontObj::CFontObj(const CFontObj& other) : CFontObj() {
    CopyFrom(other);
}

CFontObj& CFontObj::operator=(const CFontObj& other) {
    if (this != &other) {
        FreeBlocks();
        CopyFrom(other);
    }
    return *this;
}

CFontObj::~CFontObj() {
    FreeBlocks();
}

void CFontObj::CopyFrom(const CFontObj& other) {
    m_Font = other.m_Font;
    m_Outlines = other.m_Outlines;
    m_GlyphPaths.clear();
    m_nRefCount = other.m_nRefCount;
    SetMetrics(CopyBlock(other.m_pOutlineMetrics));
    KERNINGPAIR* pairs = CopyBlock(other.m_pKerningPairs);
    SetKerningPairs(pairs, pairs ? other.m_nKerningPairs : 0);
}

void CFontObj::FreeBlocks() {
    if (m_pOutlineMetrics)
        GlobalFree(m_pOutlineMetrics);
    if (m_pKerningPairs)
        GlobalFree(m_pKerningPairs);
    m_pOutlineMetrics = nullptr;
    m_pKerningPairs = nullptr;
    m_nKerningPairs = 0;
    m_Kerning.clear();
}

void CFontObj::SetMetrics(OUTLINETEXTMETRICA* pMetrics) {
    if (m_pOutlineMetrics)
        GlobalFree(m_pOutlineMetrics);
    m_pOutlineMetrics = pMetrics;
}

void CFontObj::SetKerningPairs(KERNINGPAIR* pPairs, int nPairs) {
    if (m_pKerningPairs)
        GlobalFree(m_pKerningPairs);
    m_pKerningPairs = pPairs;
    m_nKerningPairs = pPairs ? nPairs : 0;
    m_Kerning.clear();
    for (int i = 0; i < m_nKerningPairs; ++i)
        m_Kerning.emplace(PairKey(pPairs[i].wFirst, pPairs[i].wSecond), pPairs[i].iKernAmount);
}

int CFontObj::fnGetOrgDesignHeight() const {
    return m_pOutlineMetrics ? -static_cast<int>(m_pOutlineMetrics->otmEMSquare) : 2048;
}

int CFontObj::fnGetKernAmount(UINT first, UINT second) const {
    if (m_Kerning.empty())
        return 0;
    auto it = m_Kerning.find(PairKey(first, second));
    return it == m_Kerning.end() ? 0 : it->second;
}

const CFontObj::GlyphOutline* CFontObj::fnGetGlyphOutline(CDC* pDC, UINT nCode) const {
    auto found = m_Outlines.find(nCode);
    if (found != m_Outlines.end())
        return &found->second;
    try {
        GlyphOutline outline;
        const HDC dc = pDC->GetSafeHdc();
        const UINT ch = vectext::LookupCode(nCode);
        outline.size =
            GetGlyphOutlineA(dc, ch, GGO_NATIVE, &outline.metrics, 0, nullptr, vectext::IdentityMat2());
        if (outline.size != GDI_ERROR && outline.size > 0) {
            outline.data.resize(outline.size);
            outline.size = GetGlyphOutlineA(dc, ch, GGO_NATIVE, &outline.metrics, outline.size,
                                            outline.data.data(), vectext::IdentityMat2());
        }
        return &m_Outlines.emplace(nCode, std::move(outline)).first->second;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const CzPaths* CFontObj::fnFindGlyphPaths(UINT nCode, int nKernBefore, int nKernAfter) const {
    auto found = m_GlyphPaths.find({nCode, nKernBefore, nKernAfter});
    return found != m_GlyphPaths.end() ? found->second.get() : nullptr;
}

void CFontObj::fnKeepGlyphPaths(UINT nCode, int nKernBefore, int nKernAfter,
                                std::unique_ptr<CzPaths> paths) const {
    try {
        m_GlyphPaths[{nCode, nKernBefore, nKernAfter}] = std::move(paths);
    } catch (const std::bad_alloc&) {
        // Not kept: the next character of the code makes its own.
    }
}
