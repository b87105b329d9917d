/*
 * Keeps a list of timed advises for each clock and signals their events and semaphores once the
 * clock's time reaches them. AdviseTime and AdvisePeriodic add entries to m_advises; FireDue
 * signals those that are due, whether run from the advise call itself, from the clock's own thread
 * or from VirtualClockFire. Clocks also join a shared list when they are constructed and leave it
 * through Unlist, so that a virtual clock can ask which tick the next advise needs. Where both
 * locks are held, the list's lock is taken before a clock's m_lock.
 */
#include "platform/directshow/core/RefClock.h"

#include <algorithm>
#include <chrono>

#include "platform/directshow/core/Activity.h"
#include "platform/kernel/Threads.h"
#include "platform/user/DueSources.h"

namespace {

// Every live clock, for the virtual clock's next-due source.
struct ClockList {
    std::mutex lock;
    std::vector<CBaseReferenceClock*> clocks;
};

// Allocated once and never freed, so a clock destroyed during static destruction can still take
// itself off the list.
ClockList& Clocks() {
    static ClockList* list = new ClockList;
    return *list;
}

// How long settling may take before a test moves time on anyway.
constexpr DWORD kSettleMs = 5000;

// The clocks as one source of the test driver's Advance.
class ClockDueSource final : public kn::DueSource {
public:
    bool NextDue(ULONGLONG* due) override { return kn::dshow::VirtualClockNextDue(due); }
    // The tick is not needed, because each clock compares its advises with its own time. The wait
    // lets the threads just woken settle before time moves on again.
    void RunUntil(ULONGLONG) override {
        kn::dshow::VirtualClockFire();
        kn::dshow::StreamingActivity::WaitQuiet(kSettleMs);
    }
};

// The source leaves the test driver's list when this library is unloaded:
// a program that loaded it with a plug-in unloads it with the plug-in, and
// the list must not keep an object whose code is gone.
struct DueSourceRegistration {
    std::shared_ptr<ClockDueSource> source;
    ~DueSourceRegistration() {
        if (source)
            kn::RemoveDueSource(source.get());
    }
};

DueSourceRegistration& Registration() {
    static DueSourceRegistration registration;
    return registration;
}

// Registered once, with the first clock made on the virtual clock.
void EnsureDueSource() {
    // While no virtual clock runs, the once_flag stays unspent, so a clock made later under a
    // virtual clock still registers the source.
    static std::once_flag once;
    if (kn::VirtualClockRunning())
        std::call_once(once, [] {
            Registration().source = std::make_shared<ClockDueSource>();
            kn::AddDueSource(Registration().source);
        });
}

} // namespace

CBaseReferenceClock::CBaseReferenceClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT*) : CUnknown(pName, pUnk) {
    EnsureDueSource();
    ClockList& list = Clocks();
    std::lock_guard<std::mutex> g(list.lock);
    list.clocks.push_back(this);
}

// Erasing an absent clock does nothing, so a derived destructor may call this and the base
// destructor may call it again. Taking the list's lock also waits out a VirtualClockFire or
// VirtualClockNextDue that is still using the clock.
void CBaseReferenceClock::Unlist() {
    ClockList& list = Clocks();
    std::lock_guard<std::mutex> g(list.lock);
    list.clocks.erase(std::remove(list.clocks.begin(), list.clocks.end(), this), list.clocks.end());
}

CBaseReferenceClock::~CBaseReferenceClock() {
    Unlist();
    {
        // m_stop is set under m_lock so that the thread cannot miss it between testing it and
        // starting to wait. The lock is dropped before the join, because ThreadLoop must take it
        // again to leave its wait.
        std::lock_guard<std::mutex> g(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

HRESULT CBaseReferenceClock::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IReferenceClock))
        return GetInterface(static_cast<IReferenceClock*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

REFERENCE_TIME CBaseReferenceClock::GetPrivateTime() {
    return static_cast<REFERENCE_TIME>(GetTickCount64()) * MILLISECONDS;
}

// Private times of 100, 90 and 120 are given out as 100, 100 and 120.
REFERENCE_TIME CBaseReferenceClock::CurrentTime() {
    REFERENCE_TIME t = GetPrivateTime();
    if (t > m_rtLastGotTime)
        m_rtLastGotTime = t;
    return m_rtLastGotTime;
}

HRESULT CBaseReferenceClock::GetTime(REFERENCE_TIME* pTime) {
    if (!pTime)
        return E_POINTER;
    std::lock_guard<std::mutex> g(m_lock);
    *pTime = CurrentTime();
    return S_OK;
}

HRESULT CBaseReferenceClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                        DWORD_PTR* pdwAdviseCookie) {
    if (!pdwAdviseCookie)
        return E_POINTER;
    *pdwAdviseCookie = 0;
    if (!hEvent)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> g(m_lock);
    // Cookies start at 1, so the 0 stored above cannot be taken for a live advise.
    Advise a{m_nextCookie++, baseTime + streamTime, 0, reinterpret_cast<HANDLE>(hEvent)};
    m_advises.push_back(a);
    *pdwAdviseCookie = a.cookie;
    // A time already passed signals the event before this call returns. The one-shot entry is then
    // gone, and Unadvise with its cookie gives S_FALSE.
    FireDue(CurrentTime());
    // The thread starts with the first advise, so a clock used only for GetTime has none. It
    // blocks on m_lock until this call returns.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { ThreadLoop(); });
    m_wake.notify_all();
    return S_OK;
}

HRESULT CBaseReferenceClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                            HSEMAPHORE hSemaphore, DWORD_PTR* pdwAdviseCookie) {
    if (!pdwAdviseCookie)
        return E_POINTER;
    *pdwAdviseCookie = 0;
    // A period of 0 would mark the entry as one-shot, and a negative one would move its time
    // backwards in FireDue's loop.
    if (!hSemaphore || periodTime <= 0 || startTime < 0)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> g(m_lock);
    Advise a{m_nextCookie++, startTime, periodTime, reinterpret_cast<HANDLE>(hSemaphore)};
    m_advises.push_back(a);
    *pdwAdviseCookie = a.cookie;
    FireDue(CurrentTime());
    if (!m_thread.joinable())
        m_thread = std::thread([this] { ThreadLoop(); });
    m_wake.notify_all();
    return S_OK;
}

HRESULT CBaseReferenceClock::Unadvise(DWORD_PTR dwAdviseCookie) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = std::find_if(m_advises.begin(), m_advises.end(),
                           [&](const Advise& a) { return a.cookie == dwAdviseCookie; });
    if (it == m_advises.end())
        return S_FALSE;
    m_advises.erase(it);
    return S_OK;
}

void CBaseReferenceClock::FireDue(REFERENCE_TIME now) {
    for (size_t i = 0; i < m_advises.size();) {
        Advise& a = m_advises[i];
        if (a.time > now) {
            ++i;
            continue;
        }
        if (a.period == 0) {
            // The handle is copied first because erase invalidates the reference. The index stays
            // where it is, since the next entry has moved into this slot.
            HANDLE h = a.handle;
            m_advises.erase(m_advises.begin() + static_cast<std::ptrdiff_t>(i));
            kn::dshow::StreamingActivity::Signal(h);
            continue;
        }
        // A periodic advise releases its semaphore once for each period passed.
        while (a.time <= now) {
            // With a time of 100, a period of 30 and now at 170, the semaphore is signalled for
            // 100, 130 and 160, and the advise next waits for 190.
            kn::dshow::StreamingActivity::Signal(a.handle);
            a.time += a.period;
        }
        ++i;
    }
}

bool CBaseReferenceClock::EarliestAdvise(REFERENCE_TIME* time) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_advises.empty())
        return false;
    REFERENCE_TIME earliest = m_advises.front().time;
    for (const Advise& a : m_advises)
        earliest = std::min(earliest, a.time);
    *time = earliest;
    return true;
}

void CBaseReferenceClock::FireDueAdvises() {
    std::lock_guard<std::mutex> g(m_lock);
    FireDue(CurrentTime());
}

void CBaseReferenceClock::TriggerThread() {
    m_wake.notify_all();
}

void CBaseReferenceClock::ThreadLoop() {
    std::unique_lock<std::mutex> g(m_lock);
    while (!m_stop) {
        if (m_advises.empty()) {
            // With nothing to wait for there is no timeout; a new advise, TriggerThread or the
            // destructor wakes the thread.
            m_wake.wait(g);
            continue;
        }
        REFERENCE_TIME now = CurrentTime();
        FireDue(now);
        if (m_advises.empty())
            continue;
        REFERENCE_TIME earliest = m_advises.front().time;
        for (const Advise& a : m_advises)
            earliest = std::min(earliest, a.time);
        // The private time may jump (a device clock, the virtual clock), so
        // the thread looks again at least every 10 ms.
        REFERENCE_TIME wait = std::min<REFERENCE_TIME>(earliest - now, 10 * MILLISECONDS);
        // Units of 100 ns become microseconds: an advise 3 ms ahead is 30,000 units, so a wait of
        // 3,000. The lock is free during the wait, and an early wake-up only repeats the loop.
        m_wake.wait_for(g, std::chrono::microseconds(wait > 0 ? wait / 10 : 100));
    }
}

CSystemClock::CSystemClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr) : CBaseReferenceClock(pName, pUnk, phr) {}

CUnknown* CSystemClock::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    return new (std::nothrow) CSystemClock("System clock", pUnk, phr);
}

namespace kn::dshow {

bool VirtualClockNextDue(ULONGLONG* dueTick) {
    // This comes before the list's lock is taken, because a thread that is still busy may need
    // that lock to make or destroy a clock.
    StreamingActivity::WaitQuiet(kSettleMs);
    ClockList& list = Clocks();
    std::lock_guard<std::mutex> g(list.lock);
    ULONGLONG nowTick = GetTickCount64();
    bool any = false;
    ULONGLONG best = 0;
    for (CBaseReferenceClock* clock : list.clocks) {
        REFERENCE_TIME earliest = 0;
        if (!clock->EarliestAdvise(&earliest))
            continue;
        REFERENCE_TIME now = 0;
        clock->GetTime(&now);
        REFERENCE_TIME ahead = earliest - now;
        // Rounded up so that the advise's time has been reached at the tick given: 25,001 units
        // ahead gives 3 ticks, not 2. An overdue advise gives the current tick.
        ULONGLONG due = nowTick + (ahead > 0 ? static_cast<ULONGLONG>((ahead + MILLISECONDS - 1) / MILLISECONDS) : 0);
        if (!any || due < best)
            best = due;
        any = true;
    }
    if (any && dueTick)
        *dueTick = best;
    return any;
}

void VirtualClockFire() {
    ClockList& list = Clocks();
    // Held throughout, so that no clock can leave the list while its advises are being fired.
    std::lock_guard<std::mutex> g(list.lock);
    for (CBaseReferenceClock* clock : list.clocks)
        clock->FireDueAdvises();
}

} // namespace kn::dshow
