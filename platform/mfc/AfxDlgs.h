#pragma once
// The class library's common dialogs: files, fonts and the modeless find
// dialog, over the window layer's dialogs. Each object becomes the dialog's
// window when the dialog starts (for the Explorer-style file dialog, the
// child made from the program's template; its parent is the dialog
// itself), so its message map and virtuals see the dialog's messages.

#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"
#include "platform/user/CommonDialogs.h"

class KN_EXPORT CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd* pParentWnd);

protected:
    // OK takes the members (UpdateData) and leaves the rest to the dialog;
    // Cancel leaves it all to the dialog.
    void OnOK() override;
    void OnCancel() override;
    // Makes the next common dialog started on this thread this object's.
    void AttachNextDialog();
    void DetachNextDialog();
};

// The hook the class library's common dialogs run with.
KN_EXPORT UINT_PTR CALLBACK AfxCommDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

class KN_EXPORT CFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // The filter's pairs are separated by '|' and end with "||".
    CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                CWnd* pParentWnd = nullptr);

    OPENFILENAME m_ofn;

    // IDOK when a name was chosen, IDCANCEL otherwise.
    INT_PTR DoModal() override;

    // While an Explorer-style dialog is open these ask it; afterwards they
    // read the answer.
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    // The names of a multiple selection, each with its folder.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

    // The template of the old-style dialog or of the Explorer-style child.
    void SetTemplate(UINT nWin3ID, UINT nWin4ID);
    void SetTemplate(LPCSTR lpWin3ID, LPCSTR lpWin4ID);

    // Explorer style, while the dialog is open.
    CString GetFolderPath() const;
    void SetControlText(int nID, LPCSTR lpsz);
    void HideControl(int nID);
    void SetDefExt(LPCSTR lpsz);

protected:
    // TRUE keeps the dialog open.
    virtual BOOL OnFileNameOK();
    // Old style: a selection changed in list or combo nIDBox.
    virtual void OnLBSelChangedNotify(UINT nIDBox, UINT iCurSel, UINT nCode);
    // Explorer style.
    virtual void OnInitDone();
    virtual void OnFileNameChange();
    virtual void OnFolderChange();
    virtual void OnTypeChange();
    virtual UINT OnShareViolation(LPCSTR lpszPathName);

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnOK() override;
    void OnCancel() override;

    BOOL m_bOpenFileDialog;
    CString m_strFilter;
    char m_szFileTitle[64] = {};
    char m_szFileName[MAX_PATH] = {};
    OPENFILENAME* m_pofnTemp = nullptr;

    friend UINT_PTR CALLBACK AfxCommDlgProc(HWND, UINT, WPARAM, LPARAM);

private:
    CString AskParent(UINT message) const;
};

class KN_EXPORT CFontDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFontDialog)
public:
    // With lplfInitial the dialog starts from it and writes the choice
    // back into it.
    explicit CFontDialog(LPLOGFONT lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);

    CHOOSEFONT m_cf;
    LOGFONT m_lf;

    INT_PTR DoModal() override;

    // The font chosen so far while open, the one chosen after.
    void GetCurrentFont(LPLOGFONT lplf);
    CString GetFaceName() const;
    CString GetStyleName() const;
    int GetSize() const { return m_cf.iPointSize; } // tenths of a point
    COLORREF GetColor() const { return m_cf.rgbColors; }
    int GetWeight() const { return static_cast<int>(m_cf.lpLogFont->lfWeight); }
    BOOL IsStrikeOut() const { return m_cf.lpLogFont->lfStrikeOut != 0; }
    BOOL IsUnderline() const { return m_cf.lpLogFont->lfUnderline != 0; }
    BOOL IsBold() const { return m_cf.lpLogFont->lfWeight >= FW_SEMIBOLD; }
    BOOL IsItalic() const { return m_cf.lpLogFont->lfItalic != 0; }

protected:
    char m_szStyleName[64] = {};
};

// Made with new: the object deletes itself when its window goes, and when
// Create fails.
class KN_EXPORT CFindReplaceDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFindReplaceDialog)
public:
    CFindReplaceDialog();
    ~CFindReplaceDialog() override;

    FINDREPLACE m_fr;

    // Find-only dialogs; the requests go to pParentWnd (else the main
    // window) as the registered FINDMSGSTRING.
    BOOL Create(BOOL bFindDialogOnly, LPCSTR lpszFindWhat, LPCSTR lpszReplaceWith = nullptr,
                DWORD dwFlags = FR_DOWN, CWnd* pParentWnd = nullptr);

    // The dialog a find request (its lParam) comes from.
    static CFindReplaceDialog* GetNotifier(LPARAM lParam);

    CString GetFindString() const { return m_fr.lpstrFindWhat; }
    CString GetReplaceString() const { return m_fr.lpstrReplaceWith; }
    BOOL SearchDown() const { return (m_fr.Flags & FR_DOWN) != 0; }
    BOOL FindNext() const { return (m_fr.Flags & FR_FINDNEXT) != 0; }
    BOOL MatchCase() const { return (m_fr.Flags & FR_MATCHCASE) != 0; }
    BOOL MatchWholeWord() const { return (m_fr.Flags & FR_WHOLEWORD) != 0; }
    BOOL ReplaceCurrent() const { return (m_fr.Flags & FR_REPLACE) != 0; }
    BOOL ReplaceAll() const { return (m_fr.Flags & FR_REPLACEALL) != 0; }
    BOOL IsTerminating() const { return (m_fr.Flags & FR_DIALOGTERM) != 0; }

protected:
    void PostNcDestroy() override;

    char m_szFindWhat[128] = {};
    char m_szReplaceWith[128] = {};
};
