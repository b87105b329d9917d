#pragma once
// The gallery document: the one document of the process's gallery window.
// It owns the galleries open in the process, knows which of them the
// window shows and which folder of it is current, and keeps the keys the
// items can be sorted by. GetGalleryDoc makes it on first use; it goes when
// the library is unloaded.
//
// Views learn of changes through update hints (UpdateViews):
//   1       the current gallery or folder was chosen
//   4       items of the current gallery were added, removed or changed
//   0x40    the current gallery was changed from the window's gallery list
//   0x80    window settings were applied
//   0x100   a gallery is about to be saved as a whole
//   0x200   a host asked to show one item (its position is the object)
//   0x400   folders were added during an add batch
//   0x1000  the current gallery was reloaded, emptied or changed as a whole
//   0x2000  end of an update batch (the selected positions are the object)

#include "gallery/core/CZGallery.h"
#include "platform/mfc/AfxMt.h"
#include "platform/mfc/Arrays.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/Lists.h"
#include "platform/mfc/Templates.h"

using CZGalleryList = CTypedPtrList<CObList, CZGallery*>;

class KN_EXPORT CZGalleryDoc : public CDocument {
    DECLARE_DYNCREATE(CZGalleryDoc)
public:
    CZGalleryDoc();
    ~CZGalleryDoc() override;

    // The galleries are kept in their own files: the document itself
    // stores and reads nothing, and has no idle work.
    void Serialize(CArchive& ar) override;
    BOOL OnNewDocument() override;
    void OnIdle() override;

    // The galleries, in the order they were added; the document owns them.
    CZGalleryList& GetGalleries() { return m_galleries; }
    // Appends a gallery; 0 (not in the list) when memory runs out.
    int AddGallery(CZGallery* g);
    // Makes the gallery current; the current folder is left as it is.
    int ChangeGallery(CZGallery* g);
    // Saves the current gallery (announcing it), makes the gallery at
    // `index` current with its current folder and tells the views (0x40
    // with `flag`, else 1); 0 when no gallery has that index.
    int ChangeGallery(int index, int flag);
    int CloseGallery(CZGallery*) { return 1; }
    CZGallery* GetCurrentGallery() const { return m_pCurGallery; }
    CZFolder* GetCurrentFolder() const { return m_pCurFolder; }
    void SetCurrentFolder(CZFolder* folder) { m_pCurFolder = folder; }
    // The first gallery whose root has exactly this name, else a new one in
    // memory (no file) with every right; 0 when memory runs out.
    CZGallery* OpenOrCreateGallery(const CString& name);
    // A new, empty temporary file "GAL...", or "" when none can be made.
    CString GeneratePath();
    // The library path as it was when the document was made.
    const CString& GetLibraryPath() const { return m_strLibraryPath; }

    // Another gallery object wrote the file at `path`: every gallery of the
    // list over that file except the writer reads it again, keeping its
    // current folder by path. `sender` is the writer's token; 1 names no
    // gallery and reloads nothing.
    void TryReloadGallery(CString& path, LPARAM sender);
    // Someone is about to change the library: every gallery over that file
    // writes its folders and tree first.
    void UpdateRelatedGallery(CString& path);

    // Whether some gallery lets the user add items at its root, and making
    // the first such gallery current.
    int fnHasAddItemGallery();
    void fnChangeAddItemGallery();

    // The named mutex of a gallery file (see GetFileMutex in GalleryModule.h).
    CMutex* GetFileMutex(const CString& path);

    // Sort keys: -1 for an empty key or one already known, else the next
    // index. A deleted key leaves an empty slot; its index is not reused.
    int AddKey(CString& key);
    void DeleteKey(int index);
    const CStringArray& GetKeys() const { return m_keys; }

    // Tells every view of the document (UpdateAllViews).
    void UpdateViews(LPARAM hint, CObject* object = nullptr);
    // Whether the gallery is the one the window shows.
    bool IsCurrent(const CZGallery* g) const { return g && g == m_pCurGallery; }
    // Index of a gallery in the list, -1 when it is not there.
    int IndexOf(const CZGallery* g) const;

private:
    DWORD m_dwReserved = 0;
    CZGalleryList m_galleries{10};
    CZGallery* m_pCurGallery = nullptr;
    CZFolder* m_pCurFolder = nullptr;
    CString m_strLibraryPath;
    CStringArray m_keys;
    int m_nLastKey = -1;

    DECLARE_MESSAGE_MAP()
};

// The gallery document, made first when there is none (0 when it cannot be).
KN_EXPORT CZGalleryDoc* GetGalleryDoc();
// 1 when the gallery document exists or was made.
KN_EXPORT int CreateGalleryDoc();
// The document when it exists, without making it.
KN_EXPORT CZGalleryDoc* FindGalleryDoc();
// Destroys the document, if any (the library's unload does this).
KN_EXPORT void DestroyGalleryDoc();
