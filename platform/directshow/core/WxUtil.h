#pragma once
// Locks, events and worker threads of the filter base classes.
//
// CAMEvent and CAMThread wait and signal through StreamingActivity, so
// that the virtual clock of tests sees when streaming threads are at work.

#include <mutex>

#include "platform/directshow/core/Activity.h"
#include "platform/directshow/core/DShowTypes.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"

// A recursive lock.
class KN_EXPORT CCritSec {
public:
    CCritSec() = default;
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }

private:
    std::recursive_mutex m_lock;
};

// Holds a CCritSec for its lifetime.
class CAutoLock {
public:
    explicit CAutoLock(CCritSec* plock) : m_pLock(plock) { m_pLock->Lock(); }
    ~CAutoLock() { m_pLock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

protected:
    CCritSec* m_pLock;
};

// A kernel event (auto-reset unless asked otherwise).
class KN_EXPORT CAMEvent {
public:
    explicit CAMEvent(BOOL fManualReset = FALSE, HRESULT* phr = nullptr);
    ~CAMEvent();
    CAMEvent(const CAMEvent&) = delete;
    CAMEvent& operator=(const CAMEvent&) = delete;

    operator HANDLE() const { return m_hEvent; }
    void Set();
    void Reset() { ResetEvent(m_hEvent); }
    // TRUE when the event became signalled within dwTimeout.
    BOOL Wait(DWORD dwTimeout = INFINITE);
    // TRUE when signalled now (an auto-reset event is reset by the check).
    BOOL Check() { return Wait(0); }

protected:
    HANDLE m_hEvent;
};

class CAMMsgEvent : public CAMEvent {
public:
    CAMMsgEvent(HRESULT* phr = nullptr) : CAMEvent(FALSE, phr) {}
};

// A worker thread that takes one request at a time from its creator
// (CallWorker), answers it (Reply) and may poll for the next
// (CheckRequest) while it works.
class KN_EXPORT CAMThread {
public:
    explicit CAMThread(HRESULT* phr = nullptr);
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Starts the thread; FALSE when one runs already or it cannot start.
    BOOL Create();
    // Sends a request and waits for the worker's Reply; its value is the
    // result. E_FAIL without a thread, or when the thread ends without
    // replying; VFW_E_TIMEOUT when the worker has not replied within
    // dwTimeout milliseconds. The reply to a request that timed out is
    // still owed: the next call waits for it (within its own timeout)
    // before it sends, so that a late reply never answers a later request.
    DWORD CallWorker(DWORD dwParam, DWORD dwTimeout = INFINITE);
    // Waits for the thread to end and forgets it.
    void Close();
    // Waits at most dwTimeout for the thread to end; FALSE when it runs on.
    BOOL Close(DWORD dwTimeout);
    BOOL ThreadExists() const { return m_hThread != nullptr; }

    // On the worker: the next request (waiting for one), or a pending one.
    DWORD GetRequest();
    BOOL CheckRequest(DWORD* pParam);
    void Reply(DWORD dw);

    HANDLE GetRequestHandle() const { return m_EventSend; }
    DWORD GetRequestParam() const { return m_dwParam; }

    virtual DWORD ThreadProc() = 0;

    CCritSec m_AccessLock; // held by a caller for the duration of a request
    CCritSec m_WorkerLock; // held by the worker while it handles one

protected:
    HANDLE m_hThread = nullptr;

private:
    static DWORD InitialThreadProc(LPVOID pv);
    // Waits for a reply or for the thread's end (then E_FAIL); false on a
    // time-out.
    bool WaitForReply(DWORD dwTimeout, DWORD* result);

    CAMEvent m_EventSend;
    CAMEvent m_EventComplete;
    DWORD m_dwParam = 0;
    DWORD m_dwReturnVal = 0;
    bool m_replyOwed = false; // a request timed out before its reply
};

// A REFERENCE_TIME with conversions.
class CRefTime {
public:
    REFERENCE_TIME m_time = 0;

    CRefTime() = default;
    CRefTime(LONG msecs) : m_time(static_cast<REFERENCE_TIME>(msecs) * MILLISECONDS) {}
    CRefTime(REFERENCE_TIME rt) : m_time(rt) {}
    operator REFERENCE_TIME() const { return m_time; }
    CRefTime& operator=(REFERENCE_TIME rt) {
        m_time = rt;
        return *this;
    }
    CRefTime& operator+=(REFERENCE_TIME rt) {
        m_time += rt;
        return *this;
    }
    CRefTime& operator-=(REFERENCE_TIME rt) {
        m_time -= rt;
        return *this;
    }
    LONG Millisecs() const { return static_cast<LONG>(m_time / MILLISECONDS); }
    REFERENCE_TIME GetUnits() const { return m_time; }
};
