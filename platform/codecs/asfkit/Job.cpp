// The encoding job: frames through swscale into the video encoder, samples
// through swresample into WMAv2 audio, both into libavformat's
// ASF writer, in time order, one unit per step.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/codecs/asfkit/AsfKit.h"

namespace asfkit {

// Holds what a job needs between steps. The source is borrowed, not owned, so it must outlive the
// stepping. The library pointers start null and are filled in by Start, so the destructor can run
// after a Start that gave up halfway.
struct EncodingJob::Impl {
    Source* source = nullptr;
    Profile profile;
    std::string output, temporary;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    BITMAPINFOHEADER videoFormat{};
    WAVEFORMATEX audioFormat{};
    double fps = 15;
    // A fifth of a second in samples of the source's own rate: at 44100 Hz, 16-bit stereo, (176400
    // / 5 + 3) / 4 = 8820.
    int blockSamples = 0; // of the source's audio per block
    // Counts samples at the encoder's rate, not the source's, because the audio time base is one
    // over that rate.
    int64_t audioPts = 0;
    bool headerWritten = false;
    int64_t finalBytes = 0;
    bool finished = false;

    // The output must be closed before the format context is freed, as avformat_free_context does
    // not close it. The removal comes last, when the file is no longer open.
    ~Impl() {
        sws_freeContext(scaler);
        swr_free(&resampler);
        if (fifo)
            av_audio_fifo_free(fifo);
        av_frame_free(&frame);
        av_frame_free(&audioFrame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
        // An unfinished job takes its partial file with it. If Start gave up before creating the
        // file, there is nothing to delete and the call simply fails.
        if (!finished && !temporary.empty())
            std::remove(temporary.c_str());
    }

    // Encodes the samples waiting in the queue, whole frames of the codec
    // (and, when flushing, the rest padded with silence).
    bool SendAudio(bool flush) {
        Impl& m = *this;
        // The frame size is known once the codec is open; the fallback serves a codec that states
        // none.
        const int size = m.audio->frame_size > 0 ? m.audio->frame_size : 2048;
        // With a frame size of 2048 and 5000 samples queued, two frames go out and 904 samples
        // stay for the next block. A flush sends those 904 too, followed by 1144 of silence.
        while (av_audio_fifo_size(m.fifo) >= size || (flush && av_audio_fifo_size(m.fifo) > 0)) {
            // Fresh buffers for the next frame, since the encoder may still hold a reference to
            // the last one.
            av_frame_unref(m.audioFrame);
            m.audioFrame->nb_samples = size;
            m.audioFrame->format = AV_SAMPLE_FMT_FLTP;
            m.audioFrame->sample_rate = m.audio->sample_rate;
            av_channel_layout_copy(&m.audioFrame->ch_layout, &m.audio->ch_layout);
            if (av_frame_get_buffer(m.audioFrame, 0) < 0)
                return false;
            const int got = av_audio_fifo_read(m.fifo, reinterpret_cast<void**>(m.audioFrame->data), size);
            // The format is planar, so the padding has to be written in the plane of each channel;
            // a zero float is silence.
            for (int c = 0; c < m.audioFrame->ch_layout.nb_channels; ++c)
                std::memset(m.audioFrame->data[c] + got * sizeof(float), 0, (size - got) * sizeof(float));
            m.audioFrame->pts = m.audioPts;
            // Advances by the full frame, padding included, which keeps the timestamps free of
            // gaps.
            m.audioPts += size;
            // Draining after each frame leaves the encoder ready to take the next one.
            if (avcodec_send_frame(m.audio, m.audioFrame) < 0 || !m.Drain(m.audio, m.audioStream))
                return false;
        }
        return true;
    }

    // Writes every packet the encoder has ready.
    bool Drain(AVCodecContext* codec, AVStream* stream) {
        // EAGAIN means that the encoder wants more input, and EOF that it has been flushed with a
        // null frame; both are a normal end here.
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // The writer may replace a stream's time base when it writes the header, so the times
            // are converted packet by packet. With a stream base of 1/1000, audio time 44100 at
            // 1/44100 becomes 1000.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The writer takes over the packet's data and leaves the packet blank, so the same one
            // can be filled again.
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }
};

namespace {

// Libraries report through their results here, not on the terminal.
void Quiet() {
    // The static's initialiser runs once, on the first call. The log level it sets holds for the
    // whole process.
    static const bool once = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)once;
}

} // namespace

EncodingJob::EncodingJob() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
EncodingJob::~EncodingJob() = default;

// Keeps the first reason when failures follow one another, and returns false so that callers can
// fail and return in one statement. From then on Step and Finish refuse to work.
bool EncodingJob::Fail(const std::string& why) {
    failed_ = true;
    if (error_.empty())
        error_ = why;
    return false;
}

// Sets up in a fixed order: the streams with their encoders and converters, then the file, then
// the header, which needs the streams in place. A job is started once; whatever a failure leaves
// behind is freed by the destructor.
bool EncodingJob::Start(const Encoder& encoder, const std::string&, const std::string& output,
                        const BYTE* templateData, Source& source) {
    Quiet();
    Impl& m = *impl_;
    m.source = &source;
    m.profile = encoder.Chosen();
    m.output = output;
    const size_t slash = output.find_last_of('/');
    // The temporary file lies in the output's directory so that the final rename stays within one
    // file system. For process 123, "/a/b.wmv" gives "/a/.~123.b.wmv.tmp" and a bare "b.wmv" gives
    // "./.~123.b.wmv.tmp".
    m.temporary = (slash == std::string::npos ? std::string(".") : output.substr(0, slash)) + "/.~" +
                  std::to_string(getpid()) + "." +
                  (slash == std::string::npos ? output : output.substr(slash + 1)) + ".tmp";
    if (avformat_alloc_output_context2(&m.format, nullptr, "asf", m.temporary.c_str()) < 0 || !m.format)
        return Fail("The ASF writer is not available.");
    TemplateData t;
    if (templateData && ReadTemplate(templateData, t)) {
        const std::pair<const char*, const std::string*> tags[] = {{"title", &t.title},
                                                                   {"author", &t.author},
                                                                   {"copyright", &t.copyright},
                                                                   {"comment", &t.description},
                                                                   {"rating", &t.rating}};
        for (const auto& [key, value] : tags)
            if (!value->empty())
                av_dict_set(&m.format->metadata, key, value->c_str(), 0);
    }
    m.packet = av_packet_alloc();
    m.frame = av_frame_alloc();
    m.audioFrame = av_frame_alloc();
    if (!m.packet || !m.frame || !m.audioFrame)
        return Fail("Out of memory.");

    if (m.profile.HasVideo()) {
        if (!source.VideoStart(m.videoFormat, m.fps, framesTotal_))
            return Fail("The source gave no video.");
        const int width = m.videoFormat.biWidth, height = std::abs(m.videoFormat.biHeight);
        // Writing the test as !(fps > 0) turns away NaN as well as zero and negative rates, before
        // the rate is used as a divisor.
        if (width < 2 || height < 2 || width > 4096 || height > 4096 || m.videoFormat.biBitCount != 24 ||
            !(m.fps > 0) || m.fps > 1000 || framesTotal_ < 0)
            return Fail("The video format cannot be encoded.");
        const AVCodec* codec = avcodec_find_encoder_by_name(
            m.profile.videoCodec == mmioFOURCC('W', 'M', 'V', '2') ? "wmv2" : "msmpeg4");
        if (!codec)
            return Fail("The video encoder is not available.");
        m.video = avcodec_alloc_context3(codec);
        // The codecs take even sizes: an odd last column or row is left out.
        m.video->width = width & ~1;
        m.video->height = height & ~1;
        m.video->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one frame, 1/15 at 15 fps, which is why EncodeVideo can use the frame number
        // as the timestamp.
        m.video->time_base = av_d2q(1.0 / m.fps, 1000000);
        m.video->framerate = av_inv_q(m.video->time_base);
        m.video->bit_rate = m.profile.videoBitRate;
        // Ten seconds at 15 fps give a key frame interval of 150 frames. The lower bound of 1
        // matters for very slow rates, where the product truncates to 0.
        m.video->gop_size = std::max(1, static_cast<int>(m.profile.keySeconds * m.fps));
        m.video->max_b_frames = 0;
        // Has to be set before the codec is opened, which is when its header data is made.
        if (m.format->oformat->flags & AVFMT_GLOBALHEADER)
            m.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m.video, codec, nullptr) < 0)
            return Fail("The video encoder refused the frame size.");
        m.videoStream = avformat_new_stream(m.format, nullptr);
        // Copied after opening, so that the stream also gets the header data the encoder produced.
        if (!m.videoStream || avcodec_parameters_from_context(m.videoStream->codecpar, m.video) < 0)
            return Fail("The video stream cannot be made.");
        m.videoStream->time_base = m.video->time_base;
        m.frame->format = AV_PIX_FMT_YUV420P;
        m.frame->width = m.video->width;
        m.frame->height = m.video->height;
        if (av_frame_get_buffer(m.frame, 0) < 0)
            return Fail("Out of memory.");
        // Both sides have the same even size, so this converts colour and layout without scaling.
        // 24-bit bitmaps store blue first, hence BGR24.
        m.scaler =
            sws_getContext(m.video->width, m.video->height, AV_PIX_FMT_BGR24, m.video->width, m.video->height,
                           AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m.scaler)
            return Fail("The frames cannot be converted.");
    }
    if (m.profile.audio) {
        if (!source.AudioStart(m.audioFormat, samplesTotal_))
            return Fail("The source gave no audio.");
        const WAVEFORMATEX& w = m.audioFormat;
        // Bytes of one sample across the channels: 4 for 16-bit stereo, 1 for 8-bit mono.
        const int a = w.nChannels * w.wBitsPerSample / 8;
        if (w.wFormatTag != WAVE_FORMAT_PCM || (w.wBitsPerSample != 8 && w.wBitsPerSample != 16) || a <= 0 ||
            w.nChannels < 1 || w.nChannels > 2 || w.nSamplesPerSec < 1000 || w.nSamplesPerSec > 192000 ||
            samplesTotal_ < 0)
            return Fail("The audio format cannot be encoded.");
        // About a fifth of a second a block.
        m.blockSamples = static_cast<int>((w.nSamplesPerSec * static_cast<DWORD>(a) / 5 + a - 1) / a);
        const AVCodec* codec = avcodec_find_encoder_by_name("wmav2");
        if (!codec)
            return Fail("The audio encoder is not available.");
        m.audio = avcodec_alloc_context3(codec);
        m.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m.audio->sample_rate = m.profile.audioRate;
        av_channel_layout_default(&m.audio->ch_layout, m.profile.audioChannels);
        m.audio->bit_rate = m.profile.audioBitRate;
        m.audio->time_base = AVRational{1, m.profile.audioRate};
        if (m.format->oformat->flags & AVFMT_GLOBALHEADER)
            m.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m.audio, codec, nullptr) < 0)
            return Fail("The audio encoder refused its format.");
        m.audioStream = avformat_new_stream(m.format, nullptr);
        if (!m.audioStream || avcodec_parameters_from_context(m.audioStream->codecpar, m.audio) < 0)
            return Fail("The audio stream cannot be made.");
        m.audioStream->time_base = m.audio->time_base;
        AVChannelLayout in{};
        av_channel_layout_default(&in, w.nChannels);
        // One resampler changes sample type, rate and channel count together. 8-bit PCM is
        // unsigned and 16-bit PCM signed, hence the two input formats.
        if (swr_alloc_set_opts2(&m.resampler, &m.audio->ch_layout, AV_SAMPLE_FMT_FLTP, m.audio->sample_rate,
                                &in, w.wBitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16,
                                static_cast<int>(w.nSamplesPerSec), 0, nullptr) < 0 ||
            swr_init(m.resampler) < 0)
            return Fail("The audio cannot be converted.");
        // The size is only a start; the queue grows when a write needs more room.
        m.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m.profile.audioChannels, 1 << 16);
        if (!m.fifo)
            return Fail("Out of memory.");
    }
    if (!m.video && !m.audio)
        return Fail("The template has no streams.");
    // The file is created this late so that a refused format or a missing encoder leaves nothing
    // on disk.
    if (avio_open(&m.format->pb, m.temporary.c_str(), AVIO_FLAG_WRITE) < 0)
        return Fail("The file cannot be created.");
    if (avformat_write_header(m.format, nullptr) < 0)
        return Fail("The file's header cannot be written.");
    m.headerWritten = true;
    return true;
}

// A missing stream counts as ended, and so does one with a total of zero.
bool EncodingJob::VideoEnded() const {
    return !impl_->video || framesDone_ >= framesTotal_;
}

bool EncodingJob::AudioEnded() const {
    return !impl_->audio || samplesDone_ >= samplesTotal_;
}

// Encodes the frame numbered framesDone_. The count goes up only after the packets are written, so
// it stands for frames that got through.
bool EncodingJob::EncodeVideo() {
    Impl& m = *impl_;
    const BITMAPINFOHEADER* dib = nullptr;
    if (!m.source->VideoFrame(framesDone_, dib) || !dib)
        return Fail("The source gave no frame.");
    // The converter was built for the size given at the start, so a frame must match it. Only the
    // sign of the height may differ, as the row order is worked out per frame.
    if (dib->biWidth != m.videoFormat.biWidth ||
        std::abs(dib->biHeight) != std::abs(m.videoFormat.biHeight) || dib->biBitCount != 24 ||
        dib->biCompression != BI_RGB)
        return Fail("A frame of another format.");
    // Bitmap rows are padded to four bytes: a width of 101 has 303 bytes of pixels and a stride of
    // 304.
    const int stride = ((dib->biWidth * 3 + 3) & ~3);
    const BYTE* bits = reinterpret_cast<const BYTE*>(dib) + dib->biSize;
    const int height = std::abs(dib->biHeight);
    // Bottom-up rows: start at the top row, the last in memory.
    const uint8_t* src[4] = {dib->biHeight > 0 ? bits + static_cast<size_t>(stride) * (height - 1) : bits,
                             nullptr, nullptr, nullptr};
    // A negative stride walks up through memory. For 320 by 240 the top row starts at 960 * 239 =
    // 229440, and each next row lies 960 bytes earlier.
    const int srcStride[4] = {dib->biHeight > 0 ? -stride : stride, 0, 0, 0};
    // The encoder may still refer to the previous picture; this gives the frame a buffer of its
    // own before it is overwritten.
    if (av_frame_make_writable(m.frame) < 0)
        return Fail("Out of memory.");
    // Passing the encoded height leaves out an odd last row.
    sws_scale(m.scaler, src, srcStride, 0, m.video->height, m.frame->data, m.frame->linesize);
    m.frame->pts = framesDone_;
    if (avcodec_send_frame(m.video, m.frame) < 0 || !m.Drain(m.video, m.videoStream))
        return Fail("A frame cannot be encoded.");
    ++framesDone_;
    return true;
}

bool EncodingJob::EncodeAudio() {
    Impl& m = *impl_;
    // The last block is shorter: 20000 samples in blocks of 8820 come as 8820, 8820 and 2360. Step
    // calls this only while samples remain, so the count is at least 1.
    const int count = static_cast<int>(std::min<int64_t>(m.blockSamples, samplesTotal_ - samplesDone_));
    const BYTE* samples = nullptr;
    if (!m.source->AudioBlock(samplesDone_, count, samples) || !samples)
        return Fail("The source gave no samples.");
    // An upper bound that includes samples the resampler still holds from earlier blocks.
    const int room = swr_get_out_samples(m.resampler, count);
    std::vector<float> planes(static_cast<size_t>(std::max(room, 1)) * m.profile.audioChannels);
    // The two planes lie one after the other in a single vector. The second pointer matters for
    // stereo; with one channel it is not written through.
    uint8_t* out[2] = {reinterpret_cast<uint8_t*>(planes.data()),
                       reinterpret_cast<uint8_t*>(planes.data() + std::max(room, 1))};
    const uint8_t* in[1] = {samples};
    const int converted = swr_convert(m.resampler, out, room, in, count);
    if (converted < 0)
        return Fail("The samples cannot be converted.");
    if (converted > 0 && av_audio_fifo_write(m.fifo, reinterpret_cast<void**>(out), converted) < converted)
        return Fail("Out of memory.");
    // Counted in source samples, since it is both the position of the next block and the clock
    // that Step compares with the video.
    samplesDone_ += count;
    ++blocksDone_;
    return true;
}

bool EncodingJob::Step() {
    Impl& m = *impl_;
    if (failed_ || !m.headerWritten)
        return false;
    const bool videoLeft = !VideoEnded(), audioLeft = !AudioEnded();
    if (!videoLeft && !audioLeft)
        return false;
    // Whichever stream is behind in time goes next.
    const double videoTime = m.video ? framesDone_ / m.fps : 1e300;
    // At 15 fps with blocks of 0.2 s, frame 0 goes first, then a block, then frames 1 to 3 (the
    // last at 0.2 s), then the next block. A tie goes to the video.
    const double audioTime =
        m.audio ? static_cast<double>(samplesDone_) / m.audioFormat.nSamplesPerSec : 1e300;
    if (videoLeft && (!audioLeft || videoTime <= audioTime))
        return EncodeVideo();
    // This only queues converted samples; SendAudio then encodes as many whole codec frames as the
    // queue holds, perhaps none.
    if (!EncodeAudio())
        return false;
    if (!m.SendAudio(false))
        return Fail("Samples cannot be encoded.");
    return true;
}

// Only marks the job as failed. The partial file goes when the job is destroyed.
void EncodingJob::Stop() {
    failed_ = true;
    if (error_.empty())
        error_ = "Stopped.";
}

// Called after Step has returned false without a failure. Both encoders have to be emptied before
// the trailer, which closes the stream data.
bool EncodingJob::Finish() {
    Impl& m = *impl_;
    if (failed_ || !m.headerWritten)
        return false;
    // The order matters: the queue's padded remainder first, then the null frame that tells the
    // encoder no more will come, then its last packets.
    if (m.audio &&
        (!m.SendAudio(true) || avcodec_send_frame(m.audio, nullptr) < 0 || !m.Drain(m.audio, m.audioStream)))
        return Fail("The audio cannot be completed.");
    if (m.video && (avcodec_send_frame(m.video, nullptr) < 0 || !m.Drain(m.video, m.videoStream)))
        return Fail("The video cannot be completed.");
    if (av_write_trailer(m.format) < 0)
        return Fail("The file cannot be completed.");
    // Taken before the close, which clears the pointer; BytesWritten answers with this value
    // afterwards.
    m.finalBytes = avio_size(m.format->pb);
    avio_closep(&m.format->pb);
    // The output name appears only when the file is complete, and an existing file of that name is
    // replaced.
    if (std::rename(m.temporary.c_str(), m.output.c_str()) != 0)
        return Fail("The file cannot take its name.");
    // Set last, so that a failed rename still leaves the destructor to remove the temporary file.
    m.finished = true;
    return true;
}

int64_t EncodingJob::BytesWritten() const {
    const Impl& m = *impl_;
    return m.format && m.format->pb ? avio_tell(m.format->pb) : m.finalBytes;
}

int EncodingJob::EncodedWidth() const {
    return impl_->video ? impl_->video->width : 0;
}

int EncodingJob::EncodedHeight() const {
    return impl_->video ? impl_->video->height : 0;
}

} // namespace asfkit
