#pragma once
// What the file splitters share: an input that pulls the file through the
// upstream pin's IAsyncReader, outputs that deliver through queues of
// their own (so that one branch that blocks does not stop another) and
// answer IMediaSeeking for the filter, and a streaming thread that the
// filter runs while it is paused or running.
//
// Seeking moves every stream together: one output (the first video
// output, else the first) carries it out, the others accept and leave it
// to that one. A seek while streaming flushes the outputs and starts the
// thread again at the new place. Times are media time; a video output
// also converts frames.

#include <memory>
#include <vector>

#include "platform/directshow/filters/SystemFilters.h"

namespace kn::dshow {

class PullSplitter;

class SplitterInput final : public CBasePin {
public:
    SplitterInput(PullSplitter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name);
    ~SplitterInput() override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }

    IAsyncReader* Reader() { return m_reader; }

private:
    PullSplitter* m_splitter;
    IAsyncReader* m_reader = nullptr;
};

class SplitterOutput final : public CBaseOutputPin, public IMediaSeeking {
public:
    SplitterOutput(PullSplitter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, const CMediaType& type,
                   bool video, LONG buffers, LONG bufferSize);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override { return *pmt == m_type ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) override;

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

    bool IsVideo() const { return m_video; }
    const CMediaType& Type() const { return m_type; }
    bool m_ended = false;

    void StartQueue();
    void StopQueue() { m_queue.reset(); }
    HRESULT Deliver(IMediaSample* sample) override;
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;

private:
    PullSplitter* m_splitter;
    CMediaType m_type;
    bool m_video;
    LONG m_buffers, m_bufferSize;
    GUID m_format = TIME_FORMAT_MEDIA_TIME;
    std::unique_ptr<COutputQueue> m_queue;
};

class PullSplitter : public CBaseFilter {
public:
    // inputLast: the input follows the outputs in the pin order.
    PullSplitter(LPCTSTR name, LPUNKNOWN pUnk, REFCLSID clsid, bool inputLast);
    ~PullSplitter() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // The input's connection: the type it takes, and what the file holds
    // (outputs made with AddOutput).
    virtual HRESULT CheckInputType(const CMediaType* pmt) = 0;
    virtual HRESULT Probe(IAsyncReader* reader, const CMediaType& type) = 0;
    void RemoveOutputs();

    // Seeking, in media time.
    bool IsSeekingPin(SplitterOutput* pin);
    virtual HRESULT Duration(LONGLONG* duration) = 0;
    HRESULT Seek(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags);
    void Positions(LONGLONG* current, LONGLONG* stop);
    // Frames of the video at its rate.
    LONGLONG FrameTime(int64_t frame) const;
    int64_t FrameAt(LONGLONG time) const;

protected:
    // The thread's work: from the segment's start until the end, a stop
    // request or a refusal downstream.
    virtual void Stream() = 0;
    // What a derived filter forgets with its outputs.
    virtual void OutputsRemoved() {}
    // The derived destructor calls this before its members go.
    void Shutdown();

    SplitterOutput* AddOutput(LPCWSTR name, const CMediaType& type, bool video, LONG buffers, LONG bufferSize);
    HRESULT DeliverData(SplitterOutput* pin, const BYTE* data, LONG size, REFERENCE_TIME start, REFERENCE_TIME stop,
                        bool sync, bool preroll, bool discontinuity);
    void EndPin(SplitterOutput* pin);
    // True when the thread is asked to stop.
    bool StopRequested() { return m_worker.CheckRequest(nullptr) != FALSE; }
    IAsyncReader* Reader() { return m_input.Reader(); }
    bool InputConnected() const { return m_input.IsConnected(); }

    CCritSec m_lock;
    std::vector<std::unique_ptr<SplitterOutput>> m_outputs;
    int m_rateNum = 25;
    int m_rateDen = 1;

private:
    class Worker final : public CAMThread {
    public:
        explicit Worker(PullSplitter* s) : m_s(s) {}
        enum { CMD_RUN = 1, CMD_STOP, CMD_EXIT };
        DWORD ThreadProc() override;

    private:
        PullSplitter* m_s;
    };

    HRESULT StartThread();
    HRESULT StopThread();

    SplitterInput m_input;
    bool m_inputLast;
    CCritSec m_segmentLock;
    LONGLONG m_start = 0;
    LONGLONG m_stop = MAX_TIME;
    Worker m_worker{this};
};

} // namespace kn::dshow
