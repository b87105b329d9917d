/*
 * Runs one shared delay on behalf of whichever window last asked for it. fnBind has to come first,
 * because fnStart refuses to work without an owner window to carry the platform timer. A tick
 * passed to OnTimer, an fnStop from the waiting client and a start by a different client all end
 * in fnStopNotify, which clears the state and sends the client its message. fnReset and fnUnbind
 * drop the wait without sending it.
 */
#include "vectorapp/document/VxDelayTimer.h"

#include "platform/mfc/CDialog.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"

int g_vxDelayTimerWarning = 1;

namespace {

// The client's handle value doubles as the timer id, so two live clients cannot share an id on the
// owner's window.
UINT_PTR IdOf(HWND client) {
    return reinterpret_cast<UINT_PTR>(client);
}

class CDelayTimerWarnDlg : public CDialog {
public:
    explicit CDelayTimerWarnDlg(CWnd* pParent) : CDialog(IDD_DELAYTIMER_WARN, pParent) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        CheckDlgButton(IDC_WARN_AGAIN, BST_CHECKED);
        return TRUE;
    }
    void OnOK() override {
        // Read before the base call, which ends the dialog; the caller looks at the member after
        // the check box is gone.
        m_bAgain = IsDlgButtonChecked(IDC_WARN_AGAIN) == BST_CHECKED;
        CDialog::OnOK();
    }
    BOOL m_bAgain = TRUE;
};

} // namespace

CDelayUpdateTimer& VxDelayTimer() {
    static CDelayUpdateTimer timer;
    return timer;
}

UINT VxUpdateDelay() {
    CWinApp* app = AfxGetApp();
    return static_cast<UINT>(VxDelayTimerMs(VxReadDelayTimerLevel(app ? app->m_pszAppName : nullptr)));
}

void CDelayUpdateTimer::fnBind(CWnd* pOwner) {
    if (m_bBound || !pOwner)
        return;
    m_hwndOwner = pOwner->m_hWnd;
    m_bBound = TRUE;
}

void CDelayUpdateTimer::fnUnbind(CWnd* pOwner) {
    if (!m_bBound || !pOwner || pOwner->m_hWnd != m_hwndOwner)
        return;
    // Has to precede the assignment below, which wipes the owner and id that KillTimer needs.
    if (m_bRunning)
        ::KillTimer(m_hwndOwner, m_nTimerId);
    *this = CDelayUpdateTimer();
}

BOOL CDelayUpdateTimer::fnStart(CWnd* pClient, UINT nElapse) {
    if (!m_bBound || !pClient || !pClient->m_hWnd)
        return FALSE;
    const HWND client = pClient->m_hWnd;
    // A repeated start by the same client begins the full delay again, so a burst of changes
    // yields one message. TRUE comes back even when the timer cannot be set, since fnStopNotify
    // has then delivered the change at once.
    if (m_hwndClient == client) {
        if (m_bRunning)
            ::KillTimer(m_hwndOwner, m_nTimerId);
        if (g_vxSetTimer(m_hwndOwner, m_nTimerId, nElapse) != m_nTimerId) {
            m_bRunning = FALSE;
            fnShowWarning();
            fnStopNotify();
        } else {
            m_bRunning = TRUE;
            m_nElapse = nElapse;
        }
        return TRUE;
    }
    if (m_hwndClient)
        fnStopNotify(); // the other window applies its change first
    m_nTimerId = IdOf(client);
    // The client is recorded only after the timer is set, so a failure leaves nobody waiting and
    // FALSE tells the caller to expect no message.
    if (g_vxSetTimer(m_hwndOwner, m_nTimerId, nElapse) != m_nTimerId) {
        m_nTimerId = 0;
        fnShowWarning();
        return FALSE;
    }
    m_hwndClient = client;
    m_bRunning = TRUE;
    m_nElapse = nElapse;
    return TRUE;
}

BOOL CDelayUpdateTimer::fnStop(CWnd* pClient) {
    if (!m_bBound || !pClient || pClient->m_hWnd != m_hwndClient || !m_hwndClient)
        return FALSE;
    fnStopNotify();
    return TRUE;
}

LRESULT CDelayUpdateTimer::fnStopNotify() {
    if (!m_bBound)
        return 0;
    if (m_bRunning)
        ::KillTimer(m_hwndOwner, m_nTimerId);
    // Copied out and the state cleared before the message is sent, because SendMessage runs the
    // client's handler right here and that handler may start a new delay.
    const HWND client = m_hwndClient;
    m_bRunning = FALSE;
    m_hwndClient = nullptr;
    m_nTimerId = 0;
    m_nElapse = 1000;
    if (client && ::IsWindow(client))
        return ::SendMessageA(client, WM_VX_DELAYEDUPDATE, 0, 0);
    return 0;
}

void CDelayUpdateTimer::fnReset() {
    if (!m_bBound)
        return;
    if (m_bRunning)
        ::KillTimer(m_hwndOwner, m_nTimerId);
    m_bRunning = FALSE;
    m_hwndClient = nullptr;
    m_nTimerId = 0;
    m_nElapse = 1000;
}

BOOL CDelayUpdateTimer::fnIsOwner(CWnd* pClient) const {
    return pClient && m_hwndClient && pClient->m_hWnd == m_hwndClient;
}

BOOL CDelayUpdateTimer::fnIsRunning() const {
    return m_bBound && m_bRunning;
}

BOOL CDelayUpdateTimer::OnTimer() {
    if (!m_bBound || !m_bRunning)
        return FALSE;
    fnStopNotify();
    return TRUE;
}

void CDelayUpdateTimer::fnShowWarning() {
    if (!g_vxDelayTimerWarning)
        return;
    // On a first start the client is not recorded yet, so the owner's window is used to find the
    // parent.
    CDelayTimerWarnDlg dialog(CWnd::FromHandle(zlGetSafeParentHwnd(m_hwndClient ? m_hwndClient : m_hwndOwner)));
    if (dialog.DoModal() == IDOK)
        g_vxDelayTimerWarning = dialog.m_bAgain ? 1 : 0;
}
