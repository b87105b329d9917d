#pragma once
// Reference clocks: CBaseReferenceClock keeps the advises (one-shot events
// and periodic semaphores) of a clock whose time comes from
// GetPrivateTime; CSystemClock is the clock of the kernel's tick count,
// which is the test driver's virtual clock while one is installed.
//
// Advises fire from the clock's own thread on the real clock. On the test
// driver's virtual clock the clocks are one of the sources its Advance
// stops at (DueSources.h): before time moves on, every streaming thread
// has settled (StreamingActivity), and Advance stops at the tick at which
// the next advise of any clock falls due, where it fires.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/directshow/core/ComBase.h"
#include "platform/directshow/core/DShowInterfaces.h"

class KN_EXPORT CBaseReferenceClock : public CUnknown, public IReferenceClock {
public:
    CBaseReferenceClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CBaseReferenceClock() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Never goes back, even when the private time does.
    STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override;
    // An advise whose time has passed fires at once.
    STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                            DWORD_PTR* pdwAdviseCookie) override;
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                                DWORD_PTR* pdwAdviseCookie) override;
    // S_FALSE when the advise is not (or no longer) set.
    STDMETHODIMP Unadvise(DWORD_PTR dwAdviseCookie) override;

    // The clock's own time: by default the tick count in 100 ns units.
    virtual REFERENCE_TIME GetPrivateTime();

    // The earliest time any advise waits for; false when none waits.
    bool EarliestAdvise(REFERENCE_TIME* time);
    // Fires every advise whose time has come.
    void FireDueAdvises();

protected:
    // The private time changed other than by running on: advises are looked at again.
    void TriggerThread();
    // Takes the clock off the list of the virtual clock's source. A clock
    // with its own GetPrivateTime calls this first in its destructor.
    void Unlist();

private:
    struct Advise {
        DWORD_PTR cookie;
        REFERENCE_TIME time;
        REFERENCE_TIME period; // 0 for a one-shot advise
        HANDLE handle;
    };

    REFERENCE_TIME CurrentTime();   // m_lock held
    void FireDue(REFERENCE_TIME now); // m_lock held
    void ThreadLoop();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<Advise> m_advises;
    DWORD_PTR m_nextCookie = 1;
    REFERENCE_TIME m_rtLastGotTime = 0;
    std::thread m_thread;
    bool m_stop = false;
};

class KN_EXPORT CSystemClock : public CBaseReferenceClock {
public:
    CSystemClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
};

namespace kn::dshow {

// Waits (on the real clock, at most a few seconds) until no streaming
// thread is busy, then gives the tick (milliseconds of the tick count) at
// which the earliest advise of any clock falls due; false when none waits.
KN_EXPORT bool VirtualClockNextDue(ULONGLONG* dueTick);
// Fires the advises of every clock whose time has come.
KN_EXPORT void VirtualClockFire();

} // namespace kn::dshow
