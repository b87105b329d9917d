// MPEG audio layer II encoding: the PCM given is cut into frames of the
// encoder's size; the last part frame is filled with silence at close.

#include "platform/codecs/mpeg/MpaEnc.h"

#include <cstdio>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "platform/codecs/mpeg/MpegStreams.h"

namespace {

// One hook for the whole library, not one per encoder; while it is null, failures show only as a 0
// result.
MOSLErrorFunc gHook = nullptr;

class Encoder {
public:
    // Create can stop halfway, so members may still be null; the libav free calls accept that.
    // file_ is non-null here only when Close has not run.
    ~Encoder() {
        avcodec_free_context(&encoder_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        if (file_)
            std::fclose(file_);
    }

    // Reads params[1], [2] and [5] only. The output file is made last, so that refused parameters
    // never empty an existing file.
    bool Create(const char* name, const int* params, std::string& error) {
        kn::mpeg::QuietLog();
        const int rate = params[1];
        channels_ = params[2] == 3 ? 1 : 2;
        const int kbps = params[5];
        if ((rate != 32000 && rate != 44100 && rate != 48000) || kbps < 32 || kbps > 384) {
            error = "The audio encoder parameters are not valid.";
            return false;
        }
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
        encoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!encoder_ || !frame_ || !packet_) {
            error = "The audio encoder cannot be made.";
            return false;
        }
        encoder_->sample_rate = rate;
        encoder_->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&encoder_->ch_layout, channels_);
        encoder_->bit_rate = static_cast<int64_t>(kbps) * 1000;
        if (avcodec_open2(encoder_, codec, nullptr) < 0) {
            error = "The audio encoder does not take these parameters.";
            return false;
        }
        frame_->format = AV_SAMPLE_FMT_S16;
        // frame_size is known only once the encoder is open, and av_frame_get_buffer needs format,
        // sample count and layout set before it can size the buffer.
        frame_->nb_samples = encoder_->frame_size;
        frame_->sample_rate = rate;
        av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout);
        if (av_frame_get_buffer(frame_, 0) < 0) {
            error = "Out of memory.";
            return false;
        }
        file_ = kn::mpeg::CreateOutput(name, error);
        return file_ != nullptr;
    }

    // samples counts sample frames, so a stereo one takes 4 bytes. With 1152 per encoder frame,
    // 3000 stereo samples make 12000 bytes: two frames of 4608 are encoded and 2784 bytes wait in
    // pending_ for the next call.
    bool Save(const BYTE* data, int samples, std::string& error) {
        const size_t align = static_cast<size_t>(channels_) * 2;
        pending_.insert(pending_.end(), data, data + static_cast<size_t>(samples) * align);
        const size_t frameBytes = static_cast<size_t>(encoder_->frame_size) * align;
        size_t used = 0;
        while (pending_.size() - used >= frameBytes) {
            if (!Encode(pending_.data() + used, error))
                return false;
            used += frameBytes;
        }
        // Erased once after the loop, not per frame, so the remainder is moved to the front a
        // single time.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(used));
        return true;
    }

    bool Close(std::string& error) {
        bool ok = true;
        if (!pending_.empty()) {
            // After a successful Save less than one frame is pending, so this only grows the
            // buffer; zero bytes are silence in signed 16-bit PCM.
            pending_.resize(static_cast<size_t>(encoder_->frame_size) * channels_ * 2, 0);
            ok = Encode(pending_.data(), error);
        }
        // A null frame tells the encoder that no more input comes, and Drain then collects what it
        // still holds. Nothing can be encoded after this.
        if (ok && avcodec_send_frame(encoder_, nullptr) >= 0)
            ok = Drain(error);
        // fclose runs whatever ok says, and it writes out the buffered bytes, so a full disk may
        // show up only here. An earlier error message is kept.
        if (std::fclose(file_) != 0 && ok) {
            error = "Cannot write the audio stream.";
            ok = false;
        }
        // Cleared so that the destructor does not close the file a second time.
        file_ = nullptr;
        return ok;
    }

private:
    bool Encode(const BYTE* data, std::string& error) {
        // The encoder may still hold a reference to the previous buffer; this gives the frame its
        // own copy in that case before it is overwritten.
        if (av_frame_make_writable(frame_) < 0) {
            error = "Out of memory.";
            return false;
        }
        std::memcpy(frame_->data[0], data, static_cast<size_t>(encoder_->frame_size) * channels_ * 2);
        // Time stamps count samples: 0, 1152, 2304 and so on.
        frame_->pts = pts_;
        pts_ += encoder_->frame_size;
        if (avcodec_send_frame(encoder_, frame_) < 0) {
            error = "The audio encoder failed.";
            return false;
        }
        return Drain(error);
    }

    bool Drain(std::string& error) { return kn::mpeg::WritePackets(encoder_, packet_, file_, error); }

    AVCodecContext* encoder_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    FILE* file_ = nullptr;
    int channels_ = 2;
    int64_t pts_ = 0;
    std::vector<BYTE> pending_;
};

kn::mpeg::HandleTable<Encoder>& Encoders() {
    static kn::mpeg::HandleTable<Encoder> table;
    return table;
}

} // namespace

namespace mpaenc {

void MOSLErrorFuncSet(MOSLErrorFunc handler) {
    gHook = handler;
}

int MPACreate(void* state, const char* name, const int* params) {
    if (!state || !params)
        return kn::mpeg::Fail(gHook, "No encoder parameters.");
    // Table numbers start at 1, so 0 marks the record as closed if creation fails below.
    kn::mpeg::WriteNumber(state, 0);
    auto encoder = std::make_unique<Encoder>();
    std::string error;
    if (!encoder->Create(name, params, error))
        return kn::mpeg::Fail(gHook, error);
    kn::mpeg::WriteNumber(state, Encoders().Add(std::move(encoder)));
    return 1;
}

int MPASave(void* state, const BYTE* data, int samples) {
    Encoder* encoder = Encoders().Of(state);
    if (!encoder || samples < 0 || (samples > 0 && !data))
        return kn::mpeg::Fail(gHook, "The audio encoder is not open.");
    std::string error;
    return encoder->Save(data, samples, error) ? 1 : kn::mpeg::Fail(gHook, error);
}

int MPAClose(void* state) {
    // The record is cleared even when closing fails, so a second close finds nothing and returns 0
    // without calling the hook.
    std::unique_ptr<Encoder> encoder = Encoders().TakeOf(state);
    if (!encoder)
        return 0;
    std::string error;
    if (!encoder->Close(error)) {
        // Destroyed before the hook is called, since the hook may not return.
        encoder.reset();
        return kn::mpeg::Fail(gHook, error);
    }
    return 1;
}

} // namespace mpaenc
