/*
 * Answers questions about files before they are opened or saved, and turns a saved document into
 * an item of the production library. The path tests and the header reader return 1 or 0 and show a
 * message only when asked. The library part works in two steps: an item is made with a thumbnail
 * and a placeholder name, then filed under the document's path. Errors travel through the suite's
 * shared error record, which is why the code sets, tests and resets it around calls.
 */
#include "vectorapp/document/VxFileDlgs.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/user/User.h"
#include "vector/objects/CzvxFile.h"
#include "vectorapp/document/VxCreateImage.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"

namespace {

constexpr int kModuleOpen = 16054;
constexpr int kModuleSave = 16079;
// The gallery's type of document items.
constexpr DWORD kDocItemType = 0x2000;
constexpr DWORD kCurrentVersion = 89;

std::string SuiteText(int code) {
    // The zeroed buffer gives an empty text when nothing is written to it.
    char text[256] = {0};
    c32GetString(code, text, sizeof text);
    return text;
}

// A warning box titled with the owner's text (a plain box without owner).
int Warn(HWND owner, const std::string& text, UINT style = MB_OK) {
    if (!owner)
        return VxMessageBox(text.c_str(), style | MB_ICONEXCLAMATION);
    char title[256] = "";
    ::GetWindowTextA(owner, title, sizeof title);
    return ::MessageBoxA(owner, text.c_str(), title, style | MB_ICONEXCLAMATION);
}

} // namespace

int IsExistingFile(LPCSTR pszPath) {
    struct stat st;
    // stat follows links, so a link counts as what it points to. A null path gives 0.
    return pszPath && ::stat(pszPath, &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

int IsReadOnlyFile(LPCSTR pszPath, BOOL bReport, HWND hwndOwner) {
    struct stat st;
    // A missing path or a folder is not read-only, so saving to a new name passes this test.
    if (!pszPath || ::stat(pszPath, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    // Both tests are needed: access succeeds for the superuser even on a file without any write
    // bit, and the bits alone say nothing about this user.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(pszPath, W_OK) == 0)
        return 0;
    if (bReport)
        Warn(hwndOwner, std::string(VxString(IDS_UNABLE_TO_SAVE)) + "\n" + SuiteText(4022));
    return 1;
}

int IsOpenInOtherDoc(LPCSTR pszPath, CDocument* pDoc, BOOL bReport, HWND hwndOwner) {
    CWinApp* app = AfxGetApp();
    if (!pszPath || !*pszPath || !app)
        return 0;
    // Both sides are made canonical, so two spellings of one path still match.
    const CString wanted = kn::mfc::CanonicalPath(pszPath);
    for (POSITION t = app->GetFirstDocTemplatePosition(); t;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(t);
        for (POSITION d = tmpl->GetFirstDocPosition(); d;) {
            CDocument* doc = tmpl->GetNextDoc(d);
            // The document being saved may keep its own path, and untitled documents have none to
            // compare.
            if (doc == pDoc || doc->GetPathName().IsEmpty())
                continue;
            if (kn::mfc::CanonicalPath(doc->GetPathName()) != wanted)
                continue;
            if (bReport) {
                CString text;
                text.Format(SuiteText(4013).c_str(), pszPath);
                Warn(hwndOwner, static_cast<LPCSTR>(text));
            }
            return 1;
        }
    }
    return 0;
}

int ReadDocumentHeader(LPCSTR pszPath, CzvxHeader& header, BOOL bReport, HWND hwndOwner) {
    if (!IsExistingFile(pszPath))
        return 0;
    try {
        // The constructor throws when the file cannot be opened, so that failure also ends in the
        // handler below.
        CFile file(pszPath, CFile::modeRead | CFile::shareDenyWrite);
        CArchive ar(&file, CArchive::load, 4096);
        ar.m_strFileName = pszPath;
        CzvxVersion version;
        ar >> version;
        // Our signature, the block's 72 and no version above ours (89).
        if (!version.fnCheckVersion() || version.m_dwVersion > kCurrentVersion)
            return 0;
        // Read into a local first, so a read that throws midway leaves the caller's header as it
        // was.
        CzvxHeader read;
        ar >> read; // the bounded reader: a preview above 80 x 60 is refused
        header = read;
        return 1;
    } catch (CException* e) {
        e->Delete();
        // Whatever the exception was, it is recorded as out of memory, also when bReport is off. A
        // refused version returns 0 earlier and records nothing.
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, kModuleOpen, 6, 0);
        if (bReport)
            ShowLastError(hwndOwner);
        return 0;
    }
}

LPCSTR VxFilterPairs(CString& storage, LPCSTR pszFilter) {
    storage = pszFilter;
    const int n = storage.GetLength();
    // "All|*.*||" becomes "All", "*.*" and an empty string, which ends the list. ReleaseBuffer is
    // left out because it would measure the text only to the first null. The pointer holds while
    // the storage lives unchanged.
    LPSTR pch = storage.GetBuffer(n + 1);
    for (int i = 0; i < n; ++i)
        if (pch[i] == '|')
            pch[i] = '\0';
    pch[n] = '\0';
    return pch;
}

void VxCenterOnScreen(HWND hwnd) {
    CRect rc;
    ::GetWindowRect(hwnd, &rc);
    // Half of the space left over goes on each side: a window 800 wide on a screen of 1920 starts
    // at 560.
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    ::SetWindowPos(hwnd, nullptr, (cx - rc.Width()) / 2, (cy - rc.Height()) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------- library

VxSaveDialogFn g_vxSaveDialog = nullptr;

VxSaveAnswer::~VxSaveAnswer() {
    preview.bufFree();
    // Whoever takes the item must set the pointer to null, or it is deleted here as well.
    delete pLibraryItem;
}

CZItem* VxMakeDocLibraryItem(CVxDoc& doc, HBUF32 hPreview) {
    CZItem* item = nullptr;
    try {
        item = new CZItem;
    } catch (CMemoryException* e) {
        e->Delete();
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, kModuleSave, 1, 0);
        return nullptr;
    }
    item->SetItemType(kDocItemType);
    BYTE* dib = nullptr;
    // The document's own thumbnail is drawn only when no preview was given; a preview that fails
    // to convert ends in failure.
    int size = hPreview ? BufToPackedDib(hPreview, &dib) : 0;
    if (!hPreview && !MakeLibraryThumbnail(doc, &size, &dib))
        size = 0;
    // The bitmap is copied from its new[] block into a malloc block, and that copy is what the
    // item receives.
    void* cache = size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
    if (cache)
        std::memcpy(cache, dib, static_cast<size_t>(size));
    delete[] dib;
    if (!cache) {
        delete item;
        // An error recorded by an earlier step is kept; out of memory is only the fallback.
        if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, kModuleSave, 2, 0);
        return nullptr;
    }
    item->ChangeCache(cache, static_cast<UINT>(size));
    item->GetItemName() = VxString(IDS_LIBRARY_FILE_NAME);
    return item;
}

BOOL VxAddDocToLibrary(CVxDoc& doc, CZItem* pItem, LPCSTR pszPath, LPCSTR pszFolder) {
    CZItem* item = pItem ? pItem : VxMakeDocLibraryItem(doc, nullptr);
    if (!item) {
        ShowLastError();
        return FALSE;
    }
    const std::string path = pszPath ? pszPath : "";
    item->GetFileName() = path.c_str();
    // Only the placeholder is replaced, so a name already given stays. "/films/intro.zvx" yields
    // "intro.zvx", and a path without a slash is used whole.
    if (item->GetItemName() == VxString(IDS_LIBRARY_FILE_NAME)) {
        const size_t slash = path.find_last_of('/');
        item->GetItemName() = (slash == std::string::npos ? path : path.substr(slash + 1)).c_str();
    }
    if (item->GetDescription().IsEmpty())
        item->GetDescription() = doc.m_strDescription;
    CZItem* items[1] = {item};
    // Cleared so that an error found after the call comes from the filing itself.
    c32ResetDLLErrInfo();
    // The item is not touched after this call, whatever the result.
    if (AddItemsToLibrary2(items, 1, pszFolder ? pszFolder : "") > 0)
        return TRUE;
    if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, kModuleSave, 3, 0);
    ShowLastError();
    return FALSE;
}
