// Galleries: the current folder, linked files and temporary files.

#include "gallery/core/CZGallery.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryInternal.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "platform/kernel/Files.h"

// Implements the top folder of a gallery file: it remembers a current folder as pointer and path,
// detaches linked files and deletes a temporary gallery's file. GetCurrentFolder checks the
// pointer against the tree before returning it, and both setters rebuild m_strActiveFolderPath
// after changing it. A direct sub-folder with a non-empty m_strFilePath is a linked file;
// UnlinkAll deletes those objects and then saves the gallery's own tree. The destructor unlinks
// first and deletes a temporary file last, because unlinking can still write to that file.
IMPLEMENT_DYNAMIC(CZGallery, CObject)

namespace {

// A new broadcast token: this process's id above a serial of its own.
LPARAM NewToken() {
    static std::atomic<DWORD> serial{1};
    // The increment comes before the use, so the first serial is 2: process 100 starts with 100 in
    // the upper half and 2 in the lower. The atomic keeps two threads from drawing the same
    // serial.
    return static_cast<LPARAM>((static_cast<ULONGLONG>(getpid()) << 32) | ++serial);
}

} // namespace

CZGallery::CZGallery() : m_token(NewToken()) {}

CZGallery::CZGallery(CString name, DWORD trusty, DWORD adopt, DWORD extra)
    : CZFolder(name, trusty, adopt, extra), m_token(NewToken()) {
    m_bModified = FALSE;
}

// A copy draws its own token, so a broadcast from the original still counts for it as another
// gallery's write.
CZGallery::CZGallery(const CZGallery& other)
    : CZFolder(other), m_pCurFolder(other.m_pCurFolder), m_bTemp(other.m_bTemp),
      m_strActiveFolderPath(other.m_strActiveFolderPath), m_token(NewToken()) {}

CZGallery::~CZGallery() {
    UnlinkAll();
    if (m_bTemp && !m_strFilePath.IsEmpty()) {
        CloseStorage(1);
        ReleaseStorages();
        DWORD attributes = GetFileAttributes(m_strFilePath);
        // DeleteFile fails on a read-only file, so that attribute is cleared first and the others
        // are kept.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributes(m_strFilePath, attributes & ~FILE_ATTRIBUTE_READONLY);
        DeleteFile(m_strFilePath);
        m_strFilePath.Empty();
    }
}

CZFolder* CZGallery::GetCurrentFolder() {
    if (!m_pCurFolder || !IsSubFolderValid(m_pCurFolder)) {
        CZFolder* first = GetFirstSubFolder();
        m_pCurFolder = first ? first : this;
    }
    return m_pCurFolder;
}

int CZGallery::SetCurrentFolder(CZFolder* folder, int bFlush) {
    if (m_pCurFolder && bFlush && IsSubFolderValid(m_pCurFolder))
        m_pCurFolder->FlushToStorage(1);
    m_pCurFolder = folder;
    // Rebuilding the path goes through GetCurrentFolder, so a null folder does not stay null: it
    // becomes the first sub-folder, or the gallery itself when there is none.
    GenerateActiveFolderPath();
    return 1;
}

int CZGallery::SetCurrentFolderByPath(const char* path) {
    POSITION pos = SplitGalleryPath(path);
    if (!pos)
        return 0;
    CString first = GalleryPathNames().GetNext(pos);
    // GetNext has already moved pos past the first name, so the search gets that name and the
    // position of the rest. Nothing is assigned before the folder is found, which keeps the old
    // one on failure.
    CZFolder* found = GetSubFolder(first, pos);
    if (!found)
        return 0;
    m_pCurFolder = found;
    return GenerateActiveFolderPath();
}

int CZGallery::GenerateActiveFolderPath() {
    CZFolder* current = GetCurrentFolder();
    if (!current) {
        m_strActiveFolderPath.Empty();
        return 0;
    }
    m_strActiveFolderPath = GenerateFolderPath2(current);
    return 1;
}

CZFolder* CZGallery::GetFirstCanAddItemFolder() {
    if (!m_pFolderList)
        return nullptr;
    for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;) {
        CZFolder* f = m_pFolderList->GetNext(pos);
        // The first sub-folder with the add-folder right settles the search: it is returned if it
        // also takes items, otherwise its direct children are tried, and later siblings are not
        // looked at.
        if (!(f->m_dwTrusty & HW_TRUSTY_ADD_FOLDER))
            continue;
        if (f->m_dwTrusty & HW_TRUSTY_ADD_ITEM)
            return f;
        if (f->m_pFolderList)
            for (POSITION inner = f->m_pFolderList->GetHeadPosition(); inner;) {
                CZFolder* child = f->m_pFolderList->GetNext(inner);
                if (child->m_dwTrusty & HW_TRUSTY_ADD_ITEM)
                    return child;
            }
        return nullptr;
    }
    return nullptr;
}

int CZGallery::IsFileInUse(CString& path) {
    if (!m_strFilePath.IsEmpty() && m_strFilePath == path)
        return 1;
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;) {
            CZFolder* f = m_pFolderList->GetNext(pos);
            if (!f->m_strFilePath.IsEmpty() && f->m_strFilePath == path)
                return 1;
        }
    return 0;
}

int CZGallery::UnlinkAll() {
    bool any = false;
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos && !any;)
            any = !m_pFolderList->GetNext(pos)->m_strFilePath.IsEmpty();
    if (!any)
        return 1;
    gallery::GalleryViewsUpdate(this, 0x100);
    if (gallery::GalleryViewsIsCurrent(this))
        m_pCurFolder = nullptr;
    for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;) {
        POSITION at = pos;
        CZFolder* f = m_pFolderList->GetNext(pos);
        if (f->m_strFilePath.IsEmpty())
            continue;
        // GetNext has already advanced pos, so removing the node at the saved position does not
        // disturb the walk.
        m_pFolderList->RemoveAt(at);
        f->m_pParent = nullptr;
        // The delete flag is handed on before the delete, so that the linked folder is destroyed
        // under the same rule as its gallery.
        if (m_bDeleteFlag)
            f->SetDeleteFlag();
        delete f; // writes its own file when it is modified
    }
    // A gallery marked not to write its tree (one whose read failed half
    // way, say) writes nothing here either.
    SetModified(1);
    if (!m_bDeleteFlag)
        SaveGalleryFile(this, nullptr);
    if (gallery::GalleryViewsIsCurrent(this))
        gallery::GalleryViewsUpdate(this, 4);
    return 1;
}

int CZGallery::CreateStorage() {
    IStorage* file = OpenFileStorage();
    if (!file)
        return 0;
    char name[32];
    GetFolderStorageName(name);
    IStorage* storage = nullptr;
    if (FAILED(file->CreateStorage(gallery::OlePtr(gallery::Ole(name)), gallery::kModeCreateStorage, 0, 0, &storage))) {
        CloseStorage(1);
        return 0;
    }
    // The old storage is released only once the new one exists, so a failed creation leaves
    // m_pFolderStorage as it was. Both ways out call CloseStorage to match the OpenFileStorage
    // above.
    if (m_pFolderStorage)
        m_pFolderStorage->Release();
    m_pFolderStorage = storage;
    CloseStorage(1);
    return 1;
}
