// Opening and creating compound files.

#include <unistd.h>

#include "platform/com/CodePages.h"
#include "platform/com/StorageObject.h"

using namespace kn::cfb;

namespace {

// The flags a root storage may be opened with.
HRESULT CheckRootMode(DWORD mode) {
    const DWORD known = 3 | 0x70 | STGM_TRANSACTED | STGM_PRIORITY | STGM_NOSCRATCH | STGM_NOSNAPSHOT |
                        STGM_CREATE | STGM_CONVERT;
    // Access is a two-bit number, so 3 passes the mask although it names no access and has to be
    // refused separately.
    if ((mode & ~known) || (mode & 3) == 3)
        return STG_E_INVALIDFLAG;
    // Sharing is a number too, not a set of flags: 0x30 is deny-read, not exclusive plus
    // deny-write. The values 0x50 to 0x70 are refused, while 0 is accepted and denies nothing.
    DWORD share = mode & 0x70;
    if (share != 0 && share != STGM_SHARE_EXCLUSIVE && share != STGM_SHARE_DENY_WRITE &&
        share != STGM_SHARE_DENY_READ && share != STGM_SHARE_DENY_NONE)
        return STG_E_INVALIDFLAG;
    if ((mode & STGM_CREATE) && (mode & STGM_CONVERT))
        return STG_E_INVALIDFLAG;
    return S_OK;
}

// Turns the mode into the four claims of LockSharing. STGM_READWRITE with STGM_SHARE_DENY_WRITE
// claims read, write and deny-write, so a later reader that denies nothing gets in, and a later
// writer gets STG_E_SHAREVIOLATION where the file system supports the locks.
HRESULT LockFor(SectorFile& file, DWORD mode) {
    DWORD share = mode & 0x70;
    bool denyRead = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ;
    bool denyWrite = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_WRITE;
    return file.LockSharing(CanRead(mode), CanWrite(mode), denyRead, denyWrite);
}

// Turns a Failure or a failed allocation into a result code. The callers have nulled *out and the
// bodies set it only after all else has succeeded, so it stays null on an error.
HRESULT Guard(HRESULT (*body)(const OLECHAR*, DWORD, IStorage**), const OLECHAR* name, DWORD mode,
              IStorage** out) {
    try {
        return body(name, mode, out);
    } catch (const Failure& f) {
        return f.hr;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// The order matters: open without truncating, take the sharing locks, and only then change the
// contents, so that a refused opener leaves an existing file as it was.
HRESULT CreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, IStorage** ppstgOpen) {
    const bool convert = (grfMode & STGM_CONVERT) != 0;
    const bool transacted = (grfMode & STGM_TRANSACTED) != 0;
    const bool writable = CanWrite(grfMode);
    // Only a transacted conversion may be read-only: it reads the file as
    // a stream and never writes it back.
    if (!writable && !(convert && transacted))
        return STG_E_INVALIDFLAG;
    const std::string path = kn::FromOle(pwcsName);
    SectorFile::OpenKind kind = SectorFile::OpenKind::CreateNew;
    // A read-only conversion must find the file, as it could not fill a new one; a writable call
    // may create it.
    if (convert || (grfMode & STGM_CREATE))
        kind = writable ? SectorFile::OpenKind::OpenAlways : SectorFile::OpenKind::Existing;
    std::unique_ptr<SectorFile> file;
    bool created = false;
    HRESULT hr = SectorFile::Open(path, writable, kind, file, &created);
    if (FAILED(hr))
        return hr;
    hr = LockFor(*file, grfMode);
    if (FAILED(hr)) {
        // Only a file made by this call is removed again.
        if (created)
            ::unlink(path.c_str());
        return hr;
    }
    auto doc = std::make_shared<CompoundDocument>(std::move(file), writable, transacted);
    // Declared after doc, so the mutex is unlocked before this reference to its owner is dropped.
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    NodePtr root;
    HRESULT result = S_OK;
    try {
        // A conversion that had to create the file has no bytes to take over: it goes the way of a
        // plain create and returns S_OK, not STG_S_CONVERTED.
        if (convert && !created) {
            root = doc->InitConverted();
            result = STG_S_CONVERTED;
            if (!transacted)
                doc->Flush(*root, true, false);
        } else {
            // The file is emptied only now, once its sharing allows this opener.
            Check(doc->File().Truncate(0));
            // Flushed in transacted mode too, unlike a conversion, because the old contents are
            // already gone.
            root = doc->InitEmpty();
            doc->Flush(*root, true, false);
        }
    } catch (const Failure& f) {
        // Caught here and not left to Guard, which cannot tell whether this call made the file.
        if (created)
            ::unlink(path.c_str());
        return f.hr;
    }
    *ppstgOpen = StorageObject::CreateRoot(doc, root, grfMode & ~DWORD(STGM_CREATE | STGM_CONVERT), pwcsName);
    return result;
}

HRESULT OpenStorageFile(const OLECHAR* pwcsName, DWORD grfMode, IStorage** ppstgOpen) {
    const bool writable = CanWrite(grfMode);
    std::unique_ptr<SectorFile> file;
    HRESULT hr = SectorFile::Open(kn::FromOle(pwcsName), writable, SectorFile::OpenKind::Existing, file);
    if (FAILED(hr))
        return hr;
    // Locked before the first read, so the signature check and Load come after any conflicting
    // opener has been ruled out. On an early return the unique_ptr closes the file, which also
    // drops the locks.
    if (FAILED(hr = LockFor(*file, grfMode)))
        return hr;
    uint8_t signature[8];
    size_t got = 0;
    if (FAILED(hr = file->Read(0, signature, sizeof signature, got)))
        return hr;
    // A file shorter than eight bytes is no read error: Read succeeds with a smaller count, which
    // is passed on with the bytes.
    if (!HasSignature(signature, got))
        return STG_E_FILEALREADYEXISTS; // a file, but not a compound file
    auto doc =
        std::make_shared<CompoundDocument>(std::move(file), writable, (grfMode & STGM_TRANSACTED) != 0);
    std::lock_guard<std::recursive_mutex> lock(doc->mutex);
    NodePtr root = doc->Load();
    *ppstgOpen = StorageObject::CreateRoot(doc, root, grfMode, pwcsName);
    return S_OK;
}

} // namespace

HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen) {
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (reserved)
        return STG_E_INVALIDPARAMETER;
    if (!pwcsName || !*pwcsName)
        return STG_E_INVALIDNAME;
    HRESULT hr = CheckRootMode(grfMode);
    if (FAILED(hr))
        return hr;
    return Guard(CreateDocfile, pwcsName, grfMode, ppstgOpen);
}

HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                       DWORD reserved, IStorage** ppstgOpen) {
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    // Priority storages and exclusion lists are refused rather than silently ignored.
    if (pstgPriority || snbExclude || reserved)
        return STG_E_INVALIDPARAMETER;
    if (!pwcsName || !*pwcsName)
        return STG_E_INVALIDNAME;
    HRESULT hr = CheckRootMode(grfMode);
    if (FAILED(hr))
        return hr;
    // CheckRootMode also serves creation and lets these two through.
    if (grfMode & (STGM_CREATE | STGM_CONVERT))
        return STG_E_INVALIDFLAG;
    return Guard(OpenStorageFile, pwcsName, grfMode, ppstgOpen);
}

// Takes no sharing locks, so it can answer while another opener holds the file exclusively. Only
// the signature is tested: S_OK does not mean that the rest of the file can be loaded.
HRESULT StgIsStorageFile(const OLECHAR* pwcsName) {
    if (!pwcsName || !*pwcsName)
        return STG_E_INVALIDNAME;
    std::unique_ptr<SectorFile> file;
    HRESULT hr = SectorFile::Open(kn::FromOle(pwcsName), false, SectorFile::OpenKind::Existing, file);
    if (FAILED(hr))
        return hr;
    uint8_t signature[8];
    size_t got = 0;
    if (FAILED(hr = file->Read(0, signature, sizeof signature, got)))
        return hr;
    return HasSignature(signature, got) ? S_OK : S_FALSE;
}
