#pragma once
// The input side of a decoder filter: libavcodec's parser makes whole
// frames of whatever pieces the samples hold, and each frame goes to the
// decoder (one thread, so that the output never depends on timing).
// CodecTransform is the transform filter around it that the decoders share.

#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/directshow/core/Transform.h"

namespace kn::dshow {

class CodecInput {
public:
    // What becomes of each decoded frame: the frame, and the time stamp of
    // the parsed packet it came from. S_OK goes on.
    using Output = std::function<HRESULT(AVFrame* frame, int64_t packetPts)>;

    CodecInput() = default;
    ~CodecInput() { Close(); }
    CodecInput(const CodecInput&) = delete;
    CodecInput& operator=(const CodecInput&) = delete;

    // wholeFrames: each sample holds one whole frame, which goes to the
    // decoder as it is (no parser).
    bool Open(AVCodecID id, const uint8_t* extradata, size_t extradataSize, bool wholeFrames = false);
    void Close();
    bool IsOpen() const { return m_codec != nullptr; }

    // The bytes of one sample with its time stamp (AV_NOPTS_VALUE for none).
    HRESULT Feed(const BYTE* data, LONG length, int64_t pts, const Output& output);
    // The end of the stream: what the parser and the decoder still hold.
    HRESULT Drain(const Output& output);

private:
    HRESULT Decode(const AVPacket* packet, int64_t packetPts, const Output& output);

    AVCodecContext* m_codec = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
};

// A decoder filter: samples go to the codec as they arrive, what it still
// holds comes out at the end of the stream, and a flush or stop starts it
// afresh. The segment's length bounds what is delivered.
class CodecTransform : public CTransformFilter {
public:
    CodecTransform(LPCTSTR name, LPUNKNOWN pUnk, REFCLSID clsid) : CTransformFilter(name, pUnk, clsid) {}

    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

protected:
    // Opens the codec for the input's type (closing it first).
    virtual bool Open() = 0;
    // Closes the codec; a derived filter closing more calls this too. Its
    // destructor calls its own Close.
    virtual void Close() { m_input.Close(); }
    // What the filter keeps of a sample's properties before its bytes go in.
    virtual void Remember(const AM_SAMPLE2_PROPERTIES& props) = 0;
    // Where the decoded frames go.
    virtual CodecInput::Output Sink() = 0;

    CodecInput m_input;
    REFERENCE_TIME m_segmentLength = MAX_TIME;
};

} // namespace kn::dshow
