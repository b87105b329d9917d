// The library entry of a saved work file.
#include "paintapp/document/FrbLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/windows/GalleryDialogs.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/tools/FrbView.h"
#include "platform/kernel/Paths.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32tx/Z32Tx.h"
#include "platform/suite/zfccomm/Messages.h"

namespace {

constexpr int kModuleLibrary = 14025;
constexpr int kItemTypeVideo = 8192;
constexpr int kThumbWidth = 80, kThumbHeight = 60;

// Rounds the row's byte count up to a multiple of 4, as DIB rows need: 5 pixels take 15 bytes,
// stored as 16.
int Stride24(int w) {
    return (w * 3 + 3) & ~3;
}

// Packed RGB rows of a 24-bit bottom-up DIB, or false for any other.
bool RowsOfDib(const BITMAPINFOHEADER& h, int& w, int& hgt, std::vector<BYTE>& rgb) {
    // The lower bound on biHeight also keeps the negation below from overflowing. Zero sizes are
    // refused, so an accepted picture has at least one pixel.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 24 || h.biCompression != BI_RGB || h.biWidth <= 0 ||
        h.biHeight == 0 || h.biWidth > 32767 || h.biHeight > 32767 || h.biHeight < -32767)
        return false;
    w = int(h.biWidth);
    hgt = int(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    const BYTE* bits = reinterpret_cast<const BYTE*>(&h) + h.biSize;
    rgb.resize(size_t(w) * size_t(hgt) * 3);
    for (int y = 0; y < hgt; ++y) {
        // A positive height means the bottom row is stored first, so output row 0 comes from
        // stored row hgt - 1; a negative height is already top-down.
        const BYTE* row = bits + size_t(h.biHeight < 0 ? y : hgt - 1 - y) * size_t(Stride24(w));
        for (int x = 0; x < w; ++x) {
            BYTE* out = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            // DIB pixels are stored blue, green, red; the output is red, green, blue.
            out[0] = row[x * 3 + 2];
            out[1] = row[x * 3 + 1];
            out[2] = row[x * 3];
        }
    }
    return true;
}

// The thumbnail's size for a frame w x h: at most 80 x 60, the aspect
// kept, only ever reduced, both sides at least 1.
SIZE ThumbSize(int w, int h) {
    SIZE s;
    // Cross-multiplying compares the shapes without division. 1920 x 1080 gives 115200 > 86400, so
    // the width becomes 80 and the height 1080 * 80 / 1920 = 45.
    if (w * kThumbHeight > h * kThumbWidth) { // wider than 4:3
        s.cx = std::min(w, kThumbWidth);
        s.cy = h * s.cx / w;
    } else {
        s.cy = std::min(h, kThumbHeight);
        s.cx = w * s.cy / h;
    }
    // The integer division can reach 0 for extreme shapes: 1000 x 5 gives 80 x 0, raised here to
    // 80 x 1.
    s.cx = std::max<LONG>(1, s.cx);
    s.cy = std::max<LONG>(1, s.cy);
    return s;
}

// A packed 24-bit DIB (the gallery's block allocation) of the picture
// reduced to a thumbnail; its size in *pSize. Null on failure.
BYTE* MakeThumbnailDib(int w, int h, const std::vector<BYTE>& rgb, UINT* pSize) {
    HBUF32 source = nullptr, small = nullptr;
    if (!buf32Alloc(&source, 24, w, h, 0, nullptr))
        return nullptr;
    const SIZE t = ThumbSize(w, h);
    std::vector<BYTE> rows(size_t(t.cx) * size_t(t.cy) * 3);
    // The chain stops at the first failing step, and the result is tested only after both buffers
    // are freed, so no failure leaks one.
    bool ok = buf32MergeMem(source, 0, 0, rgb.data(), w, h) &&
              z32TxBufResize(source, &small, int(t.cx), int(t.cy), Z32TX_RESIZE_SMOOTH) &&
              buf32GetMem(small, 0, 0, int(t.cx), int(t.cy), rows.data());
    buf32Free(source);
    if (small)
        buf32Free(small);
    if (!ok)
        return nullptr;
    const UINT size = UINT(sizeof(BITMAPINFOHEADER) + size_t(Stride24(int(t.cx))) * size_t(t.cy));
    // Zeroed memory leaves the unset header fields and the row padding at 0. PrepareLibraryItem
    // releases the block with free, so it must come from the C allocator.
    BYTE* dib = static_cast<BYTE*>(std::calloc(1, size));
    if (!dib)
        return nullptr;
    auto* head = reinterpret_cast<BITMAPINFOHEADER*>(dib);
    head->biSize = sizeof(BITMAPINFOHEADER);
    head->biWidth = t.cx;
    head->biHeight = t.cy;
    head->biPlanes = 1;
    head->biBitCount = 24;
    head->biCompression = BI_RGB;
    head->biSizeImage = size - sizeof(BITMAPINFOHEADER);
    BYTE* bits = dib + sizeof(BITMAPINFOHEADER);
    for (int y = 0; y < t.cy; ++y) {
        // Turns the top-down rows into the bottom-up order that the positive biHeight declares.
        BYTE* row = bits + size_t(t.cy - 1 - y) * size_t(Stride24(int(t.cx)));
        for (int x = 0; x < t.cx; ++x) {
            const BYTE* in = &rows[(size_t(y) * size_t(t.cx) + size_t(x)) * 3];
            row[x * 3] = in[2];
            row[x * 3 + 1] = in[1];
            row[x * 3 + 2] = in[0];
        }
    }
    *pSize = size;
    return dib;
}

// The thumbnail of the dialog's picture, else of the active document's
// first frame.
BYTE* Thumbnail(const LibrarySaveRecord& rec, UINT* pSize) {
    int w = 0, h = 0;
    std::vector<BYTE> rgb;
    try {
        if (rec.pThumbSource) {
            // A dialog picture in an unsupported format fails the thumbnail; the document's frame
            // is not tried instead.
            if (!RowsOfDib(*rec.pThumbSource, w, h, rgb))
                return nullptr;
        } else {
            CFrbDoc* doc = FrbActiveDoc();
            if (!doc)
                return nullptr;
            w = doc->m_nWidth;
            h = doc->m_nHeight;
            rgb.resize(size_t(w) * size_t(h) * 3);
            // Frames of a work file are read on demand, so the first layer must be loaded before
            // its image is composed.
            if (!doc->fnEnsureLoaded(doc->fnGetLayer(doc->m_nFirst)) ||
                !doc->fnGetFrameImage(doc->m_nFirst, nullptr, TRUE, rgb.data()))
                return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return MakeThumbnailDib(w, h, rgb, pSize);
}

void Copy(char* out, size_t size, const char* text) {
    // strncpy writes no terminator when the text fills the space, so the last byte is set
    // separately; longer text is cut.
    std::strncpy(out, text, size - 1);
    out[size - 1] = 0;
}

} // namespace

char* FrbLibraryDescription() {
    static char s_text[FRB_LIBRARY_DESCRIPTION_SIZE];
    return s_text;
}

LibrarySaveRecord*& FrbLibrarySaveRecord() {
    static LibrarySaveRecord* s_record = nullptr;
    return s_record;
}

int PrepareLibraryItem(LibrarySaveRecord* rec, int, LibrarySaveRecord*) {
    if (!rec)
        return 0;
    // A finished item is kept when the dialog calls again, unless the user wants to pick a folder,
    // which builds a new one.
    if (rec->pItem && !rec->bPickFolder)
        return 1;
    // Clearing the pointer at once keeps the failure returns below from leaving a deleted item in
    // the record.
    delete rec->pItem;
    rec->pItem = nullptr;
    UINT size = 0;
    BYTE* thumb = Thumbnail(*rec, &size);
    if (!thumb) {
        rec->bAddOnSave = 0;
        return 0;
    }
    CZItem* item = nullptr;
    try {
        item = new CZItem;
    } catch (CMemoryException* x) {
        x->Delete();
    }
    if (!item) {
        std::free(thumb);
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleLibrary, 4, 11);
        rec->bAddOnSave = 0;
        return 0;
    }
    item->SetItemType(kItemTypeVideo);
    item->ChangeCache(thumb, size);
    // The saved path is not known yet; AddLibraryItemAfterSave fills it in.
    item->GetFileName().Empty();
    item->GetItemName() = rec->szName;
    item->GetDescription() = FrbLibraryDescription();
    // From here the record owns the item, so the later returns need not delete it.
    rec->pItem = item;
    rec->bAddOnSave = 1;
    if (!rec->bPickFolder)
        return 1;
    CString picked;
    // Without a picked folder the item and the add flag stay, and the record keeps its earlier
    // folder.
    if (!GetTargetPath(0, item, rec->szLibraryFolder, picked)) {
        rec->bPickFolder = 0;
        return 1;
    }
    Copy(rec->szLibraryFolder, sizeof rec->szLibraryFolder, picked);
    const CString& name = item->GetItemName();
    // The name needs room for its terminator, so 259 characters is the longest accepted. On
    // refusal the item stays in the record, but with the add flag cleared it is not added.
    if (name.GetLength() >= int(sizeof rec->szName)) {
        zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(26206).c_str());
        rec->bAddOnSave = 0;
        return 0;
    }
    Copy(rec->szName, sizeof rec->szName, name);
    Copy(FrbLibraryDescription(), FRB_LIBRARY_DESCRIPTION_SIZE, item->GetDescription());
    rec->bPickFolder = 1;
    return 1;
}

void AddLibraryItemAfterSave(LibrarySaveRecord* rec, const char* pszSavedPath) {
    if (!rec || !rec->pItem)
        return;
    CZItem* item = rec->pItem;
    // The record gives up the item first, so the DiscardLibraryItem call that follows every save
    // cannot delete it again.
    rec->pItem = nullptr;
    if (!rec->bAddOnSave) {
        delete item;
        return;
    }
    item->GetFileName() = pszSavedPath;
    const CString& name = item->GetItemName();
    if (name.IsEmpty() || name == "&f") {
        std::string file = pszSavedPath;
        // StripFolders edits its argument in place, so it gets a writable, terminated copy of the
        // path.
        std::vector<char> buf(file.begin(), file.end());
        buf.push_back(0);
        StripFolders(buf.data());
        item->GetItemName() = buf.data();
    }
    // The gallery owns the item from here, whatever the outcome.
    CZItem* items[1] = {item};
    AddItemsToLibrary2(items, 1, rec->szLibraryFolder);
}

void DiscardLibraryItem(LibrarySaveRecord* rec) {
    if (!rec)
        return;
    delete rec->pItem;
    // Makes a repeated call harmless, since deleting null does nothing.
    rec->pItem = nullptr;
}

int StripFolders(char* pszPath) {
    const std::string name = kn::PathFileName(pszPath);
    // The name is a separate string, so overwriting the path is safe; the extra byte is the
    // terminator. "clip.avi" returns 9.
    std::memmove(pszPath, name.c_str(), name.size() + 1);
    return int(name.size()) + 1;
}
