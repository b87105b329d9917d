#pragma once
// The package folder dialog (330): the file dialog's folder lists, a folder
// edit, copy or move, and what the package takes: the full path of every
// file, the bytes they need and the bytes free in the folder. OK on another
// folder goes there (making it when asked); OK on the current folder checks
// the space and that files can be written there, then closes as done.

#include <functional>
#include <string>

#include "paintapp/dialogs/WorkFileDlg.h"

// A byte count as the dialog shows it: bytes below 101377, else whole
// kilobytes, in groups of three digits with the system's thousands
// separator (win.ini [intl] sThousand, "," by default).
std::string FrbPackageSizeText(unsigned long long nBytes);
// The free bytes of a folder, -1 when unknown; tests put their own here.
std::function<long long(const std::string&)>& FrbPackageFreeSpaceHook();

class CFilePackageDlg : public CFrbFileDlg {
    DECLARE_DYNAMIC(CFilePackageDlg)
public:
    explicit CFilePackageDlg(CWnd* pParent = nullptr);

    std::string m_strFolder;
    int m_bDone = 0;
    int m_nMode = 1; // 1 copy, 0 move
    unsigned long long m_nNeeded = 0;
    long long m_nFree = 0; // -1 unknown
    std::string m_strWorkPath;
    // The base the document uses, when it has one (set by the caller).
    std::string m_strBasePath;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnLBSelChangedNotify(UINT nIDBox, UINT iCurSel, UINT nCode) override;

private:
    std::string m_strTitle;
    void fnShowFolder();
    void fnShowFree();
    BOOL fnMoveTo(const std::string& path);
};
