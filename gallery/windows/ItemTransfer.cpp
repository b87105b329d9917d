/*
 * Takes gallery items and file names out of OLE data objects and shell drops and hands them to
 * folders or to the host. Item data goes through ReadBlock, which runs a reader over an archive on
 * the format's memory block; ReadItemRecord fills a temporary folder that way, and TakeItems then
 * empties that folder into the target. File names parsed from a CF_HDROP block are offered to the
 * host callback one at a time. FirstDropAnswer settles a drag from rights and formats alone, where
 * they decide it.
 */
#include "gallery/windows/ItemTransfer.h"

#include <cstring>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/core/ItemTypes.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "gallery/windows/WindowHelpers.h"
#include "platform/com/CodePages.h"
#include "platform/kernel/Memory.h"
#include "platform/mfc/CSharedFile.h"
#include "platform/user/Drops.h"

namespace gallery {

namespace {
constexpr unsigned long kCodeAddFile = 0x400000;
}

bool ReadDropFileList(const BYTE* block, size_t size, std::vector<std::string>& names) {
    names.clear();
    if (!block || size < sizeof(DROPFILES))
        return false;
    DROPFILES header;
    std::memcpy(&header, block, sizeof header);
    size_t offset = header.pFiles;
    // The names may not start inside the header and at least one byte must follow; this also keeps
    // size - offset below from wrapping round.
    if (offset < sizeof(DROPFILES) || offset >= size)
        return false;
    std::vector<std::string> found;
    if (header.fWide) {
        const BYTE* p = block + offset;
        // Counts whole 16-bit units, so an odd last byte is ignored: a 31-byte block with names at
        // 20 gives (31 - 20) / 2 = 5.
        size_t count = (size - offset) / 2, i = 0;
        while (true) {
            std::u16string name;
            bool ended = false;
            while (i < count) {
                // Put together from two bytes, low one first, because the offset may be odd and a
                // direct 16-bit read would then be misaligned.
                char16_t c = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
                ++i;
                if (c == 0) {
                    ended = true;
                    break;
                }
                name.push_back(c);
            }
            if (!ended)
                return false; // the list runs past the block's end
            // An empty name ends the list; as the very first name it gives an empty list and still
            // success.
            if (name.empty())
                break;
            found.push_back(kn::FromOle(name));
        }
    } else {
        const char* p = reinterpret_cast<const char*>(block + offset);
        size_t left = size - offset;
        while (true) {
            // The search is bounded by what is left. If a name's zero is the block's last byte,
            // left becomes 0 and the next search fails, so the missing end is noticed.
            const void* end = std::memchr(p, 0, left);
            if (!end)
                return false;
            size_t n = static_cast<size_t>(static_cast<const char*>(end) - p);
            if (n == 0)
                break;
            found.emplace_back(p, n);
            p += n + 1;
            left -= n + 1;
        }
    }
    // Handed over only once the whole list has been read, so a damaged list leaves `names` empty,
    // not half filled.
    names = std::move(found);
    return true;
}

DropFormats DropFormats::Registered() {
    DropFormats f;
    // Registering the same name again yields the same number, so programs that use equal names
    // agree on the formats.
    f.record = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA(GetDropFormatName(0)));
    f.header = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA(GetDropFormatName(1)));
    f.full = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA(GetDropFormatName(2)));
    return f;
}

std::vector<std::string> TakeDroppedFiles(HDROP drop) {
    std::vector<std::string> files;
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char name[261] = {0};
        DragQueryFileA(drop, i, name, sizeof name);
        files.emplace_back(name);
    }
    // Releases the drop's memory; the handle is dead afterwards, so the names are copied first.
    DragFinish(drop);
    return files;
}

CString ApplicationName() {
    LPCSTR name = AfxGetAppName();
    return name ? CString(name) : CString();
}

namespace {

// Runs `read` over an archive of the format's block; false when there is
// no block or reading raised the class library's exception.
template <class Read> bool ReadBlock(COleDataObject* data, CLIPFORMAT format, int tag, Read read) {
    if (!data || !format)
        return false;
    HGLOBAL block = data->GetGlobalData(format);
    if (!block)
        return false;
    bool ok = true;
    CSharedFile file(GMEM_MOVEABLE | GMEM_DDESHARE, 4096);
    file.SetHandle(block, FALSE);
    try {
        CArchive ar(&file, CArchive::load, 4096);
        // The tag travels in this archive member and must be set before the reader runs.
        ar.m_bForceFlat = tag;
        read(ar);
        // Closed inside the try, so that an exception from closing also counts as a failed read.
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        ok = false;
    }
    return ok;
}

} // namespace

// A reader that throws midway may already have added items, so any failure empties `into`,
// including what it held before the call.
bool ReadItemRecord(COleDataObject* data, CLIPFORMAT format, int tag, CZFolder& into) {
    bool ok = ReadBlock(data, format, tag, [&into](CArchive& ar) { into.FirstSerialize(ar); });
    if (!ok)
        into.RemoveAllItems(TRUE);
    return ok;
}

int TakeItems(CZFolder& record, CZFolder* folder) {
    CZItemArray* items = record.GetItemArray();
    if (!items || !folder)
        return 0;
    int n = 0;
    for (INT_PTR i = 0; i < items->GetSize(); ++i) {
        CZItem* item = items->GetAt(i);
        // The host is told before the add, because a refused item is deleted just below and its
        // pointer would be dead.
        if ((record.GetTrusty() & HW_TRUSTY_ONE2ONE) && GetGlobalProc())
            CallGlobalProc(HW_CODE_COPY_ONE2ONE, reinterpret_cast<unsigned long>(folder),
                           reinterpret_cast<long>(item), nullptr);
        if (folder->AddItem(item, 1))
            ++n;
        else
            delete item;
    }
    // By now each item belongs to the folder or is deleted, so the record must not keep the
    // pointers.
    items->RemoveAll();
    return n;
}

int AddFileThroughHost(const char* file, const char* folderPath) {
    if (!GetGlobalProc())
        return 0;
    return CallGlobalProc(kCodeAddFile, reinterpret_cast<unsigned long>(file),
                          reinterpret_cast<long>(folderPath), nullptr);
}

int OfferFiles(CZFolder* folder, const std::vector<std::string>& files) {
    // Without a folder the path is empty, and the host is still asked.
    CString path = folder ? GenerateFolderPath2(folder) : CString();
    int accepted = 0;
    for (const std::string& name : files) {
        if (AddFileThroughHost(name.c_str(), path)) {
            ++accepted;
            continue;
        }
        CString text = GalleryString(IDS_HW_CANNOT_ACCEPT);
        text.Replace("%1", name.c_str());
        gallery::GalleryBox(text, MB_OK);
    }
    return accepted;
}

int AddDroppedFiles(CZFolder* folder, COleDataObject* data) {
    HGLOBAL block = data ? data->GetGlobalData(CF_HDROP) : nullptr;
    if (!block)
        return 0;
    std::vector<std::string> names;
    const BYTE* p = static_cast<const BYTE*>(::GlobalLock(block));
    bool ok = p && ReadDropFileList(p, ::GlobalSize(block), names);
    if (p)
        ::GlobalUnlock(block);
    ::GlobalFree(block);
    // The names are copies, so the block is already unlocked and freed before the host or a
    // message box runs.
    return ok ? OfferFiles(folder, names) : 0;
}

int FirstDropAnswer(CZGalleryDoc* doc, COleDataObject* data, const DropFormats& formats, bool enter,
                    CZFolder* header, bool ownDrag) {
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    bool files = data->IsDataAvailable(CF_HDROP) != FALSE;
    if (!folder || !(folder->GetTrusty() & HW_TRUSTY_ADD_ITEM)) {
        // The current folder cannot take items itself, so a copy is offered only if the document's
        // fnHasAddItemGallery allows it.
        if (ownDrag || !doc || !doc->fnHasAddItemGallery())
            return DROPEFFECT_NONE;
        return (data->IsDataAvailable(formats.header) || files) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    if (files && !(folder->GetAdopt() & HW_ITEMTYPE_FILEPATH))
        return doc->fnHasAddItemGallery() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    // The header is read once, on entering; later calls of the same drag work with what `header`
    // then holds.
    if (enter) {
        if (!data->IsDataAvailable(formats.header))
            return DROPEFFECT_NONE;
        GetClipBoardDataHeader(header, data, formats.header);
    }
    return -1;
}

} // namespace gallery

int GetClipBoardDataHeader(CZFolder* folder, COleDataObject* data, unsigned short format) {
    if (!folder)
        return 0;
    return gallery::ReadBlock(data, format, 2, [folder](CArchive& ar) { folder->SerializeGetHeader(ar); })
               ? 1
               : 0;
}
