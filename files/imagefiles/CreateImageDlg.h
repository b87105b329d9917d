#pragma once
// The "Create Image File" dialog: the save dialog with a panel of its own
// (template 3320) for the depth, resolution and size of the file, its alpha
// channel and an entry in the production library.

#include <string>
#include <vector>

#include "files/imagefiles/CreateImageIds.h"
#include "files/imagefiles/ImageFiles.h"
#include "platform/mfc/AfxDlgs.h"

class CZItem;

// The explorer dialog around the panel: commands its own procedure leaves
// unanswered go on to the panel.
class CCreateImgParentWnd : public CWnd {
public:
    HWND m_hPanel = nullptr;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CFileCreateImgDlg : public CFileDialog {
    DECLARE_DYNAMIC(CFileCreateImgDlg)
public:
    CFileCreateImgDlg(HGLOBAL hData, LPIMGHOST pHost, CWnd* pParentWnd);
    ~CFileCreateImgDlg() override;

    // Format numbers by filter index (entry 0 is filter index 1).
    std::vector<int> m_formats;
    int m_nWidth = 0, m_nHeight = 0, m_nResolution = 0;
    int m_nBits = 24;
    BOOL m_bSizeChanged = FALSE;
    HGLOBAL m_hData = nullptr;
    LPIMGHOST m_pHost = nullptr;
    IMGHOSTPROC m_pfnCallback = nullptr;
    BOOL m_bSaveToLibrary = FALSE;
    CString m_strItemName;
    CString m_strTitle;
    // The confirmed path, with the format's extension.
    CString m_strPath;
    // The format of the current filter (0 when the list could not be made).
    int m_nFormat = 0;

    // Prepares the production-library item: asking for the folder (the
    // Library button) or silently (OK). 1, or 0 when no item could be made.
    int PrepareLibraryItem(BOOL bAsk);

protected:
    BOOL OnInitDialog() override;
    void OnInitDone() override;
    BOOL OnFileNameOK() override;
    void OnFileNameChange() override;
    void OnTypeChange() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Takes the library box's state as the panel goes, OK or Cancel.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HWND Explorer() const;
    void FillDataTypes();
    void UpdateButtons();
    void ShowFolder();
    void OnOptions();
    void OnBrowse();
    void OnLibrary();
    CCreateImgParentWnd m_parent;
};

namespace imgfiles {
// Buffer kind of a depth: 8 indexed, 16 5-5-5, 24 RGB.
int KindOf(int bits);
// The backup of a file written over: the extension of its name replaced by
// "$#$", or ".$#$" added when the name has none (dots in folder names do
// not count).
std::string BackupPath(const std::string& path);
// True for an existing plain file.
bool FileExists(const std::string& path);
// Hands the prepared item to the production library under the host
// record's folder: its file name becomes the path, "&f" or no name becomes
// the file's name. 1 when the library took it; the item is gone either way.
KN_EXPORT int AddFileToLibrary(LPIMGHOST pHost, const std::string& path);
// Deletes an item still prepared.
KN_EXPORT void DeleteItem(LPIMGHOST pHost);
// Forgets the last chosen filter and data-type position (for tests).
KN_EXPORT void ResetChoices();
} // namespace imgfiles
