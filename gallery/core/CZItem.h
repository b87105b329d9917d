#pragma once
// A gallery item: one entry of one item type in a folder. Beside its
// number (which names its streams in the folder's storage) it holds a
// name, file name, description and annotation, the host's id, attribute
// bits (bit 0: the item has a film), the host's own data block, a still
// thumbnail (the cache, a packed device-independent bitmap) and a film of
// thumbnail frames of equal size.
//
// Item data is loaded on demand: a gallery read from its file gives each
// item only its number; TryLoadBB reads the item data stream and
// TryLoadFilm the film stream. The folder writes modified items and
// unloads them again (CZFolder::FlushToStorage).
//
// Blocks (host data, cache, film) are allocated with std::malloc and freed
// with std::free: a host hands over only blocks from that allocator and
// frees the blocks it detaches with it.

#include "gallery/core/GalleryTypes.h"
#include "platform/com/Storage.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

class CZFolder;
class CZGallery;
class CDC;
class CMenu;
class CRect;

class KN_EXPORT CZItem : public CObject {
    DECLARE_SERIAL(CZItem)
public:
    CZItem();
    explicit CZItem(CString name);
    // Copies the texts, attributes, type and id and the four blocks; the
    // copy has number 0, no folder, and is modified.
    CZItem(const CZItem& other);
    ~CZItem() override;

    CString& GetItemName() { return m_strName; }
    CString& GetFileName() { return m_strFileName; }
    CString& GetDescription() { return m_strDescription; }
    CString& GetAnnotation() { return m_strAnnotation; }
    DWORD& GetAttrib() { return m_dwAttrib; }
    DWORD& GetItemType() { return m_dwType; }
    void SetItemType(DWORD type) { m_dwType = type; }
    // The host's identifier of what the item stands for.
    DWORD& GetItemId() { return m_dwId; }
    // The item's position in its folder's item array.
    int GetIndex() const { return m_nIndex; }
    DWORD GetNumber() const { return m_dwNumber; }
    CZFolder* GetParentFolder() const { return m_pParent; }

    void* GetBlackBox() const { return m_pBlackBox; }
    UINT GetBlackBoxSize() const { return m_nBlackBoxSize; }
    void* GetCache() const { return m_pCache; }
    UINT GetCacheSize() const { return m_nCacheSize; }
    BYTE* GetFilm() const { return m_pFilm; }
    UINT GetFilmSize() const { return m_nFilmSize; }
    UINT GetFilmFrameSize() const { return m_nFilmFrameSize; }

    // Free the old block and take the new one; a non-null block marks the
    // item modified. 1.
    int ChangeBlackBox(void* data, UINT size);
    int ChangeCache(void* data, UINT size);
    int ChangeFilm(BYTE* data, UINT totalSize, UINT frameSize);
    // Hand the block to the caller and leave the item without it (marked
    // modified).
    void* DetachBlackBox();
    void* DetachCache();
    void* DetachFilm(int* totalSize, int* frameSize);

    // Marks the item, and with bModified its folder, as modified.
    void SetModified(int bModified);
    int IsModified() const { return m_bModified; }

    // 1 when text occurs in the name, or with the flags in the annotation or
    // the description, letter case ignored.
    int FindSomeThing(const CString& text, int bDescription, int bAnnotation, int, int);
    int GetAnimatedImage(int) { return 1; }

    // Load the item data, or the film, from the item's streams when they
    // are not in memory (see CZItem.cpp for the rule).
    int TryLoadBB();
    int TryLoadFilm();

    // The calls of the item procedure registered for the item's type; the
    // result is 1 when the item is now modified.
    int OnItemEdit(CZGallery* gallery, CZFolder* folder);
    int OnItemDbClick(CZGallery* gallery, CZFolder* folder);
    int OnItemShowInfo(CZGallery* gallery, CZFolder* folder);
    int OnItemFind(CZGallery* gallery, CZFolder* folder);
    int OnItemMenuModify(CMenu* menu);

    // The thumbnail fitted into rect (rect becomes the fitted rectangle),
    // or the placeholder (rect unchanged). drawDib is an HDRAWDIB.
    void Draw(void* drawDib, CDC* dc, CRect& rect);
    // One film frame the same way; a frame past the end draws the last.
    void DrawOneFrame(void* drawDib, CDC* dc, CRect& rect, UINT frame);
    // The name in its box, the selection frame around the thumbnail, the
    // annotation box and the description (the views draw with them).
    void DrawTitleHilight(CDC* dc, CRect& rect, int bHilight);
    void DrawImageHilight(CDC* dc, CRect& rect, int bHilight);
    void ShowAnnotation(CDC* dc, CRect& rect);
    void ShowDescription(CDC* dc, CRect& rect);

protected:
    void Serialize(CArchive& ar) override;
    // The item data record, the host data block and the film record.
    void SerializeBB(CArchive& ar);
    void SerializeBlackBox(CArchive& ar);
    void SerializeFilm(CArchive& ar);

    // "CZItem %lu" and "CZItemFilm %lu" with the item number (buffers of 32).
    void GetItemStreamName(char* buffer) const;
    void GetItemFilmStreamName(char* buffer) const;

    // One stream in a folder storage; failures are thrown.
    void LoadBBFromeStream(IStorage* storage);
    void LoadFilmFromeStream(IStorage* storage);
    void SaveBBToStream(IStorage* storage);
    void SaveFilmToStream(IStorage* storage);
    // The same in the folder's storage (or second storage); 0 on failure.
    int LoadBBFromStorage();
    int LoadFilmFromStorage();
    int SaveBBToStorage();
    int SaveFilmToStorage();
    int SaveBBToSecondStorage();
    int SaveFilmToSecondStorage();
    // Destroys the item's streams in its folder's storage.
    int DeleteIStream();
    int CopyItemToClipBoard() { return 1; }

    void SetParentFolder(CZFolder* folder) { m_pParent = folder; }
    // Whether writing the item data stream would store the item as it is:
    // it has host data or a cache, or its fields were loaded or made here.
    // An item read from a tree holds its number alone until it is loaded,
    // and writing it then would put an empty record over its stored one.
    bool HasDataToWrite() const { return m_pBlackBox || m_pCache || m_bDataLoaded; }
    // Drops the blocks from memory after a write (the item is no longer
    // modified and must be loaded again).
    void DropData();
    // Calls the item procedure of the item's type with a code.
    int CallItemProc(DWORD code, unsigned long gallery, long param, void* data, bool reloadAfter);
    void FreeBlocks();

    friend class CZFolder;
    friend class CZGallery;
    friend struct CZFolderAccess;

    DWORD m_dwId = 0;
    int m_nIndex = -1;
    CZFolder* m_pParent = nullptr;
    DWORD m_dwAttrib = 0;
    BYTE* m_pBlackBox = nullptr;
    UINT m_nBlackBoxSize = 0;
    BYTE* m_pReserved = nullptr;
    UINT m_nReservedSize = 0;
    BYTE* m_pCache = nullptr;
    UINT m_nCacheSize = 0;
    BYTE* m_pFilm = nullptr;
    UINT m_nFilmSize = 0;
    UINT m_nFilmFrameSize = 0;
    DWORD m_dwType = 0;
    CString m_strName;
    CString m_strDescription;
    CString m_strAnnotation;
    CString m_strFileName;
    DWORD m_dwNumber = 0;
    BOOL m_bModified = FALSE;
    bool m_bDataLoaded = true;
};
