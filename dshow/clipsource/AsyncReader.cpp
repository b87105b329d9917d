/*
 * Moves read requests through two queues: Request adds to m_work, the worker in ThreadProc reads
 * the bytes through Complete, and WaitForNext hands the results out of m_done. The synchronous
 * reads use Complete as well, but on the caller's thread and past both queues. m_lock guards the
 * queues, the stream pointer and the flags, and the worker lets go of it while bytes are read. The
 * two manual-reset events follow what the queues hold, except that m_doneEvent stays set during a
 * flush so that waiting callers come back.
 */
#include "dshow/clipsource/AsyncReader.h"

#include "platform/user/Icons.h"

namespace kn::clipsource {

AsyncEngine::AsyncEngine() = default;

AsyncEngine::~AsyncEngine() {
    // The flush waits out a request being read, so the worker holds no work when m_exit is set.
    // Close then waits for the thread to end before the queues and events it uses are destroyed.
    BeginFlush();
    if (ThreadExists()) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_exit = true;
        }
        m_workEvent.Set();
        Close();
    }
    m_done.clear();
    // This comes after the thread has ended, because Complete works on the pointer from Stream(),
    // which carries no reference of its own.
    SetStream(nullptr);
}

void AsyncEngine::SetStream(MpegCutList* stream) {
    if (stream)
        stream->NonDelegatingAddRef();
    MpegCutList* old = nullptr;
    {
        std::lock_guard<std::mutex> g(m_lock);
        old = m_stream;
        m_stream = stream;
    }
    // Released outside m_lock, since the last release runs the list's destructor. The new
    // reference was taken first, so setting the same list again never drops it to zero.
    if (old)
        old->NonDelegatingRelease();
}

MpegCutList* AsyncEngine::Stream() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_stream;
}

HRESULT AsyncEngine::Complete(Work* work) {
    MpegCutList* stream = Stream();
    if (!stream)
        return E_FAIL;
    if (work->pos < 0 || work->length < 0)
        return E_INVALIDARG;
    // One positioning fills at most the stream's buffer: a longer request is
    // served by positioning again until it is complete or the stream ends.
    CAutoLock lock(stream->StreamLock());
    // Example: 100 bytes at 900 of a 950-byte stream. The first round yields 50, the second
    // positions at 950 and gets 0, so length becomes 50 and the result is S_FALSE. A request for 0
    // bytes skips the loop and gives S_OK.
    LONG done = 0;
    while (done < work->length) {
        HRESULT hr = stream->SetPosition(static_cast<ULONGLONG>(work->pos) + static_cast<ULONGLONG>(done));
        if (FAILED(hr)) {
            work->length = done;
            return hr;
        }
        LONG got = 0;
        hr = stream->Read(work->buffer + done, work->length - done, &got);
        if (FAILED(hr) || got == 0)
            break;
        done += got;
    }
    bool whole = done == work->length;
    work->length = done;
    return whole ? S_OK : S_FALSE;
}

HRESULT AsyncEngine::Request(LONGLONG pos, LONG length, BOOL aligned, BYTE* buffer, LPVOID context, DWORD_PTR user) {
    // With kAlignment at 1 every value passes; the test matters only if that constant is raised.
    if (aligned && (!IsAligned(pos) || !IsAligned(length) || !IsAligned(reinterpret_cast<LONG_PTR>(buffer))))
        return VFW_E_BADALIGN;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_flushing)
            return VFW_E_WRONG_STATE;
        m_work.push_back({pos, length, aligned, buffer, context, user, VFW_E_TIMEOUT});
    }
    m_workEvent.Set();
    // The worker starts with the first request. Create also fails when another caller has just
    // started the thread, hence the second ThreadExists. If there is still no thread, the request
    // is taken back out, as nothing would serve it.
    if (!ThreadExists() && !Create() && !ThreadExists()) {
        std::lock_guard<std::mutex> g(m_lock);
        for (auto it = m_work.begin(); it != m_work.end(); ++it)
            if (it->context == context && it->buffer == buffer) {
                m_work.erase(it);
                break;
            }
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

DWORD AsyncEngine::ThreadProc() {
    for (;;) {
        m_workEvent.Wait(INFINITE);
        Work work{};
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_exit)
                return 0;
            // The event can be set with nothing queued: Request sets it after letting go of the
            // lock, and BeginFlush may have emptied the queue in between.
            if (m_work.empty()) {
                m_workEvent.Reset();
                continue;
            }
            work = m_work.front();
            m_work.pop_front();
            if (m_work.empty())
                m_workEvent.Reset();
            // Counted under the same lock that takes the request off m_work, so BeginFlush sees it
            // either queued or being completed.
            ++m_completing;
        }
        work.status = Complete(&work);
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_done.push_back(work);
            m_doneEvent.Set();
            // The result is already in m_done here, so a flush that wakes up finds it there.
            if (--m_completing == 0 && m_flushWaiting)
                m_allDoneEvent.Set();
        }
    }
}

HRESULT AsyncEngine::WaitForNext(DWORD timeout, LPVOID* context, DWORD_PTR* user, LONG* actual) {
    *context = nullptr;
    *user = 0;
    *actual = 0;
    for (;;) {
        if (!m_doneEvent.Wait(timeout))
            return VFW_E_TIMEOUT;
        Work work{};
        bool got = false;
        bool flushing = false;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (!m_done.empty()) {
                work = m_done.front();
                m_done.pop_front();
                got = true;
                // While a finished flush is in force the event stays set even when the queue runs
                // empty, so that the next wait returns at once with VFW_E_WRONG_STATE.
                if (m_done.empty() && (!m_flushing || m_flushWaiting))
                    m_doneEvent.Reset();
            }
            flushing = m_flushing && !m_flushWaiting;
            if (!got && !flushing)
                m_doneEvent.Reset();
        }
        if (got) {
            HRESULT hr = work.status;
            if (hr == S_FALSE) {
                // A short read is whole when it ends at the stream's end.
                LONGLONG total = 0, available = 0;
                // With 950 bytes in all, 50 bytes read at 900 give S_OK, while a request at 1000
                // that got nothing gives E_FAIL. Length takes m_lock and the stream lock, so it
                // has to be called with m_lock free.
                hr = SUCCEEDED(Length(&total, &available)) && work.pos + work.length == total ? S_OK : E_FAIL;
            }
            *context = work.context;
            *user = work.user;
            *actual = work.length;
            return hr;
        }
        if (flushing)
            return VFW_E_WRONG_STATE;
    }
}

HRESULT AsyncEngine::SyncReadAligned(LONGLONG pos, LONG length, BYTE* buffer, LONG* actual) {
    if (!IsAligned(pos) || !IsAligned(length) || !IsAligned(reinterpret_cast<LONG_PTR>(buffer)))
        return VFW_E_BADALIGN;
    Work work{pos, length, TRUE, buffer, nullptr, 0, VFW_E_TIMEOUT};
    HRESULT hr = Complete(&work);
    *actual = work.length;
    return hr;
}

HRESULT AsyncEngine::SyncRead(LONGLONG pos, LONG length, BYTE* buffer) {
    LONG actual = 0;
    if (IsAligned(pos) && IsAligned(length) && IsAligned(reinterpret_cast<LONG_PTR>(buffer))) {
        // The caller waits for the disk: the wait cursor says so meanwhile.
        HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        HRESULT hr = SyncReadAligned(pos, length, buffer, &actual);
        SetCursor(previous);
        return hr;
    }
    Work work{pos, length, FALSE, buffer, nullptr, 0, VFW_E_TIMEOUT};
    return Complete(&work);
}

HRESULT AsyncEngine::Length(LONGLONG* total, LONGLONG* available) {
    MpegCutList* stream = Stream();
    if (!stream)
        return E_FAIL;
    *total = *available = static_cast<LONGLONG>(stream->TotalSize());
    return S_OK;
}

bool AsyncEngine::IsFlushing() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_flushing;
}

HRESULT AsyncEngine::BeginFlush() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_flushing = true;
        // Requests not yet read come back unread (status VFW_E_TIMEOUT).
        while (!m_work.empty()) {
            m_done.push_back(m_work.front());
            m_work.pop_front();
        }
        m_workEvent.Reset();
        // With no read under way the flush is complete at once; otherwise m_flushWaiting asks the
        // worker to signal m_allDoneEvent.
        if (m_completing == 0) {
            m_doneEvent.Set();
            return S_OK;
        }
        m_flushWaiting = true;
    }
    for (;;) {
        m_allDoneEvent.Wait(INFINITE);
        std::lock_guard<std::mutex> g(m_lock);
        // The count decides, not the event: a signal left from an earlier flush only costs another
        // turn of the loop.
        if (m_completing == 0) {
            m_flushWaiting = false;
            m_doneEvent.Set();
            return S_OK;
        }
    }
}

HRESULT AsyncEngine::EndFlush() {
    std::lock_guard<std::mutex> g(m_lock);
    m_flushing = false;
    // The flush held the event set whatever the queue contained; now it must match m_done again.
    // Results not yet fetched stay there for WaitForNext.
    if (m_done.empty())
        m_doneEvent.Reset();
    else
        m_doneEvent.Set();
    return S_OK;
}

} // namespace kn::clipsource
