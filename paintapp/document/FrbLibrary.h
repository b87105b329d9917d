#pragma once
// The library entry of a work file saved under a new name: the work-file
// save dialog offers to add the file to the library gallery as an item
// with a thumbnail, a name and a description. The dialog calls
// PrepareLibraryItem through the record; the save command calls
// AddLibraryItemAfterSave when the save succeeded and DiscardLibraryItem
// in every case afterwards.

#include <cstdint>

#include "platform/gdi/GdiTypes.h"

class CZItem;

struct LibrarySaveRecord {
    // PrepareLibraryItem, for the dialog (the record as first and third
    // argument, 0 as second).
    int (*pfnCallback)(LibrarySaveRecord*, int, LibrarySaveRecord*) = nullptr;
    // The dialog's remembered choice ("SaveAs_SaveLib").
    int32_t bSaveToLibrary = 0;
    // The gallery folder that receives the item ("SaveAs_HW_Path").
    char szLibraryFolder[260] = {};
    // The item; the record's until the gallery takes it.
    CZItem* pItem = nullptr;
    // 1: add the item when the save succeeds.
    int32_t bAddOnSave = 0;
    // Set by the dialog when the user asks to choose the folder.
    int32_t bPickFolder = 0;
    // A packed 24-bit device-independent bitmap the dialog gives as the
    // thumbnail's picture, or null (the active document's first frame).
    const BITMAPINFOHEADER* pThumbSource = nullptr;
    // The item's name; "&f" stands for the saved file's name.
    char szName[260] = {};
};

// The description the dialog fills (at least 1024 bytes, terminated).
char* FrbLibraryDescription();
constexpr int FRB_LIBRARY_DESCRIPTION_SIZE = 1024;

// Makes the item (thumbnail, name, description) and, when the dialog asks,
// lets the user pick the folder; 1 when the dialog may go on.
int PrepareLibraryItem(LibrarySaveRecord* pRecord, int, LibrarySaveRecord*);
// After a successful save: the item names the file and goes to the
// library (which owns it from then on); without add-on-save it is deleted.
void AddLibraryItemAfterSave(LibrarySaveRecord* pRecord, const char* pszSavedPath);
// When the save did not happen: the item, if any, is deleted.
void DiscardLibraryItem(LibrarySaveRecord* pRecord);
// The file name of a path, moved to the start of the buffer in place;
// the length + 1.
int StripFolders(char* pszPath);
// The save command's record while its dialog runs (the Save As seam fills
// it); null otherwise.
LibrarySaveRecord*& FrbLibrarySaveRecord();
