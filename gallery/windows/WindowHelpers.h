#pragma once
// Small pieces the gallery window's views and dialogs share: the library's
// own resources, its message boxes and its menus.

#include "platform/mfc/AfxWin.h"

class CZFolder;

namespace gallery {

// While it lives, resources are looked up in the gallery library first.
class GalleryResources {
public:
    GalleryResources();
    ~GalleryResources();
    GalleryResources(const GalleryResources&) = delete;
    GalleryResources& operator=(const GalleryResources&) = delete;

private:
    HINSTANCE old_;
};

// A message box of the library, with the host told before and after
// (NotifyModalBox); owned by `owner`, else the main window, captioned with
// the application's name unless a caption is given. The answer.
KN_EXPORT int GalleryBox(const CString& text, UINT type, CWnd* owner = nullptr, LPCSTR caption = nullptr);

// The question before items are removed from the current gallery.
CString DeleteItemsQuestion();

// The item menu's entries for a folder with n selected items: what needs
// one item, the delete and rename rights, the import types; without `full`
// the import entries go.
void PrepareItemMenu(CMenu* popup, CZFolder* folder, int selected, bool full);

// Loads a menu of the library; false when it is not there.
bool LoadGalleryMenu(CMenu& menu, UINT id);
// Enables or greys a menu entry by command.
void EnableEntry(CMenu* popup, UINT id, bool enable);

} // namespace gallery
