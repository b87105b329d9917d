/*
 * Provides the steps common to the MPEG encoders, decoders and multiplexer: quieting the libav
 * log, opening and creating files, writing out encoded packets and translating frame-rate codes.
 * Helpers that can fail put a message in the caller's string and return null or false; the library
 * entry points then hand that message to Fail and return its 0. OpenInput quiets the log itself,
 * while code that only encodes must call QuietLog.
 */
#include "platform/codecs/mpeg/MpegStreams.h"

#include <cmath>

extern "C" {
#include <libavutil/log.h>
}

namespace kn::mpeg {

void QuietLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

int Fail(MOSLErrorFunc hook, const std::string& message) {
    if (hook)
        hook(message.c_str());
    return 0;
}

FILE* CreateOutput(const char* name, std::string& error) {
    FILE* file = name ? std::fopen(name, "wb") : nullptr;
    if (!file)
        error = std::string("Cannot create ") + (name ? name : "the file") + ".";
    return file;
}

bool WritePackets(AVCodecContext* encoder, AVPacket* packet, FILE* file, std::string& error) {
    for (;;) {
        const int received = avcodec_receive_packet(encoder, packet);
        // EAGAIN means the encoder wants more input, EOF that it is fully drained; both end a
        // normal pass.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0) {
            error = "The encoder failed.";
            return false;
        }
        const bool ok = std::fwrite(packet->data, 1, static_cast<size_t>(packet->size), file) ==
                        static_cast<size_t>(packet->size);
        // Released before the write result is looked at, so the caller's packet is empty on the
        // failure path too.
        av_packet_unref(packet);
        if (!ok) {
            error = "Cannot write the stream.";
            return false;
        }
    }
}

AVFormatContext* OpenInput(const char* name, std::string& error) {
    QuietLog();
    if (!name) {
        error = "No file name.";
        return nullptr;
    }
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, name, nullptr, nullptr) < 0) {
        error = std::string("Cannot open ") + name + ".";
        return nullptr;
    }
    if (avformat_find_stream_info(context, nullptr) < 0) {
        // Needed here because the context is already open; a failed avformat_open_input frees its
        // own.
        avformat_close_input(&context);
        error = std::string("Cannot read the streams of ") + name + ".";
        return nullptr;
    }
    return context;
}

namespace {
// Entry 0 is a filler, so that the code itself is the index.
const AVRational kRates[9] = {{0, 1},  {24000, 1001}, {24, 1},       {25, 1}, {30000, 1001},
                              {30, 1}, {50, 1},       {60000, 1001}, {60, 1}};
}

int RateCodeOf(AVRational rate) {
    if (rate.num <= 0 || rate.den <= 0)
        return 0;
    const double value = av_q2d(rate);
    for (int code = 1; code <= 8; ++code)
        if (std::fabs(value - av_q2d(kRates[code])) < value * 0.001)
            return code;
    return 0;
}

// Codes outside 1 to 8, 0 among them, give 25 pictures per second and no error.
AVRational RateOfCode(int code) {
    return code >= 1 && code <= 8 ? kRates[code] : AVRational{25, 1};
}

} // namespace kn::mpeg
