#pragma once
// The open dialog of the image-file library.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

// What the dialog found in the chosen file.
typedef struct tagZFOPENRESULT {
    HPALETTE hPalette;    // the file's palette, the caller's to delete; null without one
    DWORD dwPaletteCount; // its entries
    DWORD dwFormat;       // image format number (1-based), 0 for a palette file
    DWORD dwReserved[4];
} ZFOPENRESULT, *LPZFOPENRESULT;

// The help of the dialog: the Help button opens the topic of the file.
typedef struct tagZFHELPINFO {
    HINSTANCE hInstance; // the program asking
    DWORD dwId;          // its number for the dialog
    LPCSTR pszHelpFile;
    DWORD dwTopic;
} ZFHELPINFO, *LPZFHELPINFO;

// Asks for a file to open. The filter has the form
//   "description|pattern|...||EXT|EXT|"
// the part before "||" shown as the dialog's filter, the extensions after it
// those of RIFF palette files ("PAL"); any other file is read as an image.
// pszName (nSize bytes) receives the chosen path. 1 with the result filled,
// 0 when cancelled, -1 with the error recorded (4005: the file cannot be
// read or holds no palette; 3200 a bad argument).
KN_EXTERN_C int z32FileShowOpenDlg(HWND hOwner, LPCSTR pszFilter, LPZFOPENRESULT pResult, LPSTR pszName,
                                   int nSize, const ZFHELPINFO* pHelp);
