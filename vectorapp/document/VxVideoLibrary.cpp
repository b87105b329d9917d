// Create Video File's production-library entry: the folder the save dialog
// offers and the item of the written file.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vectorapp/document/VxCreateImage.h"
#include "vectorapp/document/VxCreateVideo.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"

namespace {

constexpr int kModuleDoc = 16002;

// The gallery's type of video file items.
constexpr DWORD kVideoItemType = 1;

// The text of a locked movable block the save dialog filled.
std::string LockedText(void* block) {
    if (!block)
        return "";
    HGLOBAL h = ::GlobalHandle(block);
    const SIZE_T size = h ? ::GlobalSize(h) : 0;
    const char* text = static_cast<const char*>(block);
    return std::string(text, ::strnlen(text, size));
}

} // namespace

void VxVideoLibraryFolder(char* buffer, size_t size) {
    VxUIConfig().m_strVideoHWLibPath = GetValidFolderName(0, VxUIConfig().m_strVideoHWLibPath);
    std::snprintf(buffer, size, "%s%s", static_cast<LPCSTR>(GetLibraryFolderName()),
                  static_cast<LPCSTR>(VxUIConfig().m_strVideoHWLibPath));
}

bool VxAddVideoToLibrary(CVxDoc& doc, const VIOSAVEINFO& save) {
    CZItem* item = nullptr;
    try {
        item = new CZItem;
    } catch (CMemoryException* e) {
        e->Delete();
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleDoc, 0, 4);
        return false;
    }
    item->SetItemType(kVideoItemType);
    int size = 0;
    BYTE* dib = nullptr;
    void* cache = nullptr;
    if (MakeLibraryThumbnail(doc, &size, &dib) && (cache = std::malloc(static_cast<size_t>(size))) != nullptr)
        std::memcpy(cache, dib, static_cast<size_t>(size));
    delete[] dib;
    if (!cache) {
        delete item;
        if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            c32SetDLLErrInfo(nullptr, 1001, 2, kModuleDoc, 0, 4);
        return false;
    }
    item->ChangeCache(cache, static_cast<UINT>(size));
    item->GetItemName() = VxString(IDS_LIBRARY_FILE_NAME);
    item->GetFileName() = save.szFileName;
    if (item->GetItemName() == VxString(IDS_LIBRARY_FILE_NAME)) {
        const std::string path = save.szFileName;
        const size_t slash = path.find_last_of("/\\");
        item->GetItemName() = (slash == std::string::npos ? path : path.substr(slash + 1)).c_str();
    }
    if (item->GetDescription().IsEmpty())
        item->GetDescription() = LockedText(save.pText102).c_str();
    CZItem* items[1] = {item};
    return AddItemsToLibrary2(items, 1, VxUIConfig().m_strVideoHWLibPath) > 0;
}

