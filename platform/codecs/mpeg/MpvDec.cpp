// MPEG video decoding with frame-accurate seeking. Opening scans the video
// packets once without decoding: each packet is a picture, and the picture
// types in its header give the display order (a B picture is shown at
// once, an I or P picture after the B pictures that follow it). Packets are
// fed to the decoder numbered in decode order, so that every picture that
// comes out is known by its number.

#include "platform/codecs/mpeg/MpvDec.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "platform/codecs/mpeg/MpegStreams.h"

namespace {

// Shared by all decoders of this library; set it before opening if failures are to be reported.
MOSLErrorFunc gHook = nullptr;

// The picture coding type of a packet (1 I, 2 P, 3 B), or 0 when its
// picture header is not found.
int PictureType(const AVPacket* packet) {
    const uint8_t* p = packet->data;
    // Looks for the picture start code 00 00 01 00. Ten bits of temporal reference follow, then
    // three bits of type, which are bits 5 to 3 of the second byte: 0x50 gives (0x50 >> 3) & 7 =
    // 2, a P picture. The bound on i keeps p[i + 5] inside the packet.
    for (int i = 0; i + 5 < packet->size; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0)
            return (p[i + 5] >> 3) & 7;
    return 0;
}

// One entry per video packet: its place in display order, and whether decoding can start at it.
struct Picture {
    int display = 0;
    bool intra = false;
};

// Holds one open video. pictures_ and byDisplay_ are built once by Open and then translate between
// decode and display numbers. Frame pulls pictures and calls Feed when the decoder needs data;
// Seek either lets decoding run on or reopens the file through Restart. nextPacket_ and
// nextDisplay_ keep the position in the two orders.
class Decoder {
public:
    ~Decoder() { Close(); }

    bool Open(const char* name, std::string& error) {
        name_ = name ? name : "";
        if (!Start(error))
            return false;
        // Scan: every packet of the stream is one picture.
        int pendingAnchor = -1, next = 0;
        // For packets I P B B P the display numbers become 0 3 1 2 4: the first P waits in
        // pendingAnchor while the two B pictures take 1 and 2, and gets 3 when the second P
        // arrives.
        while (av_read_frame(format_, packet_) >= 0) {
            if (packet_->stream_index == stream_) {
                const int type = PictureType(packet_);
                Picture picture;
                // Without a readable picture header the demuxer's key flag decides.
                picture.intra = type == 1 || (type == 0 && (packet_->flags & AV_PKT_FLAG_KEY));
                pictures_.push_back(picture);
                const int index = static_cast<int>(pictures_.size()) - 1;
                if (type == 3) {
                    pictures_[index].display = next++;
                } else {
                    if (pendingAnchor >= 0)
                        pictures_[pendingAnchor].display = next++;
                    pendingAnchor = index;
                }
            }
            av_packet_unref(packet_);
        }
        // No later anchor comes to release the last one, so it is numbered here.
        if (pendingAnchor >= 0)
            pictures_[pendingAnchor].display = next++;
        if (pictures_.empty()) {
            error = "The video stream holds no pictures.";
            return false;
        }
        // Each picture took exactly one value of next, so the display numbers are 0 to size - 1
        // without gaps or repeats and every slot is filled. For 0 3 1 2 4 the result is 0 2 3 1 4.
        byDisplay_.assign(pictures_.size(), 0);
        for (size_t i = 0; i < pictures_.size(); ++i)
            byDisplay_[static_cast<size_t>(pictures_[i].display)] = static_cast<int>(i);
        // The scan has read the file to its end, so it is opened afresh at the first picture.
        return Restart(0, error);
    }

    int Frames() const { return static_cast<int>(pictures_.size()); }
    // Stays owned by the decoder and is replaced by each Restart, so it must not be kept across a
    // Seek.
    AVFormatContext* Format() const { return format_; }
    int Stream() const { return stream_; }

    // Decodes the picture shown as display number `nextDisplay_`.
    bool Frame(BYTE* pixels, std::string& error) {
        if (nextDisplay_ >= Frames()) {
            error = "End of the video stream.";
            return false;
        }
        const int wanted = nextDisplay_;
        for (;;) {
            const int received = avcodec_receive_frame(decoder_, frame_);
            if (received == 0) {
                // Feed put the packet's decode number in the time stamp, and the decoder hands it
                // on with the picture.
                const int64_t number = frame_->pts;
                const int display =
                    number >= 0 && number < Frames() ? pictures_[static_cast<size_t>(number)].display : -1;
                // Pictures before the wanted one are decoded only because later ones refer to
                // them, as after a seek to an earlier key picture. A number outside the table
                // gives -1 and is dropped too.
                if (display < wanted) {
                    av_frame_unref(frame_);
                    continue;
                }
                // A picture the decoder could not make is not passed off
                // as the one asked for.
                const bool ok = display == wanted && Convert(pixels);
                av_frame_unref(frame_);
                // If a later picture came out, the wanted one is missing; the position then moves
                // past the picture received, because the decoder will not deliver it again.
                nextDisplay_ = display == wanted ? wanted + 1 : display + 1;
                if (!ok)
                    error = "Frame " + std::to_string(wanted + 1) + " cannot be decoded.";
                return ok;
            }
            // The decoder is drained and the wanted picture never came. Stepping on by one lets
            // the next call try the following number, until Frames() is reached.
            if (received == AVERROR_EOF) {
                error = "Frame " + std::to_string(wanted + 1) + " cannot be decoded.";
                nextDisplay_ = wanted + 1;
                return false;
            }
            if (received != AVERROR(EAGAIN)) {
                error = "The video decoder failed.";
                return false;
            }
            // EAGAIN: the decoder needs another packet before it can give a picture.
            if (!Feed(error))
                return false;
        }
    }

    // display counts from 0, while messages count from 1. Nothing is decoded here; the next Frame
    // call does the work.
    bool Seek(int display, std::string& error) {
        if (display < 0 || display >= Frames()) {
            error = "Frame " + std::to_string(display + 1) + " is not in the movie.";
            return false;
        }
        // The key picture to start from: at or before the picture in decode
        // order and shown no later than it.
        int key = byDisplay_[static_cast<size_t>(display)];
        while (key > 0 && !(pictures_[static_cast<size_t>(key)].intra &&
                            pictures_[static_cast<size_t>(key)].display <= display))
            --key;
        // The key picture has already been fed and the target is still ahead, so Frame reaches it
        // by dropping pictures, without reopening the file. A step back, or a key picture not yet
        // fed, needs Restart.
        if (display >= nextDisplay_ && key < nextPacket_) {
            nextDisplay_ = display;
            return true; // decoding on from here reaches it
        }
        if (!Restart(key, error))
            return false;
        nextDisplay_ = display;
        return true;
    }

private:
    // Used for the first opening and for every Restart. On failure the members may be partly set;
    // Stop and Close release them.
    bool Start(std::string& error) {
        format_ = kn::mpeg::OpenInput(name_.c_str(), error);
        if (!format_)
            return false;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0) {
            error = "The file holds no video.";
            return false;
        }
        const AVCodecParameters* parameters = format_->streams[stream_]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec || (parameters->codec_id != AV_CODEC_ID_MPEG1VIDEO &&
                       parameters->codec_id != AV_CODEC_ID_MPEG2VIDEO)) {
            error = "The video is not MPEG-1 or MPEG-2.";
            return false;
        }
        // The packet and the frame survive Stop, so they are allocated only the first time.
        if (!packet_)
            packet_ = av_packet_alloc();
        if (!frame_)
            frame_ = av_frame_alloc();
        decoder_ = avcodec_alloc_context3(codec);
        if (!packet_ || !frame_ || !decoder_ || avcodec_parameters_to_context(decoder_, parameters) < 0) {
            error = "Out of memory.";
            return false;
        }
        // A single thread rules out frame threading, which would hold more pictures back inside
        // the decoder.
        decoder_->thread_count = 1;
        if (avcodec_open2(decoder_, codec, nullptr) < 0) {
            error = "The video decoder cannot be opened.";
            return false;
        }
        return true;
    }

    // Both calls also set their pointer to null, so stopping twice does no harm.
    void Stop() {
        avcodec_free_context(&decoder_);
        avformat_close_input(&format_);
    }

    void Close() {
        Stop();
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        sws_freeContext(scaler_);
        // sws_freeContext leaves the pointer as it was, unlike the other calls here.
        scaler_ = nullptr;
    }

    // Opens the file again and passes over the packets before `first`.
    bool Restart(int first, std::string& error) {
        // Packets are counted from the start of the file because picture numbers are packet
        // counts; a seek by time or byte position would not tell which number it landed on.
        Stop();
        if (!Start(error))
            return false;
        int index = 0;
        while (index < first) {
            if (av_read_frame(format_, packet_) < 0) {
                error = "The video stream ends early.";
                return false;
            }
            if (packet_->stream_index == stream_)
                ++index;
            av_packet_unref(packet_);
        }
        // Numbering goes on from first, so that time stamps keep matching the indices of
        // pictures_. nextDisplay_ is left to the caller.
        nextPacket_ = first;
        flushed_ = false;
        return true;
    }

    // Gives the decoder one video packet, or the end signal once the file has run out.
    bool Feed(std::string& error) {
        if (flushed_) {
            error = "End of the video stream.";
            return false;
        }
        for (;;) {
            if (av_read_frame(format_, packet_) < 0) {
                // The null packet makes the decoder release the pictures it still holds and then
                // report the end of the stream.
                avcodec_send_packet(decoder_, nullptr);
                flushed_ = true;
                return true;
            }
            if (packet_->stream_index != stream_) {
                av_packet_unref(packet_);
                continue;
            }
            // Replaces the file's own times with the decode number. It advances for a damaged
            // packet as well, so the pictures after it keep their right numbers.
            packet_->pts = packet_->dts = nextPacket_++;
            const int sent = avcodec_send_packet(decoder_, packet_);
            av_packet_unref(packet_);
            // A damaged packet is skipped; its picture will be missing.
            (void)sent;
            return true;
        }
    }

    bool Convert(BYTE* pixels) {
        // Returns the same scaler while size and format do not change, and otherwise makes a new
        // one.
        scaler_ = sws_getCachedContext(
            scaler_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format), frame_->width,
            frame_->height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        // The caller's buffer was sized for the picture size found at opening, so a picture of
        // another size is refused and not written.
        if (!scaler_ || frame_->width != width_ || frame_->height != height_)
            return false;
        uint8_t* data[4] = {pixels, nullptr, nullptr, nullptr};
        // Rows are packed without padding: a picture 352 wide takes 1056 bytes per row, and 352 by
        // 288 needs 304128 bytes in pixels.
        int lines[4] = {width_ * 3, 0, 0, 0};
        return sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, data, lines) > 0;
    }

public:
    // Filled in by OpenMPEG after Open; while they are 0, Convert refuses every picture.
    int width_ = 0, height_ = 0;

private:
    std::string name_;
    AVFormatContext* format_ = nullptr;
    int stream_ = -1;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::vector<Picture> pictures_; // in decode order
    // Decode number for each display number, the inverse of Picture::display.
    std::vector<int> byDisplay_;
    int nextPacket_ = 0;  // decode number of the next packet fed
    int nextDisplay_ = 0; // display number the next frame has
    // Set once the end signal has been sent; only Restart, which makes a new decoder, clears it.
    bool flushed_ = false;
};

kn::mpeg::HandleTable<Decoder>& Decoders() {
    static kn::mpeg::HandleTable<Decoder> table;
    return table;
}

Decoder* Find(void* record) {
    return Decoders().Of(record);
}

} // namespace

namespace mpvdec {

void MOSLErrorFuncSet(MOSLErrorFunc handler) {
    gHook = handler;
}

int GetMPEGInfo(const char* name, int* width, int* height, int* frames, int* rateCode, int* bitRate,
                int* mpeg2, int* hasAudio) {
    // A temporary decoder that scans the whole file to count its pictures, so the time taken grows
    // with the file. Each result pointer may be null.
    Decoder decoder;
    std::string error;
    if (!decoder.Open(name, error))
        return kn::mpeg::Fail(gHook, error);
    AVFormatContext* format = decoder.Format();
    const AVStream* stream = format->streams[decoder.Stream()];
    const AVCodecParameters* parameters = stream->codecpar;
    bool audio = false;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        audio = audio || format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    // When the video stream states no bit rate, that of the whole file is used, which covers any
    // audio as well.
    int64_t rate = parameters->bit_rate > 0 ? parameters->bit_rate : format->bit_rate;
    if (width)
        *width = parameters->width;
    if (height)
        *height = parameters->height;
    if (frames)
        *frames = decoder.Frames();
    if (rateCode)
        *rateCode = kn::mpeg::RateCodeOf(stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate
                                                                        : stream->r_frame_rate);
    // Held between 0 and the largest int, since the source value has 64 bits.
    if (bitRate)
        *bitRate = static_cast<int>(std::min<int64_t>(std::max<int64_t>(rate, 0), 0x7FFFFFFF));
    if (mpeg2)
        *mpeg2 = parameters->codec_id == AV_CODEC_ID_MPEG2VIDEO;
    if (hasAudio)
        *hasAudio = audio;
    return 1;
}

int OpenMPEG(void* record, const char* name, int option) {
    (void)option;
    if (!record)
        return kn::mpeg::Fail(gHook, "No decoder record.");
    // 0 is never given out first by the table, so a failed opening leaves a record that later
    // calls report as not open.
    kn::mpeg::WriteNumber(record, 0);
    auto decoder = std::make_unique<Decoder>();
    std::string error;
    if (!decoder->Open(name, error))
        return kn::mpeg::Fail(gHook, error);
    const AVCodecParameters* parameters = decoder->Format()->streams[decoder->Stream()]->codecpar;
    decoder->width_ = parameters->width;
    decoder->height_ = parameters->height;
    // The decoder is not in the table yet, so a refusal here destroys it on return.
    if (decoder->width_ < 1 || decoder->height_ < 1 || decoder->width_ > 16384 || decoder->height_ > 16384)
        return kn::mpeg::Fail(gHook, "The picture size is not valid.");
    kn::mpeg::WriteNumber(record, Decoders().Add(std::move(decoder)));
    return 1;
}

// Each success moves on one picture, so repeated calls play the movie in display order.
int GetMPEGFrame(void* record, BYTE* pixels) {
    Decoder* decoder = Find(record);
    if (!decoder || !pixels)
        return kn::mpeg::Fail(gHook, "The video decoder is not open.");
    std::string error;
    if (!decoder->Frame(pixels, error))
        return kn::mpeg::Fail(gHook, error);
    return 1;
}

int SeekMPEG(void* record, int frame) {
    Decoder* decoder = Find(record);
    if (!decoder)
        return kn::mpeg::Fail(gHook, "The video decoder is not open.");
    std::string error;
    // Callers count frames from 1 and the decoder from 0; frame 0 becomes -1 and is refused by
    // Seek.
    if (!decoder->Seek(frame - 1, error))
        return kn::mpeg::Fail(gHook, error);
    return 1;
}

int CloseMPEG(void* record) {
    // The object taken out is destroyed at the end of this statement, which closes the file. A
    // record that is not open gives 0 without a call to the hook.
    return Decoders().TakeOf(record) ? 1 : 0;
}

} // namespace mpvdec
