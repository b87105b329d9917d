/*
 * Turns the bytes of media samples into decoded frames with libavcodec, and wraps that in a base
 * for decoder filters. Receive passes a sample's bytes and start time to Feed, which cuts them
 * into packets with the parser, or takes them whole when there is none; Decode then hands each
 * resulting frame to the caller's output function. EndOfStream drains what is still held. A flush
 * closes the codec, and the next Receive opens it again.
 */
#include "platform/directshow/filters/CodecInput.h"

#include <algorithm>
#include <cstring>

#include "platform/directshow/filters/AvioReader.h"

namespace kn::dshow {

bool CodecInput::Open(AVCodecID id, const uint8_t* extradata, size_t extradataSize, bool wholeFrames) {
    Close();
    QuietCodecLog();
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec)
        return false;
    m_codec = avcodec_alloc_context3(codec);
    m_parser = wholeFrames ? nullptr : av_parser_init(id);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_codec || (!wholeFrames && !m_parser) || !m_packet || !m_frame) {
        Close();
        return false;
    }
    m_codec->thread_count = 1;
    if (extradata && extradataSize > 0) {
        // The zeroed padding is required because libavcodec's readers may run past the end of the
        // data. The block belongs to the context and is freed with it.
        m_codec->extradata = static_cast<uint8_t*>(av_mallocz(extradataSize + AV_INPUT_BUFFER_PADDING_SIZE));
        if (m_codec->extradata) {
            std::memcpy(m_codec->extradata, extradata, extradataSize);
            m_codec->extradata_size = static_cast<int>(extradataSize);
        }
    }
    if (avcodec_open2(m_codec, codec, nullptr) < 0) {
        Close();
        return false;
    }
    return true;
}

// Also cleans up after an Open that failed halfway, and may be called repeatedly: the free
// functions accept null and clear the pointers they are given.
void CodecInput::Close() {
    if (m_parser)
        av_parser_close(m_parser);
    m_parser = nullptr;
    avcodec_free_context(&m_codec);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
}

HRESULT CodecInput::Feed(const BYTE* data, LONG length, int64_t pts, const Output& output) {
    if (!m_codec)
        return E_UNEXPECTED;
    if (!m_parser) {
        // Null data is Drain's flush; without a parser no bytes are held back here.
        if (!data)
            return S_OK;
        if (av_new_packet(m_packet, length) < 0)
            return E_OUTOFMEMORY;
        std::memcpy(m_packet->data, data, static_cast<size_t>(length));
        m_packet->pts = pts;
        HRESULT hr = Decode(m_packet, pts, output);
        av_packet_unref(m_packet);
        return hr;
    }
    HRESULT result = S_OK;
    do {
        uint8_t* out = nullptr;
        int outSize = 0;
        // The parser may take only part of the input and may return no packet yet, so the loop
        // goes on with the rest. Null data makes one pass that flushes its last packet.
        int used = av_parser_parse2(m_parser, m_codec, &out, &outSize, data, length, pts, pts, 0);
        if (used < 0)
            break;
        if (data) {
            data += used;
            length -= used;
        }
        // The time stamp belongs to the start of the sample, so it is offered to the parser once
        // and not for later packets cut from the same bytes.
        pts = AV_NOPTS_VALUE;
        if (outSize > 0) {
            if (av_new_packet(m_packet, outSize) < 0)
                return E_OUTOFMEMORY;
            std::memcpy(m_packet->data, out, static_cast<size_t>(outSize));
            m_packet->pts = m_parser->pts;
            m_packet->dts = m_parser->dts;
            HRESULT hr = Decode(m_packet, m_parser->pts, output);
            av_packet_unref(m_packet);
            // The first result other than S_OK is kept for the caller, while the remaining bytes
            // still go through the parser.
            if (hr != S_OK && result == S_OK)
                result = hr;
        }
        if (!data)
            break;
    } while (length > 0);
    return result;
}

HRESULT CodecInput::Drain(const Output& output) {
    if (!m_codec)
        return S_OK;
    // The parser goes first: its last packet must reach the decoder before the null packet, after
    // which the decoder accepts no more input.
    HRESULT hr = Feed(nullptr, 0, AV_NOPTS_VALUE, output);
    HRESULT last = Decode(nullptr, AV_NOPTS_VALUE, output);
    return hr != S_OK ? hr : last;
}

HRESULT CodecInput::Decode(const AVPacket* packet, int64_t packetPts, const Output& output) {
    if (avcodec_send_packet(m_codec, packet) < 0 && packet)
        return S_OK; // a damaged frame: the decoder goes on with the next
    HRESULT result = S_OK;
    while (avcodec_receive_frame(m_codec, m_frame) >= 0) {
        HRESULT hr = output(m_frame, packetPts);
        // The frame is reused, so an output function that keeps the picture needs its own
        // reference or copy.
        av_frame_unref(m_frame);
        if (hr != S_OK && result == S_OK)
            result = hr;
    }
    return result;
}

// ---- CodecTransform -----------------------------------------------------------

HRESULT CodecTransform::StartStreaming() {
    return Open() ? S_OK : E_FAIL;
}

HRESULT CodecTransform::StopStreaming() {
    Close();
    return S_OK;
}

HRESULT CodecTransform::Receive(IMediaSample* pSample) {
    if (!m_input.IsOpen() && !Open())
        return E_FAIL;
    BYTE* data = nullptr;
    LONG length = 0;
    if (FAILED(SampleBytes(pSample, &data, &length)))
        return VFW_E_BUFFER_OVERFLOW;
    const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    Remember(*props);
    int64_t pts = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) ? props->tStart : AV_NOPTS_VALUE;
    return m_input.Feed(data, length, pts, Sink());
}

HRESULT CodecTransform::EndOfStream() {
    CAutoLock lock(&m_csReceive);
    m_input.Drain(Sink());
    return CTransformFilter::EndOfStream();
}

HRESULT CodecTransform::EndFlush() {
    {
        // Keeps the codec from being closed while EndOfStream drains it under the same lock.
        CAutoLock lock(&m_csReceive);
        Close();
    }
    return CTransformFilter::EndFlush();
}

HRESULT CodecTransform::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    // MAX_TIME stays as the mark for no limit. Otherwise a segment from 20,000,000 to 50,000,000
    // gives a length of 30,000,000, which is 3 seconds.
    m_segmentLength = tStop == MAX_TIME ? MAX_TIME : tStop - tStart;
    return CTransformFilter::NewSegment(tStart, tStop, dRate);
}

} // namespace kn::dshow
