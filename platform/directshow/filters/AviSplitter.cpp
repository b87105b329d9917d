// The AVI Splitter: an AVI file pulled from IAsyncReader, read by the
// multimedia layer's AVI reader (OpenDML indexes, the "idx1" index, or the
// chunks found by walking the file), with one output per stream in the
// file's order ("Stream 00", ...) and the input after them. Video streams
// come out with a VIDEOINFOHEADER, audio streams with their WAVEFORMATEX,
// interleaved DV streams with their DVINFO.
//
// Chunks go out in the order they stand in the file. A video frame's time
// is its number at the stream's rate; an audio chunk's, the units before
// it. A seek starts video at the key frame at or before the target and
// marks what comes before the target as preroll.

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>

#include "platform/com/Storage.h"
#include "platform/directshow/filters/PullSplitter.h"
#include "platform/mm/AviFile.h"

namespace kn::dshow {

namespace {

// Larger chunks than this are damage, not data.
constexpr DWORD kMaxChunk = 64u << 20;

using int128 = __int128;

// The file as a read-only stream over the upstream reader.
class ReaderStream final : public IStream {
public:
    // The reader is held until the destructor. The size is what the reader has available now and
    // stays fixed from here on, with a negative answer taken as zero.
    explicit ReaderStream(IAsyncReader* reader) : m_reader(reader) {
        m_reader->AddRef();
        LONGLONG total = 0, available = 0;
        m_reader->Length(&total, &available);
        m_size = std::max<LONGLONG>(0, available);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream) ||
            IsEqualIID(riid, IID_ISequentialStream)) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    // The count starts at 1 for the creator. Probe gives that reference up right after opening, so
    // an AVI reader that goes on reading must hold its own.
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead)
            *pcbRead = 0;
        if (!pv)
            return STG_E_INVALIDPOINTER;
        // A read at or past the end succeeds with fewer bytes or none: at position 900 of 1000, a
        // request for 256 gives 100. The cap at 0x7FFFFFFF is there because SyncRead takes a LONG.
        LONGLONG left = std::max<LONGLONG>(0, m_size - m_position);
        LONG n = static_cast<LONG>(std::min<LONGLONG>({static_cast<LONGLONG>(cb), left, 0x7FFFFFFF}));
        // A failed read leaves the position where it was and the count at zero.
        if (n > 0 && FAILED(m_reader->SyncRead(m_position, n, static_cast<BYTE*>(pv))))
            return STG_E_READFAULT;
        m_position += n;
        if (pcbRead)
            *pcbRead = static_cast<ULONG>(n);
        return S_OK;
    }
    STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        LONGLONG base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? m_position : m_size;
        // An unknown origin falls into the last case above and is refused here. Moving before the
        // start is refused as well, while moving past the end is allowed; Read then finds nothing
        // left.
        if (origin > STREAM_SEEK_END || base + move.QuadPart < 0)
            return STG_E_INVALIDFUNCTION;
        m_position = base + move.QuadPart;
        if (newPosition)
            newPosition->QuadPart = static_cast<ULONGLONG>(m_position);
        return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD) override {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        // The name stays null from the clearing above, so the caller has no string to free,
        // whichever flag it passed.
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = static_cast<ULONGLONG>(m_size);
        return S_OK;
    }
    STDMETHODIMP Clone(IStream** out) override {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

private:
    // Private, so that the object can only go through Release.
    ~ReaderStream() { m_reader->Release(); }

    IAsyncReader* m_reader;
    LONGLONG m_size = 0;
    LONGLONG m_position = 0;
    std::atomic<ULONG> m_refs{1};
};

// A chunk's place in the file, copied out of the index while the input connects. Stream can then
// read straight from the upstream reader, with the AVI file object long released. Sizes are capped
// by kMaxChunk, so they fit the LONG that SyncRead takes.
struct Chunk {
    LONGLONG offset;
    DWORD size;
    DWORD flags;
    LONGLONG units; // frames or audio units before it
};

// What Stream needs to know of one output. AddStream builds it and fills in the pin last; streams
// whose type or format is not accepted get no entry.
struct AviStream {
    SplitterOutput* pin = nullptr;
    DWORD type = 0;
    DWORD scale = 1, rate = 1, sampleSize = 0;
    std::vector<Chunk> chunks;
    LONGLONG length = 0; // in units

    REFERENCE_TIME Time(LONGLONG units) const {
        // Worked out from the count and not by adding up frame times, so rounding does not pile
        // up: 300 frames at 30000 / 1001 give 100100000, where 300 times the truncated 333666
        // gives 100099800. The product can pass 64 bits (3000000 units at scale 333667 do), hence
        // int128. AddStream has refused a rate of zero.
        return static_cast<REFERENCE_TIME>(static_cast<int128>(units) * scale * UNITS / rate);
    }
    // The units a chunk holds.
    LONGLONG Units(const Chunk& c) const {
        // Audio with a fixed sample size counts by bytes: 17640 bytes at 4 are 4410 units. With a
        // sample size of zero, a chunk is one unit, like a video frame.
        return type == streamtypeAUDIO && sampleSize > 0 ? c.size / sampleSize : 1;
    }
};

// Subtypes made from four-character codes and from wave format tags share the tail of the PCM GUID
// and differ in the first field. Tag 1 gives MEDIASUBTYPE_PCM itself.
GUID FourccGuid(DWORD code) {
    GUID g = MEDIASUBTYPE_PCM;
    g.Data1 = code;
    return g;
}

GUID VideoSubtype(const BITMAPINFOHEADER& b) {
    if (b.biCompression == BI_RGB || b.biCompression == BI_BITFIELDS) {
        switch (b.biBitCount) {
        case 1:
            return MEDIASUBTYPE_RGB1;
        case 4:
            return MEDIASUBTYPE_RGB4;
        case 8:
            return MEDIASUBTYPE_RGB8;
        case 16:
            // Plain 16-bit RGB is 5-5-5 by definition; with BI_BITFIELDS it is taken as 5-6-5.
            return b.biCompression == BI_BITFIELDS ? MEDIASUBTYPE_RGB565 : MEDIASUBTYPE_RGB555;
        case 24:
            return MEDIASUBTYPE_RGB24;
        default:
            return MEDIASUBTYPE_RGB32;
        }
    }
    // Four-character codes name their subtype in upper case.
    DWORD code = b.biCompression;
    // Both spellings lead to the one DV subtype, so that a decoder registered for it is found.
    // Other codes go into the GUID unchanged.
    if (code == mmioFOURCC('d', 'v', 's', 'd') || code == mmioFOURCC('D', 'V', 'S', 'D'))
        return MEDIASUBTYPE_dvsd;
    return FourccGuid(code);
}

// Probe reads the index once, on connection, and fills m_streams with the chunks of each accepted
// stream. Stream then works from those lists alone: it finds the starting chunks, merges the lists
// by file offset and delivers. PullSplitter calls these overrides.
class AviSplitter final : public PullSplitter {
public:
    explicit AviSplitter(LPUNKNOWN pUnk) : PullSplitter("AVI Splitter", pUnk, CLSID_AviSplitter, true) {}
    // Runs here, while m_streams and this class's overrides still exist; by the time of the base
    // destructor both are gone.
    ~AviSplitter() override { Shutdown(); }

    HRESULT CheckInputType(const CMediaType* pmt) override {
        return IsEqualGUID(pmt->majortype, MEDIATYPE_Stream) && IsEqualGUID(pmt->subtype, MEDIASUBTYPE_Avi)
                   ? S_OK
                   : S_FALSE;
    }

    HRESULT Probe(IAsyncReader* reader, const CMediaType&) override {
        // The outputs of an earlier connection go first, or the new file's streams would be added
        // to the old ones.
        RemoveOutputs();
        auto* stream = new ReaderStream(reader);
        PAVIFILE file = nullptr;
        HRESULT hr = kn::avi::OpenFileOnStream(stream, false, &file);
        stream->Release();
        if (FAILED(hr))
            return VFW_E_INVALID_FILE_FORMAT;
        CAutoLock lock(&m_lock);
        bool rateSet = false;
        for (LONG n = 0;; ++n) {
            PAVISTREAM s = nullptr;
            // A type of 0 asks for stream n of whatever kind, and the first number without a
            // stream ends the loop.
            if (AVIFileGetStream(file, &s, 0, n) != AVIERR_OK)
                break;
            // AddStream gets the number in the file, so a stream it passes over leaves a gap: if
            // stream 1 is of another type, the outputs are "Stream 00" and "Stream 02".
            AddStream(s, n, &rateSet);
            AVIStreamRelease(s);
        }
        AVIFileRelease(file);
        // A file that opens but holds no usable stream is refused like one that does not open.
        return m_streams.empty() ? VFW_E_INVALID_FILE_FORMAT : S_OK;
    }

    HRESULT Duration(LONGLONG* duration) override {
        LONGLONG d = 0;
        // The longest stream decides, whether or not its pin is connected.
        for (const AviStream& s : m_streams)
            d = std::max(d, s.Time(s.length));
        *duration = d;
        return S_OK;
    }

private:
    // The entries point at output pins, so they must go when the pins do.
    void OutputsRemoved() override { m_streams.clear(); }

    // Turns one stream of the file into a media type, a chunk list and an output pin. A stream
    // that cannot be described is left out by an early return, before a pin has been made for it,
    // so nothing needs undoing.
    void AddStream(PAVISTREAM s, LONG n, bool* rateSet) {
        AVISTREAMINFOW info{};
        AVIStreamInfo(s, &info, sizeof(info));
        // Both are used as divisors or factors of time; a zero rate would divide by zero in Time.
        if (info.dwScale == 0 || info.dwRate == 0)
            return;
        LONG formatSize = 0;
        // The first call, without a buffer, asks for the size; the second fills the buffer.
        AVIStreamReadFormat(s, 0, nullptr, &formatSize);
        std::vector<BYTE> format(static_cast<size_t>(std::max<LONG>(formatSize, 0)));
        if (formatSize > 0)
            AVIStreamReadFormat(s, 0, format.data(), &formatSize);
        AviStream st;
        st.type = info.fccType;
        st.scale = info.dwScale;
        st.rate = info.dwRate;
        st.sampleSize = info.dwSampleSize;
        CMediaType mt;
        bool video = false;
        // Truncated to whole 100 ns units: 1001 / 30000 gives 333666. It goes into the format
        // only; sample times come from Time.
        LONGLONG perFrame = static_cast<LONGLONG>(static_cast<int128>(st.scale) * UNITS / st.rate);
        if (info.fccType == streamtypeVIDEO) {
            if (format.size() < sizeof(BITMAPINFOHEADER))
                return;
            BITMAPINFOHEADER b;
            std::memcpy(&b, format.data(), sizeof(b));
            // The header may claim to be larger than the bytes the file holds for it.
            if (!SaneBitmapHeader(b) || b.biSize > format.size())
                return;
            mt.SetType(&MEDIATYPE_Video);
            GUID subtype = VideoSubtype(b);
            mt.SetSubtype(&subtype);
            mt.SetFormatType(&FORMAT_VideoInfo);
            // Uncompressed frames stand on their own; compressed ones may depend on earlier
            // frames.
            mt.SetTemporalCompression(b.biCompression != BI_RGB && b.biCompression != BI_BITFIELDS);
            // The whole stream format follows the fixed part, so a colour table or codec data is
            // kept. The 40-byte header with 256 colours is 1064 bytes, and 48 come before it,
            // which makes 1112.
            size_t size = offsetof(VIDEOINFOHEADER, bmiHeader) + format.size();
            auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(static_cast<ULONG>(size)));
            if (!vih)
                return;
            std::memset(vih, 0, size);
            std::memcpy(&vih->bmiHeader, format.data(), format.size());
            LONG height = b.biHeight < 0 ? -b.biHeight : b.biHeight;
            vih->rcSource = {0, 0, b.biWidth, height};
            vih->rcTarget = vih->rcSource;
            vih->AvgTimePerFrame = perFrame;
            if (b.biSizeImage > 0)
                mt.SetSampleSize(b.biSizeImage);
            video = true;
        } else if (info.fccType == streamtypeAUDIO) {
            // 16 bytes is the old PCM format, which ends before cbSize; less than that cannot
            // describe audio.
            if (format.size() < 16)
                return;
            WAVEFORMATEX wfx{};
            std::memcpy(&wfx, format.data(), std::min(format.size(), sizeof(wfx)));
            if (format.size() < sizeof(WAVEFORMATEX))
                wfx.cbSize = 0;
            // A 16-byte format gets cbSize 0 and a size of 18, and passes the next test because it
            // claims no extra bytes. A format of 20 bytes with cbSize 12 would need 30 and is
            // refused.
            size_t size = sizeof(WAVEFORMATEX) + wfx.cbSize;
            if (size > format.size() && wfx.cbSize > 0)
                return; // the extra bytes the format claims are not there
            std::vector<BYTE> block(size, 0);
            std::memcpy(block.data(), format.data(), std::min(format.size(), size));
            // A 17-byte format would otherwise leave half a cbSize in the block, at odds with the
            // block's size.
            reinterpret_cast<WAVEFORMATEX*>(block.data())->cbSize = wfx.cbSize;
            mt.SetType(&MEDIATYPE_Audio);
            GUID subtype = FourccGuid(wfx.wFormatTag);
            mt.SetSubtype(&subtype);
            mt.SetFormatType(&FORMAT_WaveFormatEx);
            mt.SetFormat(block.data(), static_cast<ULONG>(block.size()));
            if (wfx.wFormatTag == WAVE_FORMAT_PCM && wfx.nBlockAlign > 0)
                mt.SetSampleSize(wfx.nBlockAlign);
            else
                mt.SetVariableSize();
        } else if (info.fccType == streamtypeINTERLEAVED) {
            // A short format leaves the remaining fields zero.
            DVINFO dv{};
            std::memcpy(&dv, format.data(), std::min(format.size(), sizeof(dv)));
            mt.SetType(&MEDIATYPE_Interleaved);
            // A stream that names no handler is taken as plain DV.
            GUID subtype = info.fccHandler == mmioFOURCC('d', 'v', 's', 'd') || info.fccHandler == 0
                               ? MEDIASUBTYPE_dvsd
                               : FourccGuid(info.fccHandler);
            mt.SetSubtype(&subtype);
            mt.SetFormatType(&FORMAT_DvInfo);
            mt.SetFormat(reinterpret_cast<const BYTE*>(&dv), sizeof(dv));
            mt.SetVariableSize();
        } else {
            return;
        }

        // The chunks, and the largest one for the buffers.
        LONG count = AVIStreamChunkCount(s);
        DWORD largest = 0;
        LONGLONG units = 0;
        for (LONG c = 0; c < count; ++c) {
            Chunk chunk{};
            if (AVIStreamChunkInfo(s, c, &chunk.offset, &chunk.size, &chunk.flags) != AVIERR_OK ||
                chunk.size > kMaxChunk)
                continue;
            // Stored before the chunk's own units are added: three audio chunks of 4410 units get
            // 0, 4410 and 8820. A chunk skipped above adds nothing, so the next one takes its
            // place in time.
            chunk.units = units;
            units += st.Units(chunk);
            largest = std::max(largest, chunk.size);
            st.chunks.push_back(chunk);
        }
        st.length = units;
        if (video && !*rateSet) {
            int64_t g = std::gcd(static_cast<int64_t>(st.rate), static_cast<int64_t>(st.scale));
            int64_t num = st.rate / g, den = st.scale / g;
            // The first video stream whose reduced rate fits two ints sets the splitter's frame
            // rate. A rate of 10000000 over 400000 becomes 25 / 1.
            if (num <= std::numeric_limits<int>::max() && den <= std::numeric_limits<int>::max()) {
                m_rateNum = static_cast<int>(num);
                m_rateDen = static_cast<int>(den);
                *rateSet = true;
            }
        }
        wchar_t digits[3] = {static_cast<wchar_t>(L'0' + (n / 10) % 10), static_cast<wchar_t>(L'0' + n % 10), 0};
        std::u16string name = u"Stream ";
        name += static_cast<char16_t>(digits[0]);
        name += static_cast<char16_t>(digits[1]);
        LONG buffers = video ? 8 : 16;
        // The buffers must hold the largest chunk found. A stream without chunks, or with empty
        // ones only, asks for one byte, so the size is not zero.
        st.pin = AddOutput(name.c_str(), mt, video, buffers, static_cast<LONG>(std::max<DWORD>(largest, 1)));
        m_streams.push_back(std::move(st));
    }

    void Stream() override {
        LONGLONG start = 0, stop = MAX_TIME;
        Positions(&start, &stop);
        IAsyncReader* reader = Reader();
        // These point into m_streams, which must not change while this runs.
        std::vector<AviStream*> active;
        for (AviStream& s : m_streams)
            if (s.pin->IsConnected())
                active.push_back(&s);
        if (active.empty() || !reader)
            return;
        for (AviStream* s : active)
            s->pin->DeliverNewSegment(start, stop, 1.0);

        // Where each stream begins: video at the key frame at or before
        // the start, the rest at the chunk that holds it.
        std::vector<size_t> next(active.size(), 0);
        for (size_t i = 0; i < active.size(); ++i) {
            const AviStream& s = *active[i];
            size_t k = 0;
            for (size_t c = 0; c < s.chunks.size(); ++c) {
                if (s.Time(s.chunks[c].units) > start)
                    break;
                // The last chunk to pass this test wins. At 25 frames a second with key frames 0,
                // 12 and 24, a start at 8000000 is frame 20, so video begins at 12 and frames 12
                // to 19 go out as preroll. The first chunk counts even without a key frame flag,
                // so there is a place to begin.
                if (s.type != streamtypeVIDEO || (s.chunks[c].flags & AVIIF_KEYFRAME) || c == 0)
                    k = c;
            }
            next[i] = k;
        }
        std::vector<BYTE> buffer;
        bool discontinuity = true;
        for (;;) {
            // Looked at once per chunk, so a stop waits for one read and one delivery at most.
            if (StopRequested())
                return;
            // The stream whose next chunk comes first in the file.
            size_t pick = active.size();
            for (size_t i = 0; i < active.size(); ++i) {
                if (active[i]->pin->m_ended)
                    continue;
                if (next[i] >= active[i]->chunks.size()) {
                    EndPin(active[i]->pin);
                    continue;
                }
                // Taking the lowest offset moves the reading forward through the file and keeps
                // the streams in step as the file interleaves them.
                if (pick == active.size() ||
                    active[i]->chunks[next[i]].offset < active[pick]->chunks[next[pick]].offset)
                    pick = i;
            }
            if (pick == active.size())
                return;
            AviStream& s = *active[pick];
            const Chunk& chunk = s.chunks[next[pick]++];
            REFERENCE_TIME t0 = s.Time(chunk.units), t1 = s.Time(chunk.units + s.Units(chunk));
            // This ends one stream; the others go on until they reach the stop themselves. A chunk
            // that begins before the stop goes out whole.
            if (stop != MAX_TIME && t0 >= stop) {
                EndPin(s.pin);
                continue;
            }
            buffer.resize(chunk.size);
            // An empty chunk needs no read but is still delivered, and its frame still takes up
            // time.
            if (chunk.size > 0 &&
                FAILED(reader->SyncRead(chunk.offset, static_cast<LONG>(chunk.size), buffer.data()))) {
                // A chunk the file does not hold: the streams end there.
                NotifyEvent(EC_ERRORABORT, VFW_E_INVALID_FILE_FORMAT, 0);
                for (AviStream* a : active)
                    EndPin(a->pin);
                return;
            }
            bool sync = s.type != streamtypeVIDEO || (chunk.flags & AVIIF_KEYFRAME);
            // Audio is preroll only when it ends by the start. With chunks of 0.1 s and a start at
            // 0.25 s, the chunk from 0.2 to 0.3 is played, with times of -500000 to 500000, so no
            // sound is lost at the seek point. A video or DV frame that begins before the start is
            // preroll.
            bool preroll = s.type == streamtypeAUDIO ? t1 <= start : t0 < start;
            // Times are counted from the start of the segment, so preroll samples begin below
            // zero.
            HRESULT hr = DeliverData(s.pin, buffer.data(), static_cast<LONG>(chunk.size), t0 - start, t1 - start,
                                     sync, preroll, discontinuity);
            if (hr != S_OK)
                return; // downstream is stopping or flushing
            discontinuity = false;
        }
    }

    std::vector<AviStream> m_streams;
};

} // namespace

// Gives null when memory runs out, as the allocation does not throw.
CUnknown* CreateAviSplitter(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) AviSplitter(pUnk);
}

} // namespace kn::dshow
