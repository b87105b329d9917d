/*
 * Creates dialog windows from templates and runs them modeless or modal. Create, CreateIndirect
 * and DoModal all end in CreateDlgIndirect, which attaches the window to the object while it is
 * being created. WM_INITDIALOG therefore already finds the object: HandleInitDialog calls
 * PreInitDialog, and the default handling leads through AfxDlgProc to OnInitDialog. For a modal
 * run, WF_CONTINUEMODAL and m_nModalResult carry the state between DoModal and EndDialog.
 */
#include "platform/mfc/CDialog.h"

#include "platform/base/Strings.h"
#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CWinApp.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_MESSAGE(WM_SETFONT, HandleSetFont)
END_MESSAGE_MAP()

namespace {

// A dialog template resource along the resource chain.
const DLGTEMPLATE* FindTemplate(LPCSTR lpszTemplateName, HINSTANCE* phInst, size_t* pSize) {
    // The module where the template was found is handed back with it, so that the dialog is
    // created with the same instance. Both outputs stay untouched when there is no template.
    HINSTANCE hInst = AfxFindResourceHandle(lpszTemplateName, RT_DIALOG);
    HRSRC hResource = ::FindResourceA(hInst, lpszTemplateName, RT_DIALOG);
    if (!hResource)
        return nullptr;
    *phInst = hInst;
    *pSize = ::SizeofResource(hInst, hResource);
    return static_cast<const DLGTEMPLATE*>(::LockResource(::LoadResource(hInst, hResource)));
}

} // namespace

CDialog::CDialog() = default;

// The name is kept as a pointer, not copied, so a string name has to stay valid until DoModal has
// looked it up. A numeric id also becomes the help id.
CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {
    if (IS_INTRESOURCE(lpszTemplateName))
        m_nIDHelp = LOWORD(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    // The window is destroyed only if the permanent map still ties the handle to this object.
    if (m_hWnd && kn::mfc::WindowMap().LookupPermanent(m_hWnd) == this)
        DestroyWindow();
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
        // CDialogBar uses this procedure as well and is no CDialog, so the class is checked before
        // the cast. Such a window gets 1, which leaves the initial focus to the system.
        if (pWnd && pWnd->IsKindOf(RUNTIME_CLASS(CDialog)))
            return static_cast<CDialog*>(pWnd)->OnInitDialog();
        return 1;
    }
    // 0 means not handled here, so the default dialog processing goes on.
    return 0;
}

BOOL CDialog::CreateDlgIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, HINSTANCE hInst, size_t) {
    if (!lpDialogTemplate)
        return FALSE;
    if (!hInst)
        hInst = AfxGetResourceHandle();
    HWND hParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    // OnInitDialog runs inside this call, before the caller has its result.
    return kn::mfc::CreateHooked(this, [&] {
        return ::CreateDialogIndirectParamA(hInst, lpDialogTemplate, hParent, AfxDlgProc, 0);
    });
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd* pParentWnd) {
    m_lpszTemplateName = lpszTemplateName;
    // A help id set before, by the constructor or SetHelpID, is kept.
    if (IS_INTRESOURCE(lpszTemplateName) && m_nIDHelp == 0)
        m_nIDHelp = LOWORD(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
    HINSTANCE hInst = nullptr;
    size_t size = 0;
    const DLGTEMPLATE* lpTemplate = FindTemplate(lpszTemplateName, &hInst, &size);
    if (!lpTemplate)
        return FALSE;
    // A popup dialog without a parent belongs to the main window; a child
    // panel needs the parent it was given.
    if (!pParentWnd && !(lpTemplate->style & WS_CHILD))
        pParentWnd = AfxGetMainWnd();
    m_pParentWnd = pParentWnd;
    return CreateDlgIndirect(lpTemplate, pParentWnd, hInst, size);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    return Create(MAKEINTRESOURCE(nIDTemplate), pParentWnd);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, HINSTANCE hInst) {
    // A null template is not read here; CreateDlgIndirect turns it down with FALSE.
    if (!pParentWnd && lpDialogTemplate && !(lpDialogTemplate->style & WS_CHILD))
        pParentWnd = AfxGetMainWnd();
    m_pParentWnd = pParentWnd;
    return CreateDlgIndirect(lpDialogTemplate, pParentWnd, hInst, 0);
}

// Clears the name because DoModal prefers a named template to one in memory. The template is not
// copied and must live until DoModal has used it. A null parent keeps the one from the
// constructor.
BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd) {
    m_lpDialogTemplate = lpDialogTemplate;
    m_lpszTemplateName = nullptr;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    return TRUE;
}

HWND CDialog::PreModal() {
    // The owner is the top-level window of the parent (or of the main
    // window), and of that the popup the user last worked in.
    HWND hParent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!hParent) {
        CWnd* pMainWnd = AfxGetMainWnd();
        hParent = pMainWnd ? pMainWnd->m_hWnd : nullptr;
    }
    // A parent may be a child window, such as a view in a frame, but the window to disable is the
    // top-level one around it.
    HWND hTop = hParent ? ::GetAncestor(hParent, GA_ROOT) : nullptr;
    m_hWndTop = hTop;
    if (hTop) {
        // With no popup open this gives hTop itself. A disabled popup is passed over in favour of
        // hTop.
        HWND popup = ::GetLastActivePopup(hTop);
        if (popup && ::IsWindowEnabled(popup))
            return popup;
    }
    return hTop;
}

void CDialog::PostModal() {
    m_hWndTop = nullptr;
}

INT_PTR CDialog::DoModal() {
    HINSTANCE hInst = AfxGetResourceHandle();
    size_t size = 0;
    const DLGTEMPLATE* lpTemplate = m_lpDialogTemplate;
    if (m_lpszTemplateName)
        lpTemplate = FindTemplate(m_lpszTemplateName, &hInst, &size);
    if (!lpTemplate)
        return -1;

    HWND hWndParent = PreModal();
    BOOL bEnableParent = FALSE;
    // Only an owner disabled here is enabled again at the end. One that was already disabled, for
    // example by another modal dialog, stays so.
    if (hWndParent && ::IsWindowEnabled(hWndParent)) {
        ::EnableWindow(hWndParent, FALSE);
        bEnableParent = TRUE;
    }
    // A capture that is still on would keep the mouse from the dialog.
    if (::GetCapture())
        ::ReleaseCapture();
    // Stays the result if the creation fails or ends without EndDialog.
    m_nModalResult = -1;
    // Set before the creation, so that an EndDialog called from OnInitDialog already reaches
    // EndModalLoop. The loop below starts only if the flag is still set after the creation.
    m_nFlags |= WF_CONTINUEMODAL;
    try {
        if (CreateDlgIndirect(lpTemplate, CWnd::FromHandle(hWndParent), hInst, size)) {
            if (m_nFlags & WF_CONTINUEMODAL) {
                DWORD dwFlags = MLF_SHOWONIDLE;
                if (GetStyle() & DS_NOIDLEMSG)
                    dwFlags |= MLF_NOIDLEMSG;
                RunModalLoop(dwFlags);
            }
            if (m_hWnd)
                SetWindowPos(nullptr, 0, 0, 0, 0,
                             SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        }
    } catch (CException* e) {
        // The exception ends here, so that the owner is enabled again and the window destroyed
        // below in this case too.
        e->Delete();
        m_nModalResult = -1;
    }
    m_nFlags &= ~WF_CONTINUEMODAL;
    // The owner has to be enabled before the dialog is destroyed; with a disabled owner the system
    // would activate some other window, perhaps of another program.
    if (bEnableParent)
        ::EnableWindow(hWndParent, TRUE);
    if (hWndParent && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(hWndParent);
    if (m_hWnd)
        DestroyWindow();
    PostModal();
    return m_nModalResult;
}

// Stores the result and ends the loop but does not destroy the window. DoModal does that for a
// modal dialog; a modeless one needs its own DestroyWindow.
void CDialog::EndDialog(int nResult) {
    if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL))
        EndModalLoop(nResult);
    ::EndDialog(m_hWnd, nResult);
}

void CDialog::MapDialogRect(LPRECT lpRect) const {
    ::MapDialogRect(m_hWnd, lpRect);
}

void CDialog::SetDefID(UINT nID) {
    ::SendMessageA(m_hWnd, DM_SETDEFID, nID, 0);
}

DWORD CDialog::GetDefID() const {
    return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0));
}

void CDialog::PreInitDialog() {}

void CDialog::OnSetFont(CFont*) {}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    // The controls exist at this point but are not filled yet; Default brings on OnInitDialog,
    // which fills them.
    PreInitDialog();
    return Default();
}

LRESULT CDialog::HandleSetFont(WPARAM wParam, LPARAM) {
    OnSetFont(CFont::FromHandle(reinterpret_cast<HFONT>(wParam)));
    return Default();
}

// A failed fill makes DoModal return -1. TRUE lets the system set the focus to the first control;
// an override that sets the focus itself returns FALSE.
BOOL CDialog::OnInitDialog() {
    if (!UpdateData(FALSE)) {
        EndDialog(-1);
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return; // the failed field has the focus; the dialog stays
    EndDialog(IDOK);
}

// Does not call UpdateData, so edits still in the controls never reach the members.
void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    // Esc in a multi-line edit would be eaten by the edit: it cancels.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_CANCEL) &&
        (::GetWindowLongA(pMsg->hwnd, GWL_STYLE) & ES_MULTILINE) && ::IsChild(m_hWnd, pMsg->hwnd)) {
        // The ES_MULTILINE bit means something else in other window classes, so the class name
        // must be "Edit" too. A longer name is cut to the buffer and cannot match.
        char cls[16] = {};
        ::GetClassNameA(pMsg->hwnd, cls, sizeof(cls));
        // A dialog without a Cancel button can still be cancelled, but a disabled button blocks
        // this path.
        HWND hItem = ::GetDlgItem(m_hWnd, IDCANCEL);
        if (_stricmp(cls, "Edit") == 0 && (!hItem || ::IsWindowEnabled(hItem))) {
            SendMessage(WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        }
    }
    return PreTranslateInput(pMsg);
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Control notifications and system commands stay with the dialog;
    // commands go on to the parent and then to the application.
    if ((nCode != static_cast<int>(CN_COMMAND) && nCode != static_cast<int>(CN_UPDATE_COMMAND_UI)) ||
        nID < 0x8000 || nID >= 0xF000)
        return FALSE;
    // Ids from 0x8000 to 0xEFFF get this far. IDOK (1) does not, so an unhandled OK cannot close a
    // parent dialog by mistake.
    CWnd* pOwner = GetParent();
    if (pOwner && pOwner != this && pOwner->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinThread* pThread = AfxGetThread();
    if (pThread && pThread->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return FALSE;
}
