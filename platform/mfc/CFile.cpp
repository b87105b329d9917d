/*
 * Wraps a platform file handle and turns failed calls into file exceptions. Open translates the
 * mode flags for CreateFile and reports failure by its result and pError, while reading, writing,
 * seeking and Close throw. The object is open while m_hFile differs from hFileNull;
 * m_bCloseOnDelete says whether the destructor closes the handle. m_strFileName holds the full
 * path and names the file in exceptions. The status, rename and remove functions that take a name
 * work without an open object.
 */
#include "platform/mfc/CFile.h"

#include <cstring>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/mfc/CException.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

// When the buffer is too small, GetFullPathName returns the size it needs, so n >= sizeof full
// means failure as well as 0. The name is then kept as given.
CString FullPathOf(LPCSTR lpszFileName) {
    char full[MAX_PATH * 4];
    DWORD n = GetFullPathName(lpszFileName, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full)
        return CString(lpszFileName);
    return CString(full, static_cast<int>(n));
}

// Accepts both separators, also mixed: in a\b/c the slash at 3 wins over the backslash at 1. Gives
// -1 when there is neither.
int LastSeparator(const CString& path) {
    int slash = path.ReverseFind('/');
    int backslash = path.ReverseFind('\\');
    return slash > backslash ? slash : backslash;
}

void FillStatusTimes(CFileStatus& rStatus, const FILETIME& created, const FILETIME& accessed,
                     const FILETIME& written) {
    rStatus.m_ctime = CTime(created);
    rStatus.m_atime = CTime(accessed);
    rStatus.m_mtime = CTime(written);
    // A time of 0 counts as not available, and the last write time stands in for it.
    if (rStatus.m_ctime.GetTime() == 0)
        rStatus.m_ctime = rStatus.m_mtime;
    if (rStatus.m_atime.GetTime() == 0)
        rStatus.m_atime = rStatus.m_mtime;
}

} // namespace

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

// The destructor leaves a handle passed in here open, but Close, Abort and a new Open do close it.
CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {
    CFileException e;
    // The local e ends with this constructor, so its fields are copied into a new exception. A
    // failed Open leaves no handle to close.
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile() {
    // Abort rather than Close, because Close can throw and a destructor must not.
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        Abort();
}

// Closes any file already open, even if the new name then proves bad. pError may be null.
BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    if (m_hFile != hFileNull)
        Abort();
    if (!lpszFileName || !*lpszFileName) {
        if (pError) {
            pError->m_cause = CFileException::badPath;
            pError->m_lOsError = ERROR_INVALID_NAME;
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    m_strFileName = FullPathOf(lpszFileName);

    DWORD access = 0;
    switch (nOpenFlags & 3) {
    case modeRead:
        access = GENERIC_READ;
        break;
    case modeWrite:
        access = GENERIC_WRITE;
        break;
    case modeReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    default:
        access = GENERIC_READ;
        break;
    }
    // The flags say what others are denied, the platform's share bits what they are allowed, so
    // the two are opposites: shareDenyWrite becomes FILE_SHARE_READ.
    DWORD share = 0;
    switch (nOpenFlags & 0x70) {
    case shareDenyWrite:
        share = FILE_SHARE_READ;
        break;
    case shareDenyRead:
        share = FILE_SHARE_WRITE;
        break;
    case shareDenyNone:
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
    default: // compatibility and exclusive
        share = 0;
        break;
    }
    DWORD disposition = OPEN_EXISTING;
    // CREATE_ALWAYS empties an existing file, while OPEN_ALWAYS keeps its contents. Without
    // modeCreate the file must exist, and modeNoTruncate changes nothing.
    if (nOpenFlags & modeCreate)
        disposition = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;

    HANDLE h = CreateFile(lpszFileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Read at once, before another platform call can replace the error code.
        LONG error = static_cast<LONG>(GetLastError());
        if (pError) {
            pError->m_lOsError = error;
            pError->m_cause = CFileException::OsErrorToException(error);
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    m_hFile = h;
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

// At the end of the file this returns fewer bytes than asked for, or 0, without throwing; callers
// must check the count.
UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (nCount == 0)
        return 0;
    DWORD nRead = 0;
    if (!ReadFile(m_hFile, lpBuf, nCount, &nRead, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return nRead;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0)
        return;
    DWORD nWritten = 0;
    if (!WriteFile(m_hFile, lpBuf, nCount, &nWritten, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    // The call succeeded but wrote too little, so there is no platform error to report; it counts
    // as a full disk with code -1.
    if (nWritten != nCount)
        AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    LARGE_INTEGER distance;
    distance.QuadPart = lOff;
    LARGE_INTEGER position;
    position.QuadPart = 0;
    // Any other nFrom counts from the beginning. Seek(-4, end) in a file of 100 bytes returns 96.
    DWORD method = nFrom == current ? FILE_CURRENT : nFrom == end ? FILE_END : FILE_BEGIN;
    if (!SetFilePointerEx(m_hFile, distance, &position, method))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(position.QuadPart);
}

// A move of 0 bytes from the current position reports the position without changing it.
ULONGLONG CFile::GetPosition() const {
    LARGE_INTEGER distance;
    distance.QuadPart = 0;
    LARGE_INTEGER position;
    position.QuadPart = 0;
    if (!SetFilePointerEx(m_hFile, distance, &position, FILE_CURRENT))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(position.QuadPart);
}

ULONGLONG CFile::GetLength() const {
    LARGE_INTEGER size;
    size.QuadPart = 0;
    if (!GetFileSizeEx(m_hFile, &size))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(size.QuadPart);
}

// SetEndOfFile cuts or extends the file at the current position, hence the Seek; the position
// stays at the new end.
void CFile::SetLength(ULONGLONG dwNewLen) {
    Seek(static_cast<LONGLONG>(dwNewLen), begin);
    if (!SetEndOfFile(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::Flush() {
    if (m_hFile == hFileNull)
        return;
    if (!FlushFileBuffers(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::Close() {
    BOOL bError = FALSE;
    if (m_hFile != hFileNull)
        bError = !CloseHandle(m_hFile);
    LONG error = bError ? static_cast<LONG>(GetLastError()) : 0;
    // The members are reset before the throw, so that a failed close is not tried again by the
    // destructor. The name is copied first because the exception still needs it.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    CString name = m_strFileName;
    m_strFileName.Empty();
    if (bError)
        CFileException::ThrowOsError(error, name);
}

// Ignores a failed CloseHandle, so cleanup paths can call it where Close might throw.
void CFile::Abort() {
    if (m_hFile != hFileNull)
        CloseHandle(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

CString CFile::GetFilePath() const {
    return m_strFileName;
}

CString CFile::GetFileName() const {
    int sep = LastSeparator(m_strFileName);
    return sep < 0 ? m_strFileName : m_strFileName.Mid(sep + 1);
}

CString CFile::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // Only the last extension goes: a.tar.gz gives a.tar. A dot at position 0 starts the name, so
    // .profile stays whole.
    return dot <= 0 ? name : name.Left(dot);
}

// Changes only the stored name; the open handle still refers to the same file.
void CFile::SetFilePath(LPCSTR lpszNewName) {
    m_strFileName = lpszNewName;
}

BOOL CFile::GetStatus(CFileStatus& rStatus) const {
    rStatus = CFileStatus();
    // strncpy adds no terminator when the path fills the count, so the end of the string relies on
    // the reset above. The name is filled in even when the result is FALSE.
    std::strncpy(rStatus.m_szFullName, m_strFileName, MAX_PATH - 1);
    if (m_hFile == hFileNull)
        return FALSE;
    FILETIME created = {}, accessed = {}, written = {};
    if (!GetFileTime(m_hFile, &created, &accessed, &written))
        return FALSE;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_hFile, &size))
        return FALSE;
    rStatus.m_size = static_cast<ULONGLONG>(size.QuadPart);
    // Attributes are looked up by path, not by handle; if that fails they become 0 and the call
    // still succeeds.
    DWORD attributes = m_strFileName.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributes(m_strFileName);
    rStatus.m_attribute = attributes == INVALID_FILE_ATTRIBUTES ? 0 : static_cast<BYTE>(attributes & 0xFF);
    FillStatusTimes(rStatus, created, accessed, written);
    return TRUE;
}

BOOL CFile::GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus) {
    rStatus = CFileStatus();
    if (!lpszFileName || !*lpszFileName)
        return FALSE;
    CString full = FullPathOf(lpszFileName);
    std::strncpy(rStatus.m_szFullName, full, MAX_PATH - 1);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesEx(lpszFileName, GetFileExInfoStandard, &data))
        return FALSE;
    // Joins two 32-bit halves; the cast must come before the shift. High 1 and low 5 give
    // 4294967301.
    rStatus.m_size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    rStatus.m_attribute = static_cast<BYTE>(data.dwFileAttributes & 0xFF);
    FillStatusTimes(rStatus, data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime);
    return TRUE;
}

// A failure is reported under the old name, whichever name caused it.
void CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName) {
    if (!MoveFile(lpszOldName, lpszNewName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszOldName);
}

void CFile::Remove(LPCSTR lpszFileName) {
    if (!DeleteFile(lpszFileName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
}
