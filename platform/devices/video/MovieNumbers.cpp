// Frame numbers of the test pattern, read back from a movie.

#include "platform/devices/video/MovieNumbers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/devices/video/TestPattern.h"

namespace kn::devices {

namespace {

// Decodes the best video stream of a movie and reads the number drawn in each frame that comes
// out. ReadMovieFrameNumbers opens the container and the decoder inside a Reader, feeds packets
// one at a time and drains the decoder after each. Reader::Number turns the current frame into
// grey and hands it to ReadPatternNumber. The Reader owns the FFmpeg objects, so each return path
// frees them.
struct Reader {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> gray;

    // These calls accept null pointers, so a return at any stage of opening is covered.
    ~Reader() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    int64_t Number() {
        const int w = frame->width, h = frame->height;
        if (w <= 0 || h <= 0)
            return -1;
        // The context is reused while size and pixel format stay the same, and rebuilt when the
        // stream changes them.
        scaler = sws_getCachedContext(scaler, w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                      AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr);
        if (!scaler)
            return -1;
        gray.resize(static_cast<size_t>(w) * h);
        uint8_t* dst[1] = {gray.data()};
        int stride[1] = {w};
        sws_scale(scaler, frame->data, frame->linesize, 0, h, dst, stride);
        // Full-range grey from studio-range luma keeps black and white apart.
        return ReadPatternNumber(gray.data(), w, w, h);
    }
};

} // namespace

bool ReadMovieFrameNumbers(const std::string& path, std::vector<int64_t>* numbers, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error)
            *error = path + ": " + what;
        return false;
    };
    Reader r;
    if (avformat_open_input(&r.format, path.c_str(), nullptr, nullptr) < 0)
        return fail("cannot open the movie");
    if (avformat_find_stream_info(r.format, nullptr) < 0)
        return fail("cannot read the movie's streams");
    const AVCodec* decoder = nullptr;
    int stream = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        return fail("no video stream that can be decoded");
    r.codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(r.codec, r.format->streams[stream]->codecpar);
    if (avcodec_open2(r.codec, decoder, nullptr) < 0)
        return fail("the video decoder refused the stream");
    numbers->clear();
    auto drain = [&] {
        while (avcodec_receive_frame(r.codec, r.frame) == 0) {
            numbers->push_back(r.Number());
            av_frame_unref(r.frame);
        }
    };
    while (av_read_frame(r.format, r.packet) >= 0) {
        // Emptying the decoder after each accepted packet keeps it ready to take the next one.
        if (r.packet->stream_index == stream && avcodec_send_packet(r.codec, r.packet) >= 0)
            drain();
        av_packet_unref(r.packet);
    }
    // A null packet marks the end of input; the decoder then gives up the frames it still held
    // back.
    avcodec_send_packet(r.codec, nullptr);
    drain();
    return true;
}

} // namespace kn::devices
