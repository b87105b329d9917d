#pragma once
// CBuf: one image-buffer handle of the buffer services. Copies share the
// handle, and destroying a CBuf leaves its buffer alone: the owner frees it
// explicitly with bufFree. A CBuf converts to its handle wherever a buffer
// handle is expected.

#include "platform/base/Export.h"
#include "platform/suite/z32base/Buf32.h"

class KN_EXPORT CBuf {
public:
    CBuf() : m_hBuf(nullptr) {}
    CBuf(const CBuf&) = default;
    CBuf& operator=(const CBuf&) = default;
    // Takes over a handle.
    CBuf& operator=(HBUF32 hBuf) {
        m_hBuf = hBuf;
        return *this;
    }
    ~CBuf() = default;

    operator HBUF32() const { return m_hBuf; }

    // Allocates a buffer of nBits (8 or 24) per pixel; with nFill 1 every pixel
    // holds the value at pValue. pszName and nFlags are not used (callers pass
    // null and 0). Refuses (0) while the CBuf still holds a buffer.
    int bufAllocCore(int nBits, int nWidth, int nHeight, int nFill, const void* pValue, const char* pszName,
                     int nFlags);
    // Makes target hold a new copy of this buffer. Nonzero on success.
    int bufDupBuf(CBuf& target) const;
    // Frees the buffer and empties the handle. Nonzero when a buffer was freed.
    int bufFree();
    // A rectangle out as packed rows (buf32GetMem, buf32GetMemWithBC).
    int bufGetMem(int x, int y, int w, int h, void* pOut) const;
    int bufGetMemWithBC(int x, int y, int w, int h, void* pOut, int nBorder) const;

    HBUF32 m_hBuf;
};
