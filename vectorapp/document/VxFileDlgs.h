#pragma once
// The program's file tests (used by saving and the file dialogs), what the
// Save As dialog answers, and filing a saved document in the production
// library.

#include "platform/mfc/AfxDlgs.h"
#include "platform/mfc/CString.h"
#include "platform/suite/zfcbuf/CBuf.h"

class CDocument;
class CVxDoc;
class CzvxHeader;
class CZItem;

// 1 when the path exists and is not a folder.
int IsExistingFile(LPCSTR pszPath);
// 1 when the file may not be written (no write permission, or not by this
// user). With bReport "Unable to save file." and the suite's text 4022 are
// shown first, in a warning box titled with the owner's text.
int IsReadOnlyFile(LPCSTR pszPath, BOOL bReport, HWND hwndOwner);
// 1 when another open document of the program has the path: canonical full
// paths compared exactly, so "a.zvx" and "A.zvx" are two files. With
// bReport the suite's text 4013 with the path is shown.
int IsOpenInOtherDoc(LPCSTR pszPath, CDocument* pDoc, BOOL bReport, HWND hwndOwner);
// The version block and header of a document file through the bounded
// reader; versions above 89 are refused. 1 or 0 (with bReport a read
// failure shows out of memory, module 16054).
int ReadDocumentHeader(LPCSTR pszPath, CzvxHeader& header, BOOL bReport, HWND hwndOwner);

// The filter text ("Name|pattern|...||") as a dialog's pairs of null-ended
// strings, kept in the storage given.
LPCSTR VxFilterPairs(CString& storage, LPCSTR pszFilter);
// A window centred on the screen (the file dialogs' Explorer window).
void VxCenterOnScreen(HWND hwnd);

// What the program's Save As dialog answered.
struct VxSaveAnswer {
    CString path; // ".ZVX" added with the document filter
    CString subject;
    CString description;
    BOOL bToLibrary = FALSE;
    CString libraryFolder; // below the production library's root
    CBuf preview;          // the preview image (24-bit); empty for none
    CZItem* pLibraryItem = nullptr; // made in the dialog; the taker owns it
    ~VxSaveAnswer();
};
// The program's Save As dialog for a document: IDOK with the answer filled.
using VxSaveDialogFn = INT_PTR (*)(CVxDoc* pDoc, VxSaveAnswer& answer);
extern VxSaveDialogFn g_vxSaveDialog;

// The document's production-library item (type 0x2000, named "&f" until
// it is filed): its thumbnail is the preview image as a packed bitmap, or,
// without one, the document's 80 x 60 thumbnail. Null, the error recorded,
// when it cannot be made.
CZItem* VxMakeDocLibraryItem(CVxDoc& doc, HBUF32 hPreview);
// Files the saved document in the library folder: the item given (or a new
// one), its file the path, named after the file while it has the
// placeholder name, described by the document when it has no description.
// FALSE, the error shown, when it cannot be filed; the item is gone either
// way.
BOOL VxAddDocToLibrary(CVxDoc& doc, CZItem* pItem, LPCSTR pszPath, LPCSTR pszFolder);
