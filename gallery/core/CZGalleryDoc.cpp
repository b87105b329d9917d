// The gallery document: the process's open galleries, the current gallery
// and folder, reloading after another program's write, and the sort keys.

#include "gallery/core/CZGalleryDoc.h"

#include "gallery/core/GalleryInternal.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/core/GalleryStrings.h"
#include "platform/kernel/Files.h"

// Keeps the gallery document, the galleries it owns and the pointers to the current gallery and
// folder. The constructor sets g_pDoc and the destructor clears it; the free functions at the end
// work through it. A switch by index saves the current gallery, replaces both pointers and then
// sends the views a hint. UpdateRelatedGallery writes, and TryReloadGallery reads again, the
// galleries that ForEachUsing finds over a file, direct linked files included. The current folder
// points into a gallery's tree, so it has to be set again after a reload.
IMPLEMENT_DYNCREATE(CZGalleryDoc, CDocument)

BEGIN_MESSAGE_MAP(CZGalleryDoc, CDocument)
END_MESSAGE_MAP()

namespace {

CZGalleryDoc* g_pDoc = nullptr;

// Calls `visit` for every gallery of the list over the file at `path`.
template <class Visit> void ForEachUsing(CZGalleryList& list, CString& path, Visit visit) {
    // The position moves on before the visit, so the walk no longer depends on the node of the
    // gallery being visited.
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CZGallery* g = list.GetNext(pos);
        if (g && g->IsFileInUse(path))
            visit(g);
    }
}

} // namespace

CZGalleryDoc::CZGalleryDoc() {
    g_pDoc = this;
    m_strLibraryPath = ::GetLibraryPath();
    CString keys[] = {GalleryString(IDS_HW_KEY_ITEMNAME), GalleryString(IDS_HW_KEY_DESCRIPTION),
                      GalleryString(IDS_HW_KEY_ANNOTATION)};
    // The order fixes the indexes: with three different, non-empty strings the name key gets 0,
    // the description key 1 and the annotation key 2.
    for (CString& key : keys)
        AddKey(key);
}

CZGalleryDoc::~CZGalleryDoc() {
    while (!m_galleries.IsEmpty())
        delete m_galleries.RemoveHead();
    m_pCurGallery = nullptr;
    m_pCurFolder = nullptr;
    // A document constructed later takes over g_pDoc, so it is cleared only while it still names
    // this one.
    if (g_pDoc == this)
        g_pDoc = nullptr;
}

int CZGalleryDoc::AddGallery(CZGallery* g) {
    try {
        m_galleries.AddTail(g);
    } catch (CException* e) {
        e->Delete();
        // The gallery was not taken into the list, so it still belongs to the caller.
        return 0;
    }
    return 1;
}

int CZGalleryDoc::ChangeGallery(CZGallery* g) {
    m_pCurGallery = g;
    return 1;
}

int CZGalleryDoc::ChangeGallery(int index, int flag) {
    POSITION pos = index >= 0 ? m_galleries.FindIndex(index) : nullptr;
    if (!pos)
        return 0;
    CZGallery* g = m_galleries.GetAt(pos);
    // The gallery being left is saved while it is still the current one. An index outside the list
    // has already returned, so a failed switch saves nothing and changes nothing.
    if (m_pCurGallery)
        SaveGalleryAndNotify(m_pCurGallery, nullptr);
    m_pCurGallery = g;
    m_pCurFolder = g->GetCurrentFolder();
    UpdateViews(flag ? 0x40 : 1);
    return 1;
}

CZGallery* CZGalleryDoc::OpenOrCreateGallery(const CString& name) {
    for (POSITION pos = m_galleries.GetHeadPosition(); pos;) {
        CZGallery* g = m_galleries.GetNext(pos);
        if (g->GetFolderName() == name)
            return g;
    }
    CZGallery* g = nullptr;
    try {
        g = new CZGallery(name, 0xFFFFFFFF, 0xFFFFFFFF, 0);
        m_galleries.AddTail(g);
    } catch (CMemoryException* e) {
        e->Delete();
        // If the allocation itself failed, g is still null and the delete does nothing; if AddTail
        // failed, the new gallery is freed here because no list owns it.
        delete g;
        ShowModuleError(1001, gallery::kModuleHost, 1);
        return nullptr;
    }
    return g;
}

CString CZGalleryDoc::GeneratePath() {
    char folder[MAX_PATH] = "";
    char file[MAX_PATH] = "";
    // With 0 as the unique number, GetTempFileName picks an unused name and creates the file,
    // which reserves the name.
    if (!GetTempPath(sizeof folder, folder) || !GetTempFileName(folder, "GAL", 0, file))
        return CString();
    return file;
}

void CZGalleryDoc::TryReloadGallery(CString& path, LPARAM sender) {
    if (sender == 1)
        return;
    ForEachUsing(m_galleries, path, [&](CZGallery* g) {
        if (g->GetToken() == sender)
            return;
        // The folder is remembered by path because a reload can replace the folder objects. The
        // gallery's own file path is used for the reload, since the path passed in may be that of
        // a linked file.
        CString folderPath = GenerateFolderPath2(g->GetCurrentFolder());
        CString own = g->GetFilePath();
        // A reload that fails leaves the gallery as it was (see Reload).
        g->Reload(own);
        if (g->SetCurrentFolderByPath(folderPath)) {
            if (g == m_pCurGallery)
                m_pCurFolder = g->GetCurrentFolder();
        } else {
            // The remembered folder is gone, for example removed by the other program. No flush is
            // asked for, and the gallery falls back to its first sub-folder or itself, while the
            // document is left with no current folder.
            g->SetCurrentFolder(nullptr, 0);
            if (g == m_pCurGallery)
                m_pCurFolder = nullptr;
        }
        if (g == m_pCurGallery)
            UpdateViews(0x1000);
        g->CloseStorage(1);
    });
}

// Everything is written, the root's own items too: a new item there whose
// data had not reached the file would be lost by the reload that follows
// the other program's write.
void CZGalleryDoc::UpdateRelatedGallery(CString& path) {
    ForEachUsing(m_galleries, path, [](CZGallery* g) { gallery::WriteGalleryFile(g, nullptr); });
}

int CZGalleryDoc::fnHasAddItemGallery() {
    for (POSITION pos = m_galleries.GetHeadPosition(); pos;)
        if (m_galleries.GetNext(pos)->GetTrusty() & HW_TRUSTY_ADD_ITEM)
            return 1;
    return 0;
}

void CZGalleryDoc::fnChangeAddItemGallery() {
    int index = 0;
    // The index is counted along with the position because ChangeGallery finds its gallery by
    // index; when no gallery has the right, the current one stays.
    for (POSITION pos = m_galleries.GetHeadPosition(); pos; ++index)
        if (m_galleries.GetNext(pos)->GetTrusty() & HW_TRUSTY_ADD_ITEM) {
            ChangeGallery(index, 0);
            return;
        }
}

CMutex* CZGalleryDoc::GetFileMutex(const CString& path) {
    return ::GetFileMutex(path);
}

int CZGalleryDoc::AddKey(CString& key) {
    if (key.IsEmpty())
        return -1;
    for (INT_PTR i = 0; i < m_keys.GetSize(); ++i)
        if (m_keys[i] == key)
            return -1;
    // m_nLastKey only grows: with keys 0 to 2, deleting key 1 empties its slot and the next new
    // key gets 3. A deleted text can be added again, since its old slot no longer matches it.
    ++m_nLastKey;
    m_keys.SetAtGrow(m_nLastKey, key);
    return m_nLastKey;
}

void CZGalleryDoc::DeleteKey(int index) {
    if (index >= 0)
        m_keys.SetAtGrow(index, CString());
}

void CZGalleryDoc::UpdateViews(LPARAM hint, CObject* object) {
    UpdateAllViews(nullptr, hint, object);
}

void CZGalleryDoc::Serialize(CArchive&) {}

BOOL CZGalleryDoc::OnNewDocument() {
    return CDocument::OnNewDocument();
}

void CZGalleryDoc::OnIdle() {}

int CZGalleryDoc::IndexOf(const CZGallery* g) const {
    int index = 0;
    for (POSITION pos = m_galleries.GetHeadPosition(); pos; ++index)
        if (m_galleries.GetNext(pos) == g)
            return index;
    return -1;
}

CZGalleryDoc* FindGalleryDoc() {
    return g_pDoc;
}

CZGalleryDoc* GetGalleryDoc() {
    if (!g_pDoc) {
        try {
            // The result is not kept because the constructor stores the document in g_pDoc.
            new CZGalleryDoc;
        } catch (CException* e) {
            e->Delete();
            return nullptr;
        }
    }
    return g_pDoc;
}

int CreateGalleryDoc() {
    return GetGalleryDoc() ? 1 : 0;
}

void DestroyGalleryDoc() {
    // The destructor resets g_pDoc, so a second call deletes null, which does nothing, and a later
    // GetGalleryDoc makes a new document.
    delete g_pDoc;
}

namespace gallery {

void GalleryViewsUpdate(CZGallery*, LPARAM hint) {
    // Without a document there are no views to tell, so galleries can be used before one is made.
    if (g_pDoc)
        g_pDoc->UpdateViews(hint);
}

bool GalleryViewsIsCurrent(CZGallery* g) {
    return g_pDoc && g_pDoc->IsCurrent(g);
}

} // namespace gallery
