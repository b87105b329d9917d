// The host interface over the gallery document.

#include "gallery/core/GalleryHost.h"

#include <cstdio>

#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/GalleryInternal.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "platform/kernel/Files.h"
#include "platform/mfc/Arrays.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace {

// A handle is the gallery's address and nothing more: it is good only as long as the object lives,
// and zero stands for no gallery.
CZGallery* Gallery(unsigned long g) {
    return reinterpret_cast<CZGallery*>(g);
}

unsigned long Handle(CZGallery* g) {
    return reinterpret_cast<unsigned long>(g);
}

// The host's record of a gallery file that could not be opened or made.
void RecordFileFailure(const char* path) {
    char format[260] = "";
    c32GetString(4003, format, sizeof format);
    char text[C32_ERRTEXT_SIZE + MAX_PATH];
    // The loaded string is itself the format, with the path as its only argument. Text that does
    // not fit the buffer is cut.
    std::snprintf(text, sizeof text, format, path ? path : "");
    c32SetDLLErrInfo(text, 5000, 0, gallery::kModuleHost, 1, 2);
}

void Hint(LPARAM hint, CObject* object = nullptr) {
    // Without a document there are no views to tell, and the hint is dropped.
    if (CZGalleryDoc* doc = FindGalleryDoc())
        doc->UpdateViews(hint, object);
}

bool IsCurrent(CZGallery* g) {
    CZGalleryDoc* doc = FindGalleryDoc();
    return doc && doc->IsCurrent(g);
}

// The folder at the end of an existing path (null when a name is missing
// or the path has none).
CZFolder* FindFolder(CZGallery* g, const char* path) {
    // The split names are kept in the shared list GalleryPathNames(), and pos is a place in it.
    // GetNext takes the first name and moves pos on, so GetSubFolder receives the rest of the
    // path; no other path should be split before the walk is done.
    POSITION pos = SplitGalleryPath(path);
    if (!pos)
        return nullptr;
    CString first = GalleryPathNames().GetNext(pos);
    return g->GetSubFolder(first, pos);
}

// Walks the path making missing folders with the words and adds the item
// in the last one; `emptyToRoot` decides a path without names.
int AddAtPath(CZGallery* g, const char* path, DWORD adopt, DWORD trusty, CZItem* item, bool emptyToRoot) {
    POSITION pos = SplitGalleryPath(path);
    // Only the AddItemEx without adopt and trusty asks for the root here; AddItem and the other
    // AddItemEx report 0 for a path without names.
    if (!pos)
        return emptyToRoot ? g->AddItem(item, 1) : 0;
    CString first = GalleryPathNames().GetNext(pos);
    return g->OpenOrCreateSubFolder(first, pos, adopt, trusty, item);
}

CZItem* FindItemById(CZFolder* f, int id) {
    CZItemArray* items = f ? f->GetItemArray() : nullptr;
    if (!items)
        return nullptr;
    for (INT_PTR i = 0; i < items->GetSize(); ++i) {
        CZItem* item = items->GetAt(i);
        // The id belongs to the item data record, and a gallery file's tree holds just the item
        // number. Without loading first, an item not yet read would be compared by an id that was
        // never filled in. When ids repeat, the first item in the array wins.
        item->TryLoadBB();
        if (static_cast<int>(item->GetItemId()) == id)
            return item;
    }
    return nullptr;
}

// Makes the gallery current with the folder at the path (when given).
void MakeCurrent(CZGalleryDoc* doc, CZGallery* gallery, const char* path) {
    // The gallery is changed first and its folder chosen next, so that the document then takes
    // over the folder the gallery has ended up with. The result of the path lookup is not passed
    // on.
    doc->ChangeGallery(gallery);
    if (path)
        gallery->SetCurrentFolderByPath(path);
    doc->SetCurrentFolder(gallery->GetCurrentFolder());
    gallery->GenerateActiveFolderPath();
}

} // namespace

// ---------------------------------------------------------------------------
// Galleries

unsigned long LoadGallery(const char* path) {
    CZGalleryDoc* doc = GetGalleryDoc();
    DWORD attributes = path ? GetFileAttributes(path) : INVALID_FILE_ATTRIBUTES;
    // A null path counts as a missing file, and a read-only file is refused before any gallery
    // object is made.
    if (!doc || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) {
        RecordFileFailure(path);
        return 0;
    }
    CZGallery* g = nullptr;
    try {
        g = new CZGallery;
    } catch (CMemoryException* e) {
        e->Delete();
        RecordFileFailure(path);
        return 0;
    }
    if (!g->OpenFile(path, 0)) {
        // Wherever this code deletes a gallery, it sets the delete flag first, so that the object
        // goes without writing its file.
        g->SetDeleteFlag();
        delete g;
        RecordFileFailure(path);
        return 0;
    }
    // The document learns of the gallery only once the file is open, so a failed load leaves
    // nothing to take out of its list.
    doc->AddGallery(g);
    return Handle(g);
}

namespace {

// A new gallery object with its file made; null when the file cannot be.
CZGallery* MakeGalleryFile(const char* name, const char* path, DWORD adopt, DWORD trusty, DWORD version,
                           CString* madePath) {
    CZGalleryDoc* doc = GetGalleryDoc();
    if (!doc)
        return nullptr;
    *madePath = path ? CString(path) : doc->GeneratePath();
    // The path is handed back before anything below can fail, so CreateGallery can name it in its
    // error record. Only when there is no document does it stay as the caller passed it.
    CZGallery* g = nullptr;
    try {
        g = new CZGallery(name ? name : "", trusty, adopt, version);
    } catch (CMemoryException* e) {
        e->Delete();
        return nullptr;
    }
    // The emptiness test also covers a generated path, so no file is attempted without a name.
    if (madePath->IsEmpty() || !g->CreateFileA(*madePath)) {
        g->SetDeleteFlag();
        g->GetFilePath().Empty();
        delete g;
        return nullptr;
    }
    return g;
}

} // namespace

// Makes the file, registers the gallery with the document and then creates the root's storage. A
// failure at either end is recorded for the host and returns 0, with the object deleted.
unsigned long CreateGallery(const char* name, const char* path, unsigned long adopt, unsigned long trusty,
                            unsigned long version) {
    CString madePath;
    CZGallery* g = MakeGalleryFile(name, path, adopt, trusty, version, &madePath);
    if (!g) {
        RecordFileFailure(madePath);
        return 0;
    }
    // MakeGalleryFile has already returned null if there was no document, so the pointer is not
    // tested again.
    CZGalleryDoc* doc = GetGalleryDoc();
    doc->AddGallery(g);
    if (!g->CreateStorage()) {
        RecordFileFailure(madePath);
        // The gallery is already in the document's list and must leave it before the delete, or
        // the list would keep a dangling pointer.
        POSITION at = doc->GetGalleries().Find(g);
        if (at)
            doc->GetGalleries().RemoveAt(at);
        g->SetDeleteFlag();
        delete g;
        return 0;
    }
    return Handle(g);
}

// Unlike CreateGallery, this makes the file alone: no storage is created, the document never sees
// the gallery, and a failure is reported by the return value without an error record.
int CreateGalleryFile(const char* name, const char* path, unsigned long adopt, unsigned long trusty,
                      unsigned long version) {
    CString madePath;
    CZGallery* g = MakeGalleryFile(name, path, adopt, trusty, version, &madePath);
    if (!g)
        return 0;
    // The file stays as it was made: the object goes without writing.
    g->SetDeleteFlag();
    delete g;
    return 1;
}

int SetCurrentGallery(unsigned long g, const char* path) {
    CZGalleryDoc* doc = GetGalleryDoc();
    if (!g || !doc)
        return 0;
    CZGallery* gallery = Gallery(g);
    doc->ChangeGallery(gallery);
    // With no path the gallery keeps its current folder and the call counts as a success. A failed
    // lookup is returned to the host, but the document and the views are still brought up to date
    // below.
    int result = path ? gallery->SetCurrentFolderByPath(path) : 1;
    doc->SetCurrentFolder(gallery->GetCurrentFolder());
    doc->UpdateViews(1);
    return result;
}

unsigned long GetCurrentGallery() {
    CZGalleryDoc* doc = FindGalleryDoc();
    return doc ? Handle(doc->GetCurrentGallery()) : 0;
}

CZFolder* GetCurrentFolder(unsigned long g) {
    return g ? Gallery(g)->GetCurrentFolder() : nullptr;
}

// Reads nothing from the file. It only has the views refreshed, and returns 1 even if the gallery
// is not the one shown.
int ReloadGallery(unsigned long g) {
    if (!g)
        return 0;
    if (IsCurrent(Gallery(g)))
        Hint(0x1000);
    return 1;
}

int UpdateGallery(unsigned long g) {
    if (!g)
        return 0;
    // This hint goes out before the save and whichever gallery is current; the one after the save
    // goes out only for the current gallery, and even if the save failed.
    Hint(0x100);
    int ok = SaveGalleryFile(Gallery(g), nullptr);
    if (IsCurrent(Gallery(g)))
        Hint(4);
    return ok;
}

int SetGalleryName(unsigned long g, CString& name) {
    if (!g)
        return 0;
    // GetFolderName gives the stored name itself, so the assignment changes the gallery in memory.
    // Nothing is saved and no view is told; UpdateGallery does both.
    Gallery(g)->GetFolderName() = name;
    return 1;
}

int SetGalleryVersion(unsigned long g, unsigned long version) {
    if (!g)
        return 0;
    // The version is kept in the gallery's extra value, which GetGalleryVersion reads back. As
    // with the name, it is not saved here.
    Gallery(g)->GetExtra() = static_cast<DWORD>(version);
    return 1;
}

unsigned long GetGalleryVersion(unsigned long g) {
    return g ? Gallery(g)->GetExtra() : 0;
}

// The file is made anew with the root's storage in it, so that what is
// added to the root afterwards has somewhere to be written.
int DeleteAllItem(unsigned long g) {
    if (!g)
        return 0;
    CZGallery* gallery = Gallery(g);
    gallery->RemoveSubFolderEx();
    // The current folder may have been one of those just removed, so the gallery, and the document
    // if it shows this gallery, are moved back to the root.
    gallery->SetCurrentFolder(gallery, 0);
    if (IsCurrent(gallery))
        FindGalleryDoc()->SetCurrentFolder(gallery);
    CString path = gallery->GetFilePath();
    // The steps depend on each other: the storage goes into the newly made file. If one fails, the
    // removal in memory has already been carried out and the views get no hint.
    if (path.IsEmpty() || !gallery->CreateFileA(path) || !gallery->CreateStorage())
        return 0;
    Hint(0x1000);
    return 1;
}

int EnsureItemVisible(unsigned long g, const char* path, int id) {
    CZGalleryDoc* doc = GetGalleryDoc();
    if (!g || !doc)
        return 0;
    // The gallery and folder become current even if the item is not found afterwards.
    MakeCurrent(doc, Gallery(g), path);
    CZItemArray* items = doc->GetCurrentFolder() ? doc->GetCurrentFolder()->GetItemArray() : nullptr;
    if (!items)
        return 0;
    for (INT_PTR i = 0; i < items->GetSize(); ++i) {
        CZItem* item = items->GetAt(i);
        item->TryLoadBB();
        if (static_cast<int>(item->GetItemId()) == id) {
            // The hint object is not an object but the item's position in the folder cast to a
            // pointer. A view handling 0x200 must cast it back and never dereference it.
            doc->UpdateViews(0x200, reinterpret_cast<CObject*>(i));
            return 1;
        }
    }
    return 0;
}

int EnsureItemVisibleEx(unsigned long g, const char* path, CZItem* item) {
    CZGalleryDoc* doc = GetGalleryDoc();
    if (!g || !doc)
        return 0;
    MakeCurrent(doc, Gallery(g), path);
    if (!doc->GetCurrentFolder() || !doc->GetCurrentFolder()->GetItemArray())
        return 0;
    // A null item is sent as position -1. The item is not checked to be in the folder that has
    // just become current.
    doc->UpdateViews(0x200, reinterpret_cast<CObject*>(static_cast<INT_PTR>(item ? item->GetIndex() : -1)));
    return 1;
}

// ---------------------------------------------------------------------------
// Folders

int CreateFolder(unsigned long g, const char* path) {
    return CreateFolder(g, path, 0, 0, 0);
}

int CreateFolder(unsigned long g, const char* path, unsigned long adopt, unsigned long trusty,
                 unsigned long extra) {
    if (!g)
        return 0;
    POSITION pos = SplitGalleryPath(path);
    // A path without names means the root, which always exists, so there is nothing to create and
    // the call succeeds.
    if (!pos)
        return 1;
    CString first = GalleryPathNames().GetNext(pos);
    // OpenOrCreateSubFolder is overloaded, and the arguments decide what is done at the end of the
    // path: three DWORDs here, an item in AddAtPath, a single DWORD id in DeleteItemEx. Keep the
    // casts when changing a call.
    return Gallery(g)->OpenOrCreateSubFolder(first, pos, static_cast<DWORD>(adopt), static_cast<DWORD>(trusty),
                                             static_cast<DWORD>(extra));
}

int LinkFile(unsigned long g, const char* path) {
    // LinkFile can return more than yes or no; the host sees 1 for a positive result and 0 for the
    // rest.
    return g && Gallery(g)->LinkFile(path) > 0 ? 1 : 0;
}

CZFolder* GetFirstFolder(unsigned long g) {
    return g ? Gallery(g)->GetFirstSubFolder() : nullptr;
}

CZFolder* GetNextFolder(unsigned long, CZFolder* f) {
    if (!f)
        return nullptr;
    // Getting the same folder back means there is no other to go to; it becomes null so that a
    // host looping until null comes to an end.
    CZFolder* next = f->NextFolder(0);
    return next == f ? nullptr : next;
}

// ---------------------------------------------------------------------------
// Items

int AddItem(unsigned long g, const char* path, CZItem* item) {
    if (!g || !path || !item)
        return 0;
    CZGallery* gallery = Gallery(g);
    if (!AddAtPath(gallery, path, 0, 0, item, false))
        return 0;
    // Adding has given the item its parent, and that folder is passed to the save. The save's
    // result is not looked at: 1 means that the item was added.
    SaveGalleryFile(gallery, item->GetParentFolder());
    if (IsCurrent(gallery))
        Hint(4);
    return 1;
}

// The handle of a batch is the gallery handle unchanged, and no state is set up. The Ex calls that
// follow work on the gallery directly, and the matching End call does the saving and tells the
// views.
unsigned long AddItemExBegin(unsigned long g) {
    return g;
}

unsigned long DeleteItemExBegin(unsigned long g) {
    return g;
}

unsigned long UpdateItemExBegin(unsigned long g) {
    return g;
}

// Neither saves nor tells the views, so many items can be added at the cost of one save in
// AddItemExEnd.
int AddItemEx(unsigned long h, const char* path, CZItem* item) {
    if (!h || !path || !item)
        return 0;
    return AddAtPath(Gallery(h), path, 0, 0, item, true);
}

int AddItemEx(unsigned long h, const char* path, unsigned long adopt, unsigned long trusty, CZItem* item) {
    if (!h || !path || !item)
        return 0;
    return AddAtPath(Gallery(h), path, static_cast<DWORD>(adopt), static_cast<DWORD>(trusty), item, false);
}

void AddItemExEnd(unsigned long h, int bNoSave) {
    if (!h)
        return;
    if (!bNoSave)
        SaveGalleryFile(Gallery(h), nullptr);
    if (!IsCurrent(Gallery(h)))
        return;
    // The flag is shared by all galleries. It is read and cleared only when the batch belongs to
    // the current gallery, and it replaces hint 4 by 0x400, so the views get one of the two and
    // not both.
    if (FolderAddedFlag()) {
        FolderAddedFlag() = FALSE;
        Hint(0x400);
    } else {
        Hint(4);
    }
}

int DeleteItemEx(unsigned long h, const char* path, int id) {
    if (!h || !path)
        return 0;
    POSITION pos = SplitGalleryPath(path);
    if (!pos)
        return 0;
    CString first = GalleryPathNames().GetNext(pos);
    return Gallery(h)->OpenOrCreateSubFolder(first, pos, static_cast<DWORD>(id));
}

int DeleteItemEx2(unsigned long h, const char* path, unsigned long number) {
    if (!h)
        return 0;
    // FindFolder only looks up the path, so a wrong one gives 0 and leaves the tree as it was.
    CZFolder* f = FindFolder(Gallery(h), path);
    return f ? f->RemoveItem2(static_cast<DWORD>(number), 1) : 0;
}

int DeleteItemEx3(unsigned long h, const char* path, CZItem* item) {
    if (!h)
        return 0;
    CZFolder* f = FindFolder(Gallery(h), path);
    return f ? f->RemoveItem3(item, 1) : 0;
}

void DeleteItemExEnd(unsigned long h, int bNoSave) {
    if (!h)
        return;
    if (!bNoSave)
        SaveGalleryFile(Gallery(h), nullptr);
    if (IsCurrent(Gallery(h)))
        Hint(4);
}

int DeleteAllItems(unsigned long g, const char* path) {
    if (!g || !path)
        return 0;
    CZGallery* gallery = Gallery(g);
    POSITION pos = SplitGalleryPath(path);
    int result = 0;
    if (pos) {
        CString first = GalleryPathNames().GetNext(pos);
        result = gallery->RemoveSubFolderContents(first, pos);
    }
    // Runs even when the path has no names or nothing was removed; the result tells the host only
    // about the removal.
    SaveGalleryFile(gallery, nullptr);
    if (IsCurrent(gallery))
        Hint(4);
    return result;
}

// Changes nothing by itself: it hands out the folder's own item, found by id, for the host to
// alter. UpdateItemExEnd then saves the change. GetItemEx is the same lookup.
CZItem* UpdateItemEx(unsigned long h, const char* path, int id) {
    if (!h)
        return nullptr;
    return FindItemById(FindFolder(Gallery(h), path), id);
}

CZItem* GetItemEx(unsigned long h, const char* path, int id) {
    return UpdateItemEx(h, path, id);
}

CZItem* UpdateItemEx2(unsigned long h, const char* path, unsigned long number) {
    if (!h)
        return nullptr;
    CZFolder* f = FindFolder(Gallery(h), path);
    // Looks up by item number, which is read with the tree, and not by the id that FindItemById
    // has to load data for.
    return f ? f->GetItemByItemNumber(static_cast<DWORD>(number)) : nullptr;
}

// The views are handed the positions to select again (hint 0x2000): those
// selected in the pane the gallery window shows. Without a gallery window
// nothing is selected, and the array is empty.
void UpdateItemExEnd(unsigned long h, const char* path, int bNoSave) {
    if (!h)
        return;
    CZGallery* gallery = Gallery(h);
    CZFolder* folder = path ? FindFolder(gallery, path) : nullptr;
    // With no path, or one that is not found, the folder is null and the save is called just as
    // UpdateGallery calls it.
    if (!bNoSave)
        SaveGalleryFile(gallery, folder);
    if (IsCurrent(gallery)) {
        CUIntArray selection;
        // The array is a local that ends with this block, so a view must use it during the call
        // and not keep the pointer.
        Hint(0x2000, reinterpret_cast<CObject*>(&selection));
    }
}

// ---------------------------------------------------------------------------
// Walks

int EnumerateAllItems(unsigned long g) {
    if (!g || !GetGlobalProc())
        return 0;
    // The gallery is its own starting folder. The cast reuses the handle's address unchanged,
    // which holds only while CZFolder lies at the very start of CZGallery.
    return Gallery(g)->EnumerateItems(reinterpret_cast<CZFolder*>(g));
}

int EnumerateAllFolders(unsigned long g) {
    if (!g || !GetGlobalProc())
        return 0;
    return Gallery(g)->EnumerateFolders(reinterpret_cast<CZFolder*>(g));
}

// Gives the host's callback the total number of items before a walk, for instance to scale a
// progress display. A zero handle reports 0 items, and the result is 1 even without a callback.
int EnumerateAllItemsBegin(unsigned long g, void* data) {
    if (GetGlobalProc())
        CallGlobalProc(HW_CODE_ENUM_BEGIN, g,
                       static_cast<long>(g ? GetItemsNumIncludeSubFolder(Gallery(g)) : 0), data);
    return 1;
}

int EnumerateAllItemsEnd(unsigned long g) {
    if (GetGlobalProc())
        CallGlobalProc(HW_CODE_ENUM_END, g, 0, nullptr);
    return 1;
}

DWORD GetItemsNumIncludeSubFolder(CZFolder* f) {
    if (!f)
        return 0;
    DWORD count = 0;
    CZFolder* x = f;
    // The starting folder is counted before the first step. The walk ends when NextFolder gives
    // null or comes back to the start: folders holding 3, 2 and 5 items bring the count to 3, 5
    // and then 10.
    do {
        if (CZItemArray* items = x->GetItemArray())
            count += static_cast<DWORD>(items->GetSize());
        x = x->NextFolder(0);
    } while (x && x != f);
    return count;
}
