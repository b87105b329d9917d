/*
 * Builds, throws and frees the library's exceptions, which travel as pointers. The AfxThrow
 * functions make a heap object through ThrowNew, except for the memory exception, which is one
 * static object. Each thread has its own stack of AFX_EXCEPTION_LINK objects headed by t_pLinkTop:
 * a link pushes itself when built, and when destroyed it pops itself and frees the exception it
 * still holds. An exception that dies earlier clears the links pointing to it, so that it is not
 * freed twice.
 */
#include "platform/mfc/CException.h"

#include "platform/kernel/Errors.h"

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)

namespace {
// The innermost CATCH block of each thread.
thread_local AFX_EXCEPTION_LINK* t_pLinkTop = nullptr;
} // namespace

CException::CException() : m_bAutoDelete(TRUE) {}

CException::CException(BOOL bAutoDelete) : m_bAutoDelete(bAutoDelete) {}

CException::~CException() {
    // A CATCH block that still holds this exception must not free it again.
    for (AFX_EXCEPTION_LINK* p = t_pLinkTop; p; p = p->m_pLinkPrev)
        if (p->m_pException == this)
            p->m_pException = nullptr;
}

// Static and stack objects need m_bAutoDelete FALSE, since delete this is valid only for an object
// made with new.
void CException::Delete() {
    if (m_bAutoDelete > 0)
        delete this;
}

CMemoryException::CMemoryException() = default;

CMemoryException::CMemoryException(BOOL bAutoDelete) : CException(bAutoDelete) {}

CArchiveException::CArchiveException(int cause, LPCSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName) {}

CFileException::CFileException(int cause, LONG lOsError, LPCSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName) {}

// Several platform codes share one cause, so the mapping cannot be reversed: ERROR_FILE_EXISTS and
// ERROR_ACCESS_DENIED both give accessDenied. The exact code survives only in m_lOsError when the
// caller passes it on, as ThrowOsError does. Codes not listed give genericException.
int CFileException::OsErrorToException(LONG lOsError) {
    switch (lOsError) {
    case NO_ERROR:
        return none;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_MOD_NOT_FOUND:
        return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return accessDenied;
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_FORMAT:
    case ERROR_INVALID_DATA:
        return invalidFile;
    case ERROR_DIR_NOT_EMPTY:
        return removeCurrentDir;
    case ERROR_NEGATIVE_SEEK:
        return badSeek;
    case ERROR_GEN_FAILURE:
    case ERROR_CANTREAD:
    case ERROR_CANTWRITE:
        return hardIO;
    case ERROR_SHARING_VIOLATION:
        return sharingViolation;
    case ERROR_LOCK_VIOLATION:
        return lockViolation;
    case ERROR_DISK_FULL:
        return diskFull;
    case ERROR_HANDLE_EOF:
        return endOfFile;
    default:
        return genericException;
    }
}

void CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName) {
    AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

void AfxThrowMemoryException() {
    // Static, so that it can be thrown when nothing can be allocated.
    static CMemoryException memoryException(FALSE);
    throw &memoryException;
}

namespace {
template <class E, class... Args> [[noreturn]] void ThrowNew(Args... args) {
    // With nothrow a failed allocation gives null, and the static memory exception is thrown in
    // place of the one asked for.
    E* e = ::new (std::nothrow) E(args...);
    if (!e)
        AfxThrowMemoryException();
    throw e;
}
} // namespace

void AfxThrowUserException() {
    ThrowNew<CUserException>();
}

void AfxThrowResourceException() {
    ThrowNew<CResourceException>();
}

void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName) {
    ThrowNew<CArchiveException>(cause, lpszArchiveName);
}

void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName) {
    ThrowNew<CFileException>(cause, lOsError, lpszFileName);
}

AFX_EXCEPTION_LINK::AFX_EXCEPTION_LINK() : m_pLinkPrev(t_pLinkTop) {
    t_pLinkTop = this;
}

AFX_EXCEPTION_LINK::~AFX_EXCEPTION_LINK() {
    // The link leaves the chain before Delete runs, because the exception's destructor walks the
    // chain from t_pLinkTop. Links must end in the reverse order of their creation, as nested
    // scopes do.
    t_pLinkTop = m_pLinkPrev;
    if (m_pException)
        m_pException->Delete();
}

// e must not be null, since a link that holds nothing would match it.
AFX_EXCEPTION_LINK* AFX_EXCEPTION_LINK::FindHolder(const CException* e) {
    for (AFX_EXCEPTION_LINK* p = t_pLinkTop; p; p = p->m_pLinkPrev)
        if (p->m_pException == e)
            return p;
    return nullptr;
}
