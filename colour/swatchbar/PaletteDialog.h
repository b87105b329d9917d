#pragma once
// The save dialog of palette files.

#include "platform/mfc/AfxDlgs.h"

// Longest name the save dialog hands back, terminator included.
constexpr int SWATCHBAR_SAVENAME = 512;

// The file dialog for saving a palette: a name without extension gets the
// first filter's extension (".PAL"); an existing file is replaced only when
// the user says so; a name that does not fit SWATCHBAR_SAVENAME is refused.
// Either refusal keeps the dialog open.
class KN_EXPORT CColorPalDialog : public CFileDialog {
    DECLARE_DYNAMIC(CColorPalDialog)
public:
    CColorPalDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                    LPCSTR lpszFilter, CWnd* pParentWnd);
    // The name chosen, with its extension.
    const CString& fnGetResult() const { return m_strResult; }

protected:
    BOOL OnFileNameOK() override;
    CString m_strResult;
};

// Asks for the name to save a palette under: a movable block of
// SWATCHBAR_SAVENAME bytes holding it, or null (cancelled, or error 1001
// recorded at place 22 or 23).
KN_EXTERN_C HGLOBAL gfnGetPaletteSaveName(HWND hParent, int nReserved, UINT nFilterId, UINT nTitleId);
