// Folders: the tree, numbering, items, copying, sorting and walks.

#include "gallery/core/CZFolder.h"

#include <algorithm>
#include <vector>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryInternal.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "platform/base/Strings.h"
#include "platform/user/User.h"

// Keeps a tree of folders, each owning a list of subfolders and an array of items, and ties it to
// numbered storages in files. Paths are walked name by name through a position in the module's
// shared name list, and creating walks end in AddFolder, which links, numbers and marks. Every
// structural change goes through SetModified, which climbs the parent links, so those links must
// be right before anything is marked. A folder with a file path begins its own numbering range.
// Items carry their array index, which removals and sorting rewrite because removal by pointer
// relies on it. Comparisons and walks call back into the host through one global procedure.
IMPLEMENT_SERIAL(CZFolder, CObject, 1)

CZFolder* CZFolder::m_pCurrentFolder = nullptr;
BOOL CZFolder::m_bLoadBBNow = FALSE;
IStorage* CZFolder::m_pCurrentFileStorage = nullptr;

CZFolder::CZFolder() = default;

// Takes trusty before adopt, the reverse of the order in CreatePath and OpenOrCreateSubFolder. The
// folder starts out modified, but Clear writes it by itself only if it also has a file path.
CZFolder::CZFolder(CString name, DWORD trusty, DWORD adopt, DWORD extra)
    : m_dwExtra(extra), m_strName(name), m_dwAdopt(adopt), m_dwTrusty(trusty), m_bModified(TRUE) {}

// Copies the name, the three words and the parent pointer, but no number, file path, storage,
// items or subfolders. The copy is not in the parent's list; AddFolder later overwrites the
// pointer with the real parent.
CZFolder::CZFolder(const CZFolder& other)
    : CObject(), m_dwExtra(other.m_dwExtra), m_pParent(other.m_pParent), m_strName(other.m_strName),
      m_dwAdopt(other.m_dwAdopt), m_dwTrusty(other.m_dwTrusty), m_bModified(TRUE) {}

CZFolder::~CZFolder() {
    Clear();
}

// The write comes first because DropContent destroys the tree that is to be written. The released
// pointers are set to null, so a second call releases nothing twice.
void CZFolder::Clear() {
    // Only a modified tree is written, and a file is opened only for that:
    // a folder dropped in the middle of a read (another program may hold
    // its file's mutex) touches nothing. A destructor must not let a failed
    // write escape: the tree then stays as it was on disk.
    if (!m_strFilePath.IsEmpty() && !m_bDeleteFlag && m_bModified)
        WriteOwnFile();
    if (m_pFolderStorage) {
        m_pFolderStorage->Release();
        m_pFolderStorage = nullptr;
    }
    if (m_pFileStorage) {
        m_pFileStorage->Release();
        m_pFileStorage = nullptr;
    }
    DropContent();
}

// Destroys the objects in memory and deletes no streams or storages. Each deleted subfolder runs
// its own destructor and so Clear, which takes the whole branch down and writes a modified linked
// file on the way.
void CZFolder::DropContent() {
    if (m_pFolderList) {
        while (!m_pFolderList->IsEmpty())
            delete m_pFolderList->RemoveHead();
        delete m_pFolderList;
        m_pFolderList = nullptr;
    }
    if (m_pItemArray) {
        for (INT_PTR i = 0; i < m_pItemArray->GetSize(); ++i)
            delete m_pItemArray->GetAt(i);
        delete m_pItemArray;
        m_pItemArray = nullptr;
    }
}

// ---------------------------------------------------------------------------
// The tree

int CZFolder::AddFolder(CZFolder* child, int bNewStorage) {
    // On 1 this folder owns the child; on 0 the caller still does and has to delete it, as
    // CreatePath and CopyRecursive do. Names are not compared here, so a duplicate is accepted.
    if (!child)
        return 0;
    try {
        if (!m_pFolderList)
            m_pFolderList = new CZFolderList(10);
        m_pFolderList->AddTail(child);
    } catch (CMemoryException* e) {
        e->Delete();
        gallery::ReportOutOfMemory(gallery::kPlaceMemory);
        return 0;
    }
    // The child must be in the list and have its parent before numbering starts, since the storage
    // call below works on a folder already placed in the tree.
    child->m_pParent = this;
    SetModified(1);
    // The number comes from the file root, because it has to be unique among all folders of that
    // file and not just among siblings. Without bNewStorage the number stays as it was, and
    // RearrangeStorageNumber can fill in a 0 later.
    if (bNewStorage) {
        child->m_dwFolderNumber = GetFileRoot()->GetNewFolderStorageNumber();
        child->GetFolderStorageCompound();
    }
    FolderAddedFlag() = TRUE;
    return 1;
}

// Needs an existing direct child as reference, so it cannot place the first subfolder; AddFolder
// does that. It assigns no number and makes no storage. On 0 the caller keeps the child.
int CZFolder::Insert(CZFolder* ref, CZFolder* child, int bAfter) {
    if (!m_pFolderList || !child)
        return 0;
    POSITION pos = m_pFolderList->Find(ref);
    if (!pos)
        return 0;
    try {
        if (bAfter)
            m_pFolderList->InsertAfter(pos, child);
        else
            m_pFolderList->InsertBefore(pos, child);
    } catch (CMemoryException* e) {
        e->Delete();
        gallery::ReportOutOfMemory(gallery::kPlaceMemory);
        return 0;
    }
    child->m_pParent = this;
    SetModified(1);
    return 1;
}

// Unlinks the folder without destroying it, so the caller owns it afterwards. The parent pointer
// is cleared last: DeleteIStorage still runs with it set, and the parent has to be marked as
// modified.
int CZFolder::DetachParent() {
    CZFolder* parent = m_pParent;
    if (!parent || !parent->m_pFolderList)
        return 0;
    POSITION pos = parent->m_pFolderList->Find(this);
    if (!pos)
        return 0;
    parent->m_pFolderList->RemoveAt(pos);
    DeleteIStorage();
    parent->SetModified(1);
    m_pParent = nullptr;
    return 1;
}

// Empties this folder on disk as well as in memory, but keeps the folder itself. It works depth
// first: a child is emptied while still linked, because its SetModified climbs through the parent
// to the file roots.
int CZFolder::RemoveSubFolder() {
    RemoveAllItems(1);
    if (m_pFolderList) {
        while (!m_pFolderList->IsEmpty()) {
            CZFolder* child = m_pFolderList->GetHead();
            child->RemoveSubFolder();
            m_pFolderList->RemoveHead();
            // DeleteIStorage runs while the child still knows its parent; only then is the link
            // cut and the object destroyed.
            child->DeleteIStorage();
            child->m_pParent = nullptr;
            delete child;
        }
    }
    SetModified(1);
    return 1;
}

// Counterpart of RemoveSubFolder that clears the objects in memory: it calls neither DeleteIStream
// nor DeleteIStorage, and closes the storage at the end instead.
int CZFolder::RemoveSubFolderEx() {
    RemoveAllItemsEx();
    if (m_pFolderList) {
        while (!m_pFolderList->IsEmpty()) {
            CZFolder* child = m_pFolderList->RemoveHead();
            child->RemoveSubFolderEx();
            child->m_pParent = nullptr;
            delete child;
        }
    }
    CloseStorage(1);
    SetModified(1);
    return 1;
}

// Looks at direct children only and compares case-sensitively. With duplicate names the first in
// list order wins.
CZFolder* CZFolder::GetFolderByName(const CString& name) {
    if (!m_pFolderList)
        return nullptr;
    for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;) {
        CZFolder* f = m_pFolderList->GetNext(pos);
        if (f->m_strName == name)
            return f;
    }
    return nullptr;
}

// `pos` points at the name after `name` in the shared path list, and null means `name` is the
// last. For the path A, B, C the first call gets A with `pos` at B, finds A here and asks it for
// B. The position is passed by value, so the caller's copy does not move, unlike in the walks that
// take a reference.
CZFolder* CZFolder::GetSubFolder(CString& name, POSITION pos) {
    CZFolder* found = GetFolderByName(name);
    if (!found || !pos)
        return found;
    CStringList& names = GalleryPathNames();
    CString next = names.GetNext(pos);
    return found->GetSubFolder(next, pos);
}

namespace {

// The folder at the end of an existing path, or null. The names after the
// first are those of the module's shared path list from `pos` on.
CZFolder* WalkExisting(CZFolder* from, const CString& name, POSITION& pos) {
    // The caller's position moves along with the walk. When a name is not found it already stands
    // behind that name, so it cannot be reused to retry.
    CZFolder* f = from->GetFolderByName(name);
    while (f && pos) {
        CString next = GalleryPathNames().GetNext(pos);
        f = f->GetFolderByName(next);
    }
    return f;
}

} // namespace

// Walks the path, making each missing folder with the three words, and
// returns the last folder (null when one could not be added).
CZFolder* CZFolder::CreatePath(const CString& name, POSITION& pos, DWORD adopt, DWORD trusty, DWORD extra) {
    CZFolder* f = this;
    CString current = name;
    for (;;) {
        // Folders already made stay in the tree when a later one fails; only the folder that could
        // not be added is deleted.
        CZFolder* next = f->GetFolderByName(current);
        if (!next) {
            next = new CZFolder(current, trusty, adopt, extra);
            if (!f->AddFolder(next, 1)) {
                delete next;
                return nullptr;
            }
        }
        f = next;
        if (!pos)
            return f;
        current = GalleryPathNames().GetNext(pos);
    }
}

int CZFolder::OpenOrCreateSubFolder(const CString& name, POSITION& pos, const CZItem* item) {
    return OpenOrCreateSubFolder(name, pos, 0, 0, item);
}

// With an item, the folder at the end of the path takes it over despite the const: AddItem stores
// the pointer and sets its parent, number and index. If AddItem fails, the path remains and the
// caller still owns the item.
int CZFolder::OpenOrCreateSubFolder(const CString& name, POSITION& pos, DWORD adopt, DWORD trusty,
                                    const CZItem* item) {
    CZFolder* f = CreatePath(name, pos, adopt, trusty, 0);
    if (!f)
        return 0;
    if (item)
        return f->AddItem(const_cast<CZItem*>(item), 1) ? 1 : 0;
    return 1;
}

int CZFolder::OpenOrCreateSubFolder(const CString& name, POSITION& pos, DWORD adopt, DWORD trusty, DWORD extra) {
    return CreatePath(name, pos, adopt, trusty, extra) ? 1 : 0;
}

// Unlike the overloads above, this one creates nothing: it follows an existing path and deletes
// the item with this id from the last folder. It returns 0 when a folder or the item is not found.
int CZFolder::OpenOrCreateSubFolder(const CString& name, POSITION& pos, DWORD id) {
    CZFolder* f = WalkExisting(this, name, pos);
    if (!f)
        return 0;
    return f->RemoveItem(static_cast<int>(id), 1);
}

// Deletes the items of the folder at the end of the path; its subfolders stay. Each folder passed
// on the way is marked as modified before the next name is looked up, so the marks remain even
// when the path turns out not to exist.
int CZFolder::RemoveSubFolderContents(const CString& name, POSITION& pos) {
    CZFolder* f = this;
    CString current = name;
    for (;;) {
        f->SetModified(1);
        f = f->GetFolderByName(current);
        if (!f)
            return 0;
        if (!pos)
            break;
        current = GalleryPathNames().GetNext(pos);
    }
    return f->RemoveAllItems(1);
}

// A folder without a parent accepts any name, even an empty one. Otherwise the name must differ
// from those of the siblings, because GetFolderByName would only ever reach the first of two equal
// names. The folder itself is left out, so keeping its present name is valid.
int CZFolder::IsFolderNameValid(CString name) {
    if (!m_pParent)
        return 1;
    if (name.IsEmpty())
        return 0;
    CZFolderList* siblings = m_pParent->m_pFolderList;
    if (siblings)
        for (POSITION pos = siblings->GetHeadPosition(); pos;) {
            CZFolder* f = siblings->GetNext(pos);
            if (f != this && f->m_strName == name)
                return 0;
        }
    return 1;
}

CZFolder* CZFolder::GetFirstSubFolder() {
    return m_pFolderList && !m_pFolderList->IsEmpty() ? m_pFolderList->GetHead() : nullptr;
}

CZFolder* CZFolder::GetNextSib() {
    if (!m_pParent || !m_pParent->m_pFolderList)
        return nullptr;
    POSITION pos = m_pParent->m_pFolderList->Find(this);
    if (!pos)
        return nullptr;
    // GetNext moves `pos` on from this folder; a null position afterwards means it was the last
    // child.
    m_pParent->m_pFolderList->GetNext(pos);
    return pos ? m_pParent->m_pFolderList->GetAt(pos) : nullptr;
}

// Steps through the tree in preorder and starts over at the top. With root R, children A and B,
// and A1 under A, the order is R, A, A1, B and then R again. It never returns null, so a loop has
// to stop when it meets its starting folder.
CZFolder* CZFolder::NextFolder(int bSkipChildren) {
    if (!bSkipChildren)
        if (CZFolder* child = GetFirstSubFolder())
            return child;
    if (CZFolder* sibling = GetNextSib())
        return sibling;
    if (!m_pParent)
        return this;
    // Climbing passes 1 so that the parent goes on to its sibling and does not enter the children
    // already visited.
    return m_pParent->NextFolder(1);
}

// Returns the top only if its class is exactly CZGallery. A branch that is detached or not yet
// added gives null, so callers must check.
CZFolder* CZFolder::GetRoot() {
    CZFolder* f = this;
    while (f->m_pParent)
        f = f->m_pParent;
    return f->GetRuntimeClass() == RUNTIME_CLASS(CZGallery) ? f : nullptr;
}

// Finds the nearest folder, starting with this one, that has its own file path. If there is none
// the topmost folder is returned, so the result is never null.
CZFolder* CZFolder::GetFileRoot() {
    CZFolder* f = this;
    while (f->m_strFilePath.IsEmpty() && f->m_pParent)
        f = f->m_pParent;
    return f;
}

// Searches the whole tree this folder belongs to, not just its branch, because NextFolder wraps
// around at the top. `f` is only compared and never dereferenced, so a pointer to a folder that
// may be gone can be tested.
int CZFolder::IsSubFolderValid(CZFolder* f) {
    if (!f)
        return 0;
    CZFolder* start = this;
    CZFolder* walk = start;
    do {
        if (walk == f)
            return 1;
        walk = walk->NextFolder(0);
    } while (walk && walk != start);
    return 0;
}

// Changes the word throughout the branch, linked files included, without marking anything as
// modified; a caller that wants it written must call SetModified.
void CZFolder::SetAllFolderAdopt(DWORD adopt) {
    m_dwAdopt = adopt;
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;)
            m_pFolderList->GetNext(pos)->SetAllFolderAdopt(adopt);
}

// Marks this folder and the file roots that store it: its own file root,
// then, for a linked file, the file root of its parent, up to the top.
void CZFolder::SetModified(int bModified) {
    // Clearing the mark affects this folder alone, while setting it climbs. If X lies in linked
    // file L, and L hangs in gallery G, changing X marks X, L and G, but not the plain folders
    // between them.
    m_bModified = bModified != 0;
    if (!bModified)
        return;
    CZFolder* root = GetFileRoot();
    for (;;) {
        root->m_bModified = TRUE;
        if (!root->m_pParent)
            break;
        root = root->m_pParent->GetFileRoot();
    }
}

// Restores the back pointers of items and subfolders over the whole branch. Item indexes and this
// folder's own parent are left alone.
int CZFolder::SetAllParent() {
    if (m_pItemArray)
        for (INT_PTR i = 0; i < m_pItemArray->GetSize(); ++i)
            m_pItemArray->GetAt(i)->m_pParent = this;
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;) {
            CZFolder* f = m_pFolderList->GetNext(pos);
            f->m_pParent = this;
            f->SetAllParent();
        }
    return 1;
}

// ---------------------------------------------------------------------------
// Numbering

int CZFolder::SearchFolderNumRecursive(DWORD number) {
    if (m_dwFolderNumber == number)
        return 1;
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;) {
            CZFolder* f = m_pFolderList->GetNext(pos);
            // A child with its own file path has its own numbering, so its branch is skipped: the
            // same number may occur in two files.
            if (f->m_strFilePath.IsEmpty() && f->SearchFolderNumRecursive(number))
                return 1;
        }
    return 0;
}

// Has to be called on a file root, whose counter and branch define the range. Zero is never handed
// out, as it marks a folder without a number. With the counter at 3 and the numbers 3 and 4 in
// use, the result is 5 and the counter moves to 6.
DWORD CZFolder::GetNewFolderStorageNumber() {
    if (m_dwNextFolderNumber == 0)
        m_dwNextFolderNumber = 1;
    // Every number in use ends the search at the latest after one turn.
    while (SearchFolderNumRecursive(m_dwNextFolderNumber)) {
        if (++m_dwNextFolderNumber == 0)
            m_dwNextFolderNumber = 1;
    }
    DWORD number = m_dwNextFolderNumber;
    if (++m_dwNextFolderNumber == 0)
        m_dwNextFolderNumber = 1;
    return number;
}

// Leaves the counter as it is. The zeros make RearrangeStorageNumber give every folder of the
// branch a new number.
void CZFolder::ResetFolderStorageNumber() {
    m_dwFolderNumber = 0;
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;)
            m_pFolderList->GetNext(pos)->ResetFolderStorageNumber();
}

// Fills in only missing numbers, so a second run changes nothing. A folder gets its number and
// storage before its children get theirs.
void CZFolder::RearrangeStorageNumber(CZFolder* fileRoot) {
    if (m_dwFolderNumber == 0) {
        m_dwFolderNumber = fileRoot->GetNewFolderStorageNumber();
        GetFolderStorageCompound();
    }
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;)
            m_pFolderList->GetNext(pos)->RearrangeStorageNumber(fileRoot);
}

// Needs the array to exist; without it the answer is 0 and the counter does not move. If the
// counter is 2 and the items have 1, 2 and 4, the result is 3; the next call skips 4 and gives 5
// once 3 has been taken.
DWORD CZFolder::GetNewItemStreamNumber() {
    if (!m_pItemArray)
        return 0;
    for (;;) {
        bool used = false;
        for (INT_PTR i = 0; i < m_pItemArray->GetSize() && !used; ++i)
            used = m_pItemArray->GetAt(i)->m_dwNumber == m_dwNextItemNumber;
        if (!used)
            break;
        ++m_dwNextItemNumber;
    }
    return m_dwNextItemNumber++;
}

// ---------------------------------------------------------------------------
// Items

int CZFolder::AddItem(CZItem* item, int bNew) {
    if (!item)
        return 0;
    DWORD number;
    try {
        if (!m_pItemArray)
            m_pItemArray = new CZItemArray;
        // The number is drawn before the item enters the array, otherwise the item's own old
        // number would count as taken.
        number = GetNewItemStreamNumber();
        m_pItemArray->Add(item);
    } catch (CMemoryException* e) {
        e->Delete();
        gallery::ReportOutOfMemory(gallery::kPlaceMemory);
        return 0;
    }
    // The folder's word collects the type bits of its items. Removing items does not take bits out
    // again.
    m_dwAdopt |= item->m_dwType;
    // Without bNew the item keeps its own parent, number and index, and the caller has to see that
    // they are right. The number drawn above is then simply skipped.
    if (!bNew)
        return 1;
    item->m_pParent = this;
    item->SetModified(1);
    item->m_dwNumber = number;
    item->m_nIndex = static_cast<int>(m_pItemArray->GetSize() - 1);
    // An id survives only in a folder with the ONE2ONE bit or for a type in the keep mask. Many
    // items can therefore share id 0, which makes it no unique key.
    if (!(m_dwTrusty & HW_TRUSTY_ONE2ONE) && !(item->m_dwType & HW_ITEMTYPE_KEEPID_MASK))
        item->m_dwId = 0;
    return 1;
}

// SendMessage returns only after the view has handled the message, so the item must still exist
// here and may be deleted only afterwards.
void CZFolder::TellViewsItemGoes(CZItem* item, bool description, bool list) {
    HWND views[2] = {description ? DescriptionViewWindow() : nullptr, list ? ListViewWindow() : nullptr};
    for (HWND view : views)
        if (view && IsWindow(view))
            SendMessage(view, HW_MSG_ITEM_GOING, reinterpret_cast<WPARAM>(item), 0);
}

// Takes the item at `index` out of the array (later items move up) and,
// with bDelete, destroys its streams, tells the views and destroys it.
void CZFolder::TakeOutItem(INT_PTR index, int bDelete, bool tellList) {
    CZItem* item = m_pItemArray->GetAt(index);
    m_pItemArray->RemoveAt(index);
    // Keeps m_nIndex equal to the array position: after removing index 1 of four items, the former
    // 2 and 3 become 1 and 2.
    for (INT_PTR i = index; i < m_pItemArray->GetSize(); ++i)
        m_pItemArray->GetAt(i)->m_nIndex = static_cast<int>(i);
    SetModified(1);
    // Without bDelete the caller owns the item, whose parent and index still show the old place.
    // With it, the item has already left the array when the views hear of it.
    if (bDelete) {
        item->DeleteIStream();
        TellViewsItemGoes(item, true, tellList);
        delete item;
    }
}

int CZFolder::RemoveItem(int id, int bDelete) {
    if (!m_pItemArray)
        return 0;
    for (INT_PTR i = 0; i < m_pItemArray->GetSize(); ++i) {
        CZItem* item = m_pItemArray->GetAt(i);
        // The id is read only after TryLoadBB, so a search by id touches each item up to the
        // match. RemoveItem2 compares the number and does without this.
        item->TryLoadBB();
        if (static_cast<int>(item->m_dwId) != id)
            continue;
        TakeOutItem(i, bDelete, true);
        return 1;
    }
    return 0;
}

int CZFolder::RemoveItem2(DWORD number, int bDelete) {
    if (!m_pItemArray)
        return 0;
    for (INT_PTR i = 0; i < m_pItemArray->GetSize(); ++i) {
        CZItem* item = m_pItemArray->GetAt(i);
        if (item->m_dwNumber != number)
            continue;
        TakeOutItem(i, bDelete, true);
        return 1;
    }
    return 0;
}

int CZFolder::RemoveItem3(CZItem* item, int bDelete) {
    if (!m_pItemArray || !item)
        return 0;
    INT_PTR index = item->m_nIndex;
    // Comparing the slot with the pointer rejects items of other folders and items with an
    // outdated index, so no wrong item is removed. The item itself must still be alive, as its
    // index is read first.
    if (index < 0 || index >= m_pItemArray->GetSize() || m_pItemArray->GetAt(index) != item)
        return 0;
    item->TryLoadBB();
    TakeOutItem(index, bDelete, true);
    return 1;
}

// Skips entries that are not in this folder. `items` must be a separate array, because removal
// shifts this folder's own, and with bDelete it may name an item only once.
int CZFolder::RemoveItem3(CZItemArray* items, int bDelete) {
    if (!m_pItemArray)
        return 0;
    if (items)
        for (INT_PTR k = 0; k < items->GetSize(); ++k) {
            CZItem* item = items->GetAt(k);
            // The index is read afresh in each round, since earlier removals move later items: of
            // the items at 1 and 3, the second is at 2 by the time its turn comes.
            INT_PTR index = item ? item->m_nIndex : -1;
            if (index < 0 || index >= m_pItemArray->GetSize() || m_pItemArray->GetAt(index) != item)
                continue;
            item->TryLoadBB();
            TakeOutItem(index, bDelete, false);
        }
    // The list view was not told of the single items; it gets one message with a null item for the
    // whole batch, even if nothing was removed.
    TellViewsItemGoes(nullptr, false, true);
    return 1;
}

// With bDelete 0 only the array is destroyed, so the caller must already hold the item pointers or
// they are lost.
int CZFolder::RemoveAllItems(int bDelete) {
    if (m_pItemArray) {
        for (INT_PTR i = 0; i < m_pItemArray->GetSize(); ++i) {
            CZItem* item = m_pItemArray->GetAt(i);
            if (bDelete) {
                item->DeleteIStream();
                TellViewsItemGoes(item, true, true);
                delete item;
            }
        }
        delete m_pItemArray;
        m_pItemArray = nullptr;
    }
    SetModified(1);
    return 1;
}

// Frees the items in memory without deleting their streams or telling the views.
int CZFolder::RemoveAllItemsEx() {
    if (m_pItemArray) {
        for (INT_PTR i = 0; i < m_pItemArray->GetSize(); ++i)
            delete m_pItemArray->GetAt(i);
        delete m_pItemArray;
        m_pItemArray = nullptr;
    }
    SetModified(1);
    return 1;
}

CZItem* CZFolder::GetItemByItemId(int id) {
    if (!m_pItemArray)
        return nullptr;
    for (INT_PTR i = 0; i < m_pItemArray->GetSize(); ++i) {
        CZItem* item = m_pItemArray->GetAt(i);
        item->TryLoadBB();
        if (static_cast<int>(item->m_dwId) == id) {
            // The film is loaded only for the item found, not for those passed during the search.
            // The item still belongs to the folder.
            if (item->m_dwAttrib & 1)
                item->TryLoadFilm();
            return item;
        }
    }
    return nullptr;
}

CZItem* CZFolder::GetItemByItemNumber(DWORD number) {
    if (!m_pItemArray)
        return nullptr;
    for (INT_PTR i = 0; i < m_pItemArray->GetSize(); ++i) {
        CZItem* item = m_pItemArray->GetAt(i);
        if (item->m_dwNumber == number) {
            item->TryLoadBB();
            if (item->m_dwAttrib & 1)
                item->TryLoadFilm();
            return item;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Copying

int CZFolder::CopyItems(CZFolder* source) {
    if (!source || !source->m_pItemArray)
        return 1;
    // Copies are appended one at a time, and those already added stay when a later one fails.
    for (INT_PTR i = 0; i < source->m_pItemArray->GetSize(); ++i) {
        CZItem* original = source->m_pItemArray->GetAt(i);
        CZItem* copy;
        try {
            copy = new CZItem(*original);
        } catch (CMemoryException* e) {
            e->Delete();
            return 0;
        }
        copy->m_dwId = (original->m_dwType & HW_ITEMTYPE_KEEPID_MASK) ? original->m_dwId : 0;
        // The host sees the copy before AddItem places it. An id it sets there lasts only if this
        // folder also has the ONE2ONE bit or the type is in the keep mask, since AddItem zeroes it
        // otherwise.
        if ((source->m_dwTrusty & HW_TRUSTY_ONE2ONE) && GetGlobalProc())
            CallGlobalProc(HW_CODE_COPY_ONE2ONE, reinterpret_cast<unsigned long>(this),
                           reinterpret_cast<long>(copy), nullptr);
        if (!AddItem(copy, 1)) {
            delete copy;
            return 0;
        }
    }
    return 1;
}

// Copies the subfolders of `source` with their branches, but not the items of `source` itself;
// that takes a separate CopyItems. The target must lie outside `source`, or the walk would meet
// the copies it is adding.
int CZFolder::CopyRecursive(CZFolder* source) {
    if (!source || !source->m_pFolderList)
        return 1;
    for (POSITION pos = source->m_pFolderList->GetHeadPosition(); pos;) {
        CZFolder* original = source->m_pFolderList->GetNext(pos);
        CZFolder* copy;
        try {
            copy = new CZFolder(*original);
        } catch (CMemoryException* e) {
            e->Delete();
            return 0;
        }
        copy->CopyItems(original);
        // No number or storage is made here. As the copy constructor leaves out the file path, a
        // linked folder becomes an ordinary one in this tree.
        if (!AddFolder(copy, 0)) {
            delete copy;
            return 0;
        }
        copy->SetModified(1);
        if (!copy->CopyRecursive(original))
            return 0;
    }
    return 1;
}

int CZFolder::EnumerateItems(int flags) {
    // Bit 4 takes the trusty word from the parent. Parents are handled before their children, so
    // one value spreads down the whole branch; a folder without a parent keeps its own.
    if (flags & 4) {
        if (m_pParent)
            m_dwTrusty = m_pParent->m_dwTrusty;
    } else {
        GrantDefaultRights(this, flags & 3);
    }
    if (m_pItemArray)
        for (INT_PTR i = 0; i < m_pItemArray->GetSize(); ++i) {
            CZItem* item = m_pItemArray->GetAt(i);
            item->TryLoadBB();
            if (!(item->m_dwType & HW_ITEMTYPE_KEEPID_MASK))
                item->m_dwId = 0;
            if (item->m_dwAttrib & 1)
                item->TryLoadFilm();
        }
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;)
            m_pFolderList->GetNext(pos)->EnumerateItems(flags);
    return 1;
}

// ---------------------------------------------------------------------------
// Sorting

int CZFolder::SortCompare(int* keys, int keyCount, CZItem* a, CZItem* b) {
    // The first key that tells the two apart decides, and the result is reduced to -1, 0 or 1.
    // Without a host procedure even the text keys count as equal.
    if (!GetGlobalProc())
        return 0;
    for (int k = 0; k < keyCount; ++k) {
        int key = keys[k];
        int r;
        switch (key) {
        case 0:
            r = lstrcmpi(a->m_strName, b->m_strName);
            break;
        case 1:
            r = lstrcmpi(a->m_strDescription, b->m_strDescription);
            break;
        case 2:
            r = lstrcmpi(a->m_strAnnotation, b->m_strAnnotation);
            break;
        default:
            // A negative key gives -1 whichever way round the items are passed, so keys after it
            // are never reached.
            r = key < 0 ? -1
                        : CallGlobalProc(HW_CODE_COMPARE, static_cast<unsigned long>(key),
                                         reinterpret_cast<long>(a), b);
            break;
        }
        if (r != 0)
            return r < 0 ? -1 : 1;
    }
    return 0;
}

void CZFolder::SortRange(int* keys, int keyCount, int first, int last) {
    if (first >= last)
        return;
    // This pointer stays valid only while the array keeps its size, so the host must not add or
    // remove items while comparing.
    CZItem** items = m_pItemArray->GetData();
    if (SortCompare(keys, keyCount, items[first], items[last]) > 0)
        std::swap(items[first], items[last]);
    // Partitions around the first item, the smaller of the two ends after the exchange. From d, a,
    // c, b the exchange makes b, a, c, d; `left` stops at c and `right` at a, and swapping b with
    // a gives a, b, c, d. The limits in both inner loops keep the indexes in range even if the
    // host compares inconsistently.
    CZItem* pivot = items[first];
    int left = first, right = last + 1;
    for (;;) {
        do
            ++left;
        while (left < last && SortCompare(keys, keyCount, items[left], pivot) < 0);
        do
            --right;
        while (right > first && SortCompare(keys, keyCount, items[right], pivot) > 0);
        if (left >= right)
            break;
        std::swap(items[left], items[right]);
    }
    if (first != right)
        std::swap(items[first], items[right]);
    SortRange(keys, keyCount, first, right - 1);
    SortRange(keys, keyCount, right + 1, last);
}

// Without a global callback every item compares equal, and the order is
// left as it is (the partition would still exchange equal items).
int CZFolder::Sorting(int* keys, int keyCount, int first, int last) {
    if (!m_pItemArray)
        return 1;
    // Both ends are inclusive. A range of a single item returns 0 just like one outside the array,
    // while a folder without an item array returns 1.
    if (first >= last)
        return 0;
    if (first < 0 || last >= m_pItemArray->GetSize())
        return 0;
    if (!GetGlobalProc())
        return 1;
    SortRange(keys, keyCount, first, last);
    SetModified(1);
    // RemoveItem3 finds items by m_nIndex, so the indexes must follow the new order.
    for (INT_PTR i = 0; i < m_pItemArray->GetSize(); ++i)
        m_pItemArray->GetAt(i)->m_nIndex = static_cast<int>(i);
    return 1;
}

// ---------------------------------------------------------------------------
// Walks handed to the host

int CZFolder::EnumerateFolders(CZFolder* param) {
    // A 0 from the host ends the whole walk, not just this branch, because each level passes it
    // up. `param` goes through unchanged, and each folder is reported before its subfolders.
    if (!GetGlobalProc())
        return 0;
    if (!CallGlobalProc(HW_CODE_ENUM_FOLDER, reinterpret_cast<unsigned long>(param), reinterpret_cast<long>(this),
                        nullptr))
        return 0;
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;)
            if (!m_pFolderList->GetNext(pos)->EnumerateFolders(param))
                return 0;
    return 1;
}

// Not to be confused with the overload taking flags: a literal 0 selects that one, which rewrites
// ids and the trusty word. This walk reports the items of a folder, each together with its folder,
// before descending, and stops entirely at the first 0.
int CZFolder::EnumerateItems(CZFolder* param) {
    if (!GetGlobalProc())
        return 0;
    if (m_pItemArray)
        for (INT_PTR i = 0; i < m_pItemArray->GetSize(); ++i) {
            CZItem* item = m_pItemArray->GetAt(i);
            item->TryLoadBB();
            if (!CallGlobalProc(HW_CODE_ENUM_ITEM, reinterpret_cast<unsigned long>(param),
                                reinterpret_cast<long>(item), this))
                return 0;
        }
    if (m_pFolderList)
        for (POSITION pos = m_pFolderList->GetHeadPosition(); pos;)
            if (!m_pFolderList->GetNext(pos)->EnumerateItems(param))
                return 0;
    return 1;
}
