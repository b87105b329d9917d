#pragma once
// The host interface: what the host programs call to open and create
// galleries, build folder paths in them, add, delete, change and walk
// items. Every call works on the process's gallery document.
//
// A gallery handle is the address of a CZGallery (0: none); a call given 0
// does nothing and answers 0. Folder paths are folder names separated by
// backslashes below the gallery's root ("Clips\Intro"); empty names (from
// leading, trailing or doubled backslashes) are skipped, and the root is
// never named.
//
// Batches: the Begin calls answer the gallery handle itself; the Ex calls
// change the gallery in memory only; the End call writes the gallery once
// (unless told not to) and refreshes the views when the window shows it.

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"
#include "platform/mfc/CString.h"

// Galleries.
// Opens an existing, writable gallery file into a new gallery of the
// document; 0 with the error record (4003 text, code 5000) on failure.
KN_EXPORT unsigned long LoadGallery(const char* path);
// Makes a gallery file with this root; a null path makes a temporary file
// "GAL...". 0 with the error record when the file or its storage cannot
// be made.
KN_EXPORT unsigned long CreateGallery(const char* name, const char* path, unsigned long adopt,
                                      unsigned long trusty, unsigned long version);
// Only makes the file; 1 when it was made.
KN_EXPORT int CreateGalleryFile(const char* name, const char* path, unsigned long adopt, unsigned long trusty,
                                unsigned long version);
// Makes the gallery current and, with a path, that folder (the walk's
// result; else 1).
KN_EXPORT int SetCurrentGallery(unsigned long g, const char* path);
KN_EXPORT unsigned long GetCurrentGallery();
KN_EXPORT CZFolder* GetCurrentFolder(unsigned long g);
// Tells the views to show the gallery again (the file is not read).
KN_EXPORT int ReloadGallery(unsigned long g);
// Writes the whole gallery; 0 when the write failed.
KN_EXPORT int UpdateGallery(unsigned long g);
KN_EXPORT int SetGalleryName(unsigned long g, CString& name);
KN_EXPORT int SetGalleryVersion(unsigned long g, unsigned long version);
KN_EXPORT unsigned long GetGalleryVersion(unsigned long g);
// Removes every folder and item and makes the gallery's file anew.
KN_EXPORT int DeleteAllItem(unsigned long g);
// Makes the gallery and folder current and asks the views to show the
// first item with this id (0 when there is none) or this item.
KN_EXPORT int EnsureItemVisible(unsigned long g, const char* path, int id);
KN_EXPORT int EnsureItemVisibleEx(unsigned long g, const char* path, CZItem* item);

// Folders.
// Walks the path, making missing folders (rights 0, or the given words).
KN_EXPORT int CreateFolder(unsigned long g, const char* path);
KN_EXPORT int CreateFolder(unsigned long g, const char* path, unsigned long adopt, unsigned long trusty,
                           unsigned long extra);
// Links another gallery file below the root; 1 when it was linked.
KN_EXPORT int LinkFile(unsigned long g, const char* path);
// The folder walk: first sub-folder, then each next folder in pre-order;
// 0 (or the root) when the walk is over.
KN_EXPORT CZFolder* GetFirstFolder(unsigned long g);
KN_EXPORT CZFolder* GetNextFolder(unsigned long g, CZFolder* f);

// Items.
// Adds the item in the folder at the path (made when missing) and writes
// that folder; a path without names adds nothing.
KN_EXPORT int AddItem(unsigned long g, const char* path, CZItem* item);
KN_EXPORT unsigned long AddItemExBegin(unsigned long g);
KN_EXPORT unsigned long DeleteItemExBegin(unsigned long g);
KN_EXPORT unsigned long UpdateItemExBegin(unsigned long g);
// Adds without writing; a path without names adds to the root.
KN_EXPORT int AddItemEx(unsigned long h, const char* path, CZItem* item);
// The same, missing folders made with these rights; a path without names
// adds nothing.
KN_EXPORT int AddItemEx(unsigned long h, const char* path, unsigned long adopt, unsigned long trusty,
                        CZItem* item);
KN_EXPORT void AddItemExEnd(unsigned long h, int bNoSave);
// Removes an item of an existing folder by id, number or address.
KN_EXPORT int DeleteItemEx(unsigned long h, const char* path, int id);
KN_EXPORT int DeleteItemEx2(unsigned long h, const char* path, unsigned long number);
KN_EXPORT int DeleteItemEx3(unsigned long h, const char* path, CZItem* item);
KN_EXPORT void DeleteItemExEnd(unsigned long h, int bNoSave);
// Empties the folder at the path and writes the gallery.
KN_EXPORT int DeleteAllItems(unsigned long g, const char* path);
// The item of an existing folder by id or number, for the caller to change.
KN_EXPORT CZItem* UpdateItemEx(unsigned long h, const char* path, int id);
KN_EXPORT CZItem* GetItemEx(unsigned long h, const char* path, int id);
KN_EXPORT CZItem* UpdateItemEx2(unsigned long h, const char* path, unsigned long number);
// Writes the folder at the path and the tree (the whole gallery when there
// is no such folder) and refreshes the views of the current gallery.
KN_EXPORT void UpdateItemExEnd(unsigned long h, const char* path, int bNoSave);

// Walks handed to the host's callback (RegisterGlobalProc).
// Every item (host data loaded, code 0x1000) of every folder, depth first;
// 0 when the callback stopped the walk or there is no callback.
KN_EXPORT int EnumerateAllItems(unsigned long g);
// The root and every folder (code 0x2000).
KN_EXPORT int EnumerateAllFolders(unsigned long g);
// Code 0x1001 with the gallery's item count and the caller's pointer.
KN_EXPORT int EnumerateAllItemsBegin(unsigned long g, void* data);
// Code 0x1002.
KN_EXPORT int EnumerateAllItemsEnd(unsigned long g);
// The items of every folder of the folder's gallery.
KN_EXPORT DWORD GetItemsNumIncludeSubFolder(CZFolder* f);
