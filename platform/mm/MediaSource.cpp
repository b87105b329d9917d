// Movie and sound files for the player window, through FFmpeg.

#include "platform/mm/MediaSource.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/mm/Libav.h"

namespace kn::mm {

namespace {

// Demuxers that are no movie: text drawn as pictures and still images.
bool IsMedia(const AVInputFormat* f) {
    // A null format gives an empty name, which matches none of the refused ones and so passes.
    std::string name = f ? f->name : "";
    if (name == "tty" || name == "image2" || name == "ansi")
        return false;
    // Still-image demuxers that read a stream have names ending in this suffix: "png_pipe" has 8
    // letters, so the comparison starts at 3 and matches. The size test keeps that start from
    // going below zero on shorter names.
    const std::string pipe = "_pipe";
    return !(name.size() > pipe.size() && name.compare(name.size() - pipe.size(), pipe.size(), pipe) == 0);
}

// The caller owns the context returned. Null means the stream cannot be decoded, and Open then
// goes on without that stream.
AVCodecContext* OpenDecoder(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c)
        return nullptr;
    if (avcodec_parameters_to_context(c, stream->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

} // namespace

MediaSource::~MediaSource() {
    Close();
}

// May be called repeatedly and on a half-opened file: each pointer is tested first and is null
// afterwards. Open relies on this both to drop the previous file and to back out of a failure.
void MediaSource::Close() {
    ClearQueues();
    if (video_)
        avcodec_free_context(&video_);
    if (audio_)
        avcodec_free_context(&audio_);
    if (format_)
        avformat_close_input(&format_);
    if (scale_)
        sws_freeContext(scale_);
    // Unlike the other free calls, sws_freeContext takes the pointer itself and cannot null it.
    scale_ = nullptr;
    if (resample_)
        swr_free(&resample_);
    if (frame_)
        av_frame_free(&frame_);
    videoStream_ = audioStream_ = -1;
    pcm_.clear();
    pcmRead_ = 0;
}

void MediaSource::ClearQueues() {
    for (auto* q : {&videoPackets_, &audioPackets_}) {
        // The queues own their packets. The free call nulls only the loop's copy, so the queue
        // must be cleared before anyone looks at it again.
        for (AVPacket* p : *q)
            av_packet_free(&p);
        q->clear();
    }
}

bool MediaSource::Open(const std::string& path) {
    Close();
    QuietLibavLog();
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) {
        format_ = nullptr;
        return false;
    }
    // The demuxer is checked first, so text and still images are refused before any stream is
    // probed.
    if (!IsMedia(format_->iformat) || avformat_find_stream_info(format_, nullptr) < 0) {
        Close();
        return false;
    }
    // A missing stream gives a negative error code, so the tests below ask for >= 0 rather than
    // compare with -1.
    videoStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audioStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (videoStream_ >= 0 && !(video_ = OpenDecoder(format_->streams[videoStream_])))
        videoStream_ = -1;
    if (audioStream_ >= 0 && !(audio_ = OpenDecoder(format_->streams[audioStream_])))
        audioStream_ = -1;
    // The upper limit also keeps the picture size within an int: 8192 * 3 * 8192 is 201326592
    // bytes.
    if (video_ &&
        (video_->width <= 0 || video_->height <= 0 || video_->width > 8192 || video_->height > 8192)) {
        avcodec_free_context(&video_);
        videoStream_ = -1;
    }
    if (audio_) {
        // Mono stays mono and anything wider becomes stereo, so six channels are mixed down to
        // two. The rate is the same on both sides; only layout and sample format change.
        int channels = audio_->ch_layout.nb_channels;
        AVChannelLayout out{};
        av_channel_layout_default(&out, channels == 1 ? 1 : 2);
        if (audio_->sample_rate < 1000 || audio_->sample_rate > 384000 || channels < 1 ||
            swr_alloc_set_opts2(&resample_, &out, AV_SAMPLE_FMT_S16, audio_->sample_rate, &audio_->ch_layout,
                                audio_->sample_fmt, audio_->sample_rate, 0, nullptr) < 0 ||
            swr_init(resample_) < 0) {
            // Sound that cannot be converted is dropped alone, and the file still opens if it has
            // pictures.
            if (resample_)
                swr_free(&resample_);
            avcodec_free_context(&audio_);
            audioStream_ = -1;
        } else {
            sound_ = WAVEFORMATEX{};
            sound_.wFormatTag = WAVE_FORMAT_PCM;
            sound_.nChannels = static_cast<WORD>(out.nb_channels);
            sound_.nSamplesPerSec = static_cast<DWORD>(audio_->sample_rate);
            sound_.wBitsPerSample = 16;
            sound_.nBlockAlign = static_cast<WORD>(2 * out.nb_channels);
            // Stereo at 44100 Hz has 4-byte blocks and so 176400 bytes a second.
            sound_.nAvgBytesPerSec = sound_.nSamplesPerSec * sound_.nBlockAlign;
        }
    }
    if (!video_ && !audio_) {
        Close();
        return false;
    }
    if (video_) {
        AVStream* s = format_->streams[videoStream_];
        AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        fps_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
        // The stream's own count is preferred, then its duration, then the whole file's. Ten
        // seconds at 25 pictures a second give 250.
        if (s->nb_frames > 0)
            frames_ = s->nb_frames;
        else if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            frames_ = static_cast<int64_t>(
                std::llround(static_cast<double>(s->duration) * av_q2d(s->time_base) * fps_));
        else if (format_->duration > 0)
            frames_ = static_cast<int64_t>(
                std::llround(static_cast<double>(format_->duration) / AV_TIME_BASE * fps_));
        picture_ = BITMAPINFOHEADER{};
        picture_.biSize = sizeof picture_;
        picture_.biWidth = video_->width;
        picture_.biHeight = video_->height;
        picture_.biPlanes = 1;
        picture_.biBitCount = 24;
        picture_.biCompression = BI_RGB;
        // DIB rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
        // NextPicture computes the same stride.
        picture_.biSizeImage = static_cast<DWORD>(((video_->width * 3 + 3) & ~3) * video_->height);
    }
    frame_ = av_frame_alloc();
    return Rewind();
}

bool MediaSource::Rewind() {
    if (!format_)
        return false;
    ClearQueues();
    av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BACKWARD);
    // A decoder that has been drained takes no more packets until it is flushed, so replaying
    // after the end depends on this and on clearing the flags below.
    if (video_)
        avcodec_flush_buffers(video_);
    if (audio_)
        avcodec_flush_buffers(audio_);
    atEnd_ = videoFlushed_ = audioFlushed_ = false;
    picturesRead_ = 0;
    pcm_.clear();
    pcmRead_ = 0;
    return true;
}

// Queues one packet for whichever stream it belongs to, so pictures and sound can be drawn at
// different paces from a single pass over the file.
bool MediaSource::ReadPacket() {
    if (atEnd_)
        return false;
    AVPacket* p = av_packet_alloc();
    for (;;) {
        // A read error counts as the end of the file too.
        if (av_read_frame(format_, p) < 0) {
            av_packet_free(&p);
            atEnd_ = true;
            return false;
        }
        if (p->stream_index == videoStream_) {
            videoPackets_.push_back(p);
            return true;
        }
        if (p->stream_index == audioStream_) {
            audioPackets_.push_back(p);
            return true;
        }
        // Packets of other streams are emptied and the same packet is filled again.
        av_packet_unref(p);
    }
}

// The next decoded frame of one stream, feeding it packets as it asks.
bool MediaSource::Receive(AVCodecContext* codec, std::deque<AVPacket*>& queue, bool& flushed,
                          AVFrame* frame) {
    for (;;) {
        int r = avcodec_receive_frame(codec, frame);
        if (r == 0)
            return true;
        if (r != AVERROR(EAGAIN))
            return false; // the end, or a decoder that gave up
        if (queue.empty() && !ReadPacket()) {
            if (flushed)
                return false;
            // The null packet tells the decoder that no more input comes, and it then hands out
            // the frames it still holds. The flag makes sure this is sent once.
            flushed = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (queue.empty())
            continue; // a packet of the other stream came
        AVPacket* p = queue.front();
        queue.pop_front();
        avcodec_send_packet(codec, p); // a damaged packet is skipped
        av_packet_free(&p);
    }
}

bool MediaSource::NextPicture(std::vector<BYTE>& bits, double* seconds) {
    if (!video_ || !Receive(video_, videoPackets_, videoFlushed_, frame_))
        return false;
    // Pictures are scaled to the decoder's size; the cached scaler is rebuilt only when a frame's
    // size or format differs.
    const int w = video_->width, h = video_->height;
    const int stride = (w * 3 + 3) & ~3;
    scale_ = sws_getCachedContext(scale_, frame_->width, frame_->height,
                                  static_cast<AVPixelFormat>(frame_->format), w, h, AV_PIX_FMT_BGR24,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
    bits.assign(static_cast<size_t>(stride) * h, 0);
    if (scale_) {
        // A DIB runs bottom-up: the last row of memory is the top row.
        uint8_t* dst[4] = {bits.data() + static_cast<size_t>(stride) * (h - 1), nullptr, nullptr, nullptr};
        // The negative stride walks upwards: with two rows of 16 bytes, the top row goes to offset
        // 16 and the next to 0.
        int lines[4] = {-stride, 0, 0, 0};
        sws_scale(scale_, frame_->data, frame_->linesize, 0, frame_->height, dst, lines);
    }
    AVStream* s = format_->streams[videoStream_];
    int64_t pts = frame_->best_effort_timestamp;
    // Times count from the stream's start: stamps 900 to 4500 in units of 1/90000 give 0.04
    // seconds. Without a stamp the picture's number decides, so the third at 25 a second is at
    // 0.08.
    if (pts != AV_NOPTS_VALUE) {
        int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
        *seconds = static_cast<double>(pts - start) * av_q2d(s->time_base);
    } else {
        *seconds = static_cast<double>(picturesRead_) / fps_;
    }
    ++picturesRead_;
    av_frame_unref(frame_);
    return true;
}

size_t MediaSource::ReadSound(BYTE* out, size_t bytes) {
    if (!audio_)
        return 0;
    const size_t align = sound_.nBlockAlign;
    // Rounds down to whole blocks: 10 bytes with 4-byte blocks become 8, and less than one block
    // reads nothing.
    bytes = bytes / align * align;
    size_t done = 0;
    while (done < bytes) {
        // Sound left over from an earlier call goes out before more is decoded.
        if (pcmRead_ < pcm_.size()) {
            size_t n = std::min(bytes - done, pcm_.size() - pcmRead_);
            std::memcpy(out + done, pcm_.data() + pcmRead_, n);
            pcmRead_ += n;
            done += n;
            continue;
        }
        pcm_.clear();
        pcmRead_ = 0;
        if (!Receive(audio_, audioPackets_, audioFlushed_, frame_))
            break;
        // This is an upper bound in samples per channel, so the buffer is cut to what was really
        // converted. If that is nothing, the loop decodes another frame.
        int room = swr_get_out_samples(resample_, frame_->nb_samples);
        if (room > 0) {
            pcm_.resize(static_cast<size_t>(room) * align);
            uint8_t* dst = pcm_.data();
            int got = swr_convert(resample_, &dst, room, const_cast<const uint8_t**>(frame_->extended_data),
                                  frame_->nb_samples);
            pcm_.resize(got > 0 ? static_cast<size_t>(got) * align : 0);
        }
        // NextPicture uses the same frame, so the two methods must not run at the same time.
        av_frame_unref(frame_);
    }
    return done;
}

} // namespace kn::mm
