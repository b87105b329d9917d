#include "vector/objects/text/CFontObj.h"

#include <cstring>

#include "platform/kernel/Memory.h"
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

CFontObj::CFontObj() : m_pOutlineMetrics(nullptr), m_pKerningPairs(nullptr), m_nKerningPairs(0), m_nRefCount(0) {}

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
