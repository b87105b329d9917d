/*
 * Hands samples, segments and end-of-stream marks from the caller's thread to a worker that
 * delivers them downstream. Put appends an item under m_lock and sets m_work; ThreadProc takes
 * items from the front and calls the pin without holding the lock, so queueing and flushing can go
 * on while a delivery blocks. The worker's first result other than S_OK is kept in m_hr, which
 * Receive returns until EndFlush clears it. BeginFlush must come before EndFlush, which waits for
 * the delivery in progress.
 */
#include "platform/directshow/core/OutputQueue.h"

COutputQueue::COutputQueue(IPin* pInputPin, HRESULT* phr) : m_pPin(pInputPin), m_pInputPin(nullptr), m_work(TRUE) {
    m_pPin->AddRef();
    if (FAILED(m_pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin)))) {
        if (phr)
            *phr = VFW_E_NO_TRANSPORT;
        return;
    }
    if (!Create() && phr)
        *phr = E_OUTOFMEMORY;
}

COutputQueue::~COutputQueue() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Set before the event is signalled, so the woken thread finds the flag. The pins are
        // released only after Close, because the thread uses them.
        m_exit = true;
    }
    m_work.Set();
    Close();
    DropQueued();
    if (m_pInputPin)
        m_pInputPin->Release();
    m_pPin->Release();
}

void COutputQueue::Put(const Item& item) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_queue.push_back(item);
    }
    m_work.Set();
}

HRESULT COutputQueue::Receive(IMediaSample* pSample) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_hr != S_OK)
            return m_hr;
        if (m_flushing)
            return S_FALSE;
    }
    pSample->AddRef();
    Put({Kind::Sample, pSample, 0, 0, 1.0});
    return S_OK;
}

void COutputQueue::EOS() {
    Put({Kind::EndOfStream, nullptr, 0, 0, 1.0});
}

void COutputQueue::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    Put({Kind::Segment, nullptr, tStart, tStop, dRate});
}

// The items are swapped out under the lock and released outside it, since a last Release may run
// foreign code.
void COutputQueue::DropQueued() {
    std::deque<Item> dropped;
    {
        std::lock_guard<std::mutex> g(m_lock);
        dropped.swap(m_queue);
    }
    for (Item& item : dropped)
        if (item.sample)
            item.sample->Release();
}

void COutputQueue::BeginFlush() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_flushing = true;
    }
    DropQueued();
    // Downstream lets go of what it holds, which frees the thread if it is
    // delivering.
    m_pPin->BeginFlush();
}

void COutputQueue::EndFlush() {
    // The thread has finished with what it was delivering when it flushed.
    for (;;) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (!m_busy)
                break;
        }
        Sleep(1);
    }
    // EOS and NewSegment do not test m_flushing, so items may have been queued during the flush;
    // they are dropped here.
    DropQueued();
    m_pPin->EndFlush();
    std::lock_guard<std::mutex> g(m_lock);
    m_flushing = false;
    m_hr = S_OK;
}

BOOL COutputQueue::IsIdle() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_queue.empty() && !m_busy;
}

DWORD COutputQueue::ThreadProc() {
    for (;;) {
        Item item{};
        {
            std::unique_lock<std::mutex> g(m_lock);
            if (m_exit)
                return 0;
            if (m_queue.empty()) {
                // The reset happens under the lock with the queue seen empty. A later Put adds its
                // item and then sets the event, so no wake-up is lost; a spurious one only repeats
                // the loop.
                m_work.Reset();
                g.unlock();
                m_work.Wait(INFINITE);
                continue;
            }
            item = m_queue.front();
            m_queue.pop_front();
            // Set in the same locked step as the pop, so IsIdle and EndFlush never see an item
            // that is neither queued nor busy.
            m_busy = true;
        }
        HRESULT hr = S_OK;
        switch (item.kind) {
        case Kind::Sample:
            hr = m_pInputPin->Receive(item.sample);
            item.sample->Release();
            break;
        case Kind::EndOfStream:
            m_pPin->EndOfStream();
            break;
        case Kind::Segment:
            m_pPin->NewSegment(item.start, item.stop, item.rate);
            break;
        }
        std::lock_guard<std::mutex> g(m_lock);
        m_busy = false;
        // Only the first refusal is kept, and none during a flush, where refusals are expected.
        // Items already queued are still delivered.
        if (hr != S_OK && m_hr == S_OK && !m_flushing)
            m_hr = hr;
    }
}
