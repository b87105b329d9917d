// The File Writer: the end of a graph that makes a file. Its input takes
// a byte stream two ways: a multiplexer writes through the IStream the
// pin offers (seeking back to complete headers), and other filters deliver
// samples whose start time is their offset in the file.
//
// The file is opened when the graph leaves Stopped, without cutting it
// short (a file allocated ahead for a capture keeps its blocks) unless
// AM_FILE_OVERWRITE is set. On Stop it is cut at the end of what was
// written; writes that come after (a multiplexer completing its file as
// it stops) go on extending it. The file is closed when another name is
// set, the input disconnects, the next run opens it again, or the filter
// goes.

#include <algorithm>
#include <cstring>

#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"
#include "platform/com/TaskMemory.h"
#include "platform/directshow/filters/SystemFilters.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"

namespace kn::dshow {

namespace {

class FileWriter;

// Keeps no file state of its own: Receive and the IStream methods work out a position and hand it
// to FileWriter, whose m_io makes each seek and transfer one step. Samples go by their times and
// do not move the stream's position.
class WriterInput final : public CRenderedInputPin, public IStream {
public:
    WriterInput(FileWriter* filter, HRESULT* phr);

    // Both bases carry an IUnknown; the macro gives the pin one set of methods for the two.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;

    // IStream, at the writer's own position.
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD grfCommitFlags) override;
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    STDMETHODIMP Clone(IStream** ppstm) override {
        if (ppstm)
            *ppstm = nullptr;
        return E_NOTIMPL;
    }

private:
    // Holds no reference: the pin is a member of the filter, so the filter outlives the pointer.
    FileWriter* m_writer;
};

// Two locks are in play: m_lock for the graph state and for changes to the name, type and mode,
// m_io for the handle and m_writtenEnd. Pause and SetFileName take m_lock first and m_io inside
// it, so code under m_io must not ask for m_lock, or two threads could wait on each other.
class FileWriter final : public CBaseFilter, public IFileSinkFilter2, public IAMFilterMiscFlags {
public:
    // The base stores the address of m_lock before that member is constructed. m_pin stands after
    // m_lock and m_pinResult in the member list because its constructor is handed both.
    explicit FileWriter(LPUNKNOWN pUnk)
        : CBaseFilter("File Writer", pUnk, &m_lock, CLSID_FileWriter), m_pin(this, &m_pinResult) {}
    // Closes without cutting the file; the cut at m_writtenEnd belongs to Stop.
    ~FileWriter() override { Close(); }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IFileSinkFilter) || IsEqualIID(riid, IID_IFileSinkFilter2))
            return GetInterface(static_cast<IFileSinkFilter2*>(this), ppv);
        if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
            return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

    STDMETHODIMP Pause() override {
        {
            CAutoLock lock(&m_lock);
            // A pause from Running keeps the file and its written end. Out of Stopped, Close comes
            // first because Open returns at once when a handle is there, and the run needs the
            // present name and mode and a written end of 0. If the open fails the base is not
            // called, and the filter stays Stopped.
            if (m_State == State_Stopped) {
                Close();
                HRESULT hr = Open();
                if (FAILED(hr))
                    return hr;
            }
        }
        return CBaseFilter::Pause();
    }

    STDMETHODIMP Stop() override {
        // The base goes first; m_io then waits for a write in progress, so that the cut takes it
        // into account.
        HRESULT hr = CBaseFilter::Stop();
        CAutoLock io(&m_io);
        if (m_file) {
            LARGE_INTEGER end;
            // A 10 MB file opened without overwrite, with 3 MB written in this run, ends at 3 MB.
            // The handle stays open.
            end.QuadPart = m_writtenEnd;
            if (SetFilePointerEx(m_file, end, nullptr, FILE_BEGIN))
                SetEndOfFile(m_file);
        }
        return hr;
    }

    // IFileSinkFilter2
    STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override {
        if (!pszFileName)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        // Closing in mid-run would make the next write open the new file with only the rest of the
        // stream.
        if (m_State != State_Stopped)
            return VFW_E_NOT_STOPPED;
        Close();
        m_name = reinterpret_cast<const char16_t*>(pszFileName);
        // Cleared first, so that a null pmt does not leave the type of the former file.
        m_type.InitMediaType();
        if (pmt)
            m_type = *pmt;
        return S_OK;
    }
    STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override {
        if (!ppszFileName)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        *ppszFileName = nullptr;
        if (m_name.empty())
            return E_FAIL;
        // The extra character is the terminating null. The caller frees the block with
        // CoTaskMemFree.
        size_t bytes = (m_name.size() + 1) * sizeof(OLECHAR);
        *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*ppszFileName)
            return E_OUTOFMEMORY;
        std::memcpy(*ppszFileName, m_name.c_str(), bytes);
        if (pmt)
            return CopyMediaType(pmt, &m_type);
        return S_OK;
    }
    STDMETHODIMP SetMode(DWORD dwFlags) override {
        // Bits other than AM_FILE_OVERWRITE are refused. Open reads the mode, so a change does not
        // touch a file already open.
        if (dwFlags & ~static_cast<DWORD>(AM_FILE_OVERWRITE))
            return E_INVALIDARG;
        CAutoLock lock(&m_lock);
        m_mode = dwFlags;
        return S_OK;
    }
    STDMETHODIMP GetMode(DWORD* pdwFlags) override {
        if (!pdwFlags)
            return E_POINTER;
        *pdwFlags = m_mode;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    // Writing at a position, for the pin's stream and samples.
    HRESULT WriteAt(LONGLONG position, const void* data, ULONG bytes, ULONG* written) {
        // Held over the seek and the write, since reads and resizes move the same file pointer.
        CAutoLock io(&m_io);
        if (written)
            *written = 0;
        HRESULT hr = EnsureOpen();
        if (FAILED(hr))
            return hr;
        LARGE_INTEGER at;
        at.QuadPart = position;
        DWORD put = 0;
        if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) || !WriteFile(m_file, data, bytes, &put, nullptr))
            return STG_E_WRITEFAULT;
        if (written)
            *written = put;
        // Rewriting a 2048-byte header at 0 after 1,000,000 bytes leaves the mark at 1,000,000, so
        // Stop keeps the data behind the header.
        m_writtenEnd = std::max<LONGLONG>(m_writtenEnd, position + put);
        // A short write counts as a full medium; the bytes that did get in are already in the mark
        // and in the caller's count.
        return put == bytes ? S_OK : STG_E_MEDIUMFULL;
    }
    // Reading at or past the end succeeds with a count of 0, as ReadFile does. Here the count
    // pointer must not be null, unlike the one in WriteAt.
    HRESULT ReadAt(LONGLONG position, void* data, ULONG bytes, ULONG* got) {
        CAutoLock io(&m_io);
        *got = 0;
        HRESULT hr = EnsureOpen();
        if (FAILED(hr))
            return hr;
        LARGE_INTEGER at;
        at.QuadPart = position;
        DWORD n = 0;
        if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) || !ReadFile(m_file, data, bytes, &n, nullptr))
            return STG_E_READFAULT;
        *got = n;
        return S_OK;
    }
    // Returns -1 when the file cannot be opened or measured; Seek and Stat turn that into errors
    // of their own.
    LONGLONG Size() {
        CAutoLock io(&m_io);
        LARGE_INTEGER size{};
        if (FAILED(EnsureOpen()) || !GetFileSizeEx(m_file, &size))
            return -1;
        return size.QuadPart;
    }
    HRESULT Resize(LONGLONG size) {
        CAutoLock io(&m_io);
        HRESULT hr = EnsureOpen();
        if (FAILED(hr))
            return hr;
        LARGE_INTEGER at;
        at.QuadPart = size;
        if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file))
            return STG_E_MEDIUMFULL;
        // Shrinking pulls the mark down, growing leaves it: with 1000 bytes written, a size of
        // 5000 reserves room and Stop cuts back to 1000.
        m_writtenEnd = std::min(m_writtenEnd, size);
        return S_OK;
    }
    // The end of what samples wrote so far, where an untimed sample goes.
    LONGLONG WrittenEnd() {
        // Stream writes raise this mark too, as they also go through WriteAt.
        CAutoLock io(&m_io);
        return m_writtenEnd;
    }

    void Close() {
        CAutoLock io(&m_io);
        if (m_file)
            CloseHandle(m_file);
        m_file = nullptr;
    }

    std::u16string Name() {
        CAutoLock lock(&m_lock);
        return m_name;
    }

private:
    // Callers hold m_io and Open takes it again, which counts on the lock letting its own thread
    // back in.
    HRESULT EnsureOpen() { return m_file ? S_OK : Open(); }

    HRESULT Open() {
        CAutoLock io(&m_io);
        if (m_file)
            return S_OK;
        if (m_name.empty())
            return VFW_E_NOT_CONNECTED;
        std::string path = kn::MapStoredPath(FromOle(m_name));
        // Opened for reading too, as the stream's Read needs it. Others may read the file
        // meanwhile but not write it. OPEN_ALWAYS keeps existing contents, CREATE_ALWAYS empties
        // them.
        HANDLE file = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 (m_mode & AM_FILE_OVERWRITE) ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return HRESULT_FROM_WIN32(GetLastError());
        m_file = file;
        // Zero even when the file has contents: the mark follows the writes since this opening,
        // not the length on disk.
        m_writtenEnd = 0;
        return S_OK;
    }

    CCritSec m_lock;
    CCritSec m_io;
    HRESULT m_pinResult = S_OK;
    WriterInput m_pin;
    std::u16string m_name;
    CMediaType m_type;
    DWORD m_mode = 0;
    HANDLE m_file = nullptr;
    LONGLONG m_writtenEnd = 0;
    LONGLONG m_position = 0; // the stream's seek position
    friend class WriterInput;
};

WriterInput::WriterInput(FileWriter* filter, HRESULT* phr)
    : CRenderedInputPin("File Writer input", filter, filter->pStateLock(), phr, u"in"), m_writer(filter) {}

HRESULT WriterInput::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_ISequentialStream))
        return GetInterface(static_cast<IStream*>(this), ppv);
    return CRenderedInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT WriterInput::CheckMediaType(const CMediaType* mt) {
    // A type with no major type set is let in as well, and the subtype is not looked at.
    return IsEqualGUID(mt->majortype, MEDIATYPE_Stream) || IsEqualGUID(mt->majortype, GUID_NULL)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT WriterInput::BreakConnect() {
    m_writer->Close();
    return CRenderedInputPin::BreakConnect();
}

HRESULT WriterInput::Receive(IMediaSample* pSample) {
    HRESULT hr = CRenderedInputPin::Receive(pSample);
    // S_FALSE is passed on too, and the sample is not written.
    if (hr != S_OK)
        return hr;
    BYTE* data = nullptr;
    LONG length = 0;
    if (FAILED(SampleBytes(pSample, &data, &length)))
        return VFW_E_BUFFER_OVERFLOW;
    REFERENCE_TIME start = 0, stop = 0;
    // Times are byte offsets here: 512 bytes starting at 4096 fill bytes 4096 to 4607, and the
    // stop time is not used. A sample without a time goes at the written end.
    LONGLONG at = SUCCEEDED(pSample->GetTime(&start, &stop)) ? start : m_writer->WrittenEnd();
    if (at < 0)
        return E_INVALIDARG;
    return m_writer->WriteAt(at, data, static_cast<ULONG>(length), nullptr);
}

HRESULT WriterInput::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (!pv)
        return STG_E_INVALIDPOINTER;
    ULONG got = 0;
    HRESULT hr = m_writer->ReadAt(m_writer->m_position, pv, cb, &got);
    // Moves by what was really read, which is 0 when ReadAt fails.
    m_writer->m_position += got;
    if (pcbRead)
        *pcbRead = got;
    return hr;
}

HRESULT WriterInput::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (!pv)
        return STG_E_INVALIDPOINTER;
    ULONG put = 0;
    HRESULT hr = m_writer->WriteAt(m_writer->m_position, pv, cb, &put);
    // Moves even when the write came up short, to just after the last byte that got in.
    m_writer->m_position += put;
    if (pcbWritten)
        *pcbWritten = put;
    return hr;
}

// Only works out a position; the file pointer moves at the next ReadAt or WriteAt. From 1000, a
// move of -1200 gives -200 and is refused with the position unchanged, while a target past the end
// is accepted.
HRESULT WriterInput::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
    LONGLONG base = 0;
    if (dwOrigin == STREAM_SEEK_CUR)
        base = m_writer->m_position;
    else if (dwOrigin == STREAM_SEEK_END)
        base = m_writer->Size();
    else if (dwOrigin != STREAM_SEEK_SET)
        return STG_E_INVALIDFUNCTION;
    if (base < 0)
        return STG_E_SEEKERROR;
    LONGLONG target = base + dlibMove.QuadPart;
    if (target < 0)
        return STG_E_INVALIDFUNCTION;
    m_writer->m_position = target;
    if (plibNewPosition)
        plibNewPosition->QuadPart = static_cast<ULONGLONG>(target);
    return S_OK;
}

HRESULT WriterInput::SetSize(ULARGE_INTEGER libNewSize) {
    // Larger values would turn negative in the signed file offset.
    if (libNewSize.QuadPart > static_cast<ULONGLONG>(0x7FFFFFFFFFFFFFFFLL))
        return STG_E_INVALIDFUNCTION;
    return m_writer->Resize(static_cast<LONGLONG>(libNewSize.QuadPart));
}

// Every write reaches the file as it is made: a commit has nothing left to
// hand over, and does not wait for the disk (the end of a long capture
// would stall on it).
HRESULT WriterInput::Commit(DWORD) {
    return S_OK;
}

HRESULT WriterInput::Stat(STATSTG* pstatstg, DWORD) {
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    *pstatstg = STATSTG{};
    pstatstg->type = STGTY_STREAM;
    // Size opens the file if need be, so asking for the statistics can create it.
    LONGLONG size = m_writer->Size();
    if (size < 0)
        return STG_E_ACCESSDENIED;
    pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(size);
    return S_OK;
}

} // namespace

CUnknown* CreateFileWriter(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) FileWriter(pUnk);
}

} // namespace kn::dshow
