#pragma once
// Threads of the class library. A CWinThread either runs a worker function
// (AfxBeginThread with a function) or runs InitInstance, then its message
// loop (Run) until WM_QUIT, then ExitInstance; an InitInstance that returns
// FALSE goes straight to ExitInstance and the thread ends. With
// m_bAutoDelete the object deletes itself when the thread ends; otherwise
// its owner waits on m_hThread and deletes it.
//
// The message loop: when the queue is empty, OnIdle(0), OnIdle(1), ... run
// until one returns FALSE; then the loop waits. Every message taken from
// the queue starts the idle count at 0 again, except WM_PAINT, the caret's
// blink timer and a mouse move to the point of the last one
// (IsIdleMessage). Before a message is dispatched PreTranslateMessage runs;
// the base one offers the message to the windows from its target up to
// the main window.

#include "platform/kernel/Threads.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/Geometry.h"

class CException;
class CWnd;

typedef UINT(AFX_CDECL* AFX_THREADPROC)(LPVOID);

class KN_EXPORT CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    ~CWinThread() override;

    // Starts the thread (suspended with CREATE_SUSPENDED).
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0,
                      LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);

    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;
    BOOL m_bAutoDelete = TRUE;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    operator HANDLE() const { return m_hThread; }

    int GetThreadPriority();
    BOOL SetThreadPriority(int nPriority);
    DWORD ResumeThread();
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

    virtual BOOL InitInstance();
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL PumpMessage();
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL IsIdleMessage(MSG* pMsg);
    virtual int ExitInstance();
    virtual LRESULT ProcessWndProcException(CException* e, const MSG* pMsg);
    virtual BOOL ProcessMessageFilter(int code, LPMSG lpMsg);
    virtual CWnd* GetMainWnd();
    // Deletes the object when m_bAutoDelete says so.
    virtual void Delete();

    // The message being handled by the loop, and the last mouse move.
    MSG m_msgCur{};
    CPoint m_ptCursorLast{-1, -1};
    UINT m_nMsgLast = 0;

    // The idle state of the message loop: the count OnIdle gets next, and
    // whether idle processing goes on.
    LONG m_lIdleCount = 0;
    BOOL m_bIdle = TRUE;
    // Runs one idle step when the thread's queue is empty (the window
    // layer's idle point calls it): TRUE while OnIdle wants more.
    BOOL RunIdleStep();
    // Notes a message the loop took: it may start idle time again.
    void NoteMessage(MSG* pMsg);

    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;

protected:
    DECLARE_MESSAGE_MAP()

private:
    static DWORD ThreadEntry(LPVOID param);
    HANDLE m_hStarted = nullptr;
};

// The running thread's object (the application on the program's thread).
KN_EXPORT CWinThread* AFXAPI AfxGetThread();
KN_EXPORT CWinThread* AFXAPI AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                                            int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                                            DWORD dwCreateFlags = 0,
                                            LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
KN_EXPORT CWinThread* AFXAPI AfxBeginThread(CRuntimeClass* pThreadClass,
                                            int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                                            DWORD dwCreateFlags = 0,
                                            LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// Takes one message and handles it as the thread's loop does; FALSE on WM_QUIT.
KN_EXPORT BOOL AFXAPI AfxInternalPumpMessage();
