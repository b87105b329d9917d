#pragma once
// Dialogs of the class library, from templates found along the resource
// chain. DoModal runs the class library's modal loop: the owner is
// disabled, the owner gets WM_ENTERIDLE when the dialog has nothing to do
// (unless the template has DS_NOIDLEMSG) and the dialog gets WM_KICKIDLE.
// Create makes a modeless dialog, or a child panel when the template has
// WS_CHILD.
//
// OnInitDialog fills the controls from the members (UpdateData(FALSE)); OK
// (and Enter) takes them back with validation (UpdateData(TRUE)) and ends
// the dialog only when that succeeds; Cancel (and Esc) ends it unchanged.
// An unhandled command goes to the dialog's parent, then to the
// application.

#include "platform/mfc/CWnd.h"

class KN_EXPORT CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Modeless. FALSE when the template is missing or creation failed.
    virtual BOOL Create(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    virtual BOOL CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = nullptr,
                                HINSTANCE hInst = nullptr);

    // Modal. -1 when the template is missing or the dialog failed;
    // otherwise the EndDialog result.
    BOOL InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = nullptr);
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    void MapDialogRect(LPRECT lpRect) const;
    void SetDefID(UINT nID);
    DWORD GetDefID() const;
    void SetHelpID(UINT nIDR) { m_nIDHelp = nIDR; }

    virtual BOOL OnInitDialog();
    virtual void OnSetFont(CFont* pFont);
    virtual void PreInitDialog();

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    LPCSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    LPCDLGTEMPLATE m_lpDialogTemplate = nullptr;
    CWnd* m_pParentWnd = nullptr;
    HWND m_hWndTop = nullptr;

protected:
    virtual void OnOK();
    virtual void OnCancel();

    // Creates the dialog window from a template, attached to this object.
    BOOL CreateDlgIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, HINSTANCE hInst, size_t nSize);
    HWND PreModal();
    void PostModal();

    afx_msg LRESULT HandleInitDialog(WPARAM, LPARAM);
    afx_msg LRESULT HandleSetFont(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

// The dialog procedure of the class library's dialogs: WM_INITDIALOG calls
// the object's OnInitDialog.
KN_EXPORT INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
