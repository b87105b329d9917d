// Multiplexing two elementary streams, or a video stream alone, into a
// system stream: packets are copied as they are, in the order of their
// decoding times.

#include "platform/codecs/mpeg/MpgMplex.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/codecs/mpeg/MpegStreams.h"

namespace {

MOSLErrorFunc gHook = nullptr;

// One source file with the next packet to be written held ready. It owns format and packet; for an
// unused audio input both stay null, which the destructor's calls accept.
struct Input {
    AVFormatContext* format = nullptr;
    int stream = -1;
    int output = -1;
    AVPacket* packet = nullptr;
    bool ended = false;
    // Packets already passed to the output; for video this is the number of the picture waiting in
    // packet.
    int64_t count = 0;
    ~Input() {
        av_packet_free(&packet);
        avformat_close_input(&format);
    }
    // Reads the next packet of the stream into packet; false at the end.
    bool Next() {
        av_packet_unref(packet);
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream)
                return true;
            av_packet_unref(packet);
        }
        ended = true;
        return false;
    }
};

// On failure whatever was opened stays in input, whose destructor releases it.
bool OpenStream(Input& input, const char* name, AVMediaType type, std::string& error) {
    input.format = kn::mpeg::OpenInput(name, error);
    if (!input.format)
        return false;
    input.stream = av_find_best_stream(input.format, type, -1, -1, nullptr, 0);
    input.packet = av_packet_alloc();
    if (input.stream < 0 || !input.packet) {
        error = std::string("No stream to multiplex in ") + name + ".";
        return false;
    }
    return true;
}

// Opens the inputs, builds an output with one stream for each, then merges packets until both
// inputs have ended. Every return after the output context exists relies on closer for the
// clean-up.
int Multiplex(const char* output, const char* videoName, const char* audioName, std::string& error) {
    Input video, audio;
    if (!OpenStream(video, videoName, AVMEDIA_TYPE_VIDEO, error) ||
        (audioName && !OpenStream(audio, audioName, AVMEDIA_TYPE_AUDIO, error)))
        return 0;
    // With no audio name the input counts as finished from the start, so the loop never touches
    // its null packet.
    audio.ended = !audioName;
    const bool mpeg2 = video.format->streams[video.stream]->codecpar->codec_id == AV_CODEC_ID_MPEG2VIDEO;
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, mpeg2 ? "vob" : "mpeg", output) < 0 || !out) {
        error = "The system stream cannot be made.";
        return 0;
    }
    // Covers all the returns below. The output handle is closed only if avio_open succeeded, and
    // before the context that holds it is freed.
    struct Closer {
        AVFormatContext* out;
        bool opened = false;
        ~Closer() {
            if (opened)
                avio_closep(&out->pb);
            avformat_free_context(out);
        }
    } closer{out};
    for (Input* input : {&video, &audio}) {
        if (!input->format)
            continue;
        AVStream* stream = avformat_new_stream(out, nullptr);
        if (!stream ||
            avcodec_parameters_copy(stream->codecpar, input->format->streams[input->stream]->codecpar) < 0) {
            error = "The system stream cannot be made.";
            return 0;
        }
        // The tag belongs to the source container; 0 lets the output format choose its own.
        stream->codecpar->codec_tag = 0;
        // Only a wish: avformat_write_header may replace it, which is why the loop converts to
        // target->time_base as it stands after the header.
        stream->time_base = input->format->streams[input->stream]->time_base;
        input->output = stream->index;
    }
    if (avio_open(&out->pb, output, AVIO_FLAG_WRITE) < 0) {
        error = std::string("Cannot create ") + output + ".";
        return 0;
    }
    closer.opened = true;
    if (avformat_write_header(out, nullptr) < 0) {
        error = "The system stream header cannot be written.";
        return 0;
    }
    const AVRational rate = video.format->streams[video.stream]->avg_frame_rate.num > 0
                                ? video.format->streams[video.stream]->avg_frame_rate
                                : video.format->streams[video.stream]->r_frame_rate;
    // Both inputs must hold a packet, or be marked ended, before the first comparison.
    video.Next();
    if (audio.format)
        audio.Next();
    while (!video.ended || !audio.ended) {
        // The earlier of the two next packets; video pictures are timed by
        // their number, audio frames by their own times.
        auto seconds = [&](Input& input) {
            // At 25 pictures per second picture 50 is due at 50 * 1 / 25 = 2.0 seconds.
            if (&input == &video)
                return rate.num > 0 ? static_cast<double>(input.count) * rate.den / rate.num : 0.0;
            const AVStream* s = input.format->streams[input.stream];
            // The decoding time is preferred; the display time stands in when it is not set, and a
            // packet with neither counts as 0 seconds and so goes early.
            const int64_t t = input.packet->dts != AV_NOPTS_VALUE ? input.packet->dts : input.packet->pts;
            return t == AV_NOPTS_VALUE ? 0.0 : t * av_q2d(s->time_base);
        };
        // Times are compared only while both inputs hold a packet, and a tie goes to video.
        // Picture 3 at 25 per second is due at 0.12 s, so an audio frame at 0.096 s is written
        // first.
        Input& next =
            video.ended ? audio : (audio.ended ? video : (seconds(video) <= seconds(audio) ? video : audio));
        AVStream* target = out->streams[next.output];
        if (&next == &video) {
            // Pictures in decode order, none of them B pictures: shown as
            // they come.
            const int64_t t = rate.num > 0 ? av_rescale_q(next.count, av_inv_q(rate), target->time_base) : 0;
            next.packet->pts = next.packet->dts = t;
            next.packet->duration = rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), target->time_base) : 0;
        } else {
            av_packet_rescale_ts(next.packet, next.format->streams[next.stream]->time_base,
                                 target->time_base);
        }
        // The index still names the stream within the source file, and the muxer sorts packets by
        // it. The old byte position means nothing in the output, hence -1.
        next.packet->stream_index = next.output;
        next.packet->pos = -1;
        ++next.count;
        // Takes over the packet's data and leaves the packet blank, so everything needed from it
        // is set or counted above.
        if (av_interleaved_write_frame(out, next.packet) < 0) {
            error = "Cannot write the system stream.";
            return 0;
        }
        next.Next();
    }
    // Writes out packets still queued for interleaving, so it has to come before closer shuts the
    // file.
    if (av_write_trailer(out) < 0) {
        error = "Cannot write the system stream.";
        return 0;
    }
    return 1;
}

} // namespace

namespace mplex {

void MOSLErrorFuncSet(MOSLErrorFunc handler) {
    gHook = handler;
}

int MPlexMPEG(const char* output, const char* video, const char* audio) {
    if (!output || !video)
        return kn::mpeg::Fail(gHook, "No stream names.");
    std::string error;
    // By the time the hook runs, Multiplex has returned and released its files, so a hook that
    // throws leaves nothing open.
    const int result = Multiplex(output, video, audio, error);
    return result ? 1 : kn::mpeg::Fail(gHook, error);
}

} // namespace mplex
