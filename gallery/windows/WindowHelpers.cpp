/*
 * Wraps what the gallery's windows need around the library's resources, message boxes and menus.
 * GalleryResources switches the module's resource handle for the length of a scope, which
 * LoadGalleryMenu relies on, and PrepareItemMenu sets its entries through EnableEntry from the
 * folder's rights.
 */
#include "gallery/windows/WindowHelpers.h"

#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/windows/GalleryWindowIds.h"

namespace gallery {

GalleryResources::GalleryResources() : old_(AfxGetResourceHandle()) {
    AfxSetResourceHandle(GetGalleryModule());
}

GalleryResources::~GalleryResources() {
    AfxSetResourceHandle(old_);
}

int GalleryBox(const CString& text, UINT type, CWnd* owner, LPCSTR caption) {
    if (!owner)
        owner = AfxGetMainWnd();
    // The two notifications must stay paired around the box, which returns only when answered.
    NotifyModalBox(1);
    int answer =
        ::MessageBox(owner ? owner->m_hWnd : nullptr, text, caption ? caption : AfxGetAppName(), type);
    NotifyModalBox(0);
    return answer;
}

CString DeleteItemsQuestion() {
    CZGalleryDoc* doc = FindGalleryDoc();
    CZGallery* g = doc ? doc->GetCurrentGallery() : nullptr;
    CString name = g ? g->GetFolderName() : CString();
    CString text;
    text.Format(GalleryString(IDS_HW_DELETE_ITEMS), static_cast<LPCSTR>(name));
    return text;
}

void PrepareItemMenu(CMenu* popup, CZFolder* folder, int n, bool full) {
    // No folder counts as no rights and no types, which greys everything that depends on them.
    DWORD trusty = folder ? folder->GetTrusty() : 0, adopt = folder ? folder->GetAdopt() : 0;
    EnableEntry(popup, ID_HW_DELETE, (trusty & HW_TRUSTY_DELETE_ITEM) && n > 0);
    EnableEntry(popup, ID_HW_ITEM_EDIT, n == 1);
    EnableEntry(popup, ID_HW_PROPERTIES, n == 1);
    EnableEntry(popup, ID_HW_RENAME, n == 1 && (trusty & HW_TRUSTY_RENAME_ITEM));
    bool canAdd = (trusty & HW_TRUSTY_ADD_ITEM) != 0;
    EnableEntry(popup, ID_HW_IMPORT_VIDEO, canAdd && (adopt & HW_ITEMTYPE_VIDEO));
    EnableEntry(popup, ID_HW_IMPORT_AUDIO, canAdd && (adopt & HW_ITEMTYPE_AUDIO));
    EnableEntry(popup, ID_HW_IMPORT_IMAGE, canAdd && (adopt & HW_ITEMTYPE_IMAGE));
    // Each removal moves the later entries up, so removing position 5 four times takes the entries
    // first at 5, 6, 7 and 8.
    if (!full)
        for (int k = 0; k < 4; ++k)
            popup->RemoveMenu(5, MF_BYPOSITION);
}

bool LoadGalleryMenu(CMenu& menu, UINT id) {
    // Lives until the return, so the old handle comes back after the load, whether it succeeded or
    // not.
    GalleryResources resources;
    return menu.LoadMenu(id) != FALSE;
}

void EnableEntry(CMenu* popup, UINT id, bool enable) {
    popup->EnableMenuItem(id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

} // namespace gallery
