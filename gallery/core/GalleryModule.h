#pragma once
// What the gallery library keeps for the whole process: its module, the
// work buffer for compressing item data, the default item font, the help
// path, the host's global callback, the registered change messages and the
// named mutexes of gallery files.

#include "gallery/core/GalleryTypes.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/mfc/AfxMt.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/Lists.h"
#include "platform/user/UserTypes.h"

// Size of the work buffer through which item data is compressed and
// expanded: room for one 64 KiB chunk at deflate's worst.
constexpr UINT HW_WORK_BUFFER_SIZE = 102400;

// The gallery library's module handle (its resources).
KN_EXPORT HINSTANCE GetGalleryModule();
// The work buffer of HW_WORK_BUFFER_SIZE bytes.
KN_EXPORT BYTE* GetGalleryWorkBuffer();
// The default description of the item font (the suite's interface font).
KN_EXPORT const LOGFONTA& GetGalleryDefaultFont();
// The library's folder with its trailing separator, then "VuvaDir.hlp>d".
KN_EXPORT CString GetGalleryHelpPath();
// A text of the library's own string table; empty when it has none.
KN_EXPORT CString GalleryString(UINT id);

// The registered messages "Hoard Window File Update" and "Hoard Window
// Library Will Update".
KN_EXPORT UINT GetFileUpdateMessage();
KN_EXPORT UINT GetLibraryWillUpdateMessage();

// The host's global callback (one per process; 0 removes it).
KN_EXPORT void RegisterGlobalProc(GalleryProc proc);
KN_EXPORT GalleryProc GetGlobalProc();
// Calls the global callback; 0 when none is registered.
KN_EXPORT int CallGlobalProc(unsigned long code, unsigned long gallery, long param, void* data);

// Set when a folder was added since the folder tree was last rebuilt.
KN_EXPORT BOOL& FolderAddedFlag();

// The module's shared list of path names: a path walk splits its path at
// backslashes into it and hands the folder operations positions in it.
KN_EXPORT CStringList& GalleryPathNames();
// Splits a backslash path into GalleryPathNames (empty names dropped) and
// returns the position of the first name (null for a path without names).
KN_EXPORT POSITION SplitGalleryPath(const char* path);

// The description and list views of the gallery window, told with
// HW_MSG_ITEM_GOING before an item goes; null while they do not exist.
KN_EXPORT HWND& DescriptionViewWindow();
KN_EXPORT HWND& ListViewWindow();

// The named mutex that serialises opening the gallery file at `path`
// between the user's programs: named after the path with every backslash
// written as "|". One object per distinct name for the life of the process;
// 0 when it cannot be made (the error box has been shown).
KN_EXPORT CMutex* GetFileMutex(const CString& path);
