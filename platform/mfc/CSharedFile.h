#pragma once
// A memory file in a movable global memory block, for handing data to the
// clipboard or another module as an HGLOBAL. The block is kept locked while
// the file holds it.
//
// Detach hands the block to the caller (unlocked) and empties the file;
// the block is then exactly as long as the file (a file emptied after
// writing keeps its zero-filled block; one never written has none, NULL). SetHandle takes a block: the file
// is the whole block, and the file frees it when closed or destroyed unless
// it is detached first.

#include "platform/mfc/CMemFile.h"

class KN_EXPORT CSharedFile : public CMemFile {
    DECLARE_DYNAMIC(CSharedFile)
public:
    // nAllocFlags are GlobalAlloc flags (GMEM_MOVEABLE | GMEM_DDESHARE).
    explicit CSharedFile(UINT nAllocFlags = 0x2002u, UINT nGrowBytes = 4096);
    ~CSharedFile() override;

    HGLOBAL Detach();
    // bAllowGrow FALSE: writing past the block's size raises
    // CMemoryException.
    void SetHandle(HGLOBAL hGlobalMemory, BOOL bAllowGrow = TRUE);
    void Close() override;

protected:
    BYTE* Alloc(SIZE_T nBytes) override;
    BYTE* Realloc(BYTE* lpMem, SIZE_T nBytes) override;
    void Free(BYTE* lpMem) override;

    UINT m_nAllocFlags;
    HGLOBAL m_hGlobalMemory;
    BOOL m_bAllowGrow;
};
