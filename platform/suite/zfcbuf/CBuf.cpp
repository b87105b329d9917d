/*
 * Wraps the buf32 services: each method hands the stored handle to the matching function, and only
 * allocating, duplicating and freeing change a handle.
 */
#include "platform/suite/zfcbuf/CBuf.h"

int CBuf::bufAllocCore(int nBits, int nWidth, int nHeight, int nFill, const void* pValue, const char* pszName,
                       int nFlags) {
    (void)pszName;
    (void)nFlags;
    if (m_hBuf || (nBits != 8 && nBits != 24))
        return 0;
    return buf32Alloc(&m_hBuf, nBits, nWidth, nHeight, nFill, pValue);
}

int CBuf::bufDupBuf(CBuf& target) const {
    HBUF32 copy = nullptr;
    if (!buf32DupBuf(m_hBuf, &copy))
        return 0;
    // The handle target held before is overwritten, not freed; the caller must release it first if
    // nobody else does.
    target.m_hBuf = copy;
    return 1;
}

int CBuf::bufFree() {
    const int freed = buf32Free(m_hBuf);
    m_hBuf = nullptr;
    return freed;
}

int CBuf::bufGetMem(int x, int y, int w, int h, void* pOut) const {
    return buf32GetMem(m_hBuf, x, y, w, h, pOut);
}

int CBuf::bufGetMemWithBC(int x, int y, int w, int h, void* pOut, int nBorder) const {
    return buf32GetMemWithBC(m_hBuf, x, y, w, h, pOut, nBorder);
}
