// Motion JPEG frames of the synthetic camera.

#include "platform/devices/video/MjpegEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace kn::devices {

MjpegEncoder::MjpegEncoder(int width, int height) : width_(width), height_(height) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec || width <= 0 || height <= 0)
        return;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUVJ422P;
    c->time_base = AVRational{1, 25};
    // A fixed fine quantiser: the picture stays close to the drawn one.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 3;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return;
    }
    frame_ = av_frame_alloc();
    frame_->format = c->pix_fmt;
    frame_->width = width;
    frame_->height = height;
    packet_ = av_packet_alloc();
    if (av_frame_get_buffer(frame_, 0) < 0) {
        avcodec_free_context(&c);
        return;
    }
    context_ = c;
}

MjpegEncoder::~MjpegEncoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

bool MjpegEncoder::Encode(const uint8_t* yuy2, std::vector<uint8_t>& out) {
    out.clear();
    if (!context_ || av_frame_make_writable(frame_) < 0)
        return false;
    for (int y = 0; y < height_; ++y) {
        const uint8_t* src = yuy2 + static_cast<size_t>(y) * width_ * 2;
        uint8_t* py = frame_->data[0] + y * frame_->linesize[0];
        uint8_t* pu = frame_->data[1] + y * frame_->linesize[1];
        uint8_t* pv = frame_->data[2] + y * frame_->linesize[2];
        for (int x = 0; x + 1 < width_; x += 2) {
            py[x] = src[2 * x];
            pu[x / 2] = src[2 * x + 1];
            py[x + 1] = src[2 * x + 2];
            pv[x / 2] = src[2 * x + 3];
        }
    }
    frame_->quality = context_->global_quality;
    if (avcodec_send_frame(context_, frame_) < 0)
        return false;
    if (avcodec_receive_packet(context_, packet_) < 0)
        return false;
    out.assign(packet_->data, packet_->data + packet_->size);
    av_packet_unref(packet_);
    return true;
}

} // namespace kn::devices
