#pragma once
// The suite's browse dialogs.

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

// Entry 4: lets the user choose a file. pszPatternPath (260 characters)
// holds a pattern on entry ("*.zis", or a folder and a pattern, or a path
// whose folder is taken); on success it receives the chosen file's full
// path. hInstance and hResource name the caller's modules (kept for the
// callers' help); nHelp is a help context, 0 for none. Above 0 when a file
// was chosen, 0 when cancelled.
KN_EXTERN_C int zbBrowseFile(HINSTANCE hInstance, HINSTANCE hResource, HWND hOwner, LPSTR pszPatternPath,
                             int nHelp);

// The size of the name buffer of zbSaveFileName.
#define ZB_SAVEPATH_SIZE 1040

// Entry 4 of the save side: asks for the name of a file to write.
// pszPath (ZB_SAVEPATH_SIZE bytes) holds a pattern on entry ("*.htm", or a
// folder and a pattern); on success it receives the chosen full path, as
// typed (no extension is added and an existing file is not questioned: the
// caller does both). hInstance and nId name the caller's module and dialog
// (kept for its help). Above 0 when a name was chosen, 0 when cancelled.
KN_EXTERN_C int zbSaveFileName(HINSTANCE hInstance, HWND hOwner, LPSTR pszPath, int nId);

// Entry 1: lets the user choose a folder. The dialog starts empty, listing
// the drives; a double-clicked folder is entered, and the text of the folder
// field is the answer. pszTitle may be null. The chosen folder as text in
// movable global memory that the caller frees, or null when cancelled.
KN_EXTERN_C HGLOBAL zbBrowseFolder(HWND hOwner, LPCSTR pszTitle);
