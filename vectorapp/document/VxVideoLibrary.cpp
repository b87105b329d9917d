// Create Video File's production-library entry: the folder the save dialog
// offers and the item of the written file.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/windows/GalleryDialogs.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32VideoIds.h"
#include "platform/user/Dialogs.h"
#include "vectorapp/document/VxCreateImage.h"
#include "vectorapp/document/VxCreateVideo.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxThumbnail.h"
#include "vectorapp/resources/VxRes.h"

namespace {

// Passed as the module number with the errors recorded in this code.
constexpr int kModuleDoc = 16002;

// The gallery's type of video file items.
constexpr DWORD kVideoItemType = 1;

// The text of a locked movable block the save dialog filled.
std::string LockedText(void* block) {
    if (!block)
        return "";
    HGLOBAL h = ::GlobalHandle(block);
    // GlobalSize bounds the search for the terminator, so a text that fills its block without a
    // zero byte ends at the block's end. A pointer without a global handle gives size 0 and thus
    // an empty text.
    const SIZE_T size = h ? ::GlobalSize(h) : 0;
    const char* text = static_cast<const char*>(block);
    return std::string(text, ::strnlen(text, size));
}

// The document's item: the thumbnail and the placeholder name; null, the
// error recorded, when it cannot be made.
CZItem* MakeVideoItem(CVxDoc& doc) {
    CZItem* item = nullptr;
    try {
        item = new CZItem;
    } catch (CMemoryException* e) {
        e->Delete();
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleDoc, 0, 4);
        return nullptr;
    }
    item->SetItemType(kVideoItemType);
    int size = 0;
    BYTE* dib = nullptr;
    void* cache = nullptr;
    // The thumbnail comes in a new[] array, while the item is given a malloc block, so the bytes
    // are copied and the array is deleted here on success and failure alike.
    if (MakeLibraryThumbnail(doc, &size, &dib) && (cache = std::malloc(static_cast<size_t>(size))) != nullptr)
        std::memcpy(cache, dib, static_cast<size_t>(size));
    delete[] dib;
    if (!cache) {
        delete item;
        // An error already recorded while the thumbnail was made is kept; the general 1001 is
        // recorded only when there is none.
        if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            c32SetDLLErrInfo(nullptr, 1001, 2, kModuleDoc, 0, 4);
        return nullptr;
    }
    item->ChangeCache(cache, static_cast<UINT>(size));
    item->GetItemName() = VxString(IDS_LIBRARY_FILE_NAME);
    return item;
}

// The save dialog's panel control, wherever below the dialog it is.
HWND FindControl(HWND dialog, int id) {
    // Searches the dialog, then its direct children, then its parent; deeper levels are not
    // searched.
    if (!dialog)
        return nullptr;
    if (HWND c = ::GetDlgItem(dialog, id))
        return c;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (HWND c = ::GetDlgItem(child, id))
            return c;
    if (HWND parent = ::GetParent(dialog))
        return ::GetDlgItem(parent, id);
    return nullptr;
}

} // namespace

void VxVideoLibraryFolder(char* buffer, size_t size) {
    // The remembered folder is validated and written back to the settings before it is joined to
    // the library's root, so later callers see the corrected name.
    VxUIConfig().m_strVideoHWLibPath = GetValidFolderName(0, VxUIConfig().m_strVideoHWLibPath);
    std::snprintf(buffer, size, "%s%s", static_cast<LPCSTR>(GetLibraryFolderName()),
                  static_cast<LPCSTR>(VxUIConfig().m_strVideoHWLibPath));
}

VxVideoHost::~VxVideoHost() {
    // The item is still here only when VxAddVideoToLibrary did not take it; deleting null does
    // nothing.
    copy.fnDeleteAll();
    delete pLibraryItem;
    VxFreeLockedDib(pPicked);
}

bool VxAddVideoToLibrary(VxVideoHost& host, const VIOSAVEINFO& save) {
    CZItem* item = host.pLibraryItem ? host.pLibraryItem : MakeVideoItem(*host.pDoc);
    // The host lets go of the item before it is handed on, so the host's destructor cannot delete
    // it a second time.
    host.pLibraryItem = nullptr;
    if (!item)
        return false;
    item->GetFileName() = save.szFileName;
    // The placeholder means that no other name was given. The file's own name then replaces it:
    // "clips\intro.avi" becomes "intro.avi".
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

void VxPickVideoLibraryFolder(VxVideoHost& host, HWND dialog) {
    if (!host.pInfo || !host.pDoc)
        return;
    if (!host.pLibraryItem && !(host.pLibraryItem = MakeVideoItem(*host.pDoc))) {
        ShowLastError();
        return;
    }
    // Cleared first, so that an error found after GetTargetPath fails belongs to that call. A
    // failure without an error is passed over without a message.
    c32ResetDLLErrInfo();
    // A copy, because data() hands out a writable buffer and the setting must stay as it is until
    // a folder is chosen.
    std::string remembered = static_cast<LPCSTR>(VxUIConfig().m_strVideoHWLibPath);
    CString chosen;
    if (GetTargetPath(0, host.pLibraryItem, remembered.data(), chosen) <= 0) {
        if (c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            ShowLastError();
        return;
    }
    VxUIConfig().m_strVideoHWLibPath = chosen;
    host.pInfo->dwAddToLibrary = 1;
    if (host.pInfo->pLibraryFolder)
        VxVideoLibraryFolder(static_cast<char*>(host.pInfo->pLibraryFolder), kVideoLibraryFolderSize);
    // An empty description leaves the dialog's field alone, so text typed there is not wiped.
    if (!host.pLibraryItem->GetDescription().IsEmpty())
        if (HWND description = FindControl(dialog, IDC_ZV_DESCRIPTION))
            ::SetWindowTextA(description, host.pLibraryItem->GetDescription());
}
