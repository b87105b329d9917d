/*
 * Passes requests and replies between a calling thread and one worker through two kernel events.
 * CallWorker stores the parameter and sets the request event; the worker picks it up with
 * GetRequest or CheckRequest and answers with Reply, which releases the caller. m_AccessLock
 * admits one caller at a time, so a single parameter and a single return value are enough.
 */
#include "platform/directshow/core/WxUtil.h"

CAMEvent::CAMEvent(BOOL fManualReset, HRESULT* phr) {
    m_hEvent = CreateEvent(nullptr, fManualReset, FALSE, nullptr);
    if (!m_hEvent && phr)
        *phr = E_OUTOFMEMORY;
}

CAMEvent::~CAMEvent() {
    if (m_hEvent)
        CloseHandle(m_hEvent);
}

void CAMEvent::Set() {
    kn::dshow::StreamingActivity::Signal(m_hEvent);
}

BOOL CAMEvent::Wait(DWORD dwTimeout) {
    return kn::dshow::StreamingActivity::Wait(m_hEvent, dwTimeout) == WAIT_OBJECT_0;
}

// The request event stays set until the worker replies, so that CheckRequest
// only looks and GetRequest sees a request that CheckRequest saw.
CAMThread::CAMThread(HRESULT* phr) : m_EventSend(TRUE, phr), m_EventComplete(FALSE, phr) {}

CAMThread::~CAMThread() {
    Close();
}

DWORD CAMThread::InitialThreadProc(LPVOID pv) {
    kn::dshow::StreamingActivity::Adopt();
    CAMThread* self = static_cast<CAMThread*>(pv);
    DWORD result = self->ThreadProc();
    kn::dshow::StreamingActivity::Leave();
    return result;
}

BOOL CAMThread::Create() {
    CAutoLock lock(&m_AccessLock);
    if (ThreadExists())
        return FALSE;
    // Announced before the thread exists; Leave balances it, here when creation fails, otherwise
    // at the end of InitialThreadProc.
    kn::dshow::StreamingActivity::Announce();
    m_hThread = CreateThread(nullptr, 0, &CAMThread::InitialThreadProc, this, 0, nullptr);
    if (!m_hThread) {
        kn::dshow::StreamingActivity::Leave();
        return FALSE;
    }
    return TRUE;
}

bool CAMThread::WaitForReply(DWORD dwTimeout, DWORD* result) {
    HANDLE handles[2] = {m_EventComplete, m_hThread};
    DWORD woke = kn::dshow::StreamingActivity::Wait(2, handles, FALSE, dwTimeout);
    if (woke == WAIT_OBJECT_0) {
        *result = m_dwReturnVal;
        return true;
    }
    if (woke == WAIT_OBJECT_0 + 1) {
        *result = static_cast<DWORD>(E_FAIL);
        return true;
    }
    return false;
}

DWORD CAMThread::CallWorker(DWORD dwParam, DWORD dwTimeout) {
    CAutoLock lock(&m_AccessLock);
    if (!ThreadExists())
        return static_cast<DWORD>(E_FAIL);
    DWORD result = 0;
    // If request 1 timed out, a call with request 2 first waits for the reply to 1 and drops it.
    // Until then m_dwParam is left alone, so the worker can still read request 1.
    if (m_replyOwed) {
        if (!WaitForReply(dwTimeout, &result))
            return static_cast<DWORD>(VFW_E_TIMEOUT);
        m_replyOwed = false;
    }
    m_dwParam = dwParam;
    m_EventSend.Set();
    if (!WaitForReply(dwTimeout, &result)) {
        m_replyOwed = true;
        return static_cast<DWORD>(VFW_E_TIMEOUT);
    }
    return result;
}

// This does not ask the worker to finish: ThreadProc must already be on its way out, or the wait
// never ends.
void CAMThread::Close() {
    HANDLE thread = m_hThread;
    if (!thread)
        return;
    kn::dshow::StreamingActivity::Wait(thread, INFINITE);
    CloseHandle(thread);
    m_hThread = nullptr;
}

BOOL CAMThread::Close(DWORD dwTimeout) {
    HANDLE thread = m_hThread;
    if (!thread)
        return TRUE;
    // After a time-out the handle is kept, so ThreadExists stays true and Close can be tried
    // again.
    if (kn::dshow::StreamingActivity::Wait(thread, dwTimeout) != WAIT_OBJECT_0)
        return FALSE;
    CloseHandle(thread);
    m_hThread = nullptr;
    return TRUE;
}

DWORD CAMThread::GetRequest() {
    m_EventSend.Wait(INFINITE);
    return m_dwParam;
}

BOOL CAMThread::CheckRequest(DWORD* pParam) {
    if (!m_EventSend.Check())
        return FALSE;
    if (pParam)
        *pParam = m_dwParam;
    return TRUE;
}

void CAMThread::Reply(DWORD dw) {
    m_dwReturnVal = dw;
    // The request is reset before the caller is released; done afterwards, it could wipe out the
    // caller's next request.
    m_EventSend.Reset();
    m_EventComplete.Set();
}
