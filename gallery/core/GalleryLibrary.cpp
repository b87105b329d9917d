// The library gallery, the save routine and its broadcasts, and the shared
// routines of the window, views and dialogs.

#include "gallery/core/GalleryLibrary.h"

#include <cctype>
#include <cstring>
#include <string>

#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/GalleryInternal.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/core/GalleryStrings.h"
#include "gallery/core/ItemTypes.h"
#include "platform/kernel/Atoms.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Profile.h"
#include "platform/mfc/CFile.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/user/User.h"

namespace {

// The path travels as a global atom in wParam, so programs in other processes can read it.
// SendMessageA returns only after the receivers have handled the message, so the atom must outlive
// the call and is deleted after it; a receiver that needs the path later must copy it while
// handling the message.
void Broadcast(UINT message, const CString& path, LPARAM lParam) {
    ATOM atom = GlobalAddAtom(path);
    if (!atom)
        return; // a path no atom can hold names nothing the receivers know
    SendMessageA(HWND_BROADCAST, message, atom, lParam);
    GlobalDeleteAtom(atom);
}

} // namespace

namespace gallery {

// Item data goes out first and the folder tree last, through the file storage opened in between.
// With no folder given, the loop flushes every sub-folder and the root follows after it; with one
// given, only that folder is flushed, but the tree is still written.
int WriteGalleryFile(CZGallery* g, CZFolder* folder) {
    try {
        if (!folder)
            for (CZFolder* f = g->GetFirstSubFolder(); f && f != g;) {
                f->FlushToStorage(1);
                CZFolder* next = f->NextFolder(0);
                // NextFolder may end the walk with null, the root or the same folder again; the
                // last case is turned into null here, because otherwise the loop would flush that
                // folder forever.
                f = next == f ? nullptr : next;
            }
        (folder ? folder : g)->FlushToStorage(1);
        if (!g->OpenFileStorage()) {
            c32SetDLLErrInfo(nullptr, 4003, 2, gallery::kModuleHost, 0, 0);
            return 0;
        }
        g->SaveTreeToStorage();
        g->CloseStorage(1);
        return 1;
    } catch (CException* e) {
        e->Delete();
        // An exception can leave storages open halfway through the write, so they are released
        // before the failure is recorded and 0 is returned.
        g->ReleaseStorages();
        c32SetDLLErrInfo(nullptr, 3000, 2, gallery::kModuleHost, 0, 0);
        return 0;
    }
}

} // namespace gallery

CString GetLibraryPath() {
    char folder[MAX_PATH] = "";
    z32GetQuarroTempDir(folder);
    CString name = GalleryString(IDS_HW_LIBRARY_FILE);
    if (name.IsEmpty()) {
        // Without the name string the answer is the bare folder, after a message box, so callers
        // cannot take a non-empty result as proof of a file name.
        MessageBoxA(nullptr, "NO Resource!!", nullptr, MB_OK);
        return folder;
    }
    return CString(folder) + name;
}

CString GetLibraryFolderName() {
    return CString("\\") + GalleryString(IDS_HW_LIBRARY_NAME);
}

// Deciding whether the library exists and making it happen under the
// library's mutex, so that two programs starting at once cannot both make
// it (the second would replace what the first had written). A library
// that exists but cannot be written is left as it is.
unsigned long LoadLibraryGallery() {
    return gallery::LoadLibraryGalleryMadeWith(HW_LIBRARY_ADOPT, HW_LIBRARY_TRUSTY);
}

unsigned long gallery::LoadLibraryGalleryMadeWith(DWORD adopt, DWORD trusty) {
    CZGallery* g;
    try {
        g = new CZGallery;
    } catch (CMemoryException* e) {
        e->Delete();
        ShowModuleError(1001, gallery::kModuleHost, 1);
        return 0;
    }
    CString path = GetLibraryPath();
    // Sent before the mutex is taken: the broadcast waits for its receivers, so their handlers
    // have finished before this thread holds the library's lock.
    NotifyLibraryWillUpdate(path);
    int ok = 0;
    try {
        CMutex* mutex = GetFileMutex(path);
        CSingleLock lock(mutex, mutex != nullptr);
        DWORD attributes = GetFileAttributes(path);
        // GetLastError is read at once, before another call can overwrite it. Only the two
        // not-found codes count as a missing library; any other failure, such as denied access,
        // takes neither branch below and leaves ok at 0, so an existing file is not replaced.
        DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
        if (attributes == INVALID_FILE_ATTRIBUTES && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
            // Name and rights are set on the root before the file is created. The storage number
            // is assigned only after creation succeeded, and the root's storage is requested after
            // that.
            g->GetFolderName() = GalleryString(IDS_HW_LIBRARY_NAME);
            g->SetAdopt(adopt);
            g->SetTrusty(trusty);
            ok = g->CreateFileA(path);
            if (ok) {
                g->SetStorageNumber(g->GetNewFolderStorageNumber());
                g->GetFolderStorageCompound();
            }
        } else if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY)) {
            ok = g->OpenFile(path, 0);
        }
    } catch (CException* e) {
        e->Delete();
        ShowModuleError(1001, gallery::kModuleHost, 1);
        ok = 0;
    }
    if (!ok) {
        g->SetDeleteFlag();
        delete g;
        return 0;
    }
    return reinterpret_cast<unsigned long>(g);
}

// The handle is dead after this call even when the write fails, since the gallery is destroyed
// either way.
int ReleaseLibraryGallery(unsigned long g) {
    if (!g)
        return 0;
    CZGallery* gallery = reinterpret_cast<CZGallery*>(g);
    SaveGalleryFile(gallery, nullptr);
    delete gallery;
    return 1;
}

int LibraryRelated(CZFolder* f) {
    if (!f)
        return 0;
    CZGalleryDoc* doc = FindGalleryDoc();
    // The path of an open document is preferred; without a document the path is built afresh. The
    // two paths must match as text, so another spelling of the same file does not count as the
    // library.
    return f->GetFileRoot()->GetFilePath() == (doc ? doc->GetLibraryPath() : GetLibraryPath()) ? 1 : 0;
}

// Ownership of the items passes to this call in every case: each one ends up in the gallery or is
// deleted, so the caller must not use or free the ones it passed afterwards. Null entries are
// skipped, and one item that cannot be placed does not stop the rest.
int AddItemsToLibrary2(CZItem** items, int count, const char* path) {
    unsigned long library = LoadLibraryGallery();
    if (!library) {
        for (int i = 0; i < count; ++i)
            delete items[i];
        return 0;
    }
    CZGallery* g = reinterpret_cast<CZGallery*>(library);
    unsigned long batch = AddItemExBegin(library);
    for (int i = 0; i < count; ++i) {
        CZItem* item = items[i];
        if (!item)
            continue;
        if (item->GetItemType() == HW_ITEMTYPE_FILEPATH && item->GetDescription().IsEmpty())
            item->GetDescription() = BuildFileDescription(item->GetFileName());
        item->SetModified(1);
        // A null or empty path means the root. A path such as "\" is not empty but holds no names,
        // so AddItemEx places nothing and the item is deleted below.
        int placed = path && *path ? AddItemEx(batch, path, HW_LIBRARY_ADOPT, HW_LIBRARY_FOLDER_TRUSTY, item)
                                   : g->AddItem(item, 1);
        if (!placed)
            delete item;
    }
    AddItemExEnd(batch, 0);
    ReleaseLibraryGallery(library);
    return 1;
}

CString GetValidFolderName(unsigned long g, const CString& path) {
    if (path.IsEmpty())
        return CString();
    unsigned long gallery = g ? g : LoadLibraryGallery();
    if (!gallery)
        return CString();
    // Only the lookup uses the trimmed copy: for "Clips " the folder "Clips" is searched, and the
    // caller gets "Clips " back unchanged. The cast to unsigned char keeps isspace defined for
    // characters above 127.
    std::string names(path);
    names += ' ';
    while (!names.empty() && std::isspace(static_cast<unsigned char>(names.back())))
        names.pop_back();
    POSITION pos = SplitGalleryPath(names.c_str());
    CZFolder* found = nullptr;
    if (pos) {
        // GetNext moves pos past the first name, so GetSubFolder receives that name together with
        // the position of the remaining ones in the shared name list. A path without names gives
        // no position and counts as not found.
        CString first = GalleryPathNames().GetNext(pos);
        found = reinterpret_cast<CZGallery*>(gallery)->GetSubFolder(first, pos);
    }
    // Only a library opened here is released. From this point found may point to a destroyed
    // folder, so it is tested for null and never followed.
    if (!g)
        ReleaseLibraryGallery(gallery);
    return found ? path : CString();
}

int IsOpenAndCurrent(CZGallery* g) {
    CZGalleryDoc* doc = FindGalleryDoc();
    return doc && g && doc->IndexOf(g) >= 0 && doc->IsCurrent(g) ? 1 : 0;
}

// The buffer must hold 256 bytes: the path is cut to 255 characters and a terminator is added.
// When the answer is 0 the buffer is left untouched. The library is recognised by the name of the
// file root, not by its path.
int GenerateFolderPath(CZFolder* f, char* out) {
    CString libraryName = GalleryString(IDS_HW_LIBRARY_NAME);
    if (libraryName.IsEmpty() || !f || f->GetFileRoot()->GetFolderName() != libraryName)
        return 0;
    std::string path;
    for (CZFolder* x = f; x; x = x->GetParent())
        path = "\\" + std::string(x->GetFolderName()) + path;
    if (path.size() > 255)
        path.resize(255);
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

CString GenerateFolderPath2(CZFolder* f) {
    std::string path;
    // The loop stops before the folder that has no parent, which keeps the root's name out of the
    // path. The root itself and a null folder both give an empty string.
    for (CZFolder* x = f; x && x->GetParent(); x = x->GetParent())
        path = "\\" + std::string(x->GetFolderName()) + path;
    return path.c_str();
}

int SaveGalleryFile(CZGallery* g, CZFolder* folder) {
    if (!g)
        return 0;
    int ok = gallery::WriteGalleryFile(g, folder);
    CString library = GetLibraryPath();
    // Other programs are told only after a successful write, and only when the gallery uses the
    // library file. The token is passed as the sender.
    if (ok && g->IsFileInUse(library))
        NotifyFileUpdate(library, g->GetToken());
    return ok;
}

int SaveGalleryAndNotify(CZGallery* g, CZFolder* folder) {
    if (!g)
        return 0;
    CString library = GetLibraryPath();
    // Settled before the write. A given folder is judged by its own file root, so the answer can
    // differ from that for the whole gallery. The announcement below follows whether or not the
    // write succeeded.
    const bool related = folder ? LibraryRelated(folder) != 0 : g->IsFileInUse(library) != 0;
    int ok = gallery::WriteGalleryFile(g, folder);
    if (related)
        NotifyFileUpdate(library, g->GetToken());
    else
        NotifyFileUpdate(g->GetFilePath(), 1);
    return ok;
}

void NotifyLibraryWillUpdate(const CString& path) {
    Broadcast(GetLibraryWillUpdateMessage(), path, 0);
}

void NotifyFileUpdate(const CString& path, LPARAM sender) {
    Broadcast(GetFileUpdateMessage(), path, sender);
}

CString BuildFileDescription(const CString& path) {
    CFileStatus status;
    if (!CFile::GetStatus(path, status))
        return CString();
    CString text = GalleryString(IDS_HW_FULL_PATH) + status.m_szFullName;
    text += "\n";
    text += GalleryString(IDS_HW_CREATE_TIME) + status.m_ctime.Format("%H:%M:%S, %B %d, %Y");
    text += "\n";
    text += GalleryString(IDS_HW_FILE_SIZE) + FormatFileSize(status.m_size);
    return text;
}

CString FormatFileSize(ULONGLONG size) {
    // Room for one character and the terminator, so a longer separator from the profile is cut to
    // its first character.
    char separator[2] = ",";
    GetProfileString("intl", "sThousand", ",", separator, sizeof separator);
    // The limit is 99 * 1024. One byte more, 101377, gives (101377 + 512) / 1024 = 99 and is shown
    // in KB; adding 512 rounds to the nearest KB.
    const bool bytes = size <= 101376;
    ULONGLONG number = bytes ? size : (size + 512) / 1024;
    std::string digits = std::to_string(number);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever the number of digits left is a multiple of three: 1234567
        // gets one before index 1 and one before index 4, giving 1,234,567. Index 0 is excluded so
        // that 101376 does not start with a separator.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += separator;
        grouped += digits[i];
    }
    std::string format(GalleryString(bytes ? IDS_HW_SIZE_BYTES : IDS_HW_SIZE_KB));
    // The placeholder is replaced as plain text, so nothing else in the resource string is read as
    // a format. Without a placeholder the grouped digits are returned alone.
    size_t at = format.find("%s");
    if (at == std::string::npos)
        return grouped.c_str();
    format.replace(at, 2, grouped);
    if (format.size() >= 50)
        format.resize(49);
    return format.c_str();
}

CString GetClipboardGalleryPath() {
    char folder[MAX_PATH] = "";
    if (!GetTempPath(sizeof folder, folder))
        return CString();
    // GetTempPath ends its result with a backslash, so the file name is appended directly.
    return CString(folder) + "zlcopy.gal";
}

// The folder's paste right is tested before the disk is touched. Then only the header of the
// clipboard gallery is read, into a temporary folder object, and its accepted types are compared
// with the target's. A missing, read-only or unreadable file answers 0.
int CanPasteClipboardFolder(CZFolder* target) {
    if (!target || !(target->GetTrusty() & HW_TRUSTY_PASTE_FOLDER))
        return 0;
    CString path = GetClipboardGalleryPath();
    DWORD attributes = GetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY))
        return 0;
    CZFolder* clipboard;
    try {
        clipboard = new CZFolder;
    } catch (CMemoryException* e) {
        e->Delete();
        return 0;
    }
    int answer = 0;
    try {
        clipboard->ReadHeader(path);
        clipboard->CloseStorage(1);
        answer = target->CanMatchAdopt(clipboard->GetAdopt());
    } catch (CException* e) {
        e->Delete();
        // ReadHeader may throw with the storage already open, so this path closes it as well.
        clipboard->CloseStorage(1);
        answer = 0;
    }
    // The path is cleared before the delete, so the temporary object no longer names the clipboard
    // file when its destructor runs.
    clipboard->GetFilePath().Empty();
    delete clipboard;
    return answer;
}

// Each set bit of the adopt word selects one file type by its bit number: 0x5 appends the texts of
// types 0 and 2 and answers 2. One type without a text empties the whole string, including what
// the caller had in it. An adopt word of 0 answers 0 and leaves the text as it was.
int BuildAdoptFileFilter(CZFolder* folder, CString& text) {
    if (!folder)
        return 0;
    int count = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if (!(folder->GetAdopt() & (1u << bit)))
            continue;
        CString type = GetFileTypeText(bit);
        if (type.IsEmpty()) {
            text.Empty();
            return 0;
        }
        text += type;
        ++count;
    }
    return count;
}

int IsLockedFolder(CZFolder* folder) {
    const DWORD mask = HW_TRUSTY_ADD_FOLDER | HW_TRUSTY_DELETE_FOLDER | HW_TRUSTY_ADD_ITEM | HW_TRUSTY_DELETE_ITEM;
    // Any one of the four rights makes the folder unlocked. A null folder also answers 0, so 0
    // does not prove that there is a folder.
    return folder && (folder->GetTrusty() & mask) == 0 ? 1 : 0;
}

// The flags are bits, so 3 grants both sets. Rights are only added; those the folder already has
// stay.
void GrantDefaultRights(CZFolder* folder, int flags) {
    if (!folder)
        return;
    if (flags & 1)
        folder->GetTrusty() |= HW_LIBRARY_FOLDER_TRUSTY;
    if (flags & 2)
        folder->GetAdopt() |= HW_LIBRARY_ADOPT;
}

void NotifyModalBox(int bShow) {
    CallGlobalProc(HW_CODE_MODAL_BOX, static_cast<unsigned long>(bShow), 0, nullptr);
}

// The request's eleven words, counted from 1: word 5 the message code,
// word 6 the module, word 8 the flag and word 10 (show the recorded error)
// set; the others 0.
void ShowModuleError(int code, int module, int flag) {
    C32MBREC request{};
    request.dwCode = static_cast<DWORD>(code);
    request.dwReserved5 = static_cast<DWORD>(module);
    request.dwFunction = static_cast<DWORD>(flag);
    request.dwShowError = 1;
    // The two notifications must stay paired around the box, so that the host hears 1 before it
    // opens and 0 once c32ShowMb has returned.
    NotifyModalBox(1);
    c32ShowMb(&request);
    NotifyModalBox(0);
}
