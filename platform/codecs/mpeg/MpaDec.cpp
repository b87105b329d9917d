// MPEG audio decoding. Opening counts the audio frames (one packet each)
// without decoding; seeking opens the file again and passes over the
// frames before the one wanted, so that it is exact for every layer.

#include "platform/codecs/mpeg/MpaDec.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/base/Bytes.h"
#include "platform/codecs/mpeg/MpegStreams.h"

namespace {

MOSLErrorFunc gHook = nullptr;

bool IsMpegAudio(AVCodecID id) {
    return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
}

class Decoder {
public:
    ~Decoder() {
        Stop();
        av_packet_free(&packet_);
        av_frame_free(&frame_);
    }

    bool Open(const char* name, std::string& error) {
        name_ = name ? name : "";
        if (!Start(error))
            return false;
        const AVCodecParameters* parameters = format_->streams[stream_]->codecpar;
        channels_ = parameters->ch_layout.nb_channels;
        rate_ = parameters->sample_rate;
        kbps_ = static_cast<int>(parameters->bit_rate / 1000);
        if (channels_ < 1 || channels_ > 2 || rate_ < 8000 || rate_ > 48000) {
            error = "The audio format is not valid.";
            return false;
        }
        // Count the frames; the first one's header tells version and layer.
        while (av_read_frame(format_, packet_) >= 0) {
            if (packet_->stream_index == stream_) {
                if (frames_ == 0 && packet_->size >= 4) {
                    const uint32_t h = (static_cast<uint32_t>(packet_->data[0]) << 24) |
                                       (static_cast<uint32_t>(packet_->data[1]) << 16) |
                                       (static_cast<uint32_t>(packet_->data[2]) << 8) | packet_->data[3];
                    if ((h >> 21) == 0x7FF) {
                        version_ = ((h >> 19) & 3) == 3 ? 1 : 0;
                        layer_ = 4 - static_cast<int>((h >> 17) & 3);
                    }
                }
                ++frames_;
                // A stream whose first frame tells the encoder's delay and
                // padding (as MP3 encoders write it) has its decoder drop
                // them: they are not counted.
                size_t size = 0;
                if (const uint8_t* skip = av_packet_get_side_data(packet_, AV_PKT_DATA_SKIP_SAMPLES, &size);
                    skip && size >= 8)
                    dropped_ += static_cast<int64_t>(kn::GetLe32(skip)) + kn::GetLe32(skip + 4);
            }
            av_packet_unref(packet_);
        }
        if (frames_ == 0 || layer_ < 1 || layer_ > 3) {
            error = "The file holds no MPEG audio frames.";
            return false;
        }
        samplesPerFrame_ = layer_ == 1 ? 384 : (layer_ == 3 && version_ == 0 ? 576 : 1152);
        return Restart(0, error);
    }

    void Info(MPAINFO& info) const {
        std::memset(&info, 0, sizeof(info));
        info.sampleRate = rate_;
        info.channels = channels_;
        info.bitsPerSample = 16;
        info.samplesPerFrame = samplesPerFrame_;
        info.version = version_;
        info.layer = layer_;
        const int64_t samples = std::max<int64_t>(0, static_cast<int64_t>(frames_) * samplesPerFrame_ - dropped_);
        info.totalSamples = static_cast<int>(std::min<int64_t>(samples, 0x7FFFFFFF));
        info.frames = frames_;
        info.kbps = kbps_;
    }

    bool Data(BYTE* data, int count, int& decoded, std::string& error) {
        decoded = 0;
        const size_t align = static_cast<size_t>(channels_) * 2;
        while (decoded < count) {
            const size_t have = pending_.size() / align;
            if (have > 0) {
                const size_t take = std::min<size_t>(have, static_cast<size_t>(count - decoded));
                std::memcpy(data + static_cast<size_t>(decoded) * align, pending_.data(), take * align);
                pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(take * align));
                decoded += static_cast<int>(take);
                continue;
            }
            if (ended_)
                break;
            if (!Decode(error))
                return false;
        }
        return true;
    }

    bool Seek(int frame, std::string& error) {
        if (frame < 0 || frame >= frames_) {
            error = "Audio frame " + std::to_string(frame) + " is not in the stream.";
            return false;
        }
        // Decoding starts a few frames early and drops what they give, so
        // that the synthesis filters (and the bit reservoir of layer III)
        // hold what sequential decoding would have.
        const int preroll = std::min(frame, layer_ == 3 ? 10 : 2);
        if (!Restart(frame - preroll, error))
            return false;
        std::vector<BYTE> dropped(static_cast<size_t>(samplesPerFrame_) * channels_ * 2);
        for (int i = 0; i < preroll; ++i) {
            int made = 0;
            if (!Data(dropped.data(), samplesPerFrame_, made, error))
                return false;
        }
        return true;
    }

private:
    bool Start(std::string& error) {
        format_ = kn::mpeg::OpenInput(name_.c_str(), error);
        if (!format_)
            return false;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream_ < 0 || !IsMpegAudio(format_->streams[stream_]->codecpar->codec_id)) {
            error = "The file holds no MPEG audio.";
            return false;
        }
        const AVCodecParameters* parameters = format_->streams[stream_]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!packet_)
            packet_ = av_packet_alloc();
        if (!frame_)
            frame_ = av_frame_alloc();
        decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!packet_ || !frame_ || !decoder_ || avcodec_parameters_to_context(decoder_, parameters) < 0 ||
            avcodec_open2(decoder_, codec, nullptr) < 0) {
            error = "The audio decoder cannot be opened.";
            return false;
        }
        return true;
    }

    void Stop() {
        swr_free(&resampler_);
        avcodec_free_context(&decoder_);
        avformat_close_input(&format_);
    }

    bool Restart(int first, std::string& error) {
        Stop();
        if (!Start(error))
            return false;
        for (int index = 0; index < first;) {
            if (av_read_frame(format_, packet_) < 0) {
                error = "The audio stream ends early.";
                return false;
            }
            if (packet_->stream_index == stream_)
                ++index;
            av_packet_unref(packet_);
        }
        pending_.clear();
        ended_ = false;
        flushed_ = false;
        return true;
    }

    // Decodes what the next packet gives into pending_.
    bool Decode(std::string& error) {
        for (;;) {
            const int received = avcodec_receive_frame(decoder_, frame_);
            if (received == 0) {
                const bool ok = Append();
                av_frame_unref(frame_);
                if (!ok)
                    error = "The audio cannot be converted.";
                return ok;
            }
            if (received == AVERROR_EOF) {
                ended_ = true;
                return true;
            }
            if (received != AVERROR(EAGAIN)) {
                error = "The audio decoder failed.";
                return false;
            }
            if (flushed_) {
                ended_ = true;
                return true;
            }
            for (;;) {
                if (av_read_frame(format_, packet_) < 0) {
                    avcodec_send_packet(decoder_, nullptr);
                    flushed_ = true;
                    break;
                }
                if (packet_->stream_index != stream_) {
                    av_packet_unref(packet_);
                    continue;
                }
                avcodec_send_packet(decoder_, packet_); // a damaged frame is left out
                av_packet_unref(packet_);
                break;
            }
        }
    }

    bool Append() {
        if (frame_->ch_layout.nb_channels != channels_ || frame_->nb_samples <= 0)
            return frame_->nb_samples == 0;
        if (!resampler_) {
            AVChannelLayout layout;
            av_channel_layout_default(&layout, channels_);
            if (swr_alloc_set_opts2(&resampler_, &layout, AV_SAMPLE_FMT_S16, rate_, &frame_->ch_layout,
                                    static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0,
                                    nullptr) < 0 ||
                swr_init(resampler_) < 0)
                return false;
        }
        const size_t align = static_cast<size_t>(channels_) * 2;
        const int room = swr_get_out_samples(resampler_, frame_->nb_samples);
        if (room <= 0)
            return false;
        const size_t at = pending_.size();
        pending_.resize(at + static_cast<size_t>(room) * align);
        uint8_t* out[1] = {pending_.data() + at};
        const int made = swr_convert(resampler_, out, room,
                                     const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
        if (made < 0)
            return false;
        pending_.resize(at + static_cast<size_t>(made) * align);
        return true;
    }

    std::string name_;
    AVFormatContext* format_ = nullptr;
    int stream_ = -1;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* resampler_ = nullptr;
    int channels_ = 0, rate_ = 0, kbps_ = 0;
    int frames_ = 0, samplesPerFrame_ = 0, version_ = 1, layer_ = 0;
    int64_t dropped_ = 0; // samples of encoder delay and padding the decoder drops
    std::vector<BYTE> pending_;
    bool ended_ = false, flushed_ = false;
};

kn::mpeg::HandleTable<Decoder>& Decoders() {
    static kn::mpeg::HandleTable<Decoder> table;
    return table;
}

Decoder* Find(void* state) {
    return Decoders().Of(state);
}

} // namespace

namespace mpadec {

void MOSLErrorFuncSet(MOSLErrorFunc handler) {
    gHook = handler;
}

int GetMPAInfo(const char* name, MPAINFO* info) {
    if (!info)
        return kn::mpeg::Fail(gHook, "No information record.");
    Decoder decoder;
    std::string error;
    if (!decoder.Open(name, error))
        return kn::mpeg::Fail(gHook, error);
    decoder.Info(*info);
    return 1;
}

int OpenMPA(void* state, const char* name) {
    if (!state)
        return kn::mpeg::Fail(gHook, "No decoder state.");
    kn::mpeg::WriteNumber(state, 0);
    auto decoder = std::make_unique<Decoder>();
    std::string error;
    if (!decoder->Open(name, error))
        return kn::mpeg::Fail(gHook, error);
    kn::mpeg::WriteNumber(state, Decoders().Add(std::move(decoder)));
    return 1;
}

int GetMPAData(void* state, BYTE* data, int count, int* decoded) {
    if (decoded)
        *decoded = 0;
    Decoder* decoder = Find(state);
    if (!decoder || !data || count < 0)
        return kn::mpeg::Fail(gHook, "The audio decoder is not open.");
    int made = 0;
    std::string error;
    const bool ok = decoder->Data(data, count, made, error);
    if (decoded)
        *decoded = made;
    return ok ? 1 : kn::mpeg::Fail(gHook, error);
}

int SeekMPA(void* state, int frame) {
    Decoder* decoder = Find(state);
    if (!decoder)
        return kn::mpeg::Fail(gHook, "The audio decoder is not open.");
    std::string error;
    return decoder->Seek(frame, error) ? 1 : kn::mpeg::Fail(gHook, error);
}

int CloseMPA(void* state) {
    return Decoders().TakeOf(state) ? 1 : 0;
}

} // namespace mpadec
