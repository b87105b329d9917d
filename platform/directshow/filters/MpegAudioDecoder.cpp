// The MPEG Audio Decoder: MPEG-1 layer I, II and III audio to 16-bit PCM
// through libavcodec and libswresample, as the codec library's own tools
// convert it. Samples are timed one after another from the first frame
// delivered; preroll frames are decoded and not delivered, and the sound
// ends at the segment's stop.

#include <cstring>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "platform/directshow/filters/CodecInput.h"
#include "platform/directshow/filters/SystemFilters.h"

namespace kn::dshow {

namespace {

// The overrides share the work: Open sets up a stream, Remember notes a sample's preroll flag
// under its start time, Sink looks that flag up for a decoded frame, and Output converts and times
// the frames that pass. Output's clock is a count of samples sent so far, so frames must reach it
// in playing order.
class MpegAudioDecoder final : public CodecTransform {
public:
    explicit MpegAudioDecoder(LPUNKNOWN pUnk) : CodecTransform("MPEG Audio Decoder", pUnk, CLSID_CMpegAudioCodec) {}
    // Called here because the base's destructor can no longer reach this class's Close, which
    // frees the resampler.
    ~MpegAudioDecoder() override { Close(); }

    HRESULT CheckInputType(const CMediaType* mt) override {
        if (!IsEqualGUID(mt->majortype, MEDIATYPE_Audio))
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (!IsEqualGUID(mt->subtype, MEDIASUBTYPE_MPEG1AudioPayload) &&
            !IsEqualGUID(mt->subtype, MEDIASUBTYPE_MPEG1Packet) && !IsEqualGUID(mt->subtype, MEDIASUBTYPE_MP3))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const WAVEFORMATEX* wfx = WaveFormatOf(mt);
        if (!wfx || (wfx->wFormatTag != WAVE_FORMAT_MPEG && wfx->wFormatTag != WAVE_FORMAT_MPEGLAYER3))
            return VFW_E_TYPE_NOT_ACCEPTED;
        // Output divides by the rate and by the channel count, so neither may be 0.
        if (wfx->nChannels < 1 || wfx->nChannels > 2 || wfx->nSamplesPerSec < 8000 || wfx->nSamplesPerSec > 48000)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }

    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
        if (iPosition < 0)
            return E_INVALIDARG;
        // One type is offered, with the input's rate and channels: 44100 Hz stereo gives blocks of
        // 4 bytes and 176400 bytes a second.
        if (iPosition > 0)
            return VFW_S_NO_MORE_ITEMS;
        const WAVEFORMATEX* in = WaveFormatOf(&m_pInput->CurrentMediaType());
        if (!in)
            return E_UNEXPECTED;
        WAVEFORMATEX out{};
        out.wFormatTag = WAVE_FORMAT_PCM;
        out.nChannels = in->nChannels;
        out.nSamplesPerSec = in->nSamplesPerSec;
        out.wBitsPerSample = 16;
        out.nBlockAlign = static_cast<WORD>(out.nChannels * 2);
        out.nAvgBytesPerSec = out.nSamplesPerSec * out.nBlockAlign;
        pmt->InitMediaType();
        return CreateAudioMediaType(&out, pmt, TRUE);
    }

    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        const WAVEFORMATEX* src = WaveFormatOf(in);
        const WAVEFORMATEX* dst = WaveFormatOf(out);
        if (!src || !dst || !IsEqualGUID(out->majortype, MEDIATYPE_Audio) ||
            !IsEqualGUID(out->subtype, MEDIASUBTYPE_PCM))
            return VFW_E_TYPE_NOT_ACCEPTED;
        // The resampler changes only the sample format, so channels and rate must equal the
        // input's.
        if (dst->wFormatTag != WAVE_FORMAT_PCM || dst->wBitsPerSample != 16 || dst->nChannels != src->nChannels ||
            dst->nSamplesPerSec != src->nSamplesPerSec || dst->nBlockAlign != dst->nChannels * 2)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) override {
        return SizeAllocator(pAlloc, props, 8, kBufferBytes);
    }

private:
    // 1152 samples of 2 channels at 2 bytes make 4608 bytes; four times that is 18432.
    static constexpr LONG kBufferBytes = 1152 * 2 * 2 * 4;

    void Remember(const AM_SAMPLE2_PROPERTIES& props) override {
        bool preroll = (props.dwSampleFlags & AM_SAMPLE_PREROLL) != 0;
        // Without a start time there is no key for the map, so the flag is kept apart; Sink falls
        // back on it for a packet time the map does not hold.
        if (!(props.dwSampleFlags & AM_SAMPLE_TIMEVALID)) {
            m_untimedPreroll = preroll;
            return;
        }
        m_preroll[props.tStart] = preroll;
        // Lookups leave their entries in place, so the map is bounded here. It is ordered by time:
        // the lowest start time goes first, not the earliest arrival.
        while (m_preroll.size() > 256)
            m_preroll.erase(m_preroll.begin());
    }

    bool Open() override {
        Close();
        const WAVEFORMATEX* in = WaveFormatOf(&m_pInput->CurrentMediaType());
        if (!in)
            return false;
        AVCodecID id = AV_CODEC_ID_MP2;
        if (in->wFormatTag == WAVE_FORMAT_MPEGLAYER3) {
            id = AV_CODEC_ID_MP3;
        } else if (m_pInput->CurrentMediaType().cbFormat >= sizeof(MPEG1WAVEFORMAT)) {
            WORD layer = reinterpret_cast<const MPEG1WAVEFORMAT*>(in)->fwHeadLayer;
            id = layer == ACM_MPEG_LAYER1 ? AV_CODEC_ID_MP1 : layer == ACM_MPEG_LAYER3 ? AV_CODEC_ID_MP3 : AV_CODEC_ID_MP2;
        }
        if (!m_input.Open(id, nullptr, 0))
            return false;
        m_channels = in->nChannels;
        m_rate = static_cast<int>(in->nSamplesPerSec);
        m_haveBase = false;
        m_samplesOut = 0;
        m_preroll.clear();
        return true;
    }

    void Close() override {
        CodecTransform::Close();
        // swr_free also clears the pointer, so closing twice does no harm and the next Output
        // builds a new resampler.
        swr_free(&m_resample);
    }

    // Each decoded frame is delivered unless the sample it came from was preroll.
    CodecInput::Output Sink() override {
        return [this](AVFrame* frame, int64_t packetPts) {
            bool preroll = m_untimedPreroll;
            if (packetPts != AV_NOPTS_VALUE) {
                auto it = m_preroll.find(packetPts);
                if (it != m_preroll.end())
                    preroll = it->second;
                // Changed only by a frame with a packet time; a frame without one keeps the answer
                // of the last that had it.
                m_lastPreroll = preroll;
            }
            // A dropped frame reports S_OK so that decoding goes on, and it does not advance
            // m_samplesOut.
            return m_lastPreroll ? S_OK : Output(frame);
        };
    }

    HRESULT Output(const AVFrame* frame) {
        if (frame->nb_samples <= 0 || frame->sample_rate != m_rate || frame->ch_layout.nb_channels != m_channels)
            return S_OK; // a frame of another format than the stream's: not played
        // Preroll frames do not get this far, so the base is the time of the first frame to be
        // heard.
        if (!m_haveBase) {
            m_base = frame->pts != AV_NOPTS_VALUE ? frame->pts : 0;
            m_haveBase = true;
        }
        // Built at the first frame, which tells the decoder's sample format, and kept until Close.
        if (!m_resample) {
            AVChannelLayout layout, input;
            av_channel_layout_default(&layout, m_channels);
            if (av_channel_layout_copy(&input, &frame->ch_layout) < 0)
                return E_OUTOFMEMORY;
            int r = swr_alloc_set_opts2(&m_resample, &layout, AV_SAMPLE_FMT_S16, m_rate, &input,
                                        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&input);
            if (r < 0 || swr_init(m_resample) < 0) {
                // Cleared on failure, or the next frame would take a resampler that never started
                // for a ready one.
                swr_free(&m_resample);
                return E_FAIL;
            }
        }
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* dst = nullptr;
        out->GetPointer(&dst);
        // swr_convert counts samples per channel: 18432 bytes of stereo have room for 4608.
        int room = out->GetSize() / (2 * m_channels);
        int got = swr_convert(m_resample, &dst, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0) {
            out->Release();
            return S_OK;
        }
        // Taken from the running total, so that rounding does not build up: at 44100 Hz, blocks of
        // 1152 start at 0, 261224, 522448 and 783673, where adding durations would give 783672.
        REFERENCE_TIME start = m_base + static_cast<REFERENCE_TIME>(m_samplesOut * UNITS / m_rate);
        // The sound stops at the end of the segment.
        if (m_segmentLength != MAX_TIME) {
            if (start >= m_segmentLength) {
                out->Release();
                return S_OK;
            }
            // With a one-second segment, a base of 0 and 44100 Hz, 38 blocks of 1152 make 43776
            // samples; 324 are left, and the 39th block is cut to that.
            int64_t allowed = (m_segmentLength - m_base) * m_rate / UNITS - m_samplesOut;
            if (allowed < got)
                got = static_cast<int>(std::max<int64_t>(0, allowed));
        }
        m_samplesOut += got;
        REFERENCE_TIME stop = m_base + static_cast<REFERENCE_TIME>(m_samplesOut * UNITS / m_rate);
        out->SetActualDataLength(got * 2 * m_channels);
        out->SetTime(&start, &stop);
        out->SetSyncPoint(TRUE);
        // Equal only when nothing was counted before, which marks the first buffer of the stream.
        out->SetDiscontinuity(m_samplesOut == got);
        // A buffer cut to nothing is released without being sent.
        hr = got > 0 ? m_pOutput->Deliver(out) : S_OK;
        out->Release();
        return hr;
    }

    SwrContext* m_resample = nullptr;
    int m_channels = 0;
    int m_rate = 0;
    bool m_haveBase = false;
    REFERENCE_TIME m_base = 0;
    int64_t m_samplesOut = 0;
    std::map<int64_t, bool> m_preroll;
    bool m_untimedPreroll = false;
    bool m_lastPreroll = false;
};

} // namespace

CUnknown* CreateMpegAudioDecoder(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) MpegAudioDecoder(pUnk);
}

} // namespace kn::dshow
