#pragma once
// The production library gallery ("library.gal" in the suite's data
// folder), the save routine with its change broadcasts, and the small
// routines the window, the views and the dialogs share.

#include "gallery/core/CZGallery.h"
#include "platform/mfc/CString.h"

// The root name of the library gallery and the rights of a library made here.
constexpr DWORD HW_LIBRARY_ADOPT = 0x387F;
constexpr DWORD HW_LIBRARY_TRUSTY = 0xBDAE2;
// Rights of the folders the library's add calls create.
constexpr DWORD HW_LIBRARY_FOLDER_TRUSTY = 0x9DAE7;

// The suite's data folder followed by "library.gal".
KN_EXPORT CString GetLibraryPath();
// A backslash and "Media Library".
KN_EXPORT CString GetLibraryFolderName();
// A new gallery over the library file, made with the root "Media Library"
// when no file exists; 0 when the file cannot be made or opened (a
// read-only library is neither opened nor replaced). The caller releases
// it with ReleaseLibraryGallery.
KN_EXPORT unsigned long LoadLibraryGallery();
namespace gallery {
// The same, a missing library made with these root rights.
KN_EXPORT unsigned long LoadLibraryGalleryMadeWith(DWORD adopt, DWORD trusty);
} // namespace gallery
// Saves the whole gallery and destroys it; 0 for a null handle.
KN_EXPORT int ReleaseLibraryGallery(unsigned long g);
// Adds items to the library in the folder at a backslash path (made with
// the library's folder rights when missing; the root for an empty path),
// in one batch, and writes the library. A file-path item without a
// description gets its file's. Items that cannot be placed are destroyed;
// 0 (every item destroyed) when the library cannot be made or opened.
KN_EXPORT int AddItemsToLibrary2(CZItem** items, int count, const char* path);
// The path itself when that folder exists in the gallery (the library for
// g 0), else "". Trailing white space is not part of the folder names.
KN_EXPORT CString GetValidFolderName(unsigned long g, const CString& path);
// 1 when the gallery is in the document's list and is the current gallery.
KN_EXPORT int IsOpenAndCurrent(CZGallery* g);
// 1 when the folder's file root is the library file.
KN_EXPORT int LibraryRelated(CZFolder* f);
// "\Media Library\...\name" for a folder of the library gallery (1), else 0.
KN_EXPORT int GenerateFolderPath(CZFolder* f, char* out);
// The folder's path below its gallery root: "\A\B" (empty for the root).
KN_EXPORT CString GenerateFolderPath2(CZFolder* f);

// Writes a gallery: with no folder given every folder's item data, else
// that folder's; then the folder tree. A gallery over the library file
// announces the write to every program. 0 when the write failed (the
// gallery keeps its unsaved state).
KN_EXPORT int SaveGalleryFile(CZGallery* g, CZFolder* folder);
// The same, always announced: for the library as above, for any other
// gallery with its own path and the sender 1.
KN_EXPORT int SaveGalleryAndNotify(CZGallery* g, CZFolder* folder);
// Broadcasts "Hoard Window Library Will Update" for a path.
KN_EXPORT void NotifyLibraryWillUpdate(const CString& path);
// Broadcasts "Hoard Window File Update" for a path; sender is a gallery's
// token (CZGallery::GetToken) or 1.
KN_EXPORT void NotifyFileUpdate(const CString& path, LPARAM sender);

// "Full Path: ...\nCreate Time: ...\nFile Size: ..." of a file; empty when
// its status cannot be read.
KN_EXPORT CString BuildFileDescription(const CString& path);
// "101,376 Bytes" up to 101,376 bytes, else "<(size + 512) / 1024> KB",
// grouped with the separator of the "intl" profile section.
KN_EXPORT CString FormatFileSize(ULONGLONG size);
// The temporary folder followed by "zlcopy.gal" ("" when there is none).
KN_EXPORT CString GetClipboardGalleryPath();
KN_EXPORT int CanPasteClipboardFolder(CZFolder* target);
// Appends the registered file-type text of each accepted type; the count,
// or 0 (text emptied) when a type has none.
KN_EXPORT int BuildAdoptFileFilter(CZFolder* folder, CString& text);
// 1 when the folder allows none of adding and deleting folders and items.
KN_EXPORT int IsLockedFolder(CZFolder* folder);
// Flag 1: the library folder rights into the trusty word; flag 2: the
// library types into the adopt word.
KN_EXPORT void GrantDefaultRights(CZFolder* folder, int flags);
// Tells the host (code 0x800000) that a box is about to be shown (1) or
// has been closed (0).
KN_EXPORT void NotifyModalBox(int bShow);
// The suite's message box for a message code, located at a module.
KN_EXPORT void ShowModuleError(int code, int module, int flag);
