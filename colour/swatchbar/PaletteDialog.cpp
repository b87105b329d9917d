/*
 * Lets the user choose a file name for a palette and hands it back in a movable global block.
 * gfnGetPaletteSaveName loads the title and filter, runs the dialog modally and copies the
 * accepted name into the block. OnFileNameOK does its checks while the dialog is still open, so
 * m_strResult is to be read after DoModal has returned IDOK.
 */
#include "colour/swatchbar/PaletteDialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "colour/swatchbar/PaletteFile.h"
#include "colour/swatchbar/SwatchIds.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"

IMPLEMENT_DYNAMIC(CColorPalDialog, CFileDialog)

namespace {

// The module is looked up by the address of a function in it, so LoadStringA reads this module's
// resources and not those of the program's executable.
HINSTANCE Self() {
    return kn::ModuleFromAddress(reinterpret_cast<const void*>(&Self));
}

std::string LoadText(UINT id) {
    char text[SWATCHBAR_SAVENAME] = {0};
    LoadStringA(Self(), id, text, sizeof text);
    return text;
}

} // namespace

CColorPalDialog::CColorPalDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                                 LPCSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd) {}

BOOL CColorPalDialog::OnFileNameOK() {
    std::string name = static_cast<LPCSTR>(GetPathName());
    const std::string ext = static_cast<LPCSTR>(GetFileExt());
    if (ext.empty()) {
        // The pattern of the first filter without its asterisk.
        const char* pattern = m_ofn.lpstrFilter ? m_ofn.lpstrFilter + std::strlen(m_ofn.lpstrFilter) + 1 : "";
        // lpstrFilter holds a description and a pattern, each ended by a null, so the pattern
        // starts one past the first null. With "Palette\0*.PAL\0" the search finds ".PAL", and
        // "sky" becomes "sky.PAL".
        const char* dot = std::strchr(pattern, '.');
        name += dot ? dot : "";
    }
    // The longest name that passes has 511 characters, as the terminator takes the last byte of
    // the block.
    if (name.size() >= static_cast<size_t>(SWATCHBAR_SAVENAME)) {
        zlShowMessageText(m_hWnd, MB_OK | MB_ICONEXCLAMATION, "The file name is too long.");
        return TRUE;
    }
    if (zfIsFileExist(name.c_str())) {
        const std::string format = LoadText(IDS_SWATCH_REPLACE);
        char shown[260];
        // The question shows at most 259 characters of the name; m_strResult still gets all of it.
        std::snprintf(shown, sizeof shown, "%s", name.c_str());
        char question[SWATCHBAR_SAVENAME + 260];
        std::snprintf(question, sizeof question, format.c_str(), shown);
        if (zlShowMessageText(m_hWnd, 0x34, question) == IDNO)
            return TRUE;
    }
    m_strResult = name.c_str();
    return FALSE;
}

HGLOBAL gfnGetPaletteSaveName(HWND hParent, int, UINT nFilterId, UINT nTitleId) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SWATCHBAR_SAVENAME);
    if (!block) {
        c32SetDLLErrInfo(nullptr, 1001, 2, SWATCHBAR_MODULE, 1, 22);
        return nullptr;
    }
    std::string title = LoadText(nTitleId);
    std::string filter = LoadText(nFilterId);
    // The filter's last character separates its parts.
    if (!filter.empty()) {
        // With '|' as the last character, "Palette|*.PAL|" becomes "Palette\0*.PAL\0". The
        // string's own terminator then supplies the second null that ends the list.
        const char separator = filter.back();
        for (char& c : filter)
            if (c == separator)
                c = '\0';
    }
    char* out = static_cast<char*>(GlobalLock(block));
    if (!out) {
        c32SetDLLErrInfo(nullptr, 1001, 2, SWATCHBAR_MODULE, 1, 23);
        GlobalFree(block);
        return nullptr;
    }
    CColorPalDialog dialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, nullptr,
                           CWnd::FromHandle(hParent));
    // Both pointers lead into local strings, which have to live until DoModal has returned.
    dialog.m_ofn.lpstrFilter = filter.c_str();
    dialog.m_ofn.lpstrTitle = title.c_str();
    bool ok = false;
    if (dialog.DoModal() == IDOK) {
        const CString& name = dialog.fnGetResult();
        if (name.GetLength() > 0 && name.GetLength() < SWATCHBAR_SAVENAME) {
            std::memcpy(out, static_cast<LPCSTR>(name), name.GetLength() + 1);
            ok = true;
        }
    } else {
        CommDlgExtendedError();
    }
    // Unlocked before either way out, so the caller receives an unlocked block and has to free it.
    GlobalUnlock(block);
    if (!ok) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}
