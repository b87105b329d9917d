// The program's file dialogs and the work-file dialog.

#include "paintapp/dialogs/WorkFileDlg.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/framestore/ZCFInfoSheet.h"
#include "files/framestore/ZCFReader.h"
#include "files/framestore/ZCFile.h"
#include "gallery/core/GalleryLibrary.h"
#include "paintapp/dialogs/FrameRangeDlg.h"
#include "paintapp/dialogs/FrbDialog.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbLibrary.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/viewers/FrameViewers.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Paths.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32brows/Z32Brows.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/Help.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/Edit.h"

namespace {
constexpr int kModule = 14406;
// Private message from fnPreview to the dialog's own WindowProc, which forgets the chosen frame
// range.
constexpr UINT kResetRange = 1035;
enum : int {
    kBrowse = 1861,
    kRange = 1862,
    kInfo = 1863,
    kPicture = 1864,
    kLibrary = 1865,
    kNoPreview = 1870,
    kAddToLibrary = 1811,
    kTitle = 1831,
    kText = 1832,
    kFolder = 1833,
    kPlaceholder = 1888,
};

// The work-file dialog now in use, or null. OnInitDialog sets it, and the destructor clears it
// only if it still points to the object being destroyed.
CWorkFileDlg* g_pCurrent = nullptr;

// True only for regular files: a folder of that name, or an empty path, counts as not existing.
bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Removes leading spaces only; trailing ones stay. A string of nothing but spaces becomes empty.
std::string Trimmed(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    return text.substr(at);
}

// "name" becomes "name.zfb" unless it already ends so (in any case).
std::string WithWorkExtension(const std::string& name) {
    std::string s = Trimmed(name);
    std::string tail = s.size() >= 4 ? s.substr(s.size() - 4) : s;
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".zfb" ? s : s + ".zfb";
}

// Returns at most "most" characters. The buffer has one more byte for the terminating zero, and an
// item without text gives an empty string.
std::string ItemText(HWND dlg, int id, size_t most) {
    std::vector<char> text(most + 1, 0);
    ::GetDlgItemTextA(dlg, id, text.data(), static_cast<int>(text.size()));
    return text.data();
}

// Bytes of one bitmap row, rounded up to a multiple of four as DIBs require. A row of 10 pixels at
// 24 bits has 240 bits: (240 + 31) / 32 = 8 words, or 32 bytes.
size_t RowBytes(int width, int bits) {
    return ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
}
} // namespace

CWorkFileDlg* FrbCurrentWorkFileDlg() {
    return g_pCurrent;
}

// ---- the file dialog base

IMPLEMENT_DYNAMIC(CFrbFileDlg, CFileDialog)

CFrbFileDlg::CFrbFileDlg(BOOL bOpen, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags, LPCSTR lpszFilter,
                         CWnd* pParent)
    : CFileDialog(bOpen, lpszDefExt, lpszFileName, dwFlags | OFN_SHOWHELP, lpszFilter, pParent) {}

// The filter string alternates description and pattern, so the pattern of the 1-based filter n is
// part 2n - 1: filter 1 is part 1, filter 2 is part 3. Both '|' and a zero byte are accepted as
// separators, and a last part without a separator after it is not counted. An index out of range
// gives "*.*".
std::string CFrbFileDlg::fnFilterPattern(int nIndex) const {
    std::vector<std::string> parts;
    std::string part;
    for (int i = 0; i < m_strFilter.GetLength(); ++i) {
        const char c = m_strFilter[i];
        if (c == '|' || c == '\0') {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    const size_t at = static_cast<size_t>(2 * nIndex - 1);
    return nIndex >= 1 && at < parts.size() ? parts[at] : std::string("*.*");
}

// Returns a 1-based filter number. While the dialog is open the type combo is asked, whose
// selection counts from 0; otherwise the index in the dialog's structure is used.
int CFrbFileDlg::fnCurrentFilter() const {
    if (m_hWnd)
        if (HWND types = ::GetDlgItem(fnExplorer(), cmb1)) {
            const LRESULT sel = ::SendMessageA(types, CB_GETCURSEL, 0, 0);
            if (sel != CB_ERR)
                return static_cast<int>(sel) + 1;
        }
    return static_cast<int>(m_ofn.nFilterIndex);
}

std::string CFrbFileDlg::fnBrowsePattern() const {
    return fnFilterPattern(fnCurrentFilter());
}

BOOL CFrbFileDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id == kBrowse && HIWORD(wParam) == BN_CLICKED) {
        // The buffer serves both ways: it carries the filter pattern into the browser and the
        // chosen file out of it. The name box is changed only on a positive result.
        char path[260] = {0};
        std::strncpy(path, fnBrowsePattern().c_str(), sizeof path - 1);
        if (zbBrowseFile(AfxGetInstanceHandle(), Get_FBRC_InstanceHandle(), fnExplorer(), path,
                         static_cast<int>(m_nHelpId)) > 0)
            ::SetDlgItemTextA(fnExplorer(), edt1, path);
        return TRUE;
    }
    if (id == ID_HELP) {
        const char* file =
            AfxGetApp() && AfxGetApp()->m_pszHelpFilePath ? AfxGetApp()->m_pszHelpFilePath : "";
        z32MyWinHelp(FrbMainWindow(), (std::string(file) + ">d").c_str(), 1, m_nHelpId);
        return TRUE;
    }
    return CFileDialog::OnCommand(wParam, lParam);
}

// A typed name starting with '/' is already complete; anything else is taken as relative to the
// folder the dialog shows.
std::string CFrbFileDlg::fnFullPath(const std::string& typed) const {
    if (!typed.empty() && typed[0] == '/')
        return typed;
    return kn::JoinPath(static_cast<const char*>(GetFolderPath()), typed);
}

// Puts the final path into the dialog's result buffer, so an extension added by the caller becomes
// part of the result. A name of 256 characters or more, or a path of 260 or more, is refused with
// a message, and the buffer keeps its contents.
BOOL CFrbFileDlg::fnTakeResultPath(const std::string& path, const std::string& name) {
    if (name.size() >= 256) {
        FrbShowMessage(fnExplorer(), 4015, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (path.size() >= 260) {
        FrbShowMessage(fnExplorer(), 24067, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    std::strncpy(m_ofn.lpstrFile, path.c_str(), m_ofn.nMaxFile - 1);
    m_ofn.lpstrFile[m_ofn.nMaxFile - 1] = 0;
    return TRUE;
}

// The name box belongs to the outer dialog window, so its EN_CHANGE goes there and not to this
// object's OnCommand. That window is therefore subclassed. A saved old procedure means it is
// already done; doing it twice would make NameBoxProc call itself.
void CFrbFileDlg::fnWatchNameBox() {
    HWND explorer = fnExplorer();
    if (m_pfnOldProc || !explorer)
        return;
    ::SetPropA(explorer, "FrbFileDlg", this);
    m_pfnOldProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(explorer, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CFrbFileDlg::NameBoxProc)));
}

// Reports each change of the name box to fnNameTyped and then passes the message on to the
// original procedure. The object is found through the window property, which is why fnWatchNameBox
// sets the property before installing this procedure.
LRESULT CALLBACK CFrbFileDlg::NameBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CFrbFileDlg*>(::GetPropA(hwnd, "FrbFileDlg"));
    WNDPROC old = self ? self->m_pfnOldProc : nullptr;
    if (self && message == WM_COMMAND && LOWORD(wParam) == edt1 && HIWORD(wParam) == EN_CHANGE)
        self->fnNameTyped(ItemText(hwnd, edt1, 260));
    // WM_NCDESTROY is the last message a window gets, so the hook is taken off here. The local
    // copy of the old procedure is still needed to pass on this very message after the member has
    // been cleared.
    if (message == WM_NCDESTROY && self) {
        ::RemovePropA(hwnd, "FrbFileDlg");
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        self->m_pfnOldProc = nullptr;
    }
    return old ? ::CallWindowProcA(old, hwnd, message, wParam, lParam)
               : ::DefWindowProcA(hwnd, message, wParam, lParam);
}

// Compares without regard to the path's case. The path's extension is converted to the case of
// pszExt's first letter, so pszExt must be given without a dot and in one case throughout: "a.Zfb"
// matches "zfb" and "ZFB", but never "Zfb". Paths shorter than five characters are refused, five
// being a one-letter name with a three-letter extension.
BOOL IsFileExtension(const char* pszPath, const char* pszExt) {
    if (!pszPath || !pszExt || std::strlen(pszPath) < 5)
        return FALSE;
    const char* dot = std::strrchr(pszPath, '.');
    if (!dot)
        return FALSE;
    const bool upper = std::isupper(static_cast<unsigned char>(pszExt[0])) != 0;
    std::string tail = dot + 1;
    for (char& c : tail)
        c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    return tail == pszExt;
}

// ---- notes and preview of a work file

void FrbWorkFileNotes::fnClear() {
    strTitle.clear();
    strText.clear();
    if (hThumbnail)
        ::GlobalFree(hThumbnail);
    // The notes own the picture block. Clearing the handle lets fnClear be called again without
    // freeing it twice.
    hThumbnail = nullptr;
}

// Carries title, text and picture from the save dialog to the writing of the file. fnSaveNameOK
// fills it and FrbWriteWorkFileNotes uses it up.
FrbWorkFileNotes& FrbNotesForSave() {
    static FrbWorkFileNotes notes;
    return notes;
}

// Stores the picture and description waiting in the shared notes and returns 1 on success. The
// preview fields are set in the caller's header in memory only; this function does not write the
// header itself. The notes are emptied on failure too, so they can't end up in a later file.
int FrbWriteWorkFileNotes(CZCFile& file, tagZCFHEADER& header) {
    FrbWorkFileNotes& notes = FrbNotesForSave();
    int ok = 1;
    if (notes.hThumbnail) {
        const auto* dib = static_cast<const BITMAPINFOHEADER*>(::GlobalLock(notes.hThumbnail));
        const size_t size = FrbLibraryDibSize(dib);
        unsigned stored = 0;
        int compressed = 0;
        // The size worked out from the picture's own header must fit in the memory block, or
        // saving would read past its end.
        if (size && size <= ::GlobalSize(notes.hThumbnail) &&
            file.fnSavePreviewImage(dib, static_cast<unsigned>(size), &stored, &compressed)) {
            header.bPreview = 1;
            header.nPreviewWidth = dib->biWidth;
            header.nPreviewHeight = dib->biHeight;
            header.bPreviewCompressed = compressed;
            header.nPreviewStored = static_cast<int32_t>(stored);
        } else {
            ok = 0;
        }
        ::GlobalUnlock(notes.hThumbnail);
    }
    if (ok && (!notes.strTitle.empty() || !notes.strText.empty())) {
        // The description is stored as a title of 260 and a text of 1024 bytes.
        auto* title = static_cast<unsigned char*>(std::calloc(260, 1));
        auto* text = static_cast<unsigned char*>(std::calloc(1024, 1));
        if (title && text) {
            // The buffers start zeroed and at most 259 and 1023 bytes are copied, so both strings
            // stay terminated.
            std::memcpy(title, notes.strTitle.c_str(), std::min<size_t>(notes.strTitle.size(), 259));
            std::memcpy(text, notes.strText.c_str(), std::min<size_t>(notes.strText.size(), 1023));
            ok = file.fnSaveDescription(title, 260, text, 1024);
        } else {
            std::free(title);
            std::free(text);
            c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, 2);
            ok = 0;
        }
    }
    notes.fnClear();
    return ok;
}

// Returns a new block holding the preview, or null if the file has none or its data don't agree.
// The caller owns the block. The header values come from the file, so they are checked before they
// determine an allocation.
HGLOBAL FrbLoadWorkFilePreview(CZCFile& file, const tagZCFHEADER& h) {
    if (!h.bPreview)
        return nullptr;
    const int w = h.nPreviewWidth, height = h.nPreviewHeight, bits = h.wBits;
    if (w < 1 || w > 2048 || height < 1 || height > 2048 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return nullptr;
    // Header, palette and rows: a preview of 160 x 120 at 8 bits needs 40 + 1024 + 160 * 120 =
    // 20264 bytes. There is no palette at 24 bits.
    const size_t size =
        40 + (bits <= 8 ? size_t{4} << bits : 0) + RowBytes(w, bits) * static_cast<size_t>(height);
    // Going through an unsigned type turns a negative stored size into a huge one, which the next
    // test refuses.
    const auto stored = static_cast<size_t>(static_cast<uint32_t>(h.nPreviewStored));
    // A raw picture is stored as it is; a packed one is never far larger.
    if (h.bPreviewCompressed ? stored > size + size / 8 + 4096 : stored != size)
        return nullptr;
    HGLOBAL block = ::GlobalAlloc(GHND, size);
    if (!block)
        return nullptr;
    auto* dib = static_cast<BITMAPINFOHEADER*>(::GlobalLock(block));
    // The loaded bitmap header is compared with the values the block was sized from. Otherwise
    // later users of the picture could read beyond the block.
    const bool ok = file.fnLoadPreviewImage(dib, static_cast<unsigned>(size), static_cast<unsigned>(stored),
                                            h.bPreviewCompressed) &&
                    dib->biSize == 40 && dib->biWidth == w && dib->biHeight == height &&
                    dib->biBitCount == bits && FrbLibraryDibSize(dib) <= size;
    ::GlobalUnlock(block);
    if (!ok) {
        ::GlobalFree(block);
        return nullptr;
    }
    return block;
}

// ---- the work-file dialog

IMPLEMENT_DYNAMIC(CWorkFileDlg, CFrbFileDlg)

CWorkFileDlg::CWorkFileDlg(BOOL bOpenMode, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                           LPCSTR lpszFilter, CWnd* pParent, CFrbDoc* pDoc)
    : CFrbFileDlg(bOpenMode, lpszDefExt, lpszFileName, dwFlags | OFN_EXPLORER, lpszFilter, pParent),
      m_bOpenMode(bOpenMode), m_pDoc(pDoc) {
    // The dialog template, its help page and the mode go together: 323 opens, 326 saves.
    const UINT id = bOpenMode ? 323 : 326;
    SetTemplate(id, id);
    m_nHelpId = id;
    m_ofn.Flags &= ~static_cast<DWORD>(OFN_ENABLESIZING);
    m_ofn.hInstance = Get_FBRC_InstanceHandle();
    m_ofn.nFilterIndex = 1;
}

// Frees the picture only if it is still held here; fnSaveNameOK sets the handle to null when it
// passes the picture to the notes.
CWorkFileDlg::~CWorkFileDlg() {
    delete m_pPreview;
    if (m_hThumbnail)
        ::GlobalFree(m_hThumbnail);
    if (g_pCurrent == this)
        g_pCurrent = nullptr;
}

BOOL CWorkFileDlg::OnInitDialog() {
    CFrbFileDlg::OnInitDialog();
    g_pCurrent = this;
    m_strLastPreviewed.clear();
    m_nFilter = 1;
    // The preview window takes over the place of an item in the template, which differs between
    // the two templates. That item is hidden once its rectangle has been read.
    const int previewAt = m_bOpenMode ? kPlaceholder : kNoPreview;
    RECT rc{};
    HWND place = ::GetDlgItem(m_hWnd, previewAt);
    if (place)
        FrbItemClientRect(m_hWnd, previewAt, &rc);
    m_pPreview = new CFrameDisplay;
    // Without its preview window the dialog can't be used. This object is only the inner part, so
    // the outer window is the one that must be ended.
    if (!place || !m_pPreview->fnCreate(this, 1901, rc.left, rc.top, rc.right, rc.bottom)) {
        FrbShowMessage(m_hWnd, 1001, MB_OK | MB_ICONSTOP);
        ::EndDialog(fnExplorer(), IDCANCEL);
        return FALSE;
    }
    if (m_bOpenMode) {
        // There is no file yet to describe. fnPreview enables these items once a work file can be
        // read.
        for (int id : {int(kRange), int(kInfo), int(kNoPreview), 1881, int(kTitle), 1882, int(kText)})
            ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
        ::SetDlgItemTextA(m_hWnd, kTitle, "");
        ::SetDlgItemTextA(m_hWnd, kText, "");
        m_pPreview->ShowWindow(SW_HIDE);
        ::ShowWindow(place, SW_HIDE);
    } else {
        ::ShowWindow(place, SW_HIDE);
        ::SendDlgItemMessageA(m_hWnd, kTitle, EM_LIMITTEXT, 258, 0);
        ::SendDlgItemMessageA(m_hWnd, kText, EM_LIMITTEXT, 1022, 0);
        if (m_pLibrary) {
            const std::string folder = std::string(GetLibraryFolderName()) + m_pLibrary->szLibraryFolder;
            ::SetDlgItemTextA(m_hWnd, kFolder, folder.c_str());
            ::CheckDlgButton(m_hWnd, kAddToLibrary, m_pLibrary->bSaveToLibrary ? BST_CHECKED : BST_UNCHECKED);
        }
        // Drops notes left by an earlier save, so that cancelling this dialog can't attach them to
        // a file.
        FrbNotesForSave().fnClear();
    }
    return TRUE;
}

void CWorkFileDlg::OnInitDone() {
    HWND explorer = fnExplorer();
    z32MoveWindow(explorer, ::GetParent(explorer), 1);
    // Only the open dialog previews what is typed, so only it needs to watch the name box.
    if (m_bOpenMode)
        fnWatchNameBox();
    m_bUseFileRange = TRUE;
}

// Runs on each change of the name box and previews the file as soon as the name fits one.
// Half-typed names usually fail to open, which fnPreview treats as a normal case without a
// message.
void CWorkFileDlg::fnNameTyped(const std::string& typed) {
    if (g_pCurrent && !g_pCurrent->m_bOpenMode)
        return;
    if (typed.empty()) {
        // Forgetting the last path lets the same name be previewed again when it is typed anew.
        m_strLastPreviewed.clear();
        return;
    }
    m_bUseFileRange = TRUE;
    std::string full = fnFullPath(typed);
    if (full == m_strLastPreviewed)
        return;
    // The path is remembered as typed, before the extension is added, because the comparison above
    // sees the typed form next time. With filter 1, "clip" is then looked up as "clip.zfb" unless
    // a file "clip" exists.
    m_strLastPreviewed = full;
    if (m_nFilter == 1 && !FileExists(full))
        full = WithWorkExtension(full);
    fnPreview(full);
}

std::string CWorkFileDlg::fnTypedPath() const {
    std::string path = static_cast<const char*>(GetPathName());
    // An empty path must be left alone, as WithWorkExtension would turn it into ".zfb".
    if (fnCurrentFilter() == 1 && !FileExists(path) && !path.empty())
        path = WithWorkExtension(path);
    return path;
}

// Handles a selection in the file list. It shares m_strLastPreviewed with fnNameTyped, so a
// selection that also changes the name box doesn't open the same file twice.
void CWorkFileDlg::OnFileNameChange() {
    if (!m_bOpenMode)
        return;
    const std::string path = static_cast<const char*>(GetPathName());
    if (path.size() >= 260) {
        FrbShowMessage(m_hWnd, 24067, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (path != m_strLastPreviewed) {
        m_strLastPreviewed = path;
        m_nFilter = fnCurrentFilter();
        fnPreview(path);
    }
}

// In the open dialog, emptying the name box also reaches fnNameTyped through its EN_CHANGE, which
// forgets the last previewed path.
void CWorkFileDlg::OnFolderChange() {
    ::SetDlgItemTextA(fnExplorer(), edt1, "");
}

// fnNameTyped works with this stored number, while fnTypedPath asks the combo each time.
void CWorkFileDlg::OnTypeChange() {
    m_nFilter = fnCurrentFilter();
}

// Swaps the preview for the button in its place. An enabled button means that the file is readable
// but has no stored picture; clicking it runs fnShowFirstFrame.
void CWorkFileDlg::fnNoPreview(BOOL bEnableButton) {
    if (m_pPreview) {
        m_pPreview->fnSetDIB(nullptr);
        m_pPreview->ShowWindow(SW_HIDE);
    }
    HWND button = ::GetDlgItem(m_hWnd, kNoPreview);
    ::ShowWindow(button, SW_SHOW);
    ::EnableWindow(button, bEnableButton);
}

// The display takes over the block and frees it, so callers must pass one they no longer need.
void CWorkFileDlg::fnShowPreview(HGLOBAL hDib) {
    ::ShowWindow(::GetDlgItem(m_hWnd, kNoPreview), SW_HIDE);
    m_pPreview->fnSetDIB(hDib);
    m_pPreview->ShowWindow(SW_SHOW);
    m_pPreview->Invalidate();
}

// Fills the dialog from a work file: its preview picture, title and text. A name with wildcards is
// a filter, not a file, and changes nothing. All other paths leave the items enabled or disabled
// to match what was found, and the file closed.
void CWorkFileDlg::fnPreview(const std::string& path) {
    if (path.empty() || path.find_first_of("*?") != std::string::npos)
        return;
    CZCFile file;
    tagZCFHEADER header{};
    if (!file.fnOpenZCFile(path.c_str(), 1) || !file.fnLoadHeader(&header, sizeof header)) {
        file.fnCloseZCFile(0);
        for (int id : {int(kRange), int(kInfo), 1881, int(kTitle), 1882, int(kText)})
            ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
        ::SetDlgItemTextA(m_hWnd, kTitle, "");
        ::SetDlgItemTextA(m_hWnd, kText, "");
        fnNoPreview(FALSE);
        // Failing to open is expected while a name is being typed, so the recorded error is
        // dropped and can't surface with a later message.
        c32ResetDLLErrInfo();
        return;
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, kRange), TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, kInfo), TRUE);
    if (HGLOBAL dib = FrbLoadWorkFilePreview(file, header))
        fnShowPreview(dib);
    else
        fnNoPreview(TRUE);
    // Each buffer has one byte more than is loaded, and that byte is set to zero afterwards, so a
    // stored string that fills its whole field is still terminated.
    unsigned char title[261] = {0}, text[1025] = {0};
    const BOOL described = file.fnLoadDescription(title, 260, text, 1024);
    title[260] = text[1024] = 0;
    ::SetDlgItemTextA(m_hWnd, kTitle, described ? reinterpret_cast<char*>(title) : "");
    ::SetDlgItemTextA(m_hWnd, kText, described ? reinterpret_cast<char*>(text) : "");
    for (int id : {1881, int(kTitle), 1882, int(kText)})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), described);
    file.fnCloseZCFile(0);
    c32ResetDLLErrInfo();
    // A range chosen for the previous file doesn't apply to this one. SendMessage returns only
    // after WindowProc has reset it.
    SendMessage(kResetRange, 0, 0);
}

// Makes sure the video the work file is based on can be found. If the first search fails, its
// error is dropped and relinking is tried with the dialog as parent. A final failure has already
// been shown to the user when this returns FALSE, so callers simply stop.
BOOL CWorkFileDlg::fnLocateBase(const std::string& path) {
    CZCFile file;
    file.m_pRelinkParent = fnExplorer();
    BOOL ok = file.fnOpenZCFile(path.c_str(), 1);
    if (ok && !file.fnFindBaseVideo(path.c_str(), nullptr)) {
        c32ResetDLLErrInfo();
        ok = file.fnRelinkBaseVideo(path.c_str(), 1, fnExplorer()) != 0;
    }
    file.fnCloseZCFile(0);
    if (!ok)
        zlShowErrMessage(fnExplorer());
    return ok;
}

// Lets the user choose which frames of the work file to use. The base video is located first,
// since the dialog works on that video and not on the work file. A range is stored only on OK.
void CWorkFileDlg::fnChooseRange() {
    const std::string path = fnTypedPath();
    if (!fnLocateBase(path))
        return;
    CZCFile file;
    tagZCFHEADER header{};
    if (!file.fnOpenZCFile(path.c_str(), 1) || !file.fnLoadHeader(&header, sizeof header) ||
        !file.fnFindBaseVideo(path.c_str(), nullptr)) {
        file.fnCloseZCFile(0);
        zlShowErrMessage(fnExplorer());
        return;
    }
    // The base information is copied because the file is closed before the range dialog runs.
    tagZCFBVINFO base = file.BVInfo();
    // The base is read for the check (its size and frame count).
    if (!file.fnCheckBVInfo(&base, nullptr))
        ::MessageBeep(MB_ICONEXCLAMATION);
    file.fnCloseZCFile(0);
    c32ResetDLLErrInfo();
    // A header with no frames still gives the valid range 1..1, which the clamping below depends
    // on.
    const int frames = std::max(1, header.nFrames);
    CVideoRangeDlg dialog(this);
    dialog.m_strTitle = FrbString(26011);
    dialog.m_strPath = base.szPath;
    dialog.m_nFirst = 1;
    dialog.m_nLast = frames;
    // The rate is a fraction, so 30000 / 1001 gives 29.97; a zero denominator falls back to 30.
    dialog.m_dRate = header.wRateDen ? double(header.wRateNum) / double(header.wRateDen) : 30.0;
    if (m_bUseFileRange) {
        dialog.m_nIn = header.nFirstFrame;
        dialog.m_nOut = header.nLastFrame;
    } else {
        // A range forgotten by a preview of another file is the whole file.
        dialog.m_nIn = std::max(1, m_nRangeFirst);
        dialog.m_nOut = m_nRangeLast < 1 ? frames : std::min(m_nRangeLast, frames);
    }
    // The first frame is clamped before the last, because it is the last one's lower limit. With
    // 100 frames, a stored range of 50..20 becomes 50..50.
    dialog.m_nIn = std::clamp(dialog.m_nIn, 1, frames);
    dialog.m_nOut = std::clamp(dialog.m_nOut, dialog.m_nIn, frames);
    if (dialog.DoModal() == IDOK) {
        m_nRangeFirst = dialog.m_nIn;
        m_nRangeLast = dialog.m_nOut;
        // From now on the range chosen here is offered again, until a name is typed and the file's
        // own range applies once more.
        m_bUseFileRange = FALSE;
    }
}

void CWorkFileDlg::fnShowInfo() {
    const std::string path = fnTypedPath();
    if (fnLocateBase(path) && !zcfShowFileInfoEx(path.c_str(), 1))
        zlShowErrMessage(fnExplorer());
}

// Shows the first frame of a work file that has no stored preview. Each step runs only if the one
// before succeeded, and each begun step is ended, whether or not a frame was read.
void CWorkFileDlg::fnShowFirstFrame() {
    const std::string path = fnTypedPath();
    if (!fnLocateBase(path))
        return;
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::strncpy(info.szFileName, path.c_str(), sizeof info.szFileName - 1);
    HGLOBAL copy = nullptr;
    if (zcfFillFileInfo(&info)) {
        if (zcfReadVideoBegin(&info, 1, nullptr, 0)) {
            LPBITMAPINFOHEADER frame = nullptr;
            if (zcfReadVideo(&info, 0, &frame) && frame) {
                // The frame is copied before the reading ends, and the copy is what the display
                // receives. A copy that is still null below covers failure at any of the steps.
                copy = FrbCopyLibraryDib(frame);
                if (!copy)
                    c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, 4);
            }
            zcfReadVideoEnd(&info);
        }
        zcfFreeFileInfo(&info);
    }
    if (copy)
        fnShowPreview(copy);
    else
        zlShowErrMessage(fnExplorer());
}

// Lets the user pick a frame of the document as the file's picture. Three blocks are involved: the
// dialog's, freed at the end; m_hThumbnail, kept for saving; and a copy that the display frees.
void CWorkFileDlg::fnPickPicture() {
    if (!m_pDoc)
        return;
    CPlayVideoDlg dialog(this);
    dialog.m_pDoc = m_pDoc;
    if (dialog.DoModal() != IDOK || !dialog.m_hThumbnail)
        return;
    const SIZE_T size = ::GlobalSize(dialog.m_hThumbnail);
    // An existing block is reused if it is large enough and replaced only if it is too small.
    if (!m_hThumbnail || ::GlobalSize(m_hThumbnail) < size) {
        if (m_hThumbnail)
            ::GlobalFree(m_hThumbnail);
        m_hThumbnail = ::GlobalAlloc(GPTR, size);
    }
    if (m_hThumbnail) {
        std::memcpy(::GlobalLock(m_hThumbnail), ::GlobalLock(dialog.m_hThumbnail), size);
        ::GlobalUnlock(dialog.m_hThumbnail);
        ::GlobalUnlock(m_hThumbnail);
        // The display gets a copy of its own to free.
        HGLOBAL shown = ::GlobalAlloc(GHND, size);
        if (shown) {
            std::memcpy(::GlobalLock(shown), ::GlobalLock(m_hThumbnail), size);
            ::GlobalUnlock(shown);
            ::GlobalUnlock(m_hThumbnail);
            fnShowPreview(shown);
        }
    }
    ::GlobalFree(dialog.m_hThumbnail);
    dialog.m_hThumbnail = nullptr;
}

void CWorkFileDlg::fnPickLibrary() {
    if (!m_pLibrary)
        return;
    m_pLibrary->pThumbSource =
        m_hThumbnail ? static_cast<const BITMAPINFOHEADER*>(::GlobalLock(m_hThumbnail)) : nullptr;
    if (!m_pLibrary->szName[0])
        std::strcpy(m_pLibrary->szName, "&f");
    // The description travels through a shared buffer: the text box goes in before the callback,
    // and whatever the callback leaves there goes back into the box.
    char* description = FrbLibraryDescription();
    if (!description) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, 4);
        zlShowErrMessage(fnExplorer());
        return;
    }
    const std::string text = ItemText(m_hWnd, kText, FRB_LIBRARY_DESCRIPTION_SIZE - 1);
    std::strncpy(description, text.c_str(), FRB_LIBRARY_DESCRIPTION_SIZE - 1);
    description[FRB_LIBRARY_DESCRIPTION_SIZE - 1] = 0;
    // Set to 1 to have a folder picked, while fnSaveNameOK passes 0 to the same callback. The
    // callback may clear the flag, and the box is then not checked.
    m_pLibrary->bPickFolder = 1;
    if (m_pLibrary->pfnCallback)
        m_pLibrary->pfnCallback(m_pLibrary, 0, m_pLibrary);
    if (m_pLibrary->bPickFolder)
        ::CheckDlgButton(m_hWnd, kAddToLibrary, BST_CHECKED);
    const std::string folder = std::string(GetLibraryFolderName()) + m_pLibrary->szLibraryFolder;
    ::SetDlgItemTextA(m_hWnd, kFolder, folder.c_str());
    ::SetDlgItemTextA(m_hWnd, kText, description);
    if (m_hThumbnail)
        ::GlobalUnlock(m_hThumbnail);
}

// The range, info and first-frame buttons act only in the open dialog; in the save dialog their
// clicks are swallowed. Other commands, such as browse and help, go to the base class.
BOOL CWorkFileDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kRange:
            if (m_bOpenMode)
                fnChooseRange();
            return TRUE;
        case kInfo:
            if (m_bOpenMode)
                fnShowInfo();
            return TRUE;
        case kNoPreview:
            if (m_bOpenMode)
                fnShowFirstFrame();
            return TRUE;
        case kPicture:
            fnPickPicture();
            return TRUE;
        case kLibrary:
            fnPickLibrary();
            return TRUE;
        default:
            break;
        }
    }
    return CFrbFileDlg::OnCommand(wParam, lParam);
}

LRESULT CWorkFileDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kResetRange) {
        // 1 and -1 stand for the whole file: fnChooseRange replaces a last frame below 1 with the
        // number of frames.
        m_nRangeFirst = 1;
        m_nRangeLast = -1;
        return 0;
    }
    return CFrbFileDlg::WindowProc(message, wParam, lParam);
}

BOOL CWorkFileDlg::OnFileNameOK() {
    return m_bOpenMode ? fnOpenNameOK() : fnSaveNameOK();
}

// TRUE keeps the dialog open.
BOOL CWorkFileDlg::fnOpenNameOK() {
    std::string path = static_cast<const char*>(GetPathName());
    std::string name = static_cast<const char*>(GetFileName());
    // Path and name both get the extension, so fnTakeResultPath checks the lengths that will
    // really be used.
    if (fnCurrentFilter() == 1 && !FileExists(path)) {
        path = WithWorkExtension(path);
        name = WithWorkExtension(name);
    }
    if (!fnTakeResultPath(path, name))
        return TRUE;
    CZCFile file;
    // Opening the file is the test that it is a work file; it is closed again at once. On failure
    // the library's error is dropped because the message below takes its place.
    if (file.fnOpenZCFile(path.c_str(), 1)) {
        file.fnCloseZCFile(0);
        return FALSE;
    }
    c32ResetDLLErrInfo();
    FrbShowMessage(fnExplorer(), 24054, MB_OK | MB_ICONEXCLAMATION, path.c_str());
    return TRUE;
}

// Checks the target, then gathers what is to be saved with the file. TRUE keeps the dialog open,
// and until the last check has passed neither the notes nor the library request is touched.
BOOL CWorkFileDlg::fnSaveNameOK() {
    std::string path = static_cast<const char*>(GetPathName());
    std::string name = static_cast<const char*>(GetFileName());
    if (fnCurrentFilter() == 1) {
        path = WithWorkExtension(path);
        name = WithWorkExtension(name);
    }
    if (!fnTakeResultPath(path, name))
        return TRUE;
    const std::string own = m_pDoc ? static_cast<const char*>(m_pDoc->GetPathName()) : "";
    // Saving a document over its own file needs no question. For any other path the user must
    // agree to replace an existing file, and the target must not be open as another work-file
    // document.
    if (path != own) {
        if (FileExists(path) &&
            FrbShowMessage(fnExplorer(), 26203, MB_YESNO | MB_ICONEXCLAMATION, path.c_str()) != IDYES)
            return TRUE;
        for (CDocIterator it; CDocument* d = it.fnGetNext();) {
            auto* other = dynamic_cast<CFrbDoc*>(d);
            if (other && other != m_pDoc && other->m_bWorkFile &&
                path == static_cast<const char*>(d->GetPathName())) {
                FrbShowMessage(fnExplorer(), 24050, MB_OK | MB_ICONEXCLAMATION, path.c_str());
                return TRUE;
            }
        }
    }
    FrbWorkFileNotes& notes = FrbNotesForSave();
    notes.fnClear();
    notes.strTitle = ItemText(m_hWnd, kTitle, 259);
    notes.strText = ItemText(m_hWnd, kText, 1023);
    if (m_hThumbnail) {
        // The picture changes owner: the notes free it from now on, so the dialog must forget it
        // or its destructor would free it a second time.
        notes.hThumbnail = m_hThumbnail;
        m_hThumbnail = nullptr;
    }
    if (m_pLibrary) {
        m_pLibrary->bAddOnSave = ::IsDlgButtonChecked(m_hWnd, kAddToLibrary) == BST_CHECKED ? 1 : 0;
        if (m_pLibrary->bAddOnSave) {
            m_pLibrary->bPickFolder = 0;
            // The callback reads the picture directly from the locked block. The pointer holds
            // only for the length of the call and is cleared after the unlock.
            m_pLibrary->pThumbSource =
                notes.hThumbnail ? static_cast<const BITMAPINFOHEADER*>(::GlobalLock(notes.hThumbnail))
                                 : nullptr;
            // An entry without a name takes that of the file: "clip.zfb" is listed as "clip".
            if (!m_pLibrary->szName[0]) {
                const std::string stem = kn::PathStem(path);
                std::strncpy(m_pLibrary->szName, stem.c_str(), sizeof m_pLibrary->szName - 1);
            }
            if (m_pLibrary->pfnCallback)
                m_pLibrary->pfnCallback(m_pLibrary, 0, m_pLibrary);
            if (notes.hThumbnail)
                ::GlobalUnlock(notes.hThumbnail);
            m_pLibrary->pThumbSource = nullptr;
        }
        // Keeps the state of the check box, which OnInitDialog shows the next time the dialog
        // opens with this library request.
        m_pLibrary->bSaveToLibrary = m_pLibrary->bAddOnSave;
    }
    return FALSE;
}
