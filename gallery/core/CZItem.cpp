// Items: construction, blocks, modified marks, search, loading on demand
// and the calls of the item-type procedures.

#include "gallery/core/CZItem.h"

#include <cstring>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/GalleryInternal.h"
#include "gallery/core/ItemTypes.h"

// Implements the in-memory side of an item: its texts, its four owned blocks, the modified mark,
// text search and the calls to the procedure registered for its type. A block and its size change
// together, and a null block has size 0. Data comes in through TryLoadBB and TryLoadFilm and is
// dropped by DropData; the Change and Detach methods pass ownership of blocks from and to a host.
// Setting the mark on an item also marks its folder. CallItemProc joins these steps: it loads the
// data, calls the procedure and reports the mark.
IMPLEMENT_SERIAL(CZItem, CObject, 1)

namespace {

// A copy of a block from the module's allocator; null (and the report
// shown) when memory runs out.
BYTE* CopyBlock(const BYTE* block, UINT size) {
    // Null is also the result for an empty source, so callers cannot tell it from a failed
    // allocation and treat both as no block.
    if (!block || size == 0)
        return nullptr;
    BYTE* copy = gallery::AllocBlock(size);
    if (!copy) {
        gallery::ReportOutOfMemory(gallery::kPlaceItemMemory);
        return nullptr;
    }
    std::memcpy(copy, block, size);
    return copy;
}

} // namespace

CZItem::CZItem() = default;

CZItem::CZItem(CString name) : m_strName(name) {}

CZItem::CZItem(const CZItem& other)
    : CObject(), m_dwId(other.m_dwId), m_dwAttrib(other.m_dwAttrib), m_dwType(other.m_dwType),
      m_strName(other.m_strName), m_strDescription(other.m_strDescription),
      m_strAnnotation(other.m_strAnnotation), m_strFileName(other.m_strFileName), m_bModified(TRUE) {
    // Each size is copied only when its block was, so a failed copy leaves a null block with size
    // 0. Only what the source holds in memory is copied; nothing is loaded for it.
    if ((m_pBlackBox = CopyBlock(other.m_pBlackBox, other.m_nBlackBoxSize)))
        m_nBlackBoxSize = other.m_nBlackBoxSize;
    if ((m_pReserved = CopyBlock(other.m_pReserved, other.m_nReservedSize)))
        m_nReservedSize = other.m_nReservedSize;
    if ((m_pCache = CopyBlock(other.m_pCache, other.m_nCacheSize)))
        m_nCacheSize = other.m_nCacheSize;
    if ((m_pFilm = CopyBlock(other.m_pFilm, other.m_nFilmSize))) {
        m_nFilmSize = other.m_nFilmSize;
        m_nFilmFrameSize = other.m_nFilmFrameSize;
    }
}

CZItem::~CZItem() {
    FreeBlocks();
}

void CZItem::FreeBlocks() {
    gallery::FreeBlock(m_pBlackBox);
    gallery::FreeBlock(m_pReserved);
    gallery::FreeBlock(m_pCache);
    gallery::FreeBlock(m_pFilm);
    m_pBlackBox = m_pReserved = m_pCache = m_pFilm = nullptr;
    m_nBlackBoxSize = m_nReservedSize = m_nCacheSize = m_nFilmSize = m_nFilmFrameSize = 0;
}

// Unlike FreeBlocks, this keeps the reserved block, whose size TryLoadBB tests, and the texts.
// Clearing m_bDataLoaded makes HasDataToWrite false, so the emptied item is not taken for one with
// data to store.
void CZItem::DropData() {
    gallery::FreeBlock(m_pBlackBox);
    gallery::FreeBlock(m_pCache);
    gallery::FreeBlock(m_pFilm);
    m_pBlackBox = m_pCache = m_pFilm = nullptr;
    m_nBlackBoxSize = m_nCacheSize = m_nFilmSize = m_nFilmFrameSize = 0;
    m_bModified = FALSE;
    m_bDataLoaded = false;
}

int CZItem::ChangeBlackBox(void* data, UINT size) {
    // The old block is freed before the new one is stored, so data must not be the block the item
    // already holds. A null block gets size 0 whatever size was passed, and leaves the modified
    // mark alone.
    gallery::FreeBlock(m_pBlackBox);
    m_pBlackBox = static_cast<BYTE*>(data);
    m_nBlackBoxSize = data ? size : 0;
    if (data)
        SetModified(1);
    return 1;
}

int CZItem::ChangeCache(void* data, UINT size) {
    gallery::FreeBlock(m_pCache);
    m_pCache = static_cast<BYTE*>(data);
    m_nCacheSize = data ? size : 0;
    if (data)
        SetModified(1);
    return 1;
}

int CZItem::ChangeFilm(BYTE* data, UINT totalSize, UINT frameSize) {
    gallery::FreeBlock(m_pFilm);
    m_pFilm = data;
    m_nFilmSize = data ? totalSize : 0;
    m_nFilmFrameSize = data ? frameSize : 0;
    if (data)
        SetModified(1);
    return 1;
}

void* CZItem::DetachBlackBox() {
    void* block = m_pBlackBox;
    m_pBlackBox = nullptr;
    m_nBlackBoxSize = 0;
    // Detaching marks the item modified even if there was no block, whereas a Change call with
    // null does not.
    SetModified(1);
    return block;
}

void* CZItem::DetachCache() {
    void* block = m_pCache;
    m_pCache = nullptr;
    m_nCacheSize = 0;
    SetModified(1);
    return block;
}

void* CZItem::DetachFilm(int* totalSize, int* frameSize) {
    void* block = m_pFilm;
    // The sizes are handed out before they are reset below; a caller that does not need one passes
    // null.
    if (totalSize)
        *totalSize = static_cast<int>(m_nFilmSize);
    if (frameSize)
        *frameSize = static_cast<int>(m_nFilmFrameSize);
    m_pFilm = nullptr;
    m_nFilmSize = m_nFilmFrameSize = 0;
    SetModified(1);
    return block;
}

void CZItem::SetModified(int bModified) {
    m_bModified = bModified != 0;
    // Only setting the mark goes up to the folder. Clearing it stays with the item, because other
    // items in the folder may still be modified.
    if (bModified && m_pParent)
        m_pParent->SetModified(1);
}

int CZItem::FindSomeThing(const CString& text, int bDescription, int bAnnotation, int, int) {
    // Both sides are compared as upper-case copies, so the stored texts keep their case: "car" is
    // found in "Red CARPET". The name is searched whatever the flags say.
    CString wanted = text;
    wanted.MakeUpper();
    auto contains = [&](const CString& field) {
        CString upper = field;
        upper.MakeUpper();
        return upper.Find(wanted) >= 0;
    };
    if (contains(m_strName))
        return 1;
    if (bAnnotation && contains(m_strAnnotation))
        return 1;
    if (bDescription && contains(m_strDescription))
        return 1;
    return 0;
}

// An item whose reserved block is in use counts as not loaded until it has
// a cache; otherwise host data in memory means loaded. Loading replaces the
// item's fields with the stored ones, so an item without host data reads
// its stream at every call; one never written gives 0 and keeps its fields.
int CZItem::TryLoadBB() {
    if (!m_pCache && m_nReservedSize != 0)
        return LoadBBFromStorage();
    if (m_pBlackBox)
        return 1;
    return LoadBBFromStorage();
}

int CZItem::TryLoadFilm() {
    if (m_pFilm)
        return 1;
    return LoadFilmFromStorage();
}

int CZItem::CallItemProc(DWORD code, unsigned long gallery, long param, void* data, bool reloadAfter) {
    GalleryProc proc = GetItemProc(m_dwType);
    if (!proc)
        return 0;
    // The data is loaded first so that the procedure finds it in memory. The result is not
    // checked: an item that was never written has nothing to load, and its procedure is called all
    // the same.
    TryLoadBB();
    if (m_dwAttrib & 1)
        TryLoadFilm();
    proc(code, gallery, param, data);
    // An edit or double-click can leave the item without its blocks, so they are loaded again
    // where missing. The film bit is tested afresh because the procedure may have changed it.
    if (reloadAfter) {
        TryLoadBB();
        if (m_dwAttrib & 1)
            TryLoadFilm();
    }
    // This is the mark as it stands now, so an item that was already modified before the call also
    // gives 1.
    return m_bModified ? 1 : 0;
}

int CZItem::OnItemEdit(CZGallery* gallery, CZFolder* folder) {
    return CallItemProc(HW_CODE_ITEM_EDIT, reinterpret_cast<unsigned long>(gallery), reinterpret_cast<long>(this),
                        folder, true);
}

int CZItem::OnItemDbClick(CZGallery* gallery, CZFolder* folder) {
    return CallItemProc(HW_CODE_ITEM_DBCLICK, reinterpret_cast<unsigned long>(gallery),
                        reinterpret_cast<long>(this), folder, true);
}

int CZItem::OnItemShowInfo(CZGallery* gallery, CZFolder* folder) {
    return CallItemProc(HW_CODE_ITEM_SHOWINFO, reinterpret_cast<unsigned long>(gallery),
                        reinterpret_cast<long>(this), folder, false);
}

int CZItem::OnItemFind(CZGallery* gallery, CZFolder* folder) {
    return CallItemProc(HW_CODE_ITEM_FIND, reinterpret_cast<unsigned long>(gallery), reinterpret_cast<long>(this),
                        folder, false);
}

int CZItem::OnItemMenuModify(CMenu* menu) {
    // Here the menu takes the place of the gallery argument, and the folder is the item's own
    // parent, which is null for an item in no folder.
    return CallItemProc(HW_CODE_ITEM_MENU, reinterpret_cast<unsigned long>(menu), reinterpret_cast<long>(this),
                        m_pParent, false);
}
