/*
 * Runs a thread as an object: either a plain worker function or a message loop between
 * InitInstance and ExitInstance. AfxBeginThread builds the object and StartThread launches it
 * suspended; ThreadEntry then runs on the new thread, records the object in the per-thread state
 * that AfxGetThread reads, and disposes of it at the end. Run alternates between idle steps and
 * PumpMessage, which leaves the current message in m_msgCur; NoteMessage reads it to restart idle
 * time and ExitInstance reads it for the exit code. The handle and id must be stored before the
 * thread is resumed, because the thread may delete its own object.
 */
#include "platform/mfc/CWinThread.h"

#include "platform/kernel/Handles.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/AfxState.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/user/Modal.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}

// Clears the current-thread entry of the thread that runs the destructor; deleted from another
// thread, the object finds no match there and leaves that state alone.
CWinThread::~CWinThread() {
    if (m_hThread)
        ::CloseHandle(m_hThread);
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    if (t.pCurrentThread == this)
        t.pCurrentThread = nullptr;
}

// The worker function wins over the virtual methods when both exist. Its return value,
// ExitInstance's or Run's becomes the thread's exit code, and a CException that escapes turns it
// into 0xFFFFFFFF.
DWORD CWinThread::ThreadEntry(LPVOID param) {
    auto* pThread = static_cast<CWinThread*>(param);
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    t.pCurrentThread = pThread;
    DWORD nResult = 0;
    try {
        if (pThread->m_pfnThreadProc)
            nResult = pThread->m_pfnThreadProc(pThread->m_pThreadParams);
        else if (!pThread->InitInstance())
            nResult = static_cast<DWORD>(pThread->ExitInstance());
        else
            nResult = static_cast<DWORD>(pThread->Run());
    } catch (CException* e) {
        e->Delete();
        nResult = static_cast<DWORD>(-1);
    }
    // This order matters: the thread state and temporary maps are released while the object still
    // exists, and Delete comes last because it may free pThread. The result is in a local, so
    // nothing reads the object afterwards.
    t.pCurrentThread = nullptr;
    kn::mfc::DeleteTemporaryMaps();
    pThread->Delete();
    return nResult;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    // One object stands for one thread: a second call fails and leaves the first handle in place.
    if (m_hThread)
        return FALSE;
    // Made suspended so that the handle and id are in place before the
    // thread (which may delete the object when it ends) starts.
    DWORD id = 0;
    HANDLE h = ::CreateThread(lpSecurityAttrs, 0, ThreadEntry, this, CREATE_SUSPENDED, &id);
    if (!h)
        return FALSE;
    m_hThread = h;
    m_nThreadID = id;
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        ::ResumeThread(h);
    return TRUE;
}

int CWinThread::GetThreadPriority() {
    return ::GetThreadPriority(m_hThread);
}
BOOL CWinThread::SetThreadPriority(int nPriority) {
    return ::SetThreadPriority(m_hThread, nPriority);
}
DWORD CWinThread::ResumeThread() {
    return ::ResumeThread(m_hThread);
}
// Messages posted this way carry no window handle, which is how PreTranslateMessage recognises
// them and looks in the thread's own map.
BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostThreadMessageA(m_nThreadID, message, wParam, lParam);
}

BOOL CWinThread::InitInstance() {
    return FALSE; // a thread of its own must say what it does
}

CWnd* CWinThread::GetMainWnd() {
    if (m_pActiveWnd)
        return m_pActiveWnd;
    return m_pMainWnd;
}

// After this call the object may be gone, so callers must not touch it again.
void CWinThread::Delete() {
    if (m_bAutoDelete)
        delete this;
}

// When the loop ends on WM_QUIT, wParam is the value given to PostQuitMessage. If InitInstance
// returned FALSE before any message was taken, m_msgCur is still zeroed and the result is 0.
int CWinThread::ExitInstance() {
    return static_cast<int>(m_msgCur.wParam);
}

LRESULT CWinThread::ProcessWndProcException(CException* e, const MSG* pMsg) {
    // A window procedure that throws: creation fails, painting is validated,
    // anything else answers 0. User exceptions were reported already.
    if (pMsg->message == WM_CREATE)
        return -1;
    if (pMsg->message == WM_PAINT)
        ::ValidateRect(pMsg->hwnd, nullptr);
    if (!e->IsKindOf(RUNTIME_CLASS(CUserException)))
        AfxMessageBox(AFX_IDP_INTERNAL_FAILURE, MB_ICONEXCLAMATION);
    return 0;
}

BOOL CWinThread::ProcessMessageFilter(int, LPMSG) {
    return FALSE;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
    if (!pMsg->hwnd) {
        // A thread message goes to the thread's map.
        const AFX_MSGMAP_ENTRY* e = kn::mfc::FindMessageEntry(GetMessageMap(), pMsg->message, 0, 0);
        // The signature is compared before the cast, since calling the stored pointer with the
        // wrong parameter list would be undefined.
        if (e && e->nSig == AfxSig_vwpl) {
            (this->*kn::mfc::HandlerAs<void (CWinThread::*)(WPARAM, LPARAM)>(e->pfn))(pMsg->wParam,
                                                                                      pMsg->lParam);
            return TRUE;
        }
    }
    CWnd* pMainWnd = AfxGetMainWnd();
    if (CWnd::WalkPreTranslateTree(pMainWnd ? pMainWnd->m_hWnd : nullptr, pMsg))
        return TRUE;
    // A modeless window of its own (not under the main window) still gets
    // the main window's accelerators.
    if (pMainWnd && pMainWnd->m_hWnd && pMsg->hwnd) {
        HWND top = ::GetAncestor(pMsg->hwnd, GA_ROOT);
        if (top != pMainWnd->m_hWnd)
            return pMainWnd->PreTranslateMessage(pMsg);
    }
    return FALSE;
}

BOOL CWinThread::PumpMessage() {
    if (!::GetMessageA(&m_msgCur, nullptr, 0, 0))
        return FALSE;
    // PreTranslateMessage returning TRUE means the message is used up, so it is neither translated
    // into characters nor dispatched.
    if (m_msgCur.message != WM_KICKIDLE && !PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageA(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg) {
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        // A move to the point of the last one changes nothing.
        if (m_ptCursorLast == CPoint(pMsg->pt) && pMsg->message == m_nMsgLast)
            return FALSE;
        // Both point and message are kept: a WM_NCMOUSEMOVE at (5,5) after a WM_MOUSEMOVE at (5,5)
        // still counts, but a second WM_NCMOUSEMOVE there does not.
        m_ptCursorLast = pMsg->pt;
        m_nMsgLast = pMsg->message;
        return TRUE;
    }
    // Idle work may itself cause painting, and the caret blinks without any input; counting either
    // would keep restarting idle time.
    return pMsg->message != WM_PAINT && pMsg->message != WM_SYSTIMER;
}

BOOL CWinThread::OnIdle(LONG lCount) {
    if (lCount <= 0) {
        CWnd* pMainWnd = m_pMainWnd;
        if (pMainWnd && pMainWnd->m_hWnd && pMainWnd->IsWindowVisible()) {
            AfxCallWndProc(pMainWnd, pMainWnd->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
            if (::IsWindow(pMainWnd->m_hWnd))
                pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
    } else {
        AfxUnlockTempMaps();
    }
    // Count 0 gives FALSE, so the base version asks for a single step per idle period; an override
    // must return TRUE to be called with 1, 2 and so on.
    return lCount < 0;
}

BOOL CWinThread::RunIdleStep() {
    if (!m_bIdle)
        return FALSE;
    if (!OnIdle(m_lIdleCount++))
        m_bIdle = FALSE;
    return TRUE;
}

void CWinThread::NoteMessage(MSG* pMsg) {
    if (IsIdleMessage(pMsg)) {
        m_bIdle = TRUE;
        m_lIdleCount = 0;
    }
}

int CWinThread::Run() {
    MSG msg;
    for (;;) {
        // PM_NOREMOVE only looks, leaving the message for PumpMessage. Once m_bIdle is FALSE, the
        // blocking GetMessage in PumpMessage does the waiting.
        while (m_bIdle && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
            RunIdleStep();
        do {
            if (!PumpMessage())
                return ExitInstance();
            NoteMessage(&m_msgCur);
        } while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL AfxInternalPumpMessage() {
    MSG msg;
    if (!::GetMessageA(&msg, nullptr, 0, 0))
        return FALSE;
    // A thread without an object is served too. The local copy is what gets dispatched, so a
    // nested loop that overwrites m_msgCur cannot change it.
    CWinThread* pThread = AfxGetThread();
    if (pThread)
        pThread->m_msgCur = msg;
    if (msg.message != WM_KICKIDLE && !(pThread && pThread->PreTranslateMessage(&msg))) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return TRUE;
}

CWinThread* AfxGetThread() {
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    if (t.pCurrentThread)
        return t.pCurrentThread;
    CWinApp* pApp = AfxGetApp();
    // The id check keeps other threads from receiving the application object; they get null, which
    // callers must expect.
    if (pApp && pApp->m_nThreadID == ::GetCurrentThreadId())
        return pApp;
    return nullptr;
}

namespace {

// Starts a thread object suspended, gives it its priority and lets it run
// unless the caller wants it suspended; null (the object gone) on failure.
CWinThread* StartThread(CWinThread* pThread, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                        LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        pThread->Delete();
        return nullptr;
    }
    pThread->SetThreadPriority(nPriority);
    // Tests the caller's flags, not the CREATE_SUSPENDED forced above.
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        pThread->ResumeThread();
    return pThread;
}

} // namespace

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    return StartThread(new CWinThread(pfnThreadProc, pParam), nPriority, nStackSize, dwCreateFlags,
                       lpSecurityAttrs);
}

CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    // The class is checked before an object is made, because the static_cast below relies on it.
    if (!pThreadClass || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread)))
        return nullptr;
    auto* pThread = static_cast<CWinThread*>(pThreadClass->CreateObject());
    return pThread ? StartThread(pThread, nPriority, nStackSize, dwCreateFlags, lpSecurityAttrs) : nullptr;
}
