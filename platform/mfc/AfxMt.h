#pragma once
// Synchronisation objects of the class library over the kernel's handles.
//
// CMutex with a name is the kernel's named mutex, one object for all the
// user's programs (platform/kernel/Instance.h): programs that open the same
// file exclude one another with it. CSingleLock takes and gives back one
// object for a scope.
//
// Lock answers TRUE when the caller owns the object: after an ordinary wait
// and also when a mutex's holder ended without releasing it (the wait
// answered WAIT_ABANDONED and ownership passed to the caller, who must
// release it like any other). FALSE when the time-out passed or the wait
// failed.

#include "platform/kernel/Threads.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

class KN_EXPORT CSyncObject : public CObject {
    DECLARE_DYNAMIC(CSyncObject)
public:
    explicit CSyncObject(LPCSTR pstrName);
    // Closes the handle.
    ~CSyncObject() override;

    operator HANDLE() const { return m_hObject; }

    virtual BOOL Lock(DWORD dwTimeout = INFINITE);
    virtual BOOL Unlock() = 0;
    virtual BOOL Unlock(LONG /*lCount*/, LPLONG /*lpPrevCount*/ = nullptr) { return TRUE; }

    HANDLE m_hObject = nullptr;
    // The result of the last wait (WAIT_OBJECT_0, WAIT_ABANDONED, ...).
    DWORD m_dwLastWait = 0;

protected:
    CString m_strName;
};

class KN_EXPORT CMutex : public CSyncObject {
    DECLARE_DYNAMIC(CMutex)
public:
    // Makes or opens the mutex; raises CResourceException when the system
    // refuses it. An existing named mutex is not taken, whatever
    // bInitiallyOwn says.
    explicit CMutex(BOOL bInitiallyOwn = FALSE, LPCSTR lpszName = nullptr,
                    LPSECURITY_ATTRIBUTES lpsaAttribute = nullptr);

    // Gives one ownership back; FALSE when the caller does not own it.
    BOOL Unlock() override;
};

class KN_EXPORT CSingleLock {
public:
    explicit CSingleLock(CSyncObject* pObject, BOOL bInitialLock = FALSE);
    // Gives the object back when this lock holds it.
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    // Takes the object unless this lock holds it already.
    BOOL Lock(DWORD dwTimeOut = INFINITE);
    BOOL Unlock();
    BOOL Unlock(LONG lCount, LPLONG lPrevCount = nullptr);
    BOOL IsLocked() const { return m_bAcquired; }

protected:
    CSyncObject* m_pObject;
    HANDLE m_hObject;
    BOOL m_bAcquired = FALSE;
};
