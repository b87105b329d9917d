// The open dialog of the vector import: the metafile formats in one filter
// list, the file type chosen last offered first, and the chosen file's
// format found from its extension.

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Window.h"
#include "vector/objects/import/ImportInternal.h"
#include "vector/objects/import/MetafileImport.h"

namespace {

// The 0-based file type last chosen; -1 before the first choice.
int g_rememberedType = -1;

} // namespace

IMPLEMENT_DYNAMIC(CzOpenVectorFileDlg, CFileDialog)

CzOpenVectorFileDlg::CzOpenVectorFileDlg(const CString& filter, CWnd* pParentWnd)
    : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, nullptr,
                  pParentWnd) {
    // Cleared only after the base constructor has filled m_ofn, so a sizing bit set there is taken
    // out again.
    m_ofn.Flags &= ~static_cast<DWORD>(OFN_ENABLESIZING);
    // The filter's pairs are already separated by NULs.
    m_strFilter = filter;
    // The pointer goes into m_strFilter's own buffer, so that member must stay unchanged until
    // DoModal has returned.
    m_ofn.lpstrFilter = m_strFilter.IsEmpty() ? nullptr : m_strFilter.GetString();
}

HWND CzOpenVectorFileDlg::DialogWindow() const {
    // The object is the child of an Explorer-style dialog.
    HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    return parent ? parent : m_hWnd;
}

// CB_GETCURSEL counts from 0 and g_rememberedType keeps that base, while nFilterIndex counts from
// 1. The choice is kept even when the user then cancels. A combo without a selection gives -1,
// which reads as no choice yet.
void CzOpenVectorFileDlg::OnTypeChange() {
    HWND types = ::GetDlgItem(DialogWindow(), cmb1);
    if (types)
        g_rememberedType = static_cast<int>(::SendMessageA(types, CB_GETCURSEL, 0, 0));
}

void CzOpenVectorFileDlg::BeginModalState() {
    ::EnableWindow(DialogWindow(), FALSE);
}

void CzOpenVectorFileDlg::EndModalState() {
    ::EnableWindow(DialogWindow(), TRUE);
}

int zfnShowOpenVectorFileDlg(CzVectorFileData* pData, CWnd* pParent) {
    const std::vector<ImportFormat>* formats = zfnImportFormats();
    if (!pData || !formats)
        return -1;
    const int n = static_cast<int>(formats->size());
    CzOpenVectorFileDlg dlg(zfnGetVectorFileFilter(), pParent);
    if (g_rememberedType < 0) {
        dlg.m_ofn.nFilterIndex = 1;
    } else {
        // The filter has n + 2 entries: the combined one, the n formats and the enhanced
        // metafiles. With n = 1 the remembered values run from 0 to 2, so a 3 is brought back to 2
        // and offered as index 3.
        if (g_rememberedType + 1 > n + 2)
            g_rememberedType = n + 1;
        dlg.m_ofn.nFilterIndex = static_cast<DWORD>(g_rememberedType + 1);
    }
    INT_PTR result = dlg.DoModal();
    if (result != IDOK)
        return static_cast<int>(result);

    const CString path = dlg.GetPathName();
    const std::string emf = LoadImportString(IDS_IMPORT_EMFEXT);
    // Fills the request when a library format or the metafile extension matches, ignoring case;
    // without a match pData stays untouched.
    auto claim = [&](const std::string& ext) {
        for (const ImportFormat& f : *formats)
            if (_stricmp(ext.c_str(), f.ShortName().c_str()) == 0) {
                pData->fileName = path;
                pData->formatName = f.ShortName().c_str();
                pData->formatNo = f.index;
                return true;
            }
        if (_stricmp(ext.c_str(), emf.c_str()) == 0) {
            pData->fileName = path;
            pData->formatName = emf.c_str();
            pData->formatNo = ZVX_FORMAT_EMF;
            return true;
        }
        return false;
    };
    std::string full(path.GetString(), static_cast<size_t>(path.GetLength()));
    // The last three characters of the path are a second try when the reported extension matches
    // nothing; a path shorter than three is compared whole.
    if (claim(std::string(dlg.GetFileExt())) || claim(full.size() >= 3 ? full.substr(full.size() - 3) : full))
        return 1;
    c32SetDLLErrInfo(nullptr, 4005, 2, 19306, 4, 1);
    return -1;
}
