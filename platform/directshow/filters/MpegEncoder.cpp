// The MPEG encoder filter. While the graph runs, each input writes its own
// elementary stream beside the target file (video through the MPEG video
// encoder, sound through the layer II encoder); when the graph stops, the
// two are multiplexed into the target and removed.

#include "platform/directshow/filters/MpegEncoder.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/codecs/mpeg/MpaEnc.h"
#include "platform/codecs/mpeg/MpgMplex.h"
#include "platform/codecs/mpeg/MpvEnc.h"
#include "platform/com/CodePages.h"
#include "platform/com/TaskMemory.h"
#include "platform/directshow/filters/SystemFilters.h"
#include "platform/kernel/Paths.h"

namespace kn::dshow {

namespace {

// Fields of the encoder block, by their 32-bit index.
enum Field {
    kFramesInGroup = 0,
    kMpegType = 2,
    kFrameRateCode = 3,
    kBitRate = 4,
    kAudioMode = 11,
    kAudioBitrateIndex = 12,
    kAudioFrequency = 13,
    // 24 fields of 4 bytes take 96 bytes. The constructor writes them all, so m_block must be at
    // least that long.
    kFields = 24
};

// Indexed by the kAudioBitrateIndex field, which SetEncoderBlock keeps within 0 to 9.
const int kMonoKbps[10] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192};

// Lowest byte first, whatever the machine's own order: the bytes 44 AC 00 00 (hex) give 44100. The
// top byte is widened to DWORD so that its shift does not run into an int's sign bit.
LONG Read32(const BYTE* p) {
    return static_cast<LONG>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24);
}

void Write32(BYTE* p, LONG value) {
    const DWORD v = static_cast<DWORD>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

// The picture the video encoder asks for while a frame is put.
std::mutex gPutLock;
// One pointer for the whole process, since the callback is not told which filter is asking.
// gPutLock must be held from setting it until PutMPEGFrame returns, or two encoders could take
// each other's pictures.
BYTE* gPicture = nullptr;
void PictureLookup(int, BYTE** pixels) { *pixels = gPicture; }

class MpegEncoder;

// Serves as both inputs: m_video chooses the type rules and the encoder call.
class EncoderInput final : public CBaseInputPin {
public:
    EncoderInput(MpegEncoder* filter, HRESULT* phr, const char16_t* name, bool video);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;

    // Set by EndOfStream and cleared by Start; InputEnded reads it on both pins.
    bool m_ended = false;

private:
    MpegEncoder* m_encoder;
    bool m_video;
};

// A run goes from Pause to Start, through PutPicture and PutSound on the pins' calls, to Stop and
// Finish. m_lock covers the name, the settings block and the state; m_io keeps Finish from closing
// a stream while a sample is being encoded. Locks are taken in the order m_lock, m_io, gPutLock.
class MpegEncoder final : public CBaseFilter, public IFileSinkFilter, public IMpegEncoderSettings {
public:
    explicit MpegEncoder(LPUNKNOWN pUnk)
        : CBaseFilter("MPEG Encoder", pUnk, &m_lock, CLSID_MpegEncoderFilter),
          m_video(this, &m_pinResult, u"Video", true), m_audio(this, &m_pinResult, u"Audio", false) {
        // Entries not listed are 0. Index 12 holds 5 and index 11 holds 1, which Start turns into
        // 96 kbps for mono sound and 192 for stereo.
        const LONG defaults[kFields] = {12, 3, 0, 5, 2097152, 3, 4, 8, 2, 2, 0, 1, 5, 44100};
        for (int i = 0; i < kFields; ++i)
            Write32(m_block + 4 * i, defaults[i]);
    }
    // Streams still open are closed and their files removed without multiplexing.
    ~MpegEncoder() override { Finish(false); }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IFileSinkFilter))
            return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
        if (IsEqualIID(riid, IID_IMpegEncoderSettings))
            return GetInterface(static_cast<IMpegEncoderSettings*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_video : n == 1 ? &m_audio : nullptr; }

    STDMETHODIMP Pause() override {
        {
            CAutoLock lock(&m_lock);
            // Going from Running back to Paused keeps the streams open. When Start fails the base
            // is not called, and the filter stays Stopped.
            if (m_State == State_Stopped) {
                HRESULT hr = Start();
                if (FAILED(hr))
                    return hr;
            }
        }
        return CBaseFilter::Pause();
    }
    STDMETHODIMP Stop() override {
        // The base goes first, so the filter is Stopped before its streams close; a sample still
        // on its way then finds no handle and gets S_FALSE.
        HRESULT hr = CBaseFilter::Stop();
        Finish(true);
        return hr;
    }

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) override {
        if (!pszFileName)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        if (m_State != State_Stopped)
            return VFW_E_NOT_STOPPED;
        m_name = reinterpret_cast<const char16_t*>(pszFileName);
        return S_OK;
    }
    STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override {
        if (!ppszFileName)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        *ppszFileName = nullptr;
        if (m_name.empty())
            return E_FAIL;
        size_t bytes = (m_name.size() + 1) * sizeof(OLECHAR);
        *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*ppszFileName)
            return E_OUTOFMEMORY;
        std::memcpy(*ppszFileName, m_name.c_str(), bytes);
        // No type is kept for the file, so the caller gets an empty one.
        if (pmt)
            std::memset(pmt, 0, sizeof *pmt);
        return S_OK;
    }

    // IMpegEncoderSettings
    STDMETHODIMP GetEncoderBlock(BYTE* block) override {
        if (!block)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        std::memcpy(block, m_block, sizeof m_block);
        return S_OK;
    }
    STDMETHODIMP_(LONG) SetEncoderBlock(const BYTE* block) override {
        if (!block)
            return 1;
        CAutoLock lock(&m_lock);
        // The result is 1 for a refusal and 0 for success, not an HRESULT. Start reads the block
        // once for the whole run, so it changes only while Stopped.
        if (m_State != State_Stopped)
            return 1;
        auto field = [block](int i) { return Read32(block + 4 * i); };
        const LONG gop = field(kFramesInGroup), type = field(kMpegType), rate = field(kFrameRateCode),
                   bits = field(kBitRate), mode = field(kAudioMode), index = field(kAudioBitrateIndex),
                   frequency = field(kAudioFrequency);
        // The checks come before the copy, so a refused block leaves the old settings whole. An
        // index up to 9 is what kMonoKbps can answer. Fields not tested here are stored as given.
        if (gop < 1 || gop > 300 || (type != 0 && type != 1) || rate < 1 || rate > 5 || bits < 1 ||
            bits > 80000000 || mode < 0 || mode > 3 || index < 0 || index > 9 ||
            (frequency != 44100 && frequency != 48000))
            return 1;
        std::memcpy(m_block, block, sizeof m_block);
        return 0;
    }

    // Called by the pins while the graph runs.
    HRESULT PutPicture(IMediaSample* sample) {
        CAutoLock lock(&m_io);
        // Null before Start and after Finish; S_FALSE tells the sender to stop sending.
        if (!m_videoHandle)
            return S_FALSE;
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data)
            return E_POINTER;
        const LONG length = sample->GetActualDataLength();
        // The scaler reads m_height full rows, so a shorter buffer would be read past its end.
        if (length < 0 || static_cast<size_t>(length) < m_inBytes)
            return S_OK; // a short picture is skipped
        const uint8_t* src[4] = {data, nullptr, nullptr, nullptr};
        int stride[4] = {m_inStride, 0, 0, 0};
        // A bottom-up picture is read from its last row with a negative stride, which turns it
        // over: 640x480 RGB24 has rows of 1920 bytes and starts at 1920 * 479 = 919680.
        if (m_bottomUp) {
            src[0] = data + static_cast<size_t>(m_inStride) * (m_height - 1);
            stride[0] = -m_inStride;
        }
        uint8_t* dst[4] = {m_picture.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {m_width * 3, 0, 0, 0};
        // The size stays the same; this brings YUY2, RGB24 and RGB32 to one form, packed BGR24
        // with the top row first.
        if (sws_scale(m_scaler, src, stride, 0, m_height, dst, dstStride) <= 0)
            return Abort();
        std::lock_guard<std::mutex> put(gPutLock);
        gPicture = m_picture.data();
        mpvenc::GetImgPtrFuncSet(PictureLookup);
        const int ok = mpvenc::PutMPEGFrame(m_videoHandle);
        gPicture = nullptr;
        return ok ? S_OK : Abort();
    }
    HRESULT PutSound(IMediaSample* sample) {
        CAutoLock lock(&m_io);
        if (!m_audioOpen)
            return S_FALSE;
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data)
            return E_POINTER;
        const LONG length = sample->GetActualDataLength();
        if (length <= 0)
            return S_OK;
        // The length is passed in whole blocks: 4608 bytes of stereo at 4 bytes each make 1152. A
        // partial block at the end is left out.
        return mpaenc::MPASave(m_audioState.data(), data, length / m_audioAlign) ? S_OK : Abort();
    }
    void InputEnded() {
        // An input that is not connected counts as ended, so video alone can complete the graph;
        // with both connected, the first to end sends nothing.
        if ((!m_video.IsConnected() || m_video.m_ended) && (!m_audio.IsConnected() || m_audio.m_ended))
            NotifyEvent(EC_COMPLETE, S_OK, 0);
    }

private:
    // A stream that cannot be written ends the capture.
    HRESULT Abort() {
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        return S_FALSE;
    }

    HRESULT Start() {
        // Clears what a failed start left behind, such as the scaler, which the error return after
        // CreateMPEG does not free.
        Finish(false);
        if (m_name.empty() || !m_video.IsConnected())
            return E_FAIL;
        const CMediaType& vt = m_video.CurrentMediaType();
        // CheckMediaType let in only FORMAT_VideoInfo blocks of at least this size, so the cast
        // holds.
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(vt.Format());
        const BITMAPINFOHEADER& bi = vih->bmiHeader;
        m_width = bi.biWidth;
        m_height = bi.biHeight < 0 ? -bi.biHeight : bi.biHeight;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        // YUY2 is read top row first whatever the sign of the height. For RGB a positive height
        // means bottom row first, and rows are rounded up to 4 bytes.
        if (IsEqualGUID(*vt.Subtype(), MEDIASUBTYPE_YUY2)) {
            format = AV_PIX_FMT_YUYV422;
            m_inStride = m_width * 2;
            m_bottomUp = false;
        } else {
            format = bi.biBitCount == 32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
            m_inStride = static_cast<int>(WIDTHBYTES(static_cast<DWORD>(m_width) * bi.biBitCount));
            m_bottomUp = bi.biHeight > 0;
        }
        m_inBytes = static_cast<size_t>(m_inStride) * m_height;
        m_scaler = sws_getContext(m_width, m_height, format, m_width, m_height, AV_PIX_FMT_BGR24, SWS_POINT,
                                  nullptr, nullptr, nullptr);
        m_picture.assign(static_cast<size_t>(m_width) * 3 * m_height, 0);
        if (!m_scaler)
            return E_OUTOFMEMORY;

        m_target = MapStoredPath(FromOle(m_name));
        m_videoFile = m_target + ".video.tmp";
        m_audioFile = m_target + ".audio.tmp";
        auto field = [this](int i) { return Read32(m_block + 4 * i); };
        mpvenc::GopSizeSet(field(kFramesInGroup));
        MPEGENCPARAMS params{1, field(kMpegType) == 1 ? 1 : 0, m_width, m_height, field(kFrameRateCode),
                             static_cast<double>(field(kBitRate))};
        if (!mpvenc::CreateMPEG(&m_videoHandle, m_videoFile.c_str(), &params)) {
            // Nulled so that Finish does not close a stream that was never made.
            m_videoHandle = nullptr;
            return E_FAIL;
        }
        if (m_audio.IsConnected()) {
            const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(m_audio.CurrentMediaType().Format());
            const int mono = wf->nChannels == 1;
            const int index = field(kAudioBitrateIndex);
            // Index 9 gives 192 kbps for mono or audio mode 0, and 384 for stereo in the other
            // modes.
            const int kbps = kMonoKbps[index] * (mono || field(kAudioMode) == 0 ? 1 : 2);
            const int settings[6] = {2, static_cast<int>(wf->nSamplesPerSec), mono ? 3 : 0, 2, 0,
                                     mono ? std::min(kbps, 192) : kbps};
            m_audioAlign = wf->nChannels * 2;
            m_audioState.assign(MPA_ENC_STATE_BYTES, 0);
            if (!mpaenc::MPACreate(m_audioState.data(), m_audioFile.c_str(), settings)) {
                // The video stream is already open by now, so it is closed and its file removed.
                Finish(false);
                return E_FAIL;
            }
            m_audioOpen = true;
        }
        // Left set, the flags of the last run would complete the next one too early.
        m_video.m_ended = m_audio.m_ended = false;
        return S_OK;
    }

    // Closes the streams; with `write`, multiplexes them into the target.
    void Finish(bool write) {
        CAutoLock lock(&m_io);
        bool ok = true;
        if (m_videoHandle) {
            ok = mpvenc::CloseMPEGEnc(m_videoHandle) != 0;
            m_videoHandle = nullptr;
        } else {
            // Without an open video stream there is nothing to multiplex: a second Stop leaves the
            // finished target as it is.
            write = false;
        }
        bool sound = false;
        if (m_audioOpen) {
            // If the sound does not close properly, the video is multiplexed alone.
            sound = mpaenc::MPAClose(m_audioState.data()) != 0;
            m_audioOpen = false;
        }
        // Both encoders are closed by this point, so their files are complete when read; the
        // removal below has to wait until this returns.
        if (write && ok)
            mplex::MPlexMPEG(m_target.c_str(), m_videoFile.c_str(), sound ? m_audioFile.c_str() : nullptr);
        if (m_scaler) {
            sws_freeContext(m_scaler);
            m_scaler = nullptr;
        }
        // Empty only until the first Start has made the names. They stay set after a run, so a
        // later call may try to remove files already gone, and the result is not looked at.
        if (!m_videoFile.empty()) {
            std::remove(m_videoFile.c_str());
            std::remove(m_audioFile.c_str());
        }
    }

    CCritSec m_lock, m_io;
    // Declared before the pins, whose constructors are given its address.
    HRESULT m_pinResult = S_OK;
    EncoderInput m_video, m_audio;
    BYTE m_block[MPEG_ENCODER_BLOCK_BYTES] = {};
    std::u16string m_name;

    // While the graph runs.
    std::string m_target, m_videoFile, m_audioFile;
    void* m_videoHandle = nullptr;
    SwsContext* m_scaler = nullptr;
    std::vector<BYTE> m_picture;
    int m_width = 0, m_height = 0, m_inStride = 0;
    size_t m_inBytes = 0;
    bool m_bottomUp = false;
    std::vector<BYTE> m_audioState;
    bool m_audioOpen = false;
    int m_audioAlign = 4;
};

EncoderInput::EncoderInput(MpegEncoder* filter, HRESULT* phr, const char16_t* name, bool video)
    : CBaseInputPin(video ? "Encoder video input" : "Encoder audio input", filter, filter->pStateLock(), phr, name),
      m_encoder(filter), m_video(video) {}

HRESULT EncoderInput::CheckMediaType(const CMediaType* mt) {
    if (m_video) {
        if (!IsEqualGUID(*mt->Type(), MEDIATYPE_Video) || !IsEqualGUID(*mt->FormatType(), FORMAT_VideoInfo) ||
            mt->FormatLength() < sizeof(VIDEOINFOHEADER))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const BITMAPINFOHEADER& bi = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format())->bmiHeader;
        const LONG height = bi.biHeight < 0 ? -bi.biHeight : bi.biHeight;
        // The video encoder codes whole macroblocks.
        if (bi.biWidth < 16 || height < 16 || bi.biWidth > 4096 || height > 4096 || bi.biWidth % 16 || height % 16)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const GUID& s = *mt->Subtype();
        if (IsEqualGUID(s, MEDIASUBTYPE_YUY2) || (IsEqualGUID(s, MEDIASUBTYPE_RGB24) && bi.biBitCount == 24) ||
            (IsEqualGUID(s, MEDIASUBTYPE_RGB32) && bi.biBitCount == 32))
            return S_OK;
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The 2 bytes less let in a PCM format block that ends before cbSize.
    if (!IsEqualGUID(*mt->Type(), MEDIATYPE_Audio) || !IsEqualGUID(*mt->FormatType(), FORMAT_WaveFormatEx) ||
        mt->FormatLength() < sizeof(WAVEFORMATEX) - 2)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt->Format());
    const bool rate = wf->nSamplesPerSec == 32000 || wf->nSamplesPerSec == 44100 || wf->nSamplesPerSec == 48000;
    if (wf->wFormatTag != WAVE_FORMAT_PCM || wf->wBitsPerSample != 16 || (wf->nChannels != 1 && wf->nChannels != 2) ||
        !rate)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT EncoderInput::Receive(IMediaSample* pSample) {
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // A result other than S_OK, S_FALSE included, keeps the sample from the encoder.
    if (hr != S_OK)
        return hr;
    return m_video ? m_encoder->PutPicture(pSample) : m_encoder->PutSound(pSample);
}

HRESULT EncoderInput::EndOfStream() {
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    // Must come before InputEnded, which reads the flag to decide whether the graph is complete.
    m_ended = true;
    m_encoder->InputEnded();
    return S_OK;
}

} // namespace

CUnknown* CreateMpegEncoder(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) MpegEncoder(pUnk);
}

} // namespace kn::dshow
