#pragma once
// The input side of a decoder filter: libavcodec's parser makes whole
// frames of whatever pieces the samples hold, and each frame goes to the
// decoder (one thread, so that the output never depends on timing).

#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/directshow/core/DShowTypes.h"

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

    bool Open(AVCodecID id, const uint8_t* extradata, size_t extradataSize);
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

} // namespace kn::dshow
