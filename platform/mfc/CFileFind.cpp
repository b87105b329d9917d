/*
 * Walks the matches of a file pattern while reading one entry ahead. FindFile puts the first match
 * in m_next; each FindNextFile moves it to m_found, which the getters read, and fetches the
 * following one. The getters therefore give details only after the first FindNextFile, and return
 * empty, zero or FALSE before it.
 */
#include "platform/mfc/CFileFind.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CFileFind, CObject)

CFileFind::CFileFind()
    : m_hFind(INVALID_HANDLE_VALUE), m_bFound(FALSE), m_bHaveNext(FALSE), m_found(), m_next() {}

CFileFind::~CFileFind() {
    Close();
}

void CFileFind::Close() {
    if (m_hFind != INVALID_HANDLE_VALUE)
        ::FindClose(m_hFind);
    m_hFind = INVALID_HANDLE_VALUE;
    m_bFound = FALSE;
    m_bHaveNext = FALSE;
    m_strRoot.Empty();
}

BOOL CFileFind::FindFile(LPCSTR pstrName, DWORD) {
    // A new search drops the old handle and match first, so a failed start leaves nothing of the
    // previous search.
    Close();
    CString name = pstrName && *pstrName ? pstrName : "*.*";
    m_hFind = ::FindFirstFile(name, &m_next);
    if (m_hFind == INVALID_HANDLE_VALUE)
        return FALSE;
    m_bHaveNext = TRUE;

    char full[MAX_PATH * 4];
    DWORD n = GetFullPathName(name, sizeof full, full, nullptr);
    // The call returns 0 on failure and the size needed when the buffer is too small; both fall
    // back to the name as given.
    CString path = n > 0 && n < sizeof full ? CString(full, static_cast<int>(n)) : name;
    int sep = path.ReverseFind('/');
    if (sep < 0)
        m_strRoot.Empty();
    else if (sep == 0)
        m_strRoot = "/";
    else
        m_strRoot = path.Left(sep);
    return TRUE;
}

BOOL CFileFind::FindNextFile() {
    // With two matches the first call returns TRUE and the second FALSE, yet both load m_found, so
    // callers must process the entry before testing the result.
    if (!m_bHaveNext)
        return FALSE;
    m_found = m_next;
    m_bFound = TRUE;
    m_bHaveNext = ::FindNextFile(m_hFind, &m_next);
    return m_bHaveNext;
}

CString CFileFind::GetFileName() const {
    return m_bFound ? CString(m_found.cFileName) : CString();
}

CString CFileFind::GetFilePath() const {
    if (!m_bFound)
        return CString();
    if (m_strRoot.IsEmpty())
        return GetFileName();
    if (m_strRoot == "/")
        return "/" + GetFileName();
    return m_strRoot + "/" + GetFileName();
}

CString CFileFind::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // A leading dot is part of the title: ".profile" stays whole.
    return dot <= 0 ? name : name.Left(dot);
}

CString CFileFind::GetRoot() const {
    return m_bFound || m_bHaveNext ? m_strRoot : CString();
}

ULONGLONG CFileFind::GetLength() const {
    if (!m_bFound)
        return 0;
    // Widening before the shift keeps the high half: high 1 and low 0 give 4294967296.
    return (static_cast<ULONGLONG>(m_found.nFileSizeHigh) << 32) | m_found.nFileSizeLow;
}

BOOL CFileFind::GetLastWriteTime(FILETIME* pTimeStamp) const {
    if (!m_bFound || !pTimeStamp)
        return FALSE;
    *pTimeStamp = m_found.ftLastWriteTime;
    return TRUE;
}

BOOL CFileFind::GetLastWriteTime(CTime& refTime) const {
    if (!m_bFound)
        return FALSE;
    refTime = CTime(m_found.ftLastWriteTime);
    return TRUE;
}

BOOL CFileFind::GetCreationTime(CTime& refTime) const {
    if (!m_bFound)
        return FALSE;
    refTime = CTime(m_found.ftCreationTime);
    return TRUE;
}

BOOL CFileFind::GetLastAccessTime(CTime& refTime) const {
    if (!m_bFound)
        return FALSE;
    refTime = CTime(m_found.ftLastAccessTime);
    return TRUE;
}

BOOL CFileFind::MatchesMask(DWORD dwMask) const {
    return m_bFound && (m_found.dwFileAttributes & dwMask) != 0;
}

BOOL CFileFind::IsDots() const {
    if (!m_bFound || !IsDirectory())
        return FALSE;
    return std::strcmp(m_found.cFileName, ".") == 0 || std::strcmp(m_found.cFileName, "..") == 0;
}
