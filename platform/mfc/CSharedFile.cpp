#include "platform/mfc/CSharedFile.h"

#include "platform/kernel/Memory.h"
#include "platform/mfc/CException.h"

IMPLEMENT_DYNAMIC(CSharedFile, CMemFile)

CSharedFile::CSharedFile(UINT nAllocFlags, UINT nGrowBytes)
    : CMemFile(nGrowBytes), m_nAllocFlags(nAllocFlags), m_hGlobalMemory(nullptr), m_bAllowGrow(TRUE) {}

CSharedFile::~CSharedFile() {
    // The base class destructor cannot reach our Free.
    if (m_lpBuffer || m_hGlobalMemory)
        Close();
}

void CSharedFile::Close() {
    CMemFile::Close();
    // A block taken by SetHandle that had no memory yet.
    if (m_hGlobalMemory) {
        GlobalFree(m_hGlobalMemory);
        m_hGlobalMemory = nullptr;
    }
}

BYTE* CSharedFile::Alloc(SIZE_T nBytes) {
    // A block taken by SetHandle that had no memory gets it now.
    if (m_hGlobalMemory)
        return Realloc(nullptr, nBytes);
    // Zero-filled, so that no stale memory leaves with the block.
    HGLOBAL h = GlobalAlloc(m_nAllocFlags | GMEM_ZEROINIT, nBytes);
    if (!h)
        return nullptr;
    BYTE* p = static_cast<BYTE*>(GlobalLock(h));
    if (!p) {
        GlobalFree(h);
        return nullptr;
    }
    m_hGlobalMemory = h;
    return p;
}

BYTE* CSharedFile::Realloc(BYTE* lpMem, SIZE_T nBytes) {
    if (!m_bAllowGrow || !m_hGlobalMemory)
        return nullptr;
    if (lpMem)
        GlobalUnlock(m_hGlobalMemory);
    HGLOBAL h = GlobalReAlloc(m_hGlobalMemory, nBytes, m_nAllocFlags | GMEM_ZEROINIT);
    if (!h) {
        if (lpMem)
            GlobalLock(m_hGlobalMemory);
        return nullptr;
    }
    m_hGlobalMemory = h;
    return static_cast<BYTE*>(GlobalLock(h));
}

void CSharedFile::Free(BYTE*) {
    if (!m_hGlobalMemory)
        return;
    GlobalUnlock(m_hGlobalMemory);
    GlobalFree(m_hGlobalMemory);
    m_hGlobalMemory = nullptr;
}

HGLOBAL CSharedFile::Detach() {
    HGLOBAL h = m_hGlobalMemory;
    if (!h)
        return nullptr;
    GlobalUnlock(h);
    // The block leaves exactly as long as the data; an empty file keeps its
    // block as it is, since a movable block of size 0 has no memory.
    if (m_nFileSize > 0 && m_nFileSize < GlobalSize(h)) {
        HGLOBAL hShrunk = GlobalReAlloc(h, m_nFileSize, m_nAllocFlags);
        if (hShrunk)
            h = hShrunk;
    }
    m_hGlobalMemory = nullptr;
    m_lpBuffer = nullptr;
    m_nBufferSize = 0;
    m_nFileSize = 0;
    m_nPosition = 0;
    return h;
}

void CSharedFile::SetHandle(HGLOBAL hGlobalMemory, BOOL bAllowGrow) {
    if (m_lpBuffer || m_hGlobalMemory)
        Close();
    m_hGlobalMemory = hGlobalMemory;
    m_lpBuffer = hGlobalMemory ? static_cast<BYTE*>(GlobalLock(hGlobalMemory)) : nullptr;
    m_nBufferSize = m_lpBuffer ? GlobalSize(hGlobalMemory) : 0;
    m_nFileSize = m_nBufferSize;
    m_nPosition = 0;
    m_bAllowGrow = bAllowGrow;
    m_bAutoDelete = TRUE;
}
