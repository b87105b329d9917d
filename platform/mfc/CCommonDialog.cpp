/*
 * Runs the system's font and find dialogs as objects of the class library. Each constructor puts
 * AfxCommDlgProc into the system's record as the hook. AttachNextDialog, called just before the
 * system function, leaves the object in the thread state, and the hook's first message for a
 * window without an object subclasses that window to it. DetachNextDialog follows the call and
 * withdraws an object nobody took. The find dialog outlives Create, so a locked table leads from
 * its record back to it, and it deletes itself when its window goes.
 */
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/mfc/AfxDlgs.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CWinApp.h"

IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFontDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFindReplaceDialog, CCommonDialog)

CCommonDialog::CCommonDialog(CWnd* pParentWnd) : CDialog(static_cast<UINT>(0), pParentWnd) {
    m_lpszTemplateName = nullptr;
}

// When UpdateData refuses the input, the command goes no further and the dialog stays open.
void CCommonDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // The common dialog ends itself.
    Default();
}

void CCommonDialog::OnCancel() {
    Default();
}

void CCommonDialog::AttachNextDialog() {
    kn::mfc::Thread().pAlternateWndInit = this;
}

// The hook has normally emptied the slot by now. It is still set when the system call failed
// before making a window, and the thread's next dialog would then be attached to this object.
void CCommonDialog::DetachNextDialog() {
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    if (t.pAlternateWndInit == this)
        t.pAlternateWndInit = nullptr;
}

UINT_PTR CALLBACK AfxCommDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hWnd)
        return 0;
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    if (t.pAlternateWndInit && !CWnd::FromHandlePermanent(hWnd)) {
        CWnd* pWnd = t.pAlternateWndInit;
        // Emptied before subclassing, so that no other window can claim the same object.
        t.pAlternateWndInit = nullptr;
        pWnd->SubclassWindow(hWnd);
    }
    if (message == WM_INITDIALOG)
        return static_cast<UINT_PTR>(AfxDlgProc(hWnd, message, wParam, lParam));
    static const UINT kHelp = ::RegisterWindowMessageA(HELPMSGSTRING);
    static const UINT kFileOk = ::RegisterWindowMessageA(FILEOKSTRING);
    static const UINT kSelChange = ::RegisterWindowMessageA(LBSELCHSTRING);
    static const UINT kShare = ::RegisterWindowMessageA(SHAREVISTRING);
    // Help, asked for either way, becomes the class library's help command.
    if (message == kHelp || (message == WM_COMMAND && LOWORD(wParam) == pshHelp)) {
        ::SendMessageA(hWnd, WM_COMMAND, ID_HELP, 0);
        return 1;
    }
    // Registered messages start at 0xC000. For lower ones, 0 lets the system dialog do its own
    // work.
    if (message < 0xC000)
        return 0;
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd || !pWnd->IsKindOf(RUNTIME_CLASS(CFileDialog)))
        return 0;
    auto* pDlg = static_cast<CFileDialog*>(pWnd);
    if (message == kFileOk) {
        // The record is lent to the object only while OnFileNameOK runs. A nonzero result refuses
        // the name and keeps the dialog open.
        pDlg->m_pofnTemp = reinterpret_cast<OPENFILENAME*>(lParam);
        BOOL bResult = pDlg->OnFileNameOK();
        pDlg->m_pofnTemp = nullptr;
        return static_cast<UINT_PTR>(bResult);
    }
    if (message == kSelChange) {
        pDlg->OnLBSelChangedNotify(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    }
    if (message == kShare)
        return pDlg->OnShareViolation(reinterpret_cast<LPCSTR>(lParam));
    return 0;
}

// Font dialog

CFontDialog::CFontDialog(LPLOGFONT lplfInitial, DWORD dwFlags, CDC* pdcPrinter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_cf{}, m_lf{} {
    m_nIDHelp = AFX_IDD_FONT;
    m_cf.lStructSize = sizeof(m_cf);
    m_cf.lpszStyle = m_szStyleName;
    m_cf.Flags = dwFlags | CF_ENABLEHOOK;
    m_cf.lpfnHook = AfxCommDlgProc;
    if (lplfInitial) {
        // The system writes the choice straight into the caller's structure, and the getters read
        // it through this pointer, so it must live as long as they are used.
        m_cf.lpLogFont = lplfInitial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
        m_lf = *lplfInitial;
    } else {
        m_cf.lpLogFont = &m_lf;
    }
    if (pdcPrinter) {
        m_cf.hDC = pdcPrinter->m_hAttribDC;
        m_cf.Flags |= CF_PRINTERFONTS;
    }
}

INT_PTR CFontDialog::DoModal() {
    m_cf.hwndOwner = PreModal();
    AttachNextDialog();
    BOOL bResult = ::ChooseFontA(&m_cf);
    DetachNextDialog();
    PostModal();
    // After a cancel m_lf keeps the font it had.
    if (bResult && m_cf.lpLogFont)
        m_lf = *m_cf.lpLogFont;
    return bResult ? IDOK : IDCANCEL;
}

void CFontDialog::GetCurrentFont(LPLOGFONT lplf) {
    if (m_hWnd)
        SendMessage(WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(lplf));
    else
        *lplf = *m_cf.lpLogFont;
}

CString CFontDialog::GetFaceName() const {
    // One byte more than the field, zeroed, so a name that fills all LF_FACESIZE bytes still ends.
    char face[LF_FACESIZE + 1] = {0};
    std::memcpy(face, m_cf.lpLogFont->lfFaceName, LF_FACESIZE);
    return face;
}

CString CFontDialog::GetStyleName() const {
    return m_cf.lpszStyle;
}

// Find dialog

namespace {

// The open find dialogs by their records, for GetNotifier.
struct Notifiers {
    std::mutex lock;
    std::unordered_map<const FINDREPLACE*, CFindReplaceDialog*> byRecord;
};
Notifiers& AllNotifiers() {
    // Never deleted, so a dialog destroyed during program exit can still take itself out.
    static Notifiers* n = new Notifiers;
    return *n;
}

} // namespace

CFindReplaceDialog::CFindReplaceDialog() : CCommonDialog(nullptr), m_fr{} {
    m_fr.lStructSize = sizeof(m_fr);
    m_fr.Flags = FR_ENABLEHOOK;
    m_fr.lpfnHook = AfxCommDlgProc;
    m_fr.lpstrFindWhat = m_szFindWhat;
    Notifiers& n = AllNotifiers();
    std::lock_guard<std::mutex> guard(n.lock);
    // The key is the address of m_fr inside the object, which is what the find message later
    // carries in lParam.
    n.byRecord[&m_fr] = this;
}

CFindReplaceDialog::~CFindReplaceDialog() {
    Notifiers& n = AllNotifiers();
    std::lock_guard<std::mutex> guard(n.lock);
    n.byRecord.erase(&m_fr);
}

CFindReplaceDialog* CFindReplaceDialog::GetNotifier(LPARAM lParam) {
    Notifiers& n = AllNotifiers();
    std::lock_guard<std::mutex> guard(n.lock);
    auto it = n.byRecord.find(reinterpret_cast<const FINDREPLACE*>(lParam));
    return it == n.byRecord.end() ? nullptr : it->second;
}

// The object must come from new: on failure it is already deleted when FALSE returns, and the
// caller must not touch it. Texts too long for the buffers are cut by lstrcpyn.
BOOL CFindReplaceDialog::Create(BOOL bFindDialogOnly, LPCSTR lpszFindWhat, LPCSTR lpszReplaceWith,
                                DWORD dwFlags, CWnd* pParentWnd) {
    m_fr.wFindWhatLen = sizeof(m_szFindWhat);
    m_fr.lpstrReplaceWith = m_szReplaceWith;
    m_fr.wReplaceWithLen = sizeof(m_szReplaceWith);
    m_fr.Flags |= dwFlags;
    if (pParentWnd) {
        m_fr.hwndOwner = pParentWnd->m_hWnd;
    } else {
        CWnd* pMain = AfxGetMainWnd();
        m_fr.hwndOwner = pMain ? pMain->m_hWnd : nullptr;
    }
    if (lpszFindWhat)
        lstrcpyn(m_szFindWhat, lpszFindWhat, sizeof(m_szFindWhat));
    if (lpszReplaceWith)
        lstrcpyn(m_szReplaceWith, lpszReplaceWith, sizeof(m_szReplaceWith));
    // Only the find dialog is made here.
    HWND hWnd = nullptr;
    if (bFindDialogOnly) {
        AttachNextDialog();
        hWnd = ::FindTextA(&m_fr);
        DetachNextDialog();
    }
    // A window the hook did not attach would not delete this object when destroyed, so
    // PostNcDestroy is called by hand.
    if (!hWnd || m_hWnd != hWnd) {
        if (hWnd)
            ::DestroyWindow(hWnd);
        PostNcDestroy();
        return FALSE;
    }
    return TRUE;
}

void CFindReplaceDialog::PostNcDestroy() {
    delete this;
}
