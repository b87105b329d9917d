/*
 * Serves the bytes of one regular file to a connected filter that asks for them, and names the
 * stream's type from its first bytes. Loading opens the file, takes the caller's type or sniffs
 * one, and makes the read engine; the pin shows up after that, so its methods can count on both
 * objects. Synchronous reads run on the caller's thread, while queued ones pass through the
 * engine's two queues and its one thread and are collected by a later wait. Both can run at once
 * because a read carries its own position.
 */
#include "platform/directshow/filters/FileSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/com/CodePages.h"
#include "platform/com/TaskMemory.h"
#include "platform/directshow/filters/MpegHeaders.h"
#include "platform/kernel/Paths.h"

namespace kn::dshow {

namespace {

// The mask 0xF1 keeps the upper four bits and the lowest marker bit of the fifth byte. An MPEG-2
// pack starts that byte with 01, so 0x44 gives 0x40 and not 0x21.
bool IsMpeg1Pack(const BYTE* p, size_t n) {
    // An MPEG-1 pack header: 00 00 01 BA, then '0010' and marker bits.
    return n >= 12 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBA && (p[4] & 0xF1) == 0x21;
}

// The first start code within 64 bytes of the sequence header decides: 00 00 01 B5 gives false, 00
// 00 01 B8 gives true. If none turns up there, the stream counts as MPEG-1.
bool IsMpeg1Video(const BYTE* p, size_t n) {
    mpeg::SequenceHeader seq;
    if (!mpeg::ParseSequenceHeader(p, n, &seq))
        return false;
    // An MPEG-2 stream follows its sequence header with an extension (B5).
    for (size_t i = seq.bytes; i + 4 <= n && i < seq.bytes + 64; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1)
            return p[i + 3] != 0xB5;
    return true;
}

bool IsMpegAudio(const BYTE* p, size_t n) {
    size_t at = 0;
    // An ID3 tag may come first: "ID3", version, flags, a 28-bit size.
    if (n >= 10 && p[0] == 'I' && p[1] == 'D' && p[2] == '3') {
        // Seven bits count in each size byte: 00 00 02 01 is 2 * 128 + 1 = 257, so the audio
        // starts at 10 + 257 = 267. A tag that reaches past n makes the next test return false.
        size_t tag = (static_cast<size_t>(p[6] & 0x7F) << 21) | (static_cast<size_t>(p[7] & 0x7F) << 14) |
                     (static_cast<size_t>(p[8] & 0x7F) << 7) | (p[9] & 0x7F);
        at = 10 + tag;
    }
    mpeg::AudioHeader first, second;
    if (at >= n || !mpeg::ParseAudioHeader(p + at, n - at, &first) || first.version != 1)
        return false;
    // A second header where the first frame ends makes it certain.
    size_t next = at + static_cast<size_t>(first.frameBytes);
    // No room is left to check a second header. One header is then enough if the frame ends
    // exactly at n or fewer than 4096 bytes remain from its start, as with n = 419, at = 0 and a
    // frame of 417 bytes.
    if (next + 4 > n)
        return next == n || n - at < 4096;
    return mpeg::ParseAudioHeader(p + next, n - next, &second) && second.layer == first.layer &&
           second.sampleRate == first.sampleRate;
}

// Reads at positions from one file; safe from several threads.
class FileStream {
public:
    ~FileStream() {
        if (fd_ >= 0)
            close(fd_);
    }
    HRESULT Open(const std::string& path) {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return HRESULT_FROM_WIN32(errno == ENOENT ? 2 : 5);
        struct stat st;
        // A directory can be opened for reading as well, but has no bytes to read at a position.
        // The destructor closes the descriptor on this path.
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return E_FAIL;
        size_ = st.st_size;
        return S_OK;
    }
    LONGLONG Size() const { return size_; }
    // S_OK for all the bytes, S_FALSE for fewer (the end came first).
    HRESULT Read(LONGLONG pos, LONG length, BYTE* buffer, LONG* got) {
        *got = 0;
        if (pos < 0 || length < 0)
            return E_INVALIDARG;
        while (*got < length) {
            // pread takes the position as an argument and leaves the file offset alone, so threads
            // don't disturb one another. It may return less than asked before the end, hence the
            // loop.
            ssize_t n = pread(fd_, buffer + *got, static_cast<size_t>(length - *got), pos + *got);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return E_FAIL;
            }
            if (n == 0)
                break;
            *got += static_cast<LONG>(n);
        }
        return *got == length ? S_OK : S_FALSE;
    }

private:
    int fd_ = -1;
    LONGLONG size_ = 0;
};

// Queued reads served by one thread: requests wait in the work queue, the
// thread completes them in order into the done queue, and WaitForNext hands
// them out. A flush hands back every request not yet read, unread.
class ReadEngine : public CAMThread {
public:
    // The engine holds plain pointers and takes no reference, so the sample and its buffer have to
    // stay alive until WaitForNext hands the request back. length starts as the bytes wanted and
    // ends as the bytes read.
    struct Request {
        LONGLONG pos;
        LONG length;
        BYTE* buffer;
        IMediaSample* sample;
        DWORD_PTR user;
        HRESULT status;
    };

    explicit ReadEngine(FileStream* stream) : m_stream(stream), m_workEvent(TRUE), m_doneEvent(TRUE) {}
    ~ReadEngine() override {
        // The flush waits for the read in progress. m_exit is set before the event, so the woken
        // thread sees it and leaves, and Close waits for that before the members go.
        BeginFlush();
        if (ThreadExists()) {
            m_exit = true;
            m_workEvent.Set();
            Close();
        }
    }

    HRESULT Queue(const Request& r) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_flushing)
                return VFW_E_WRONG_STATE;
            m_work.push_back(r);
        }
        m_workEvent.Set();
        if (!ThreadExists())
            Create(); // a second caller's Create finds the thread made
        return ThreadExists() ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT WaitForNext(DWORD timeout, Request* out) {
        for (;;) {
            {
                std::lock_guard<std::mutex> g(m_lock);
                if (!m_done.empty()) {
                    *out = m_done.front();
                    m_done.pop_front();
                    // During a flush the event stays set, so that a waiter wakes and gets
                    // VFW_E_WRONG_STATE and doesn't sleep on.
                    if (m_done.empty() && !m_flushing)
                        m_doneEvent.Reset();
                    return out->status;
                }
                // Reached once the finished and flushed requests have been collected. out is left
                // untouched, which the pin's WaitForNext relies on.
                if (m_flushing && m_work.empty() && m_busy == 0) {
                    return VFW_E_WRONG_STATE;
                }
            }
            if (!m_doneEvent.Wait(timeout))
                return VFW_E_TIMEOUT;
        }
    }

    void BeginFlush() {
        std::unique_lock<std::mutex> g(m_lock);
        m_flushing = true;
        for (Request& r : m_work) {
            // This status comes back together with the sample, unlike a real timeout, which brings
            // none.
            r.status = VFW_E_TIMEOUT;
            m_done.push_back(r);
        }
        m_work.clear();
        m_workEvent.Reset();
        // The lock is released during this wait, because the thread needs it to finish its read.
        // Afterwards the engine is no longer writing to a request's buffer, so the caller can
        // reuse it.
        m_idle.wait(g, [&] { return m_busy == 0; });
        m_doneEvent.Set();
    }

    void EndFlush() {
        std::lock_guard<std::mutex> g(m_lock);
        m_flushing = false;
        // BeginFlush left the event set, so it is matched to the queue again. Requests not yet
        // collected stay there for WaitForNext.
        if (m_done.empty())
            m_doneEvent.Reset();
        else
            m_doneEvent.Set();
    }

private:
    DWORD ThreadProc() override {
        for (;;) {
            m_workEvent.Wait(INFINITE);
            if (m_exit)
                return 0;
            Request r;
            {
                std::lock_guard<std::mutex> g(m_lock);
                if (m_work.empty()) {
                    m_workEvent.Reset();
                    continue;
                }
                r = m_work.front();
                m_work.pop_front();
                if (m_work.empty())
                    m_workEvent.Reset();
                // Counted under the same lock as the removal, so a flush can't miss a request that
                // is in neither queue.
                ++m_busy;
            }
            LONG got = 0;
            HRESULT hr = m_stream->Read(r.pos, r.length, r.buffer, &got);
            // With a size of 1000, 200 bytes from 900 give got = 100 and end at 1000, so S_OK;
            // from 1100 they give got = 0, and 1100 isn't 1000, so E_FAIL.
            r.length = got;
            // A short read is a success only when it ends at the end of the file.
            r.status = hr == S_FALSE ? (r.pos + got == m_stream->Size() ? S_OK : E_FAIL) : hr;
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_done.push_back(r);
                --m_busy;
                m_doneEvent.Set();
            }
            m_idle.notify_all();
        }
    }

    FileStream* m_stream;
    std::mutex m_lock;
    std::condition_variable m_idle;
    std::deque<Request> m_work;
    std::deque<Request> m_done;
    CAMEvent m_workEvent;
    CAMEvent m_doneEvent;
    bool m_flushing = false;
    int m_busy = 0;
    bool m_exit = false;
};

class FileSourceFilter;

class FileSourcePin final : public CBasePin, public IAsyncReader {
public:
    FileSourcePin(FileSourceFilter* filter, CCritSec* lock, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    // Only a pin that reads through IAsyncReader may connect: it has asked
    // for the interface while accepting the connection.
    HRESULT CheckConnect(IPin* pPin) override {
        HRESULT hr = CBasePin::CheckConnect(pPin);
        if (FAILED(hr))
            return hr;
        return m_asked ? S_OK : VFW_E_NO_TRANSPORT;
    }
    HRESULT BreakConnect() override {
        m_asked = false;
        return CBasePin::BreakConnect();
    }
    // IPin's and IAsyncReader's flush are one pair of methods: nothing
    // flushes an output pin through IPin, so both flush the reads.
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // IAsyncReader
    STDMETHODIMP RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                  IMemAllocator** ppActual) override;
    STDMETHODIMP Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
    STDMETHODIMP WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
    STDMETHODIMP SyncReadAligned(IMediaSample* pSample) override;
    STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
    STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;

private:
    HRESULT SampleRange(IMediaSample* sample, LONGLONG* pos, LONG* length, BYTE** buffer);
    FileSourceFilter* m_source;
    std::atomic<bool> m_asked{false};
};

class FileSourceFilter final : public CBaseFilter, public IFileSourceFilter {
public:
    explicit FileSourceFilter(LPUNKNOWN pUnk)
        : CBaseFilter("File Source (Async)", pUnk, &m_lock, CLSID_AsyncReader), m_pin(this, &m_lock, nullptr) {}
    ~FileSourceFilter() override { m_engine.reset(); }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IFileSourceFilter))
            return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }

    int GetPinCount() override { return m_stream ? 1 : 0; }
    CBasePin* GetPin(int n) override { return n == 0 && m_stream ? &m_pin : nullptr; }

    STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override {
        if (!pszFileName)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        // A filter takes one file. A Load that fails to open its file leaves m_stream null, so
        // another can follow it.
        if (m_stream)
            return E_UNEXPECTED;
        auto stream = std::make_unique<FileStream>();
        HRESULT hr = stream->Open(MapStoredPath(FromOle(pszFileName)));
        if (FAILED(hr))
            return hr;
        m_type.InitMediaType();
        m_type.SetType(&MEDIATYPE_Stream);
        if (pmt) {
            m_type = *pmt;
        } else {
            BYTE head[8192];
            LONG got = 0;
            // The result is ignored: a file shorter than 8192 bytes returns S_FALSE, and got tells
            // how many bytes to look at.
            stream->Read(0, sizeof(head), head, &got);
            GUID subtype = SniffStreamType(head, static_cast<size_t>(got));
            m_type.SetSubtype(&subtype);
        }
        // The name as given, not the mapped path, so GetCurFile returns what the caller passed in.
        m_name = pszFileName;
        m_stream = std::move(stream);
        m_engine = std::make_unique<ReadEngine>(m_stream.get());
        IncrementPinVersion();
        return S_OK;
    }

    STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override {
        if (!ppszFileName)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        *ppszFileName = nullptr;
        if (!m_stream)
            return E_FAIL;
        size_t bytes = (m_name.size() + 1) * sizeof(OLECHAR);
        *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*ppszFileName)
            return E_OUTOFMEMORY;
        std::memcpy(*ppszFileName, m_name.c_str(), bytes);
        if (pmt)
            return CopyMediaType(pmt, &m_type);
        return S_OK;
    }

    FileStream* Stream() { return m_stream.get(); }
    ReadEngine* Engine() { return m_engine.get(); }
    const CMediaType& Type() const { return m_type; }

private:
    CCritSec m_lock;
    FileSourcePin m_pin;
    std::unique_ptr<FileStream> m_stream;
    std::unique_ptr<ReadEngine> m_engine;
    CMediaType m_type;
    std::u16string m_name;
};

FileSourcePin::FileSourcePin(FileSourceFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBasePin("File source pin", filter, lock, phr, u"Output", PINDIR_OUTPUT), m_source(filter) {}

HRESULT FileSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IAsyncReader)) {
        m_asked = true;
        return GetInterface(static_cast<IAsyncReader*>(this), ppv);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT FileSourcePin::CheckMediaType(const CMediaType* pmt) {
    const CMediaType& mine = m_source->Type();
    if (!IsEqualGUID(pmt->majortype, mine.majortype))
        return S_FALSE;
    // With GUID_NULL as its own subtype the pin accepts any other and leaves it to the peer to
    // judge the bytes.
    if (!IsEqualGUID(mine.subtype, GUID_NULL) && !IsEqualGUID(pmt->subtype, mine.subtype))
        return S_FALSE;
    return S_OK;
}

HRESULT FileSourcePin::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    *pMediaType = m_source->Type();
    return S_OK;
}

HRESULT FileSourcePin::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                        IMemAllocator** ppActual) {
    return ReaderAllocator(pPreferred, pProps, 1, "Reader allocator", ppActual);
}

HRESULT FileSourcePin::SampleRange(IMediaSample* sample, LONGLONG* pos, LONG* length, BYTE** buffer) {
    // By the IAsyncReader convention a sample's times hold its byte range multiplied by 10000000:
    // bytes 4096 to 8192 come as 40960000000 and 81920000000.
    return ReaderSampleRange(sample, m_source->Stream()->Size(), 1, pos, length, buffer);
}

HRESULT FileSourcePin::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
    if (!pSample)
        return E_POINTER;
    LONGLONG pos = 0;
    LONG length = 0;
    BYTE* buffer = nullptr;
    HRESULT hr = SampleRange(pSample, &pos, &length, &buffer);
    if (FAILED(hr))
        return hr;
    return m_source->Engine()->Queue({pos, length, buffer, pSample, dwUser, VFW_E_TIMEOUT});
}

HRESULT FileSourcePin::WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) {
    if (!ppSample || !pdwUser)
        return E_POINTER;
    *ppSample = nullptr;
    *pdwUser = 0;
    ReadEngine::Request r{};
    HRESULT hr = m_source->Engine()->WaitForNext(dwTimeout, &r);
    // VFW_E_TIMEOUT stands for two cases. r starts zeroed, so a null sample means the wait ran
    // out; with a sample it is a flushed request, which has to go back to the caller along with
    // the error.
    if (hr == VFW_E_TIMEOUT && !r.sample)
        return hr;
    if (hr == VFW_E_WRONG_STATE && !r.sample)
        return hr;
    *ppSample = r.sample;
    *pdwUser = r.user;
    if (r.sample && SUCCEEDED(hr))
        r.sample->SetActualDataLength(r.length);
    return hr;
}

HRESULT FileSourcePin::SyncReadAligned(IMediaSample* pSample) {
    if (!pSample)
        return E_POINTER;
    LONGLONG pos = 0;
    LONG length = 0;
    BYTE* buffer = nullptr;
    HRESULT hr = SampleRange(pSample, &pos, &length, &buffer);
    if (FAILED(hr))
        return hr;
    LONG got = 0;
    // Runs on the caller's thread, past the queue, so a flush doesn't wait for it.
    hr = m_source->Stream()->Read(pos, length, buffer, &got);
    pSample->SetActualDataLength(got);
    return hr;
}

HRESULT FileSourcePin::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
    if (!pBuffer && lLength > 0)
        return E_POINTER;
    LONG got = 0;
    // got is dropped, so S_FALSE is the caller's sign of a short read; the DV splitter's Pull ends
    // its loop on it.
    return m_source->Stream()->Read(llPosition, lLength, pBuffer, &got);
}

HRESULT FileSourcePin::BeginFlush() {
    m_source->Engine()->BeginFlush();
    return S_OK;
}

HRESULT FileSourcePin::EndFlush() {
    m_source->Engine()->EndFlush();
    return S_OK;
}

HRESULT FileSourcePin::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
    if (!pTotal || !pAvailable)
        return E_POINTER;
    *pTotal = *pAvailable = m_source->Stream()->Size();
    return S_OK;
}

} // namespace

GUID SniffStreamType(const BYTE* p, size_t n) {
    // The order matters: signatures with fixed bytes come before MPEG audio, whose header is short
    // and could turn up by chance in other data. A RIFF file of another form ends here with
    // GUID_NULL, without further tests.
    if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0) {
        if (std::memcmp(p + 8, "AVI ", 4) == 0)
            return MEDIASUBTYPE_Avi;
        if (std::memcmp(p + 8, "WAVE", 4) == 0)
            return MEDIASUBTYPE_WAVE;
        return GUID_NULL;
    }
    if (IsMpeg1Pack(p, n))
        return MEDIASUBTYPE_MPEG1System;
    if (IsMpeg1Video(p, n))
        return MEDIASUBTYPE_MPEG1Video;
    // The first DIF block of a DV frame: a header section (type 0) of
    // sequence 0, channel 0.
    if (n >= 80 && p[0] == 0x1F && p[1] == 0x07 && p[2] == 0x00)
        return MEDIASUBTYPE_dvsd;
    if (IsMpegAudio(p, n))
        return MEDIASUBTYPE_MPEG1Audio;
    return GUID_NULL;
}

CUnknown* CreateFileSource(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) FileSourceFilter(pUnk);
}

} // namespace kn::dshow
