// Gallery files: opening, reading, creating, writing, linking and reloading,
// the storages of folders and the tree records.

#include <cstdio>
#include <string>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryInternal.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/core/GalleryStrings.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/COleException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"

namespace {

// Moves a folder tree between memory and compound files. A read goes from path checks and the
// file's mutex to the tree stream, then record by record down the sub-folders; a save runs the
// same records the other way. FirstSerialize handles the record of a file root and Serialize that
// of a sub-folder, and both hand their lists to SerializeContent, unless a sub-folder has a path
// and turns to its own file instead. Folder storages are opened on demand inside the file root's
// storage and must be committed before it. Saving under a new name builds a second set of storages
// beside the first, reached through globals.
const char kTreeStream[] = "zHoardTree";

// While a folder's record is read it is the current folder of the read;
// at the end, also when the read fails, the folder's own storage (opened
// by its items) is committed and closed.
class ReadingFolder {
public:
    // Records nest, one per level of sub-folder, so the previous current folder is kept and put
    // back when this record ends.
    explicit ReadingFolder(CZFolder* folder) : m_pFolder(folder), m_pSaved(CZFolder::m_pCurrentFolder) {
        CZFolder::m_pCurrentFolder = folder;
    }
    ~ReadingFolder() {
        CZFolder::m_pCurrentFolder = m_pSaved;
        // With 0 only this folder's own storage is closed; the file storage stays open for the
        // records still to be read.
        m_pFolder->CloseStorage(0);
    }
    ReadingFolder(const ReadingFolder&) = delete;
    ReadingFolder& operator=(const ReadingFolder&) = delete;

private:
    CZFolder* m_pFolder;
    CZFolder* m_pSaved;
};

// Whether the file exists and may be written.
bool ExistsWritable(const char* path) {
    DWORD attributes = GetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
}

// Opens a gallery file: read-write, else read-only; a file that is not a
// compound file is refused.
HRESULT OpenRootStorage(const char* path, IStorage** storage) {
    std::u16string name = gallery::Ole(path);
    HRESULT hr = StgIsStorageFile(gallery::OlePtr(name));
    // StgIsStorageFile answers S_FALSE for a file that is no compound file. That is a success
    // code, so it is turned into an error here; otherwise callers that test FAILED would go on
    // with a null storage.
    if (hr != S_OK)
        return FAILED(hr) ? hr : STG_E_FILEALREADYEXISTS;
    hr = StgOpenStorage(gallery::OlePtr(name), nullptr, gallery::kModeOpenFile, nullptr, 0, storage);
    if (FAILED(hr))
        hr = StgOpenStorage(gallery::OlePtr(name), nullptr, gallery::kModeOpenFileRead, nullptr, 0, storage);
    return hr;
}

void RecordOpenFailure() {
    c32SetDLLErrInfo(nullptr, 4003, 2, gallery::kModuleFile, 0, 0);
}

// Nulls the caller's pointer, so a second call does nothing and a test for null tells whether the
// storage is open. It does not commit.
void Release(IStorage*& storage) {
    if (storage) {
        storage->Release();
        storage = nullptr;
    }
}

// The per-path mutex of a gallery file, held for a scope. Without a
// mutex (it could not be made) the file is opened unguarded.
class FileLock {
public:
    FileLock(const char* path, DWORD timeout) : m_pMutex(GetFileMutex(path)) {
        // Held() is true in two cases: the mutex was locked, or there is none. Only the first
        // counts in s_nDepth, and the destructor makes the same test so that count and unlock stay
        // paired.
        m_bHeld = !m_pMutex || m_pMutex->Lock(timeout);
        if (m_pMutex && m_bHeld)
            ++s_nDepth;
    }
    ~FileLock() {
        if (m_pMutex && m_bHeld) {
            --s_nDepth;
            m_pMutex->Unlock();
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_bHeld; }
    // How many gallery mutexes this thread holds.
    static int Depth() { return s_nDepth; }

private:
    CMutex* m_pMutex;
    bool m_bHeld;
    static thread_local int s_nDepth;
};

// Kept per thread because a mutex belongs to the thread that locked it. Above 0, the next lock is
// a nested one and its wait is limited.
thread_local int FileLock::s_nDepth = 0;

// Set by a read that must fail its outer read too: a linked file that
// closes a cycle, or whose mutex another program holds too long.
thread_local bool t_bNestedFatal = false;

// The chain of file roots above and including a folder, as canonical paths.
void PushFileRoots(CZFolder* folder, int* pushed) {
    // Steps from file root to file root by way of each one's parent. For a folder in B, where B is
    // linked from A, it pushes B, then A, and adds 2 to the count. Roots without a path or a
    // canonical form are skipped and not counted, so the caller pops exactly as many as were
    // pushed.
    for (CZFolder* f = folder->GetFileRoot(); f;) {
        if (!f->GetFilePath().IsEmpty()) {
            std::string canonical = gallery::CanonicalPath(f->GetFilePath());
            if (!canonical.empty()) {
                gallery::PushOpenChain(canonical);
                ++*pushed;
            }
        }
        f = f->GetParent() ? f->GetParent()->GetFileRoot() : nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Opening and reading

int CZFolder::OpenFile(const char* path, int bLoadNow) {
    // Returns 1 when the tree was read. After a 0 the folder may be half filled and already carry
    // the path, because records are read straight into it; Reload and LinkFile therefore read into
    // a new folder first. A null path leaves open storages alone, an empty one closes them and
    // fails.
    if (path) {
        Release(m_pFileStorage);
        Release(m_pFolderStorage);
    }
    if (!path || !*path)
        return 0;
    if (!ExistsWritable(path))
        return 0;
    const std::string canonical = gallery::CanonicalPath(path);
    if (gallery::IsInOpenChain(canonical)) {
        // A file that links itself, directly or through others.
        RecordOpenFailure();
        t_bNestedFatal = true;
        return 0;
    }
    // A read inside another one holds that file's mutex already: it waits
    // for this one only so long, so that two programs reading A -> B and
    // B -> A at once cannot wait for each other for ever.
    const bool nested = FileLock::Depth() > 0;
    FileLock lock(path, nested ? gallery::kNestedLockTimeout : INFINITE);
    if (!lock.Held()) {
        RecordOpenFailure();
        t_bNestedFatal = true;
        return 0;
    }
    gallery::PushOpenChain(canonical);
    // Both are static, and a linked file read inside this one sets them for itself. They are put
    // back below, also after a failure, so that the records following the link are read with the
    // outer values.
    const BOOL savedLoadNow = m_bLoadBBNow;
    IStorage* const savedFileStorage = m_pCurrentFileStorage;
    int result = 0;
    try {
        if (!m_pFileStorage) {
            HRESULT hr = OpenRootStorage(path, &m_pFileStorage);
            if (FAILED(hr))
                AfxThrowOleException(hr);
        }
        m_strFilePath = path;
        m_bLoadBBNow = bLoadNow != 0;
        // A sub-folder gets its parent only after its record has been read, so until then its file
        // root cannot be reached from it. The static holds the file storage for that time, and is
        // null when items are not to load at once.
        m_pCurrentFileStorage = bLoadNow ? m_pFileStorage : nullptr;
        LoadTreeFromStorage();
        result = 1;
    } catch (CException* e) {
        e->Delete();
        RecordOpenFailure();
    }
    m_bLoadBBNow = savedLoadNow;
    m_pCurrentFileStorage = savedFileStorage;
    gallery::PopOpenChain();
    Release(m_pFolderStorage);
    Release(m_pFileStorage);
    return result;
}

// Reads only the header fields, so no linked file is opened and no open chain is needed. Unlike
// OpenFile, it returns 0 only for a null or empty path; a later failure is recorded and thrown on
// to the caller.
int CZFolder::ReadHeader(const char* path) {
    if (path) {
        Release(m_pFileStorage);
        Release(m_pFolderStorage);
    }
    if (!path || !*path)
        return 0;
    FileLock lock(path, FileLock::Depth() > 0 ? gallery::kNestedLockTimeout : INFINITE);
    try {
        if (!lock.Held())
            AfxThrowOleException(STG_E_LOCKVIOLATION);
        if (!m_pFileStorage) {
            HRESULT hr = OpenRootStorage(path, &m_pFileStorage);
            if (FAILED(hr))
                AfxThrowOleException(hr);
        }
        m_strFilePath = path;
        LoadFolderHeaderFromStorage();
    } catch (CException*) {
        Release(m_pFileStorage);
        RecordOpenFailure();
        throw;
    }
    Release(m_pFileStorage);
    return 1;
}

namespace {

// The tree stream for reading; a missing one is made empty (and nothing is
// read from it).
IStream* OpenTreeStream(IStorage* file) {
    std::u16string name = gallery::Ole(kTreeStream);
    IStream* stream = nullptr;
    HRESULT hr = file->OpenStream(gallery::OlePtr(name), nullptr, gallery::kModeReadStream, 0, &stream);
    // Only a missing stream counts as an empty tree. Other errors go to ThrowStorageFailure, so
    // that a file that cannot be read is not taken for an empty gallery.
    if (hr == STG_E_FILENOTFOUND) {
        if (FAILED(file->CreateStream(gallery::OlePtr(name), gallery::kModeCreateStreamRead, 0, 0, &stream)))
            return nullptr;
        return stream;
    }
    if (FAILED(hr))
        gallery::ThrowStorageFailure(hr, kTreeStream);
    return stream;
}

} // namespace

// A missing or empty stream still counts as a successful read. The folder then keeps what it held,
// since old content is dropped in FirstSerialize, which is not reached.
void CZFolder::LoadTreeFromStorage() {
    IStream* stream = OpenTreeStream(m_pFileStorage);
    if (stream) {
        COleStreamFile file(stream);
        if (file.GetLength() > 0) {
            CArchive ar(&file, CArchive::load, 4096);
            ar.m_bForceFlat = 0;
            FirstSerialize(ar);
            ar.Close();
        }
    }
    SetAllParent();
}

void CZFolder::LoadFolderHeaderFromStorage() {
    IStream* stream = OpenTreeStream(m_pFileStorage);
    if (!stream)
        return;
    COleStreamFile file(stream);
    if (file.GetLength() == 0)
        return;
    CArchive ar(&file, CArchive::load, 4096);
    ar.m_bForceFlat = 2;
    SerializeGetHeader(ar);
    ar.Close();
}

// ---------------------------------------------------------------------------
// Records

void CZFolder::SerializeGetHeader(CArchive& ar) {
    if (ar.IsStoring()) {
        // The counts are taken afresh, with a null list giving 0 like an empty one. FirstSerialize
        // then uses them to decide which lists are written, so they must be set before
        // SerializeContent runs.
        m_dwItemsCount = m_pItemArray ? static_cast<DWORD>(m_pItemArray->GetSize()) : 0;
        m_dwSubFoldersCount = m_pFolderList ? static_cast<DWORD>(m_pFolderList->GetCount()) : 0;
        // The order of these fields is the file format: the reading branch must name the same
        // fields in the same order.
        ar << m_strName << m_strSubject << m_strDescription << m_dwAdopt << m_dwTrusty << m_dwExtra << m_dwItemsCount
           << m_dwSubFoldersCount;
    } else {
        ar >> m_strName >> m_strSubject >> m_strDescription >> m_dwAdopt >> m_dwTrusty >> m_dwExtra >>
            m_dwItemsCount >> m_dwSubFoldersCount;
    }
}

void CZFolder::FirstSerialize(CArchive& ar) {
    if (ar.IsStoring()) {
        SerializeGetHeader(ar);
        ar << m_strFilePath << m_dwNextItemNumber << m_dwFolderNumber;
        // A list is present in the stream only when its count is not 0. With 3 items and no
        // sub-folders, the item list follows and nothing at all is written for folders; the reader
        // draws the same conclusion from the stored counts.
        SerializeContent(ar, m_dwItemsCount != 0, m_dwSubFoldersCount != 0);
        return;
    }
    ReadingFolder reading(this);
    // SerializeContent appends to the lists, so the old content has to go first or the new
    // elements would follow it.
    DropContent();
    CString storedPath; // the root's path as it was when written; not used
    SerializeGetHeader(ar);
    ar >> storedPath >> m_dwNextItemNumber >> m_dwFolderNumber;
    SerializeContent(ar, m_dwItemsCount != 0, m_dwSubFoldersCount != 0);
}

// The record of a sub-folder carries no subject or description, unlike that of a file root, so the
// two forms cannot be exchanged. All fields up to the folder number are written for linked files
// too; only the content differs.
void CZFolder::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        m_dwItemsCount = m_pItemArray ? static_cast<DWORD>(m_pItemArray->GetSize()) : 0;
        m_dwSubFoldersCount = m_pFolderList ? static_cast<DWORD>(m_pFolderList->GetCount()) : 0;
        ar << m_strName << m_dwAdopt << m_dwTrusty << m_dwExtra << m_dwItemsCount << m_dwSubFoldersCount
           << m_strFilePath << m_dwNextItemNumber << m_dwFolderNumber;
        if (m_strFilePath.IsEmpty())
            SerializeContent(ar, m_dwItemsCount != 0, m_dwSubFoldersCount != 0);
        else
            SaveLinkedFile();
        return;
    }
    ReadingFolder reading(this);
    ar >> m_strName >> m_dwAdopt >> m_dwTrusty >> m_dwExtra >> m_dwItemsCount >> m_dwSubFoldersCount >>
        m_strFilePath >> m_dwNextItemNumber >> m_dwFolderNumber;
    // The path just read decides, as it did when writing. For a linked file the values read above
    // are provisional: once its own tree is read, FirstSerialize replaces name, words, counts and
    // numbers with those of that file.
    if (m_strFilePath.IsEmpty())
        SerializeContent(ar, m_dwItemsCount != 0, m_dwSubFoldersCount != 0);
    else
        OpenLinkedFile();
}

// The flags must come from counts that are not 0: when storing, a true flag means that the list
// exists, and it is used without a test for null.
void CZFolder::SerializeContent(CArchive& ar, bool withItems, bool withFolders) {
    if (ar.IsStoring()) {
        if (withItems) {
            ar.WriteCount(m_pItemArray->GetSize());
            for (INT_PTR i = 0; i < m_pItemArray->GetSize(); ++i)
                ar.WriteObject(m_pItemArray->GetAt(i));
        }
        if (withFolders) {
            ar.WriteCount(m_pFolderList->GetCount());
            for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;)
                ar.WriteObject(m_pFolderList->GetNext(pos));
        }
        return;
    }
    // Each element is a new object of its own class (a reference to an
    // object read before would put one item or folder in two places).
    if (withItems) {
        DWORD_PTR count = ar.ReadCount();
        // The count comes from the file, so it is checked against the archive before the loop
        // relies on it.
        ar.CheckAvailable(count, 6);
        if (!m_pItemArray)
            m_pItemArray = new CZItemArray;
        for (DWORD_PTR i = 0; i < count; ++i) {
            CZItem* item = static_cast<CZItem*>(ar.ReadNewObject(RUNTIME_CLASS(CZItem)));
            if (!item)
                AfxThrowArchiveException(CArchiveException::badIndex);
            // The item joins the array as soon as it is read, so that if a later element fails,
            // those read so far can still be reached through the folder.
            m_pItemArray->Add(item);
            // This equals the item's position only because the array is empty when the read
            // begins: FirstSerialize drops old content, and a newly read sub-folder has none.
            item->m_nIndex = static_cast<int>(i);
            item->m_pParent = this;
        }
    }
    if (withFolders) {
        DWORD_PTR count = ar.ReadCount();
        ar.CheckAvailable(count, 6);
        if (!m_pFolderList)
            m_pFolderList = new CZFolderList(10);
        for (DWORD_PTR i = 0; i < count; ++i) {
            CZFolder* folder = static_cast<CZFolder*>(ar.ReadNewObject(RUNTIME_CLASS(CZFolder)));
            if (!folder)
                AfxThrowArchiveException(CArchiveException::badIndex);
            m_pFolderList->AddTail(folder);
            folder->m_pParent = this;
        }
    }
}

void CZFolder::OpenLinkedFile() {
    std::string native = kn::MapStoredPath(std::string(m_strFilePath));
    // Cleared so that only a failure inside this read counts; a flag left from an earlier one
    // would turn a merely missing file into a fatal error.
    t_bNestedFatal = false;
    // Suppose A links B and B links A. Reading A opens B, whose record for A finds A in the open
    // chain: OpenFile returns 0 with the flag set, and this throws. The read of B catches that and
    // returns 0, the flag is still set, and this throws again for A, so the whole read fails. A
    // file that is just missing leaves the flag clear and the outer read goes on.
    if (!OpenFile(native.c_str(), 0) && t_bNestedFatal)
        AfxThrowArchiveException(CArchiveException::generic);
    t_bNestedFatal = false;
    // A linked file that cannot be read stays an empty folder with its path,
    // so that nothing of it is written over the file.
    m_strFilePath = native.c_str();
}

void CZFolder::SaveLinkedFile() {
    // A save under a new name keeps a linked file as a link; its own file
    // is not touched.
    if (!gallery::g_bSecondStorage)
        WriteOwnFile();
}

void CZFolder::WriteOwnFile() {
    try {
        if (OpenFileStorage()) {
            SaveTreeToStorage();
            CloseStorage(1);
        }
    } catch (CException* e) {
        // The exception ends here, so an outer save goes on without this file. The storages are
        // let go uncommitted, and a failed tree write leaves the folder modified, because
        // SaveTreeToStorage clears that mark only after its commit.
        e->Delete();
        ReleaseStorages();
    }
}

// ---------------------------------------------------------------------------
// Creating, linking, reloading

int CZFolder::CreateFileA(const char* path) {
    Release(m_pFileStorage);
    if (!path)
        return 0;
    IStorage* storage = nullptr;
    std::u16string name = gallery::Ole(path);
    if (FAILED(StgCreateDocfile(gallery::OlePtr(name), gallery::kModeCreateFile, 0, &storage)))
        return 0;
    if (FAILED(storage->Commit(STGC_ONLYIFCURRENT))) {
        m_pFileStorage = storage;
        return 0;
    }
    storage->Release();
    m_strFilePath = path;
    // The new file has no tree stream yet; the modified mark makes the next SaveTreeToStorage
    // write one.
    SetModified(1);
    return 1;
}

int CZFolder::LinkFile(const char* path) {
    CZFolder* folder;
    try {
        folder = new CZFolder;
    } catch (CMemoryException* e) {
        e->Delete();
        return 0;
    }
    // The files this folder lives in may not be linked below it again.
    int pushed = 0;
    // With these paths in the chain, OpenFile refuses a link to any of them. For a folder in B,
    // itself linked from A, linking A or B fails instead of closing a cycle.
    PushFileRoots(this, &pushed);
    int ok = folder->OpenFile(path, 0);
    while (pushed-- > 0)
        gallery::PopOpenChain();
    if (ok) {
        folder->m_strFilePath = path;
        ok = AddFolder(folder, 0);
        folder->CloseFileStorage();
    }
    if (!ok) {
        // A failed read can leave a partial tree with its path already set. The flag keeps the
        // folder's destruction from writing that over the file.
        folder->SetDeleteFlag();
        delete folder;
        return 0;
    }
    return 1;
}

// Goes down the tree first, so that folder storages are released before the file storage they were
// opened from.
void CZFolder::ReleaseStorages() {
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;)
            m_pFolderList->GetNext(pos)->ReleaseStorages();
    Release(m_pFolderStorage);
    Release(m_pFileStorage);
}

// The file is read into a new tree; only when that succeeds does it replace
// this folder's content, so that a failed read never leaves an empty tree
// for the next save to write over the file.
int CZFolder::Reload(CString& path) {
    // Views are told before anything is destroyed; the null item stands for every item.
    TellViewsItemGoes(nullptr, true, true);
    ReleaseStorages();
    // The argument is a reference and may be this folder's own path, so a copy is used from here
    // on.
    CString file = path;
    CZFolder fresh;
    if (!fresh.OpenFile(file, 0)) {
        fresh.SetDeleteFlag();
        fresh.m_strFilePath.Empty();
        return 0;
    }
    // DropContent lets a sub-folder that is a modified file root write its own file as it goes.
    // The flag prevents this, so that the content being replaced is not saved.
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;)
            m_pFolderList->GetNext(pos)->SetDeleteFlag();
    DropContent();
    m_pFolderList = fresh.m_pFolderList;
    m_pItemArray = fresh.m_pItemArray;
    // The lists now belong to this folder; if the temporary one kept its pointers, they would be
    // destroyed with it on return.
    fresh.m_pFolderList = nullptr;
    fresh.m_pItemArray = nullptr;
    m_strName = fresh.m_strName;
    m_strSubject = fresh.m_strSubject;
    m_strDescription = fresh.m_strDescription;
    m_dwAdopt = fresh.m_dwAdopt;
    m_dwTrusty = fresh.m_dwTrusty;
    m_dwExtra = fresh.m_dwExtra;
    m_dwItemsCount = fresh.m_dwItemsCount;
    m_dwSubFoldersCount = fresh.m_dwSubFoldersCount;
    m_dwNextItemNumber = fresh.m_dwNextItemNumber;
    m_dwFolderNumber = fresh.m_dwFolderNumber;
    m_strFilePath = file;
    fresh.m_strFilePath.Empty();
    // The moved items and sub-folders still name the temporary folder as their parent, and it is
    // gone once this method returns.
    SetAllParent();
    m_bModified = FALSE;
    // The gallery's current folder may be one of those just destroyed. For a plain folder the cast
    // gives null and nothing is done.
    if (CZGallery* g = dynamic_cast<CZGallery*>(this))
        g->SetCurrentFolderNull();
    return 1;
}

// ---------------------------------------------------------------------------
// Storages

IStorage* CZFolder::OpenFileStorage() {
    // The pointer is lent, with no reference added: the folder keeps it open until one of the
    // close methods or ReleaseStorages runs. Null means no path, a mutex not obtained in time or a
    // failed open, so callers have to test for it.
    if (m_pFileStorage)
        return m_pFileStorage;
    if (m_strFilePath.IsEmpty())
        return nullptr;
    FileLock lock(m_strFilePath, FileLock::Depth() > 0 ? gallery::kNestedLockTimeout : INFINITE);
    if (!lock.Held())
        return nullptr;
    IStorage* storage = nullptr;
    if (FAILED(OpenRootStorage(m_strFilePath, &storage)))
        return nullptr;
    m_pFileStorage = storage;
    return storage;
}

int CZFolder::CloseFileStorage() {
    if (!m_pFileStorage)
        return 0;
    // When the commit fails the storage stays open, so that what was written is not dropped.
    if (FAILED(m_pFileStorage->Commit(STGC_ONLYIFCURRENT)))
        return 0;
    Release(m_pFileStorage);
    return 1;
}

// The flag sets the reach: 0 closes this folder's storage alone, any other value starts at the
// file root and closes the whole file, whichever folder it is called on.
int CZFolder::CloseStorage(int bCommitAll) {
    if (bCommitAll) {
        CZFolder* root = GetFileRoot();
        if (!root->CloseAllStorage())
            return 0;
        return root->CloseFileStorage();
    }
    if (m_pFolderStorage) {
        m_pFolderStorage->Commit(STGC_ONLYIFCURRENT);
        Release(m_pFolderStorage);
    }
    return 1;
}

int CZFolder::CloseAllStorage() {
    if (m_pFolderStorage) {
        if (FAILED(m_pFolderStorage->Commit(STGC_ONLYIFCURRENT)))
            return 0;
        Release(m_pFolderStorage);
    }
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;)
            if (!m_pFolderList->GetNext(pos)->CloseAllStorage())
                return 0;
    // The file storage comes last because the folder storages lie in it: in a transacted compound
    // file, an inner commit becomes lasting only with the outer one.
    CloseFileStorage();
    return 1;
}

void CZFolder::GetFolderStorageName(char* buffer) const {
    // Number 12 gives "CZFolder 12". The largest DWORD needs 9 + 10 characters and the ending
    // zero, 20 in all, so buffers of 32 are enough. Since these storages lie side by side in the
    // file, the number must be unique within it, however deep the folder is.
    std::snprintf(buffer, 32, "CZFolder %lu", static_cast<unsigned long>(m_dwFolderNumber));
}

// A null argument means the file root's storage, which is opened if necessary and stays open
// afterwards. On failure nothing is thrown and m_pFolderStorage is left as it was, so GetStorage
// then returns null.
void CZFolder::OpenFolderStorageCompound(IStorage* fileStorage) {
    if (!fileStorage)
        fileStorage = GetFileRoot()->OpenFileStorage();
    if (!fileStorage)
        return;
    char name[32];
    GetFolderStorageName(name);
    IStorage* storage = nullptr;
    if (SUCCEEDED(fileStorage->OpenStorage(gallery::OlePtr(gallery::Ole(name)), nullptr, gallery::kModeOpenStorage,
                                           nullptr, 0, &storage)))
        m_pFolderStorage = storage;
}

IStorage* CZFolder::GetStorage() {
    if (!m_pFolderStorage)
        OpenFolderStorageCompound(nullptr);
    return m_pFolderStorage;
}

IStorage* CZFolder::GetStorage(IStorage* fileStorage) {
    if (!m_pFolderStorage)
        OpenFolderStorageCompound(fileStorage);
    return m_pFolderStorage;
}

IStorage* CZFolder::GetRootStorage() {
    CZFolder* top = this;
    while (top->m_pParent)
        top = top->m_pParent;
    // The class is compared exactly, so a top folder of a class derived from CZGallery gives null
    // as well.
    return top->GetRuntimeClass() == RUNTIME_CLASS(CZGallery) ? top->GetStorage() : nullptr;
}

IStorage* CZFolder::GetSecondRootStorage() {
    return gallery::g_pSecondRootStorage;
}

// Creates the storage named by the folder's number, so the number has to be set first. The closing
// call commits the file and lets the storages go; a later GetStorage opens the new one again.
void CZFolder::GetFolderStorageCompound() {
    IStorage* file = GetFileRoot()->OpenFileStorage();
    if (!file)
        return;
    Release(m_pFolderStorage);
    char name[32];
    GetFolderStorageName(name);
    IStorage* storage = nullptr;
    if (SUCCEEDED(file->CreateStorage(gallery::OlePtr(gallery::Ole(name)), gallery::kModeCreateStorage, 0, 0,
                                      &storage)))
        m_pFolderStorage = storage;
    CloseStorage(1);
}

// A linked file's own storage lies in its own file and stays there: only
// its record in this file goes with it.
int CZFolder::DeleteIStorage() {
    // The folder's own storage must be closed before its element can be destroyed in the file.
    Release(m_pFolderStorage);
    if (!m_strFilePath.IsEmpty() && m_pParent)
        return 1;
    CZFolder* root = GetFileRoot();
    IStorage* file = root->OpenFileStorage();
    if (!file)
        return 0;
    char name[32];
    GetFolderStorageName(name);
    // The result is kept for the return because the file must be closed, and the removal
    // committed, in either case.
    const bool destroyed = SUCCEEDED(file->DestroyElement(gallery::OlePtr(gallery::Ole(name))));
    root->CloseStorage(1);
    return destroyed ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Writes a root record as the tree stream of a file storage and commits it.
void WriteTreeStream(CZFolder* root, IStorage* file) {
    std::u16string name = gallery::Ole(kTreeStream);
    IStream* stream = nullptr;
    HRESULT hr = file->CreateStream(gallery::OlePtr(name), gallery::kModeCreateStream, 0, 0, &stream);
    if (FAILED(hr))
        gallery::ThrowStorageFailure(hr, kTreeStream);
    {
        COleStreamFile stored(stream);
        CArchive ar(&stored, CArchive::store, 4096);
        ar.m_bForceFlat = 0;
        root->FirstSerialize(ar);
        // Close empties the archive's buffer into the stream, so it has to come before the commit
        // below. If a record throws, that commit is skipped.
        ar.Close();
    }
    hr = file->Commit(STGC_ONLYIFCURRENT);
    if (FAILED(hr))
        AfxThrowOleException(hr);
}

} // namespace

// Needs OpenFileStorage first: with no open file it returns quietly and the folder stays modified.
void CZFolder::SaveTreeToStorage() {
    if (!m_bModified || !m_pFileStorage)
        return;
    WriteTreeStream(this, m_pFileStorage);
    m_bModified = FALSE;
}

// Items whose write failed keep their data and stay modified, so that the
// next save tries again instead of losing them.
int CZFolder::FlushToStorage(int bAll) {
    if (m_pItemArray) {
        int written = 0;
        for (INT_PTR i = 0; i < m_pItemArray->GetSize(); ++i) {
            CZItem* item = m_pItemArray->GetAt(i);
            bool keep = false;
            if (item->m_bModified) {
                // With bAll 0 one call tries at most ten items that have data. Of 25 such modified
                // items, the first ten are tried and the other 15 are passed over with their data
                // intact. A failed write counts too.
                if (!bAll && written >= 10)
                    continue;
                // Without a storage a partial flush gives up at once, while a full one keeps this
                // item's data and goes on, since unmodified items can still drop theirs.
                if (!GetStorage()) {
                    if (!bAll)
                        return 0;
                    keep = true;
                } else if (item->HasDataToWrite()) {
                    keep = !item->SaveBBToStorage();
                    // The film is written only after the main data succeeded, and the item drops
                    // its data only when neither write failed.
                    if (!keep && item->m_pFilm && (item->m_dwAttrib & 1))
                        keep = !item->SaveFilmToStorage();
                    ++written;
                }
            } else if (!bAll) {
                continue;
            }
            if (keep)
                continue;
            item->DropData();
        }
    } else if (!m_pFolderStorage) {
        return 1;
    }
    if (m_pFolderStorage)
        m_pFolderStorage->Commit(STGC_ONLYIFCURRENT);
    CloseStorage(1);
    return 1;
}

// ---------------------------------------------------------------------------
// Saving under a new name

void CZFolder::GetFolderSecondStorageCompound(IStorage* fileStorage) {
    if (m_pSecondStorage) {
        m_pSecondStorage->Release();
        m_pSecondStorage = nullptr;
    }
    if (!fileStorage)
        return;
    // The storage gets the same name as in the old file, so the folder numbers in the new tree
    // still lead to it.
    char name[32];
    GetFolderStorageName(name);
    IStorage* storage = nullptr;
    if (SUCCEEDED(fileStorage->CreateStorage(gallery::OlePtr(gallery::Ole(name)), gallery::kModeCreateStorage, 0, 0,
                                             &storage)))
        m_pSecondStorage = storage;
}

// All storages are created directly under the new root, whatever the depth. A failure does not
// stop the walk, but it makes the result 0, and CreateFile2 then gives up the new file.
int CZFolder::GetFolderSecondStorageCompoundRecursive() {
    GetFolderSecondStorageCompound(gallery::g_pSecondRootStorage);
    int ok = m_pSecondStorage ? 1 : 0;
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;) {
            CZFolder* f = m_pFolderList->GetNext(pos);
            // A linked file stays a link in the new file.
            if (f->m_strFilePath.IsEmpty() && !f->GetFolderSecondStorageCompoundRecursive())
                ok = 0;
        }
    return ok;
}

int CZFolder::ReleaseFolderSecondStorageCompoundRecursive() {
    if (m_pSecondStorage) {
        m_pSecondStorage->Release();
        m_pSecondStorage = nullptr;
    }
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;)
            m_pFolderList->GetNext(pos)->ReleaseFolderSecondStorageCompoundRecursive();
    return 1;
}

void CZFolder::SaveTreeToSecondStorage() {
    IStorage* root = gallery::g_pSecondRootStorage;
    if (!root)
        AfxThrowOleException(E_UNEXPECTED);
    // The new file's root keeps no path of this file.
    CString ownPath = m_strFilePath;
    m_strFilePath.Empty();
    try {
        WriteTreeStream(this, root);
    } catch (...) {
        // The path goes back before the exception travels on; without it this folder would no
        // longer count as a file root.
        m_strFilePath = ownPath;
        throw;
    }
    m_strFilePath = ownPath;
}

IStorage* CZFolder::CreateFile2(const char* path) {
    if (!path || !*path)
        return nullptr;
    bool ok = false;
    {
        FileLock lock(path, INFINITE);
        IStorage* storage = nullptr;
        std::u16string name = gallery::Ole(path);
        if (lock.Held() && SUCCEEDED(StgCreateDocfile(gallery::OlePtr(name), gallery::kModeCreateFile, 0, &storage))) {
            // Set before the storages are made, because the recursive call takes the new root from
            // this global.
            gallery::g_pSecondRootStorage = storage;
            ok = GetFolderSecondStorageCompoundRecursive() != 0;
            // Raised only around the tree write: SaveLinkedFile reads it to leave linked files
            // alone.
            gallery::g_bSecondStorage = true;
            try {
                if (ok)
                    SaveTreeToSecondStorage();
            } catch (CException* e) {
                e->Delete();
                ok = false;
            }
            gallery::g_bSecondStorage = false;
            // The folder storages go before the root storage, and both before DeleteFile, which
            // could not remove a file that is still open.
            ReleaseFolderSecondStorageCompoundRecursive();
            storage->Release();
            gallery::g_pSecondRootStorage = nullptr;
            if (!ok)
                DeleteFile(path);
        }
    }
    // The message waits until the block above has ended, so the file's mutex is not held while the
    // box is open.
    if (!ok) {
        NotifyModalBox(1);
        MessageBoxA(nullptr, GalleryString(IDS_HW_DISK_FULL), nullptr, MB_OK);
        NotifyModalBox(0);
        return nullptr;
    }
    SetModified(1);
    // This is a mark of success, not a storage: callers may only compare it with null.
    return reinterpret_cast<IStorage*>(1);
}
