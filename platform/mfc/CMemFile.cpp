/*
 * Keeps a file's contents in one heap block or in a buffer lent by the caller. m_nFileSize is the
 * end of the contents and m_nBufferSize the room behind them; m_nPosition may lie beyond both
 * after a Seek. Write and SetLength call GrowFile when the room is too small, and GrowFile may
 * replace m_lpBuffer, so pointers into it must be taken afterwards. m_bAutoDelete records whether
 * the block is the file's own to free.
 */
#include "platform/mfc/CMemFile.h"

#include <cstdlib>
#include <cstring>

#include "platform/mfc/CException.h"

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT nGrowBytes)
    : m_nGrowBytes(nGrowBytes), m_nPosition(0), m_nBufferSize(0), m_nFileSize(0), m_lpBuffer(nullptr),
      m_bAutoDelete(TRUE) {}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes)
    : m_nGrowBytes(0), m_nPosition(0), m_nBufferSize(0), m_nFileSize(0), m_lpBuffer(nullptr),
      m_bAutoDelete(FALSE) {
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile() {
    if (m_lpBuffer && m_bAutoDelete)
        Free(m_lpBuffer);
    m_lpBuffer = nullptr;
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) {
    if (m_lpBuffer && m_bAutoDelete)
        Free(m_lpBuffer);
    m_nGrowBytes = nGrowBytes;
    m_nPosition = 0;
    // A null buffer counts as size 0 whatever size was passed, so the first write goes to
    // GrowFile.
    m_nBufferSize = lpBuffer ? nBufferSize : 0;
    m_nFileSize = nGrowBytes == 0 ? m_nBufferSize : 0;
    m_lpBuffer = lpBuffer;
    m_bAutoDelete = FALSE;
}

// The caller now owns the block, and frees it if the file had allocated it. The grow step stays,
// so a later write can start a new block.
BYTE* CMemFile::Detach() {
    BYTE* lpBuffer = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nFileSize = 0;
    m_nBufferSize = 0;
    m_nPosition = 0;
    return lpBuffer;
}

// Asks for at least one byte, so that a null result means failure and not an empty request.
BYTE* CMemFile::Alloc(SIZE_T nBytes) {
    return static_cast<BYTE*>(std::malloc(nBytes ? nBytes : 1));
}

BYTE* CMemFile::Realloc(BYTE* lpMem, SIZE_T nBytes) {
    return static_cast<BYTE*>(std::realloc(lpMem, nBytes ? nBytes : 1));
}

void CMemFile::Free(BYTE* lpMem) {
    std::free(lpMem);
}

void CMemFile::GrowFile(SIZE_T dwNewLen) {
    if (dwNewLen <= m_nBufferSize)
        return;
    if (m_nGrowBytes == 0)
        AfxThrowMemoryException();
    // The next multiple of the grow step at or above the new length.
    SIZE_T steps = dwNewLen / m_nGrowBytes + (dwNewLen % m_nGrowBytes ? 1 : 0);
    // The product below would wrap if the rounded size did not fit in SIZE_T. With a step of 1024,
    // a length of 2500 gives 3 steps and 3072 bytes.
    if (steps > static_cast<SIZE_T>(-1) / m_nGrowBytes)
        AfxThrowMemoryException();
    SIZE_T nNewBufferSize = steps * m_nGrowBytes;
    BYTE* lpNew = nullptr;
    if (!m_lpBuffer) {
        lpNew = Alloc(nNewBufferSize);
    } else if (!m_bAutoDelete) {
        // The caller's buffer stays theirs: move to memory of our own.
        lpNew = Alloc(nNewBufferSize);
        if (lpNew)
            std::memcpy(lpNew, m_lpBuffer, m_nFileSize);
    } else {
        lpNew = Realloc(m_lpBuffer, nNewBufferSize);
    }
    // The members change only after this test, so a failed allocation leaves the old buffer and
    // its size in place.
    if (!lpNew)
        AfxThrowMemoryException();
    m_lpBuffer = lpNew;
    m_nBufferSize = nNewBufferSize;
    m_bAutoDelete = TRUE;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
    if (nCount == 0 || m_nPosition >= m_nFileSize)
        return 0;
    // Cuts the request to what is left: at position 7 of 10 bytes, a request for 8 returns 3.
    SIZE_T nRead = m_nFileSize - m_nPosition;
    if (nRead > nCount)
        nRead = nCount;
    std::memcpy(lpBuf, m_lpBuffer + m_nPosition, nRead);
    m_nPosition += nRead;
    return static_cast<UINT>(nRead);
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0)
        return;
    if (m_nPosition > static_cast<SIZE_T>(-1) - nCount)
        AfxThrowMemoryException();
    SIZE_T nEnd = m_nPosition + nCount;
    if (nEnd > m_nBufferSize)
        GrowFile(nEnd);
    // Clears the gap left by a seek past the end: with length 4 and position 10, bytes 4 to 9
    // become zero. It must follow GrowFile, which does not clear new room.
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memmove(m_lpBuffer + m_nPosition, lpBuf, nCount);
    m_nPosition = nEnd;
    if (m_nPosition > m_nFileSize)
        m_nFileSize = m_nPosition;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
    LONGLONG base = nFrom == current ? static_cast<LONGLONG>(m_nPosition)
                    : nFrom == end   ? static_cast<LONGLONG>(m_nFileSize)
                                     : 0;
    if ((lOff < 0 && base + lOff < 0) || (lOff > 0 && base > INT64_MAX - lOff))
        AfxThrowFileException(CFileException::badSeek);
    m_nPosition = static_cast<SIZE_T>(base + lOff);
    return m_nPosition;
}

ULONGLONG CMemFile::GetPosition() const {
    return m_nPosition;
}

ULONGLONG CMemFile::GetLength() const {
    return m_nFileSize;
}

void CMemFile::SetLength(ULONGLONG dwNewLen) {
    SIZE_T nNewLen = static_cast<SIZE_T>(dwNewLen);
    if (nNewLen > m_nBufferSize)
        GrowFile(nNewLen);
    if (nNewLen > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, nNewLen - m_nFileSize);
    // Shortening pulls the position back to the new end but keeps the buffer, so its room can be
    // used again.
    if (nNewLen < m_nPosition)
        m_nPosition = nNewLen;
    m_nFileSize = nNewLen;
}

void CMemFile::Flush() {}

void CMemFile::Close() {
    if (m_lpBuffer && m_bAutoDelete)
        Free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = 0;
    m_nFileSize = 0;
    m_nPosition = 0;
}

void CMemFile::Abort() {
    Close();
}
