// Encodes and decodes 100 frames of a generated 720 x 576 clip (a moving
// gradient with noise) with the FAST and BEST codecs the way the movie writer
// uses them (one block a frame, a key frame every 25 frames, delta frames
// against the previous one, BEST also with the horizontal prediction), and
// the same frames with libavcodec's lossless FFV1 and ZMBV encoders; prints
// frames per second, compressed sizes and ratios.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "converter/engine/image/HavCodec.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFrames = 100;
// Frames 0, 25, 50 and 75 are key frames; RunAv gives the same spacing to libavcodec as its group
// size.
constexpr int kKeyInterval = 25;
constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 3;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Blue, green, red frames: gradients that move 2 pixels to the right and 1
// down a frame, with noise of -2 to +2 on about one pixel in four.
std::vector<std::vector<BYTE>> MakeClip() {
    std::vector<std::vector<BYTE>> frames(kFrames, std::vector<BYTE>(kFrameBytes));
    // A fixed seed makes the same clip in each run, so sizes can be compared between runs.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped.
        return seed >> 8;
    };
    for (int f = 0; f < kFrames; ++f) {
        BYTE* p = frames[f].data();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x, p += 3) {
                // The remainders make the gradients wrap: x = 719 in frame 1 gives 721 % 720 = 1,
                // a sharp edge inside the picture.
                int gx = (x + 2 * f) % kWidth, gy = (y + f) % kHeight;
                int channel[3] = {gx * 255 / kWidth, gy * 255 / kHeight,
                                  (gx + gy) * 255 / (kWidth + kHeight)};
                uint32_t r = next();
                // One draw serves the whole pixel: its two lowest bits pick one pixel in four and
                // the bits above give the amount, -2 to 2. All three channels get the same amount,
                // and one in five of the picked pixels gets 0.
                int noise = (r & 3) == 0 ? static_cast<int>((r >> 2) % 5) - 2 : 0;
                for (int c = 0; c < 3; ++c) {
                    int v = channel[c] + noise;
                    // Without the limits a dark value of 0 with noise -2 would wrap to 254 in the
                    // cast.
                    p[c] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
                }
            }
    }
    return frames;
}

struct Result {
    std::string name;
    double encodeSeconds = 0;
    // The negative start value stays when no decoder ran; main then prints 0 frames per second.
    double decodeSeconds = -1; // not measured
    size_t bytes = 0;
    int rawFrames = 0;
};

// FAST or BEST as the movie writer codes frames: one block, previous-frame
// skips on delta frames, raw storage when the codec gives up.
Result RunHav(const char* name, bool best, bool predict, const std::vector<std::vector<BYTE>>& clip) {
    Result result{name};
    // previous holds what the codec was given for the last frame, and coded the predicted form of
    // the current one. out has 8,192 bytes more than a raw frame.
    std::vector<BYTE> previous(kFrameBytes), coded(kFrameBytes), out(kFrameBytes + 8192);
    std::vector<std::vector<BYTE>> streams(kFrames);
    std::vector<bool> raw(kFrames);
    auto start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
        const BYTE* source = clip[f].data();
        if (predict) {
            framemill::HVDCPredict(kWidth * kHeight, coded.data(), source);
            source = coded.data();
        }
        bool delta = f % kKeyInterval != 0;
        LONG n = best ? framemill::HVDCBest(source, out.data(), previous.data(), delta, 3, kHeight, kWidth)
                      : framemill::HVDCFast(source, out.data(), previous.data(), delta, 3, kHeight, kWidth);
        // A result of 0 means that the codec gave up. The frame is then kept as it was in the
        // clip, without the prediction, and counts with its full 1,244,160 bytes.
        if (n == 0) {
            raw[f] = true;
            streams[f].assign(clip[f].begin(), clip[f].end());
            ++result.rawFrames;
        } else {
            streams[f].assign(out.begin(), out.begin() + n);
        }
        // Copied after encoding and also for raw frames, so that the next delta frame is always
        // coded against its direct predecessor, in predicted form when prediction is on.
        std::memcpy(previous.data(), source, kFrameBytes);
        result.bytes += streams[f].size();
    }
    result.encodeSeconds = Seconds(start);

    // target is deliberately kept from frame to frame: the decoders get no separate previous
    // frame, so what a delta frame skips has to be there already.
    std::vector<BYTE> target(kFrameBytes), image(kFrameBytes);
    start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
        if (raw[f]) {
            std::memcpy(image.data(), streams[f].data(), kFrameBytes);
            // A raw frame was stored unpredicted, but the next delta frame refers to predicted
            // data. Predicting it again brings target to the state the encoder had in previous.
            if (predict)
                framemill::HVDCPredict(kWidth * kHeight, target.data(), image.data());
            else
                target = image;
            continue;
        }
        bool ok = best ? framemill::HVDCBestDecode(streams[f].data(), static_cast<LONG>(streams[f].size()),
                                                   target.data(), kWidth, 3, kHeight)
                       : framemill::HVDCFastDecode(streams[f].data(), static_cast<LONG>(streams[f].size()),
                                                   target.data(), kWidth, 3, kHeight);
        // The result goes to a second buffer, because target must stay in its predicted form for
        // the next delta frame.
        if (predict)
            framemill::HVDCUnpredict(kWidth * kHeight, image.data(), target.data());
        const std::vector<BYTE>& decoded = predict ? image : target;
        // The codecs must give back the input exactly. This comparison falls within the decoding
        // time; raw frames skip it.
        if (!ok || decoded != clip[f]) {
            std::fprintf(stderr, "%s: frame %d does not decode to the input\n", name, f);
            std::exit(1);
        }
    }
    result.decodeSeconds = Seconds(start);
    return result;
}

// The clip through a libavcodec encoder (and its decoder) in 32-bit blue,
// green, red, 0 pixels.
Result RunAv(const char* name, AVCodecID id, const std::vector<std::vector<BYTE>>& clip) {
    Result result{name};
    const AVCodec* codec = avcodec_find_encoder(id);
    // Without an encoder the row keeps its zero size and times, and main prints zeros for it
    // instead of stopping.
    if (!codec) {
        std::fprintf(stderr, "%s: no encoder\n", name);
        result.bytes = 0;
        return result;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = kWidth;
    ctx->height = kHeight;
    ctx->pix_fmt = AV_PIX_FMT_BGR0;
    // One tick is one frame at 25 frames per second, so the frame number can serve as the time
    // stamp below.
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->gop_size = kKeyInterval;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        std::fprintf(stderr, "%s: cannot open the encoder\n", name);
        avcodec_free_context(&ctx);
        return result;
    }
    // All frames are converted to four bytes a pixel before the clock starts, so the encoding time
    // does not include the conversion.
    std::vector<AVFrame*> frames;
    for (int f = 0; f < kFrames; ++f) {
        AVFrame* frame = av_frame_alloc();
        frame->format = ctx->pix_fmt;
        frame->width = kWidth;
        frame->height = kHeight;
        av_frame_get_buffer(frame, 32);
        for (int y = 0; y < kHeight; ++y) {
            const BYTE* s = clip[f].data() + static_cast<size_t>(y) * kWidth * 3;
            // Rows may be padded for alignment, so the start of a row comes from linesize and not
            // from the width.
            BYTE* d = frame->data[0] + static_cast<size_t>(y) * frame->linesize[0];
            for (int x = 0; x < kWidth; ++x) {
                d[4 * x] = s[3 * x];
                d[4 * x + 1] = s[3 * x + 1];
                d[4 * x + 2] = s[3 * x + 2];
                d[4 * x + 3] = 0;
            }
        }
        frame->pts = f;
        frames.push_back(frame);
    }
    std::vector<AVPacket*> packets;
    AVPacket* packet = av_packet_alloc();
    auto drain = [&] {
        // The encoder may hold frames back or give out several packets, so packets are taken until
        // it has none ready.
        while (avcodec_receive_packet(ctx, packet) == 0) {
            result.bytes += static_cast<size_t>(packet->size);
            // The clone keeps its own reference to the data, as packet is emptied and used again
            // for the next one.
            packets.push_back(av_packet_clone(packet));
            av_packet_unref(packet);
        }
    };
    auto start = Clock::now();
    for (AVFrame* frame : frames) {
        avcodec_send_frame(ctx, frame);
        drain();
    }
    // A null frame tells the encoder that the input has ended; the drain after it collects the
    // packets still held back, within the measured time.
    avcodec_send_frame(ctx, nullptr);
    drain();
    result.encodeSeconds = Seconds(start);

    const AVCodec* decoderCodec = avcodec_find_decoder(id);
    AVCodecContext* dec = decoderCodec ? avcodec_alloc_context3(decoderCodec) : nullptr;
    if (dec) {
        dec->width = kWidth;
        dec->height = kHeight;
        // Set-up data that the encoder left in its context must reach the decoder before it is
        // opened. libavcodec wants zeroed padding after it, and avcodec_free_context frees the
        // copy.
        if (ctx->extradata_size > 0) {
            dec->extradata =
                static_cast<uint8_t*>(av_mallocz(ctx->extradata_size + AV_INPUT_BUFFER_PADDING_SIZE));
            std::memcpy(dec->extradata, ctx->extradata, ctx->extradata_size);
            dec->extradata_size = ctx->extradata_size;
        }
        if (avcodec_open2(dec, decoderCodec, nullptr) == 0) {
            AVFrame* out = av_frame_alloc();
            int decoded = 0;
            start = Clock::now();
            for (AVPacket* p : packets) {
                avcodec_send_packet(dec, p);
                while (avcodec_receive_frame(dec, out) == 0)
                    ++decoded;
            }
            avcodec_send_packet(dec, nullptr);
            while (avcodec_receive_frame(dec, out) == 0)
                ++decoded;
            result.decodeSeconds = Seconds(start);
            // Only the number of frames is checked, not their pixels, so unlike in RunHav the
            // decoding time contains no comparison.
            if (decoded != kFrames)
                std::fprintf(stderr, "%s: %d frames decoded\n", name, decoded);
            av_frame_free(&out);
        }
        avcodec_free_context(&dec);
    }
    for (AVPacket* p : packets)
        av_packet_free(&p);
    av_packet_free(&packet);
    for (AVFrame* frame : frames)
        av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return result;
}

} // namespace

int main() {
    std::printf("clip: %d frames of %d x %d, 24 bits (%.1f MB raw), key frame every %d\n", kFrames, kWidth,
                kHeight, kFrames * kFrameBytes / 1e6, kKeyInterval);
    auto clip = MakeClip();
    std::vector<Result> results;
    results.push_back(RunHav("FAST", false, false, clip));
    results.push_back(RunHav("BEST", true, false, clip));
    results.push_back(RunHav("BEST-P", true, true, clip));
    results.push_back(RunAv("FFV1", AV_CODEC_ID_FFV1, clip));
    results.push_back(RunAv("ZMBV", AV_CODEC_ID_ZMBV, clip));

    const double raw = static_cast<double>(kFrames) * kFrameBytes;
    // The index depends on the order of the calls above: FFV1 is the fourth. The reference is
    // taken after the last push_back, as a later one could move the elements.
    const Result& ffv1 = results[3];
    std::printf("\n%-8s %10s %10s %12s %8s %10s %10s %10s\n", "codec", "enc fps", "dec fps", "bytes",
                "raw:out", "raw frames", "size/FFV1", "enc/FFV1");
    for (const Result& r : results) {
        // The tests keep a row that was not measured, with time 0 or -1, from dividing by zero or
        // printing a negative speed.
        double encFps = r.encodeSeconds > 0 ? kFrames / r.encodeSeconds : 0;
        double decFps = r.decodeSeconds > 0 ? kFrames / r.decodeSeconds : 0;
        double ffv1Fps = ffv1.encodeSeconds > 0 ? kFrames / ffv1.encodeSeconds : 0;
        // The raw clip has 124,416,000 bytes, so an output of 62,208,000 would print 2.00. In the
        // last two columns FFV1 itself gives 1.00; they print 0 when it has no result.
        std::printf("%-8s %10.1f %10.1f %12zu %8.2f %10d %10.2f %10.2f\n", r.name.c_str(), encFps, decFps,
                    r.bytes, r.bytes ? raw / r.bytes : 0.0, r.rawFrames,
                    ffv1.bytes ? double(r.bytes) / ffv1.bytes : 0.0, ffv1Fps > 0 ? encFps / ffv1Fps : 0.0);
    }
    return 0;
}
