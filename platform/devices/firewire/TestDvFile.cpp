// DV files of the synthetic camera's pictures and a tone.

#include "platform/devices/firewire/TestDvFile.h"

#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include "platform/devices/video/TestPattern.h"

namespace kn::devices {

namespace {

// Writes a DV file of numbered test pictures with a steady sine tone. For each frame the sound
// goes to the muxer first, then the picture is drawn as YUY2, converted to the encoder's pixel
// format, encoded and written. Sound is stamped in samples and pictures in frames, both counted
// from 0. The libav objects belong to one Writer, so any early return releases them.
constexpr int kRate = 48000;
constexpr double kTone = 440.0;

// Owns what WriteTestDvFile allocates. The members start as null, which the free functions accept,
// so it can be destroyed at any stage.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    bool opened = false;

    ~Writer() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&picture);
        avcodec_free_context(&video);
        if (format) {
            // The output is closed just when avio_open succeeded, and before the context that
            // holds its pointer is freed.
            if (opened)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

} // namespace

bool WriteTestDvFile(const std::string& path, int frames, bool pal, std::string* error) {
    // Lets a step report and return false in one statement. A failure after the file is opened
    // leaves the part written so far on disk.
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string("DV file ") + path + ": " + what;
        return false;
    };
    const int width = 720, height = pal ? 576 : 480;
    const AVRational frameTime = pal ? AVRational{1, 25} : AVRational{1001, 30000};
    Writer w;
    if (avformat_alloc_output_context2(&w.format, nullptr, "dv", path.c_str()) < 0 || !w.format)
        return fail("no DV muxer");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
    if (!codec)
        return fail("no DV encoder");
    w.video = avcodec_alloc_context3(codec);
    w.video->width = width;
    w.video->height = height;
    // The DV encoder takes 4:2:0 for PAL and 4:1:1 for NTSC at these sizes.
    w.video->pix_fmt = pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    w.video->time_base = frameTime;
    // Both shapes come to 4:3: 720 x 16/15 = 768 by 576, and 720 x 8/9 = 640 by 480.
    w.video->sample_aspect_ratio = pal ? AVRational{16, 15} : AVRational{8, 9};
    if (avcodec_open2(w.video, codec, nullptr) < 0)
        return fail("the DV encoder refused the picture");
    AVStream* vs = avformat_new_stream(w.format, nullptr);
    AVStream* as = avformat_new_stream(w.format, nullptr);
    if (!vs || !as)
        return fail("no streams");
    // Copied after the encoder is opened, so that the stream carries the settings it accepted.
    avcodec_parameters_from_context(vs->codecpar, w.video);
    vs->time_base = frameTime;
    as->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    as->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    as->codecpar->sample_rate = kRate;
    as->codecpar->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&as->codecpar->ch_layout, 2);
    as->time_base = AVRational{1, kRate};
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return fail("cannot write the file");
    w.opened = true;
    if (avformat_write_header(w.format, nullptr) < 0)
        return fail("the DV muxer refused the streams");

    w.picture = av_frame_alloc();
    w.picture->format = w.video->pix_fmt;
    w.picture->width = width;
    w.picture->height = height;
    w.packet = av_packet_alloc();
    if (av_frame_get_buffer(w.picture, 0) < 0)
        return fail("out of memory");
    w.scaler = sws_getContext(width, height, AV_PIX_FMT_YUYV422, width, height, w.video->pix_fmt, SWS_POINT,
                              nullptr, nullptr, nullptr);
    if (!w.scaler)
        return fail("no picture converter");
    VideoFormat yuy2{VideoSubtype::YUY2, width, height, 1, 25};
    std::vector<uint8_t> drawn(yuy2.FrameBytes());
    int64_t samplesDone = 0;
    for (int n = 0; n < frames; ++n) {
        // The sound of this frame first: the muxer builds a frame when its
        // picture comes.
        int64_t samplesEnd = av_rescale(n + 1, static_cast<int64_t>(kRate) * frameTime.num, frameTime.den);
        // PAL gives 48000 / 25 = 1,920 samples a frame. NTSC needs 1,601.6, so the rounded ends
        // 1602, 3203, 4805, 6406 and 8008 give counts of 1602, 1601, 1602, 1601 and 1602. Taking
        // differences of running ends keeps rounding errors from adding up.
        int count = static_cast<int>(samplesEnd - samplesDone);
        std::vector<int16_t> pcm(static_cast<size_t>(count) * 2);
        for (int i = 0; i < count; ++i) {
            // Time runs on from the samples already written, so the tone has no jump between
            // frames.
            double t = static_cast<double>(samplesDone + i) / kRate;
            // A peak of 8000 is about a quarter of the 16-bit range, the same in both channels.
            auto v = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * kTone * t)));
            pcm[2 * i] = pcm[2 * i + 1] = v;
        }
        AVPacket* ap = av_packet_alloc();
        // Four bytes a sample time: two channels of 16 bits.
        if (av_new_packet(ap, count * 4) < 0) {
            av_packet_free(&ap);
            return fail("out of memory");
        }
        std::memcpy(ap->data, pcm.data(), static_cast<size_t>(count) * 4);
        ap->stream_index = as->index;
        ap->pts = ap->dts = samplesDone;
        ap->duration = count;
        int written = av_write_frame(w.format, ap);
        av_packet_free(&ap);
        if (written < 0)
            return fail("the DV muxer refused the sound");
        samplesDone = samplesEnd;

        DrawTestPattern(yuy2, static_cast<uint32_t>(n), drawn.data());
        // The encoder may still hold the last picture's buffer; this gives the frame a fresh one
        // in that case.
        if (av_frame_make_writable(w.picture) < 0)
            return fail("out of memory");
        const uint8_t* src[1] = {drawn.data()};
        // YUY2 takes two bytes a pixel, so a row is 1,440 bytes.
        int srcStride[1] = {width * 2};
        sws_scale(w.scaler, src, srcStride, 0, height, w.picture->data, w.picture->linesize);
        w.picture->pts = n;
        // DV codes each picture by itself without delay, so one packet is expected for each frame
        // sent.
        if (avcodec_send_frame(w.video, w.picture) < 0 || avcodec_receive_packet(w.video, w.packet) < 0)
            return fail("the DV encoder failed");
        w.packet->stream_index = vs->index;
        w.packet->pts = w.packet->dts = n;
        written = av_write_frame(w.format, w.packet);
        av_packet_unref(w.packet);
        if (written < 0)
            return fail("the DV muxer refused a picture");
    }
    // Lets the muxer finish the file while the output is still open; Writer closes it afterwards.
    if (av_write_trailer(w.format) < 0)
        return fail("cannot finish the file");
    return true;
}

} // namespace kn::devices
