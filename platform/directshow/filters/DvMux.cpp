// The DV Mux: DV video frames ("Video In") and 16-bit stereo sound
// ("Audio In") in, interleaved DV frames out ("Output"; the pins in that
// order). Each video frame goes out whole, its video, header, subcode and
// VAUX blocks as they came, with the sound of its share of the time
// written into its audio blocks: 1920 samples a frame at 48 kHz for
// 625/50, the five-frame pattern of 1600 and 1602 for 525/60. Without a
// sound input, or once the sound has ended, the frames carry silence.
//
// A video frame waits for the sound it needs, which arrives on another
// streaming thread.

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/directshow/filters/DvFrame.h"
#include "platform/directshow/filters/SystemFilters.h"

namespace kn::dshow {

namespace {

// Joins DV video frames with PCM sound that arrives on another thread. The video thread drives the
// output: MuxVideoIn::Receive calls DvMux::VideoFrame, which takes one frame's sound from the
// queue, copies the video sample, writes the sound into the copy and delivers it. The sound thread
// just appends to m_sound. m_soundLock guards that queue and its flags, and m_soundArrived wakes
// the video thread after a change to them. Stopping and flushing set flags that end the wait, and
// pausing from the stopped state clears them before data flows.
class DvMux;

class MuxVideoIn final : public CBaseInputPin {
public:
    MuxVideoIn(DvMux* mux, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

private:
    DvMux* m_mux;
};

class MuxAudioIn final : public CBaseInputPin {
public:
    MuxAudioIn(DvMux* mux, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

private:
    DvMux* m_mux;
};

class MuxDvOut final : public CBaseOutputPin {
public:
    MuxDvOut(DvMux* mux, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) override;

private:
    DvMux* m_mux;
};

class DvMux final : public CBaseFilter {
public:
    explicit DvMux(LPUNKNOWN pUnk)
        : CBaseFilter("DV Mux", pUnk, &m_lock, CLSID_DVMux), m_video(this, &m_result), m_audio(this, &m_result),
          m_output(this, &m_result) {}

    int GetPinCount() override { return 3; }
    // The indexes must stay in step with GetPinCount; any other index gives null.
    CBasePin* GetPin(int n) override {
        switch (n) {
        case 0:
            return &m_video;
        case 1:
            return &m_audio;
        case 2:
            return &m_output;
        default:
            return nullptr;
        }
    }

    STDMETHODIMP Pause() override {
        {
            CAutoLock lock(&m_lock);
            // Only a start from the stopped state resets; pausing a running graph keeps the queued
            // sound and the frame count. It comes before the base call, because once the pins are
            // active a late reset could throw away sound that has just arrived.
            if (m_State == State_Stopped)
                Reset();
        }
        return CBaseFilter::Pause();
    }
    STDMETHODIMP Stop() override {
        {
            // The flag is set and signalled before the base class stops the pins, so a video
            // thread waiting in TakeSound gets out instead of holding up the stop.
            std::lock_guard<std::mutex> g(m_soundLock);
            m_stopping = true;
        }
        kn::dshow::StreamingActivity::Signal(m_soundArrived);
        return CBaseFilter::Stop();
    }

    // The video input's system: 576 lines for 625/50.
    bool Pal() {
        const VIDEOINFOHEADER* vih = VideoInfoOf(&m_video.CurrentMediaType());
        // Without a usable format this answers 625/50. The absolute value covers top-down heights.
        return !vih || std::abs(vih->bmiHeader.biHeight) != 480;
    }
    int Rate() {
        const WAVEFORMATEX* wfx = WaveFormatOf(&m_audio.CurrentMediaType());
        return m_audio.IsConnected() && wfx ? static_cast<int>(wfx->nSamplesPerSec) : 48000;
    }

    HRESULT OutputType(CMediaType* pmt) {
        if (!m_video.IsConnected())
            return VFW_E_NOT_CONNECTED;
        bool pal = Pal();
        DVINFO info{};
        // Both channels get the same pack, built for frame 0: 1920 samples for 625/50 at 48 kHz,
        // 1600 for 525/60. The pack stores the excess over the system's minimum, here 1920 - 1896
        // = 24 or 1600 - 1580 = 20.
        info.dwDVAAuxSrc = info.dwDVAAuxSrc1 = dv::AudioSourcePack(pal, Rate(), dv::SamplesInFrame(pal, Rate(), 0));
        // All ones means the pack carries no information.
        info.dwDVAAuxCtl = info.dwDVAAuxCtl1 = 0xFFFFFFFF;
        info.dwDVVAuxSrc = dv::VideoSourcePack(pal);
        info.dwDVVAuxCtl = 0xFFFFFFFF;
        pmt->InitMediaType();
        pmt->SetType(&MEDIATYPE_Interleaved);
        pmt->SetSubtype(&MEDIASUBTYPE_dvsd);
        pmt->SetFormatType(&FORMAT_DvInfo);
        pmt->SetSampleSize(static_cast<ULONG>(dv::FrameBytes(pal)));
        pmt->SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof(info));
        return S_OK;
    }

    // count is in 16-bit values, not stereo pairs. The signal follows the unlock, so the woken
    // thread can take the lock at once.
    void Sound(const int16_t* samples, size_t count) {
        {
            std::lock_guard<std::mutex> g(m_soundLock);
            m_sound.insert(m_sound.end(), samples, samples + count);
        }
        kn::dshow::StreamingActivity::Signal(m_soundArrived);
    }
    void SoundEnded() {
        {
            std::lock_guard<std::mutex> g(m_soundLock);
            m_soundEnded = true;
        }
        kn::dshow::StreamingActivity::Signal(m_soundArrived);
    }
    // Runs at both ends of a flush on either input. Setting the flag makes TakeSound give up, and
    // clearing the queue again at the end drops sound that slipped in meanwhile.
    void FlushSound(bool flushing) {
        {
            std::lock_guard<std::mutex> g(m_soundLock);
            m_sound.clear();
            m_flushing = flushing;
        }
        kn::dshow::StreamingActivity::Signal(m_soundArrived);
    }

    HRESULT VideoFrame(IMediaSample* sample) {
        BYTE* data = nullptr;
        LONG length = 0;
        bool pal = true;
        if (FAILED(SampleBytes(sample, &data, &length)) || !dv::FrameSystem(data, static_cast<size_t>(length), &pal) ||
            pal != Pal())
            return S_OK; // not a DV frame of this stream: left out
        int rate = Rate();
        // m_frames selects the place in the pattern. At 525/60 and 48 kHz, five frames take 1600 +
        // 4 * 1602 = 8008 samples, exactly the length of five frames at 30000/1001 a second.
        int need = dv::SamplesInFrame(pal, rate, m_frames);
        // Starts as zeros, so whatever TakeSound cannot fill stays silent.
        std::vector<int16_t> stereo(static_cast<size_t>(need) * 2, 0);
        // The wait comes before an output buffer is requested, so no buffer is held while sound is
        // missing.
        if (m_audio.IsConnected() && !TakeSound(stereo))
            return S_FALSE; // stopping or flushing
        IMediaSample* out = nullptr;
        HRESULT hr = m_output.GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        // The sound is written into a copy; the upstream sample stays unchanged.
        hr = CopySample(sample, out);
        if (SUCCEEDED(hr)) {
            BYTE* frame = nullptr;
            out->GetPointer(&frame);
            // Without a sound input the frames keep the sound they carry.
            if (m_audio.IsConnected())
                dv::InsertAudio(frame, static_cast<size_t>(out->GetActualDataLength()), pal, rate, stereo.data(),
                                need);
            // A DV frame decodes without its neighbours, so each one is a sync point.
            out->SetSyncPoint(TRUE);
            hr = m_output.Deliver(out);
        }
        // Drops the reference from GetDeliveryBuffer, also when the copy or the delivery failed.
        out->Release();
        // Advances even after a failed copy or delivery, because this frame's sound has already
        // left the queue.
        ++m_frames;
        return hr;
    }

    MuxAudioIn& AudioIn() { return m_audio; }
    MuxDvOut& Output() { return m_output; }
    // Held by the video pin's Receive and EndOfStream, so the end of the stream cannot overtake a
    // frame still in progress.
    CCritSec m_videoReceive;

private:
    void Reset() {
        std::lock_guard<std::mutex> g(m_soundLock);
        m_sound.clear();
        m_soundEnded = false;
        m_stopping = false;
        m_flushing = false;
        m_frames = 0;
    }

    // The sound of one frame, waiting for it; false when the graph stops
    // or flushes meanwhile. After the end of the sound: silence.
    bool TakeSound(std::vector<int16_t>& stereo) {
        // Each wake checks everything again, since one signal may bring too little. A frame of
        // 1920 pairs needs 3840 values: after a first delivery of 2048 it waits on, after a second
        // it takes 3840 and leaves 256.
        for (;;) {
            {
                std::lock_guard<std::mutex> g(m_soundLock);
                if (m_stopping || m_flushing)
                    return false;
                if (m_sound.size() >= stereo.size() || m_soundEnded) {
                    // Less than a full frame is taken only once the sound has ended; the caller's
                    // zeros fill the rest.
                    size_t n = std::min(stereo.size(), m_sound.size());
                    std::copy(m_sound.begin(), m_sound.begin() + static_cast<std::ptrdiff_t>(n), stereo.begin());
                    m_sound.erase(m_sound.begin(), m_sound.begin() + static_cast<std::ptrdiff_t>(n));
                    return true;
                }
            }
            // Waits with m_soundLock released, or Sound could not append. A signal sent between
            // the check and this call leaves the event set, so it is not lost.
            kn::dshow::StreamingActivity::Wait(m_soundArrived, INFINITE);
        }
    }

    CCritSec m_lock;
    // Must stay declared ahead of the pins: their constructors receive its address, and members
    // are initialised in declaration order.
    HRESULT m_result = S_OK;
    MuxVideoIn m_video;
    MuxAudioIn m_audio;
    MuxDvOut m_output;

    std::mutex m_soundLock;
    // Interleaved left and right values, so two entries make one sample of the stream.
    std::deque<int16_t> m_sound;
    bool m_soundEnded = false;
    bool m_stopping = false;
    bool m_flushing = false;
    CAMEvent m_soundArrived;
    int64_t m_frames = 0;
};

MuxVideoIn::MuxVideoIn(DvMux* mux, HRESULT* phr)
    : CBaseInputPin("DV Mux video", mux, mux->pStateLock(), phr, u"Video In"), m_mux(mux) {}

HRESULT MuxVideoIn::CheckMediaType(const CMediaType* mt) {
    if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !IsEqualGUID(mt->subtype, MEDIASUBTYPE_dvsd))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const VIDEOINFOHEADER* vih = VideoInfoOf(mt);
    if (!vih)
        return VFW_E_TYPE_NOT_ACCEPTED;
    LONG h = std::abs(vih->bmiHeader.biHeight);
    return vih->bmiHeader.biWidth == 720 && (h == 576 || h == 480) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MuxVideoIn::Receive(IMediaSample* pSample) {
    CAutoLock lock(&m_mux->m_videoReceive);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // Anything but S_OK from the base class, such as S_FALSE during a flush, means the sample must
    // not be processed.
    if (hr != S_OK)
        return hr;
    return m_mux->VideoFrame(pSample);
}

HRESULT MuxVideoIn::EndOfStream() {
    CAutoLock lock(&m_mux->m_videoReceive);
    return m_mux->Output().DeliverEndOfStream();
}

// Does not take m_videoReceive: Receive may hold it while waiting for sound, and the flush is what
// ends that wait. The base call comes first so the pin already refuses new samples.
HRESULT MuxVideoIn::BeginFlush() {
    HRESULT hr = CBaseInputPin::BeginFlush();
    m_mux->FlushSound(true);
    m_mux->Output().DeliverBeginFlush();
    return hr;
}

// The base call comes last, so samples are refused until the queue and the downstream filter have
// left the flush.
HRESULT MuxVideoIn::EndFlush() {
    m_mux->FlushSound(false);
    m_mux->Output().DeliverEndFlush();
    return CBaseInputPin::EndFlush();
}

MuxAudioIn::MuxAudioIn(DvMux* mux, HRESULT* phr)
    : CBaseInputPin("DV Mux audio", mux, mux->pStateLock(), phr, u"Audio In"), m_mux(mux) {}

HRESULT MuxAudioIn::CheckMediaType(const CMediaType* mt) {
    const WAVEFORMATEX* wfx = WaveFormatOf(mt);
    if (!wfx || !IsEqualGUID(mt->majortype, MEDIATYPE_Audio) || wfx->wFormatTag != WAVE_FORMAT_PCM)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // These are the rates the audio source pack has a code for; InsertAudio writes nothing at any
    // other.
    bool rate = wfx->nSamplesPerSec == 48000 || wfx->nSamplesPerSec == 44100 || wfx->nSamplesPerSec == 32000;
    return rate && wfx->nChannels == 2 && wfx->wBitsPerSample == 16 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MuxAudioIn::Receive(IMediaSample* pSample) {
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    BYTE* data = nullptr;
    LONG length = 0;
    if (FAILED(SampleBytes(pSample, &data, &length)))
        return VFW_E_BUFFER_OVERFLOW;
    // Converts bytes to 16-bit values: 7680 bytes become 3840 values, or 1920 stereo pairs, one
    // 625/50 frame at 48 kHz.
    m_mux->Sound(reinterpret_cast<const int16_t*>(data), static_cast<size_t>(length) / sizeof(int16_t));
    return S_OK;
}

// Not passed downstream: the video input decides when the output ends, and later frames get
// silence.
HRESULT MuxAudioIn::EndOfStream() {
    m_mux->SoundEnded();
    return S_OK;
}

// Flushes the queue only; the output is flushed from the video pin.
HRESULT MuxAudioIn::BeginFlush() {
    HRESULT hr = CBaseInputPin::BeginFlush();
    m_mux->FlushSound(true);
    return hr;
}

HRESULT MuxAudioIn::EndFlush() {
    m_mux->FlushSound(false);
    return CBaseInputPin::EndFlush();
}

MuxDvOut::MuxDvOut(DvMux* mux, HRESULT* phr)
    : CBaseOutputPin("DV Mux output", mux, mux->pStateLock(), phr, u"Output"), m_mux(mux) {}

HRESULT MuxDvOut::CheckMediaType(const CMediaType* mt) {
    CMediaType mine;
    // The type is built only to learn whether the video input is connected. The contents of the
    // proposed DVINFO are not compared, just its size.
    if (FAILED(m_mux->OutputType(&mine)))
        return VFW_E_NOT_CONNECTED;
    return IsEqualGUID(mt->majortype, MEDIATYPE_Interleaved) && IsEqualGUID(mt->subtype, MEDIASUBTYPE_dvsd) &&
                   IsEqualGUID(mt->formattype, FORMAT_DvInfo) && mt->cbFormat >= sizeof(DVINFO)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MuxDvOut::GetMediaType(int iPosition, CMediaType* pmt) {
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    return m_mux->OutputType(pmt);
}

HRESULT MuxDvOut::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) {
    // Each buffer holds one whole frame, 144000 bytes for 625/50 or 120000 for 525/60.
    return SizeAllocator(pAlloc, props, 4, static_cast<LONG>(dv::FrameBytes(m_mux->Pal())));
}

} // namespace

CUnknown* CreateDvMux(LPUNKNOWN pUnk, HRESULT*) {
    // Gives null when memory runs out, instead of throwing.
    return new (std::nothrow) DvMux(pUnk);
}

} // namespace kn::dshow
