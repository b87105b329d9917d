#pragma once
// COutputQueue: delivery to a downstream input pin through a thread of its
// own, so that a filter with several outputs is not held up by one branch
// that blocks (a renderer holding its first sample while paused). Samples,
// new segments and the end of the stream reach the pin in the order they
// were queued; a flush drops what waits and goes downstream at once.
//
// Once the downstream pin refuses a sample (S_FALSE while it flushes or an
// error), Receive answers that result until the next EndFlush.

#include <deque>
#include <mutex>

#include "platform/directshow/core/DShowInterfaces.h"
#include "platform/directshow/core/WxUtil.h"

class KN_EXPORT COutputQueue : public CAMThread {
public:
    // pInputPin is the downstream pin (its IMemInputPin receives the samples).
    COutputQueue(IPin* pInputPin, HRESULT* phr);
    ~COutputQueue() override;

    // Takes a reference to the sample and queues it.
    HRESULT Receive(IMediaSample* pSample);
    void EOS();
    void NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
    void BeginFlush();
    void EndFlush();
    // TRUE when nothing waits and nothing is being delivered.
    BOOL IsIdle();

protected:
    DWORD ThreadProc() override;

private:
    enum class Kind { Sample, EndOfStream, Segment };
    struct Item {
        Kind kind;
        IMediaSample* sample;
        REFERENCE_TIME start, stop;
        double rate;
    };
    void Put(const Item& item);
    void DropQueued();

    IPin* m_pPin;             // referenced
    IMemInputPin* m_pInputPin; // referenced
    std::mutex m_lock;
    std::deque<Item> m_queue;
    CAMEvent m_work;
    bool m_exit = false;
    bool m_flushing = false;
    bool m_busy = false;
    HRESULT m_hr = S_OK;
};
