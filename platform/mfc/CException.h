#pragma once
// The class library's exceptions. They are thrown as pointers
// (throw new CArchiveException(...), or the AfxThrow... functions), caught
// as CException* (or a derived class) where the operation started, and
// freed with Delete(). The memory exception is one static object that
// Delete() leaves alone, so that it can be thrown when nothing can be
// allocated.
//
// The TRY / CATCH / AND_CATCH / END_CATCH macros free the caught exception
// when the handler ends, unless the handler rethrows it with THROW_LAST();
// a handler that calls Delete() itself is safe too.

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

class KN_EXPORT CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    CException();
    explicit CException(BOOL bAutoDelete);
    ~CException() override;

    // Frees a heap exception; does nothing for one made with bAutoDelete
    // FALSE (the static memory exception, or one on the stack).
    void Delete();

protected:
    BOOL m_bAutoDelete;
};

class KN_EXPORT CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    CMemoryException();
    explicit CMemoryException(BOOL bAutoDelete);
};

class KN_EXPORT CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
public:
    CUserException() = default;
};

// A drawing object or window resource that could not be made or loaded.
class KN_EXPORT CResourceException : public CException {
    DECLARE_DYNAMIC(CResourceException)
public:
    CResourceException() = default;
};

class KN_EXPORT CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum {
        none = 0,
        generic = 1,
        genericException = 1,
        readOnly = 2, // tried to write into an archive opened for loading
        endOfFile = 3,
        writeOnly = 4, // tried to read from an archive opened for storing
        badIndex = 5,  // an object or class index that the archive does not hold
        badClass = 6,  // an unknown class, or one that is not the expected kind
        badSchema = 7  // a stored schema the class cannot read
    };

    explicit CArchiveException(int cause = none, LPCSTR lpszArchiveName = nullptr);

    int m_cause;
    CString m_strFileName;
};

class KN_EXPORT CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none = 0,
        generic = 1,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, LPCSTR lpszArchiveName = nullptr);

    // The cause that matches a platform error code (GetLastError).
    static int PASCAL OsErrorToException(LONG lOsError);
    [[noreturn]] static void PASCAL ThrowOsError(LONG lOsError, LPCSTR lpszFileName = nullptr);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

[[noreturn]] KN_EXPORT void AFXAPI AfxThrowMemoryException();
[[noreturn]] KN_EXPORT void AFXAPI AfxThrowUserException();
[[noreturn]] KN_EXPORT void AFXAPI AfxThrowResourceException();
[[noreturn]] KN_EXPORT void AFXAPI AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName = nullptr);
[[noreturn]] KN_EXPORT void AFXAPI AfxThrowFileException(int cause, LONG lOsError = -1,
                                                         LPCSTR lpszFileName = nullptr);

// Keeps the exception caught by a CATCH block until the block ends.
class KN_EXPORT AFX_EXCEPTION_LINK {
public:
    AFX_EXCEPTION_LINK();
    ~AFX_EXCEPTION_LINK();
    AFX_EXCEPTION_LINK(const AFX_EXCEPTION_LINK&) = delete;
    AFX_EXCEPTION_LINK& operator=(const AFX_EXCEPTION_LINK&) = delete;

    // The innermost link of this thread that holds the exception, or NULL.
    static AFX_EXCEPTION_LINK* PASCAL FindHolder(const CException* e);

    AFX_EXCEPTION_LINK* m_pLinkPrev;
    CException* m_pException = nullptr;
};

#define TRY                                                                                                  \
    {                                                                                                        \
        AFX_EXCEPTION_LINK _afxExceptionLink;                                                                \
        try {

#define CATCH(class_name, e)                                                                                 \
    }                                                                                                        \
    catch (class_name * e) {                                                                                 \
        _afxExceptionLink.m_pException = e;

#define AND_CATCH(class_name, e)                                                                             \
    }                                                                                                        \
    catch (class_name * e) {                                                                                 \
        _afxExceptionLink.m_pException = e;

#define END_CATCH                                                                                            \
    }                                                                                                        \
    }

#define CATCH_ALL(e) CATCH(CException, e)
#define AND_CATCH_ALL(e) AND_CATCH(CException, e)
#define END_CATCH_ALL END_CATCH

// A TRY block without handlers: any class-library exception is freed.
#define END_TRY                                                                                              \
    }                                                                                                        \
    catch (CException * e) {                                                                                 \
        _afxExceptionLink.m_pException = e;                                                                  \
    }                                                                                                        \
    }

#define THROW(e) throw(e)
#define THROW_LAST()                                                                                         \
    do {                                                                                                     \
        _afxExceptionLink.m_pException = nullptr;                                                            \
        throw;                                                                                               \
    } while (0)
