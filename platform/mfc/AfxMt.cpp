/*
 * Wraps kernel wait handles so that a scope can hold one. CSingleLock passes its waits and
 * releases to the CSyncObject it points to, which must outlive it, and tracks in m_bAcquired
 * whether a release is due.
 */
#include "platform/mfc/AfxMt.h"

#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"
#include "platform/mfc/CException.h"

IMPLEMENT_DYNAMIC(CSyncObject, CObject)
IMPLEMENT_DYNAMIC(CMutex, CSyncObject)

CSyncObject::CSyncObject(LPCSTR pstrName) : m_strName(pstrName ? pstrName : "") {}

CSyncObject::~CSyncObject() {
    if (m_hObject) {
        CloseHandle(m_hObject);
        m_hObject = nullptr;
    }
}

BOOL CSyncObject::Lock(DWORD dwTimeout) {
    m_dwLastWait = WaitForSingleObject(m_hObject, dwTimeout);
    return m_dwLastWait == WAIT_OBJECT_0 || m_dwLastWait == WAIT_ABANDONED;
}

CMutex::CMutex(BOOL bInitiallyOwn, LPCSTR lpszName, LPSECURITY_ATTRIBUTES lpsaAttribute)
    : CSyncObject(lpszName) {
    m_hObject = CreateMutex(lpsaAttribute, bInitiallyOwn, lpszName);
    // On a throw here only the base destructor runs, and it skips the null handle.
    if (!m_hObject)
        AfxThrowResourceException();
}

BOOL CMutex::Unlock() {
    return ReleaseMutex(m_hObject);
}

CSingleLock::CSingleLock(CSyncObject* pObject, BOOL bInitialLock)
    : m_pObject(pObject), m_hObject(pObject ? pObject->m_hObject : nullptr) {
    if (bInitialLock)
        Lock();
}

CSingleLock::~CSingleLock() {
    Unlock();
}

BOOL CSingleLock::Lock(DWORD dwTimeOut) {
    if (!m_pObject)
        return FALSE;
    // Locks do not nest here: a second Lock answers TRUE without waiting, so one Unlock ends both.
    if (!m_bAcquired)
        m_bAcquired = m_pObject->Lock(dwTimeOut);
    return m_bAcquired;
}

BOOL CSingleLock::Unlock() {
    // A failed release leaves m_bAcquired set and answers FALSE; with nothing held the answer is
    // TRUE.
    if (m_pObject && m_bAcquired)
        m_bAcquired = !m_pObject->Unlock();
    return !m_bAcquired;
}

BOOL CSingleLock::Unlock(LONG lCount, LPLONG lPrevCount) {
    if (m_pObject && m_bAcquired)
        m_bAcquired = !m_pObject->Unlock(lCount, lPrevCount);
    return !m_bAcquired;
}
