// MPEG video encoding into an elementary stream: each picture is an intra
// or predicted picture (no B pictures), so decode order is display order
// and every group of pictures starts at its own intra picture.

#include "platform/codecs/mpeg/MpvEnc.h"

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "platform/codecs/mpeg/MpegStreams.h"

namespace {

// Shared by every encoder in the process. Put reads gLookup on each call, so a lookup set later
// also serves encoders that are already open.
MOSLErrorFunc gHook = nullptr;
MPEGGetImgPtrFunc gLookup = nullptr;

constexpr int kGopSize = 15;
// Read only by CreateMPEG at creation, so a change does not touch an open encoder.
int gGopSize = kGopSize;

class Encoder {
public:
    // Must cope with an encoder that Create left half built: the libav free calls accept null
    // members, and file_ is null both before the output exists and after Close.
    ~Encoder() {
        avcodec_free_context(&encoder_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        sws_freeContext(scaler_);
        if (file_)
            std::fclose(file_);
    }

    // Checks the parameters, sets up the codec and opens the output last, so refused parameters
    // leave no output file behind. On failure the members made so far stay for the destructor.
    bool Create(const char* name, const MPEGENCPARAMS& params, int gop, std::string& error) {
        kn::mpeg::QuietLog();
        width_ = params.width;
        height_ = params.height;
        // Both sides must be whole 16-pixel macroblocks: 96 x 64 passes as 6 x 4 blocks, while 100
        // x 64 is refused.
        if (width_ < 16 || height_ < 16 || width_ > 4096 || height_ > 4096 || width_ % 16 || height_ % 16 ||
            params.rateCode < 1 || params.rateCode > 8 || params.bitRate < 0 || gop < 1 || gop > 300) {
            error = "The video encoder parameters are not valid.";
            return false;
        }
        const AVCodec* codec =
            avcodec_find_encoder(params.mpeg1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO);
        encoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!encoder_ || !frame_ || !packet_) {
            error = "The video encoder cannot be made.";
            return false;
        }
        const AVRational rate = kn::mpeg::RateOfCode(params.rateCode);
        encoder_->width = width_;
        encoder_->height = height_;
        encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder_->framerate = rate;
        // The time base is one frame period, which lets Put use the plain frame number as its
        // timestamp.
        encoder_->time_base = av_inv_q(rate);
        encoder_->gop_size = gop;
        encoder_->max_b_frames = 0;
        encoder_->thread_count = 1;
        // A bit rate of 0 selects 1152000 bits per second; a fraction in the double is cut off.
        const int64_t bits = params.bitRate > 0 ? static_cast<int64_t>(params.bitRate) : 1152000;
        encoder_->bit_rate = bits;
        if (avcodec_open2(encoder_, codec, nullptr) < 0) {
            error = "The video encoder does not take these parameters.";
            return false;
        }
        frame_->format = AV_PIX_FMT_YUV420P;
        frame_->width = width_;
        frame_->height = height_;
        if (av_frame_get_buffer(frame_, 0) < 0) {
            error = "Out of memory.";
            return false;
        }
        file_ = kn::mpeg::CreateOutput(name, error);
        return file_ != nullptr;
    }

    void SetFrames(int frames) { frames_ = frames; }

    // Pulls one picture from the lookup, converts it to YUV 4:2:0 and encodes it. Failures before
    // next_ is advanced leave the number alone, so another call asks for the same frame.
    bool Put(std::string& error) {
        if (!gLookup) {
            error = "No frame lookup is set.";
            return false;
        }
        // With 20 frames announced, numbers 0 to 19 pass and the next call fails for frame 20. A
        // count of 0 sets no limit.
        if (frames_ > 0 && next_ >= frames_) {
            error = "Frame " + std::to_string(next_) + " was not announced.";
            return false;
        }
        BYTE* pixels = nullptr;
        const int number = next_;
        gLookup(number, &pixels);
        if (!pixels) {
            error = "Frame " + std::to_string(number) + " is not there.";
            return false;
        }
        // The encoder may still hold a reference to the previous picture's buffers. This gives the
        // frame buffers of its own when it does, so the conversion below cannot overwrite a
        // picture in use.
        if (av_frame_make_writable(frame_) < 0) {
            error = "Out of memory.";
            return false;
        }
        // Size and formats stay the same for the encoder's life, so the context made for the first
        // frame is reused.
        scaler_ = sws_getCachedContext(scaler_, width_, height_, AV_PIX_FMT_BGR24, width_, height_,
                                       AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        const uint8_t* data[4] = {pixels, nullptr, nullptr, nullptr};
        // Rows follow each other without padding: 96 pixels make a stride of 288 bytes.
        const int lines[4] = {width_ * 3, 0, 0, 0};
        if (!scaler_ || sws_scale(scaler_, data, lines, 0, height_, frame_->data, frame_->linesize) <= 0) {
            error = "The frame cannot be converted.";
            return false;
        }
        frame_->pts = number;
        // Advanced before sending, so a frame the encoder refuses still uses up its number.
        ++next_;
        if (avcodec_send_frame(encoder_, frame_) < 0) {
            error = "The video encoder failed.";
            return false;
        }
        return Drain(error);
    }

    bool Close(std::string& error) {
        bool ok = true;
        // A null frame tells libavcodec that no more input comes, which makes it give out the
        // packets it still holds.
        if (encoder_ && avcodec_send_frame(encoder_, nullptr) >= 0)
            ok = Drain(error);
        // A sequence end code completes the stream.
        static const BYTE kEnd[4] = {0, 0, 1, 0xB7};
        if (ok && std::fwrite(kEnd, 1, 4, file_) != 4) {
            error = "Cannot write the video stream.";
            ok = false;
        }
        // Closing writes out what stdio has buffered, so it can fail too. It comes first in the
        // condition so that the file is closed even after an earlier error.
        if (std::fclose(file_) != 0 && ok) {
            error = "Cannot write the video stream.";
            ok = false;
        }
        // Keeps the destructor from closing the file a second time.
        file_ = nullptr;
        return ok;
    }

private:
    bool Drain(std::string& error) { return kn::mpeg::WritePackets(encoder_, packet_, file_, error); }

    AVCodecContext* encoder_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    FILE* file_ = nullptr;
    int width_ = 0, height_ = 0;
    int next_ = 0, frames_ = 0;
};

} // namespace

namespace mpvenc {

void EncErrorFuncSet(MOSLErrorFunc handler) {
    gHook = handler;
}

void GetImgPtrFuncSet(MPEGGetImgPtrFunc lookup) {
    gLookup = lookup;
}

void GopSizeSet(int frames) {
    // Values outside the range fall back to 15: both 0 and 301 give 15, not the nearest limit.
    gGopSize = frames >= 1 && frames <= 300 ? frames : kGopSize;
}

int CreateMPEG(void** handle, const char* name, const MPEGENCPARAMS* params) {
    return CreateMPEGEx(handle, name, params, gGopSize);
}

int CreateMPEGEx(void** handle, const char* name, const MPEGENCPARAMS* params, int gopFrames) {
    if (!handle || !params)
        return kn::mpeg::Fail(gHook, "No encoder parameters.");
    *handle = nullptr;
    // The unique_ptr frees the encoder on a failed Create, and *handle stays null. After release
    // the caller owns it and must end it with CloseMPEGEnc.
    auto encoder = std::make_unique<Encoder>();
    std::string error;
    if (!encoder->Create(name, *params, gopFrames, error))
        return kn::mpeg::Fail(gHook, error);
    *handle = encoder.release();
    return 1;
}

int SetNumFramesMPEG(void* handle, int frames) {
    // A null handle gives 0 without calling the error hook, unlike in PutMPEGFrame.
    if (!handle)
        return 0;
    static_cast<Encoder*>(handle)->SetFrames(frames);
    return 1;
}

int PutMPEGFrame(void* handle) {
    if (!handle)
        return kn::mpeg::Fail(gHook, "The video encoder is not open.");
    std::string error;
    return static_cast<Encoder*>(handle)->Put(error) ? 1 : kn::mpeg::Fail(gHook, error);
}

int CloseMPEGEnc(void* handle) {
    if (!handle)
        return 0;
    // Takes ownership back, so the handle is dead after this call whether it succeeds or fails.
    std::unique_ptr<Encoder> encoder(static_cast<Encoder*>(handle));
    std::string error;
    if (!encoder->Close(error)) {
        // The encoder is freed before the hook runs; the message lives in its own string.
        encoder.reset();
        return kn::mpeg::Fail(gHook, error);
    }
    return 1;
}

} // namespace mpvenc
