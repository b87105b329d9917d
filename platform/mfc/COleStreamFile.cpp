// CFile over a compound file's stream.

#include "platform/com/CodePages.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CException.h"

IMPLEMENT_DYNAMIC(COleStreamFile, CFile)

namespace {

// Folds storage codes into CFile's fewer causes: a missing file and a missing path both become
// fileNotFound, read and write faults both become hardIO. A code not listed, such as the E_HANDLE
// thrown when no stream is attached, ends as generic.
int CauseOf(HRESULT hr) {
    switch (hr) {
    case STG_E_FILENOTFOUND:
    case STG_E_PATHNOTFOUND:
        return CFileException::fileNotFound;
    case STG_E_ACCESSDENIED:
        return CFileException::accessDenied;
    case STG_E_SHAREVIOLATION:
        return CFileException::sharingViolation;
    case STG_E_LOCKVIOLATION:
        return CFileException::lockViolation;
    case STG_E_MEDIUMFULL:
        return CFileException::diskFull;
    case STG_E_TOOMANYOPENFILES:
        return CFileException::tooManyOpenFiles;
    case STG_E_SEEKERROR:
        return CFileException::badSeek;
    case STG_E_INVALIDNAME:
        return CFileException::badPath;
    case STG_E_READFAULT:
    case STG_E_WRITEFAULT:
        return CFileException::hardIO;
    default:
        return CFileException::generic;
    }
}

// Passes the original code along with the mapped cause, so the detail that CauseOf drops is not
// lost.
[[noreturn]] void Throw(HRESULT hr) {
    throw new CFileException(CauseOf(hr), hr);
}

// The two low bits of the open flags choose the access, and a value other than modeWrite or
// modeReadWrite means reading. Sharing bits are ignored, because a storage opens its streams for
// exclusive use only.
DWORD ModeOf(DWORD nOpenFlags) {
    DWORD mode = STGM_SHARE_EXCLUSIVE;
    switch (nOpenFlags & 3) {
    case CFile::modeWrite:
        mode |= STGM_WRITE;
        break;
    case CFile::modeReadWrite:
        mode |= STGM_READWRITE;
        break;
    default:
        mode |= STGM_READ;
        break;
    }
    return mode;
}

} // namespace

// Takes over the caller's reference without an AddRef; Close later releases it.
COleStreamFile::COleStreamFile(LPSTREAM lpStream) : m_lpStream(lpStream) {}

COleStreamFile::~COleStreamFile() {
    if (m_lpStream)
        Abort();
}

void COleStreamFile::Attach(LPSTREAM lpStream) {
    if (m_lpStream)
        Abort();
    m_lpStream = lpStream;
}

// Gives the reference back to the caller, who must release it. The destructor then finds no stream
// and leaves it alone.
LPSTREAM COleStreamFile::Detach() {
    LPSTREAM p = m_lpStream;
    m_lpStream = nullptr;
    return p;
}

// A storage failure is reported through FALSE and pError, not thrown; a null storage or name
// leaves pError untouched. Attach runs only after success, so a failed open keeps the stream held
// before.
BOOL COleStreamFile::OpenStream(LPSTORAGE lpStorage, LPCSTR lpszStreamName, DWORD nOpenFlags,
                                CFileException* pError) {
    if (!lpStorage || !lpszStreamName)
        return FALSE;
    std::u16string name = kn::ToOle(lpszStreamName);
    IStream* stream = nullptr;
    HRESULT hr = lpStorage->OpenStream(reinterpret_cast<const OLECHAR*>(name.c_str()), nullptr,
                                       ModeOf(nOpenFlags), 0, &stream);
    if (FAILED(hr)) {
        if (pError) {
            pError->m_cause = CauseOf(hr);
            pError->m_lOsError = hr;
            pError->m_strFileName = lpszStreamName;
        }
        return FALSE;
    }
    Attach(stream);
    m_strFileName = lpszStreamName;
    return TRUE;
}

// The first attempt under modeNoTruncate passes no pError, since its failure merely leads on to
// creating the stream.
BOOL COleStreamFile::CreateStream(LPSTORAGE lpStorage, LPCSTR lpszStreamName, DWORD nOpenFlags,
                                  CFileException* pError) {
    if (!lpStorage || !lpszStreamName)
        return FALSE;
    // modeNoTruncate keeps an existing stream; otherwise it is replaced.
    if ((nOpenFlags & modeNoTruncate) && OpenStream(lpStorage, lpszStreamName, nOpenFlags, nullptr))
        return TRUE;
    std::u16string name = kn::ToOle(lpszStreamName);
    IStream* stream = nullptr;
    HRESULT hr = lpStorage->CreateStream(reinterpret_cast<const OLECHAR*>(name.c_str()),
                                         ModeOf(nOpenFlags) | STGM_CREATE, 0, 0, &stream);
    if (FAILED(hr)) {
        if (pError) {
            pError->m_cause = CauseOf(hr);
            pError->m_lOsError = hr;
            pError->m_strFileName = lpszStreamName;
        }
        return FALSE;
    }
    Attach(stream);
    m_strFileName = lpszStreamName;
    return TRUE;
}

// Returns the bytes actually read; fewer than nCount at the stream's end is not an error.
UINT COleStreamFile::Read(void* lpBuf, UINT nCount) {
    if (!m_lpStream)
        Throw(E_HANDLE);
    ULONG read = 0;
    HRESULT hr = m_lpStream->Read(lpBuf, nCount, &read);
    if (FAILED(hr))
        Throw(hr);
    return read;
}

void COleStreamFile::Write(const void* lpBuf, UINT nCount) {
    if (!m_lpStream)
        Throw(E_HANDLE);
    ULONG written = 0;
    HRESULT hr = m_lpStream->Write(lpBuf, nCount, &written);
    if (FAILED(hr))
        Throw(hr);
    // A short write counts as a full medium: 60 of 100 bytes written throws diskFull, although the
    // call itself succeeded.
    if (written != nCount)
        Throw(STG_E_MEDIUMFULL);
}

// nFrom goes through unchanged, as CFile's begin, current and end have the same values as the
// STREAM_SEEK origins.
ULONGLONG COleStreamFile::Seek(LONGLONG lOff, UINT nFrom) {
    if (!m_lpStream)
        Throw(E_HANDLE);
    LARGE_INTEGER move;
    move.QuadPart = lOff;
    ULARGE_INTEGER pos{};
    HRESULT hr = m_lpStream->Seek(move, nFrom, &pos);
    if (FAILED(hr))
        Throw(hr);
    return pos.QuadPart;
}

ULONGLONG COleStreamFile::GetPosition() const {
    if (!m_lpStream)
        Throw(E_HANDLE);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER pos{};
    // Moving by zero from the current place reports the position without changing it.
    HRESULT hr = m_lpStream->Seek(zero, STREAM_SEEK_CUR, &pos);
    if (FAILED(hr))
        Throw(hr);
    return pos.QuadPart;
}

ULONGLONG COleStreamFile::GetLength() const {
    if (!m_lpStream)
        Throw(E_HANDLE);
    STATSTG st{};
    // Without STATFLAG_NONAME the call would allocate a name that has to be freed here.
    HRESULT hr = m_lpStream->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr))
        Throw(hr);
    return st.cbSize.QuadPart;
}

void COleStreamFile::SetLength(ULONGLONG dwNewLen) {
    if (!m_lpStream)
        Throw(E_HANDLE);
    ULARGE_INTEGER size;
    size.QuadPart = dwNewLen;
    HRESULT hr = m_lpStream->SetSize(size);
    if (FAILED(hr))
        Throw(hr);
}

// With no stream attached this does nothing, unlike reading, writing or seeking, which throw.
void COleStreamFile::Flush() {
    if (m_lpStream) {
        HRESULT hr = m_lpStream->Commit(STGC_DEFAULT);
        if (FAILED(hr))
            Throw(hr);
    }
}

void COleStreamFile::Close() {
    if (m_lpStream) {
        m_lpStream->Release();
        // Clearing the pointer makes a second Close, or the destructor after it, do nothing.
        m_lpStream = nullptr;
    }
}

void COleStreamFile::Abort() {
    Close();
}
