// Compressed wave formats decoded to PCM through libavcodec.
//
// The source is cut into packets by the format's own rules before it goes
// to the decoder: whole blocks for the ADPCM and GSM formats, runs of
// frames for A-law and u-law, and MPEG audio frames found by their headers.
// The number of PCM frames each packet gives is known before it is decoded,
// so a packet is taken only when its output fits, and every packet gives
// exactly that number (a packet the decoder refuses gives silence), which
// keeps the sizes that acmStreamSize reports exact.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "platform/mm/AcmConversion.h"
#include "platform/mm/Libav.h"

namespace kn::acm {

namespace {

// MakeDecoder picks one of these for the decoder's whole life. Each has a size formula in
// FramesFor and a cutting loop in Convert, and the two must change together, or the reported sizes
// no longer match the output.
enum class Packing {
    Blocks,  // fixed blocks of nBlockAlign bytes
    Samples, // one byte per sample
    Mpeg,    // MPEG audio frames
};

// What a frame header alone tells: the full length in bytes with the header included, and the PCM
// frames it decodes to.
struct MpegFrame {
    int bytes = 0;
    int samples = 0;
    int layer = 0;
};

// Reads an MPEG audio frame header; false when the four bytes are not one.
bool ReadMpegHeader(const BYTE* p, MpegFrame& frame) {
    // In kbit/s, indexed by MPEG 1 or the lower versions, then layer - 1, then the header's index.
    // Index 15 is refused before the lookup, so 15 entries are enough.
    static const int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    // The MPEG 1 rates. MPEG 2 halves them and MPEG 2.5 quarters them, so 44100 becomes 22050 or
    // 11025.
    static const int kRates[3] = {44100, 48000, 32000};
    const uint32_t h = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                       (static_cast<uint32_t>(p[2]) << 8) | p[3];
    if ((h & 0xFFE00000u) != 0xFFE00000u)
        return false;
    const int version = (h >> 19) & 3; // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
    const int layerBits = (h >> 17) & 3;
    const int bitrateIndex = (h >> 12) & 15;
    const int rateIndex = (h >> 10) & 3;
    const int padding = (h >> 9) & 1;
    // Reserved values and the free-format bitrate (index 0) are refused: without a bitrate the
    // frame length cannot be computed from the header.
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    // The field counts backwards: bits 3 are layer 1 and bits 1 are layer 3.
    const int layer = 4 - layerBits;
    const bool mpeg1 = version == 3;
    const int bitrate = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
    const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    frame.layer = layer;
    if (layer == 1) {
        // Layer 1 counts in slots of four bytes, so the division must truncate before the
        // multiplication. 384 kbit/s at 44100 gives 104 slots, 416 bytes without padding.
        frame.bytes = (12 * bitrate / rate + padding) * 4;
        frame.samples = 384;
    } else if (layer == 2 || mpeg1) {
        // 128 kbit/s at 44100 gives 417 bytes, or 418 with the padding bit.
        frame.bytes = 144 * bitrate / rate + padding;
        frame.samples = 1152;
    } else {
        // Layer 3 below MPEG 1 has half the samples per frame, hence half the factor: 64 kbit/s at
        // 22050 gives 208 bytes.
        frame.bytes = 72 * bitrate / rate + padding;
        frame.samples = 576;
    }
    return frame.bytes >= 4;
}

// Two kinds of state live here. The codec contexts and partial_ carry over from call to call until
// Start, while dst_, room_ and written_ describe the current Convert call and are set anew by it.
class Decoder final : public Conversion {
public:
    Decoder(const WAVEFORMATEX& source, const PcmFormat& destination, Packing packing, int samplesPerBlock,
            int minimumPart)
        : format_(source), out_(destination), packing_(packing), samplesPerBlock_(samplesPerBlock),
          minimumPart_(minimumPart) {
        // Either allocation can fail; Open checks both, so it has to succeed before anything else
        // is called.
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
    }

    ~Decoder() override {
        for (AVCodecContext*& context : contexts_)
            avcodec_free_context(&context);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
    }

    // The contexts, packet and frame are owned through raw pointers; a copy would free them twice.
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool Open() {
        if (!packet_ || !frame_)
            return false;
        // A codec that cannot be opened later does not fail the stream: DecodePacket then gets a
        // null context and writes silence.
        if (packing_ == Packing::Mpeg)
            return true; // opened by the layer of the first frame
        return Context(0) != nullptr;
    }

    void Start() override {
        // Slots of MPEG layers not met so far are still null. Flushing drops the decoder's
        // history, so audio from before a seek does not leak into what follows.
        for (AVCodecContext* context : contexts_)
            if (context)
                avcodec_flush_buffers(context);
        pending_.clear();
        pendingPos_ = 0;
        partial_.clear();
    }

    DWORD SourceToDestination(DWORD srcBytes) const override {
        return Clamp(static_cast<uint64_t>(FramesFor(srcBytes)) * out_.align);
    }

    DWORD DestinationToSource(DWORD dstBytes) const override {
        // Destination bytes that do not fill a whole PCM frame are ignored.
        const uint64_t frames = dstBytes / out_.align;
        switch (packing_) {
        case Packing::Blocks:
            // Rounds up to whole blocks. For GSM into 16-bit mono, 1000 bytes are 500 frames,
            // which take two blocks of 320, so 130 source bytes.
            return Clamp((frames + samplesPerBlock_ - 1) / samplesPerBlock_ * format_.nBlockAlign);
        case Packing::Samples:
            return Clamp(frames * format_.nChannels);
        case Packing::Mpeg:
        default: {
            // An estimate from the average byte rate, rounded up to whole MPEG frames. At 44100 Hz
            // and 16000 bytes per second, 1152 PCM frames come to 418 bytes. Without an average
            // rate, one byte is taken to stand for eight samples.
            const uint64_t perFrame = MpegSamplesPerFrame();
            const uint64_t samples = (frames + perFrame - 1) / perFrame * perFrame;
            if (format_.nAvgBytesPerSec == 0)
                return Clamp(samples / 8);
            return Clamp((samples * format_.nAvgBytesPerSec + format_.nSamplesPerSec - 1) /
                         format_.nSamplesPerSec);
        }
        }
    }

    void Convert(ConvertRequest& request) override {
        request.srcUsed = 0;
        request.dstUsed = 0;
        dst_ = request.dst;
        // Room is counted in whole PCM frames, so a few odd bytes at the end of the destination
        // stay untouched.
        room_ = request.dstLength / out_.align;
        written_ = 0;

        DrainPending();
        if (pendingPos_ < pending_.size()) {
            request.dstUsed = static_cast<DWORD>(written_ * out_.align);
            return;
        }
        switch (packing_) {
        case Packing::Blocks:
            request.srcUsed = ConvertBlocks(request);
            break;
        case Packing::Samples:
            request.srcUsed = ConvertSamples(request);
            break;
        case Packing::Mpeg:
            request.srcUsed = ConvertMpeg(request);
            break;
        }
        request.dstUsed = static_cast<DWORD>(written_ * out_.align);
    }

private:
    static DWORD Clamp(uint64_t value) {
        return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(value);
    }

    // Size queries come without a frame header to look at, so the sample rate decides. Decoding
    // does not use this: it takes the count from each header.
    uint64_t MpegSamplesPerFrame() const { return format_.nSamplesPerSec >= 32000 ? 1152 : 576; }

    // PCM frames that srcBytes of source give.
    uint64_t FramesFor(DWORD srcBytes) const {
        switch (packing_) {
        case Packing::Blocks: {
            // With IMA ADPCM, mono, blocks of 256 bytes (505 frames each), 600 bytes are two
            // blocks and a part of 88 bytes: 1010 + 169 = 1179 frames.
            const DWORD part = srcBytes % format_.nBlockAlign;
            return static_cast<uint64_t>(srcBytes / format_.nBlockAlign) * samplesPerBlock_ +
                   PartFrames(part);
        }
        case Packing::Samples:
            return srcBytes / format_.nChannels;
        case Packing::Mpeg:
        default: {
            const uint64_t perFrame = MpegSamplesPerFrame();
            uint64_t samples;
            if (format_.nAvgBytesPerSec == 0)
                samples = static_cast<uint64_t>(srcBytes) * 8;
            else
                samples =
                    (static_cast<uint64_t>(srcBytes) * format_.nSamplesPerSec + format_.nAvgBytesPerSec - 1) /
                    format_.nAvgBytesPerSec;
            // Rounded up because MPEG output comes in whole frames: 500 bytes at 44100 Hz and
            // 16000 bytes per second are 1379 samples, reported as 2304.
            return (samples + perFrame - 1) / perFrame * perFrame;
        }
        }
    }

    // PCM frames of a block cut short after bytes.
    uint64_t PartFrames(DWORD bytes) const {
        // A minimum of 0 marks formats whose cut blocks give nothing. The second test also keeps
        // the unsigned subtractions below from wrapping around.
        if (minimumPart_ == 0 || bytes < static_cast<DWORD>(minimumPart_))
            return 0;
        const int ch = format_.nChannels;
        // The header of 4 bytes per channel holds one sample, and each further 4 bytes per channel
        // hold eight; a group that is not complete is dropped.
        if (format_.wFormatTag == WAVE_FORMAT_IMA_ADPCM)
            return 1 + static_cast<uint64_t>((bytes - 4 * ch) / (4 * ch)) * 8;
        // The header of 7 bytes per channel holds two samples, the rest are 4-bit codes. In
        // stereo, 20 bytes are 2 frames from the header and 6 from the other 6 bytes: (20 - 12) *
        // 2 / 2 = 8.
        return static_cast<uint64_t>(bytes - 6 * ch) * 2 / ch; // MS ADPCM
    }

    AVCodecContext* Context(int layer) {
        // Each MPEG layer has its own libavcodec decoder and so its own slot; the other formats
        // use slot 0 and ignore the layer. A failed open leaves the slot null, so the next packet
        // tries again.
        const int slot = packing_ == Packing::Mpeg ? layer - 1 : 0;
        if (contexts_[slot])
            return contexts_[slot];
        AVCodecID id = AV_CODEC_ID_NONE;
        switch (format_.wFormatTag) {
        case WAVE_FORMAT_ADPCM:
            id = AV_CODEC_ID_ADPCM_MS;
            break;
        case WAVE_FORMAT_IMA_ADPCM:
            id = AV_CODEC_ID_ADPCM_IMA_WAV;
            break;
        case WAVE_FORMAT_ALAW:
            id = AV_CODEC_ID_PCM_ALAW;
            break;
        case WAVE_FORMAT_MULAW:
            id = AV_CODEC_ID_PCM_MULAW;
            break;
        case WAVE_FORMAT_GSM610:
            id = AV_CODEC_ID_GSM_MS;
            break;
        default:
            // For MPEG the layer in the frame header chooses the decoder, not the format tag, so
            // layer 2 frames under the layer 3 tag still decode.
            id = layer == 1 ? AV_CODEC_ID_MP1 : layer == 2 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_MP3;
            break;
        }
        const AVCodec* codec = avcodec_find_decoder(id);
        if (!codec)
            return nullptr;
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (!context)
            return nullptr;
        // These fields must be set before avcodec_open2, as the decoders read them when they
        // initialise.
        context->sample_rate = static_cast<int>(format_.nSamplesPerSec);
        av_channel_layout_default(&context->ch_layout, format_.nChannels);
        context->block_align = format_.nBlockAlign;
        context->bits_per_coded_sample = format_.wBitsPerSample;
        // Frame threading can hand output back later than its packet, while DecodePacket expects a
        // packet's samples at once.
        context->thread_count = 1;
        if (avcodec_open2(context, codec, nullptr) < 0) {
            avcodec_free_context(&context);
            return nullptr;
        }
        contexts_[slot] = context;
        return context;
    }

    // Writes decoded 16-bit frames to the destination; what does not fit
    // waits in the pending queue.
    void Emit(const int16_t* samples, size_t frames) {
        const int ch = out_.channels;
        const size_t fit = std::min<size_t>(frames, room_ - written_);
        BYTE* p = dst_ + written_ * out_.align;
        if (out_.bits == 16) {
            // Written byte by byte, so the destination needs no alignment and the result is
            // little-endian on any host.
            for (size_t i = 0; i < fit * ch; ++i) {
                p[2 * i] = static_cast<BYTE>(samples[i]);
                p[2 * i + 1] = static_cast<BYTE>(static_cast<uint16_t>(samples[i]) >> 8);
            }
        } else {
            // Keeps the high byte and shifts it to unsigned: -32768 becomes 0, 0 becomes 128 and
            // 32767 becomes 255.
            for (size_t i = 0; i < fit * ch; ++i)
                p[i] = static_cast<BYTE>((samples[i] >> 8) + 128);
        }
        written_ += fit;
        if (fit < frames)
            pending_.insert(pending_.end(), samples + fit * ch, samples + frames * ch);
    }

    void DrainPending() {
        if (pendingPos_ >= pending_.size())
            return;
        std::vector<int16_t> waiting(pending_.begin() + static_cast<std::ptrdiff_t>(pendingPos_),
                                     pending_.end());
        pending_.clear();
        pendingPos_ = 0;
        Emit(waiting.data(), waiting.size() / out_.channels);
    }

    size_t Room() const { return room_ - written_; }

    // Decodes one packet into exactly `frames` PCM frames.
    void DecodePacket(AVCodecContext* context, const BYTE* data, int size, size_t frames) {
        const int ch = out_.channels;
        decoded_.clear();
        // The packet gets its own copy because libavcodec may read past the end of its input;
        // av_new_packet adds the padding for that, which the caller's buffer need not have.
        if (context && av_new_packet(packet_, size) == 0) {
            std::memcpy(packet_->data, data, static_cast<size_t>(size));
            if (avcodec_send_packet(context, packet_) == 0) {
                // One packet may give several frames, so this reads until the decoder has no more.
                while (avcodec_receive_frame(context, frame_) == 0) {
                    AppendFrame(*frame_);
                    av_frame_unref(frame_);
                }
            }
            av_packet_unref(packet_);
        }
        // Makes the count exact: missing samples become silence and surplus ones are cut. The size
        // functions and the room checks of the callers rely on this.
        decoded_.resize(frames * ch, 0);
        Emit(decoded_.data(), frames);
    }

    // Appends a decoded frame as interleaved 16-bit samples in the
    // destination's channel count.
    void AppendFrame(const AVFrame& frame) {
        const int ch = out_.channels;
        // Taken from the frame rather than the format record, as an MPEG stream can differ from
        // its record. Zero channels would make the modulo below divide by zero.
        const int have = frame.ch_layout.nb_channels;
        if (have < 1)
            return;
        const auto format = static_cast<AVSampleFormat>(frame.format);
        const bool planar = av_sample_fmt_is_planar(format) != 0;
        const size_t start = decoded_.size();
        decoded_.resize(start + static_cast<size_t>(frame.nb_samples) * ch);
        for (int i = 0; i < frame.nb_samples; ++i) {
            for (int c = 0; c < ch; ++c) {
                // Missing channels repeat the ones there are, so a mono frame fills both sides of
                // a stereo destination; surplus channels are dropped.
                const int from = c < have ? c : c % have;
                // Planar formats keep each channel in a plane of its own; packed ones interleave
                // them all in plane 0.
                const int plane = planar ? from : 0;
                const int index = planar ? i : i * have + from;
                int16_t value = 0;
                // Maps planar formats to their packed twins, so one case serves both. Formats not
                // listed leave the sample at 0.
                switch (av_get_packed_sample_fmt(format)) {
                case AV_SAMPLE_FMT_S16:
                    value = reinterpret_cast<const int16_t*>(frame.extended_data[plane])[index];
                    break;
                case AV_SAMPLE_FMT_S32:
                    value = static_cast<int16_t>(
                        reinterpret_cast<const int32_t*>(frame.extended_data[plane])[index] >> 16);
                    break;
                case AV_SAMPLE_FMT_FLT: {
                    const float f = reinterpret_cast<const float*>(frame.extended_data[plane])[index];
                    // Full scale 1.0 would become 32768, which int16_t cannot hold, so the clamp
                    // must come before the cast.
                    value = static_cast<int16_t>(std::clamp(f * 32768.0f, -32768.0f, 32767.0f));
                    break;
                }
                case AV_SAMPLE_FMT_U8:
                    value = static_cast<int16_t>((frame.extended_data[plane][index] - 128) << 8);
                    break;
                default:
                    break;
                }
                decoded_[start + static_cast<size_t>(i) * ch + c] = value;
            }
        }
    }

    DWORD ConvertBlocks(const ConvertRequest& request) {
        AVCodecContext* context = Context(0);
        const DWORD block = format_.nBlockAlign;
        DWORD used = 0;
        while (request.srcLength - used >= block) {
            // Checked before decoding: once the decoder has taken a block, its source bytes could
            // not be given back to the caller.
            if (Room() < static_cast<size_t>(samplesPerBlock_))
                return used;
            DecodePacket(context, request.src + used, static_cast<int>(block), samplesPerBlock_);
            used += block;
        }
        const DWORD part = request.srcLength - used;
        // A decoded part is not joined to its remainder later: the next call's source is read as
        // the start of a new block. Callers should cut the source at block boundaries except at
        // its very end.
        if (part == 0 || request.blockAlign)
            return used;
        const uint64_t frames = PartFrames(part);
        // Counted as used so that a caller looping until its source is empty does not get stuck on
        // it. Any part of a GSM block ends here.
        if (frames == 0)
            return used + part; // too short to hold anything
        if (Room() < frames)
            return used;
        DecodePacket(context, request.src + used, static_cast<int>(part), static_cast<size_t>(frames));
        return used + part;
    }

    DWORD ConvertSamples(const ConvertRequest& request) {
        AVCodecContext* context = Context(0);
        const DWORD ch = format_.nChannels;
        // Odd bytes short of one sample per channel are left unused, whatever blockAlign says: 9
        // bytes of stereo give 4 frames and use 8.
        const size_t frames = std::min<size_t>(request.srcLength / ch, Room());
        // Bounds the packet and the decode buffer however long the source is.
        constexpr size_t kRun = 4096;
        for (size_t done = 0; done < frames;) {
            const size_t run = std::min(kRun, frames - done);
            DecodePacket(context, request.src + done * ch, static_cast<int>(run * ch), run);
            done += run;
        }
        return static_cast<DWORD>(frames * ch);
    }

    // MPEG audio: the bytes of a frame that has not been completed yet stay
    // in partial_ and count as used. When a complete frame does not fit, the
    // bytes of this call from that frame on are given back.
    DWORD ConvertMpeg(const ConvertRequest& request) {
        const size_t carried = partial_.size();
        // Joined into one buffer so that a header or frame split between calls is contiguous. An
        // offset in it minus carried is an offset in this call's source.
        std::vector<BYTE> data;
        data.reserve(carried + request.srcLength);
        data.insert(data.end(), partial_.begin(), partial_.end());
        data.insert(data.end(), request.src, request.src + request.srcLength);

        size_t pos = 0;
        bool full = false;
        while (data.size() - pos >= 4) {
            MpegFrame frame;
            if (!ReadMpegHeader(&data[pos], frame)) {
                // Skipped bytes count as used and give no output, so the search finds the next
                // frame after foreign data.
                ++pos; // not a frame start: look further
                continue;
            }
            if (data.size() - pos < static_cast<size_t>(frame.bytes))
                break; // frame not complete yet
            if (Room() < static_cast<size_t>(frame.samples)) {
                full = true;
                break;
            }
            DecodePacket(Context(frame.layer), &data[pos], frame.bytes, static_cast<size_t>(frame.samples));
            pos += static_cast<size_t>(frame.bytes);
        }

        if (full) {
            // The frame began in bytes already reported as used, so those stay here and this call
            // uses nothing. With 300 bytes carried and 500 given, a 417-byte frame without room
            // keeps the 300, and the caller passes the 500 again.
            if (pos < carried) {
                partial_.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                                data.begin() + static_cast<std::ptrdiff_t>(carried));
                return 0;
            }
            // All carried bytes lie before the waiting frame and are done with. With 100 carried
            // and the frame at offset 417, 317 bytes of this call were used.
            partial_.clear();
            return static_cast<DWORD>(pos - carried);
        }
        // No more source will follow, so an unfinished frame is dropped without output.
        if (request.end) {
            partial_.clear();
        } else {
            // The start of an unfinished frame (a header says how long it is,
            // so this is never more than one frame).
            partial_.assign(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end());
        }
        return request.srcLength;
    }

    WAVEFORMATEX format_;
    PcmFormat out_;
    Packing packing_;
    // PCM frames in a full block; 0 unless the packing is Blocks.
    int samplesPerBlock_;
    // The fewest bytes of a cut block that still decode, which is its header; 0 when a cut block
    // gives nothing.
    int minimumPart_;
    std::array<AVCodecContext*, 3> contexts_{};
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::vector<int16_t> decoded_;
    std::vector<int16_t> pending_;
    size_t pendingPos_ = 0;
    std::vector<BYTE> partial_;
    BYTE* dst_ = nullptr;
    // Both count PCM frames, not bytes, and written_ does not exceed room_ because Emit limits
    // what it writes.
    size_t room_ = 0;
    size_t written_ = 0;
};

} // namespace

// MakeDecoder and Context treat any tag accepted here without a case of its own as MPEG audio, so
// a new tag needs a case in both.
bool IsDecodableTag(WORD tag) {
    switch (tag) {
    case WAVE_FORMAT_ADPCM:
    case WAVE_FORMAT_IMA_ADPCM:
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
    case WAVE_FORMAT_GSM610:
    case WAVE_FORMAT_MPEG:
    case WAVE_FORMAT_MPEGLAYER3:
        return true;
    default:
        return false;
    }
}

std::unique_ptr<Conversion> MakeDecoder(const WAVEFORMATEX& source, const PcmFormat& destination) {
    kn::mm::QuietLibavLog();
    if (!IsDecodableTag(source.wFormatTag))
        return nullptr;
    const int ch = source.nChannels;
    if (ch < 1 || ch > 8 || source.nSamplesPerSec < 1 || source.nSamplesPerSec > 384000)
        return nullptr;
    // The decoder neither resamples nor mixes; other rates and channel counts take a second
    // stream.
    if (destination.channels != ch || destination.rate != source.nSamplesPerSec)
        return nullptr;
    if (destination.bits != 8 && destination.bits != 16)
        return nullptr;

    const int align = source.nBlockAlign;
    Packing packing = Packing::Blocks;
    int samplesPerBlock = 0;
    int minimumPart = 0;
    switch (source.wFormatTag) {
    case WAVE_FORMAT_ADPCM:
        // Requires the header and at least one byte of codes.
        if (align < 7 * ch + 1)
            return nullptr;
        // Mono blocks of 256 bytes give (256 - 6) * 2 = 500 frames.
        samplesPerBlock = (align - 6 * ch) * 2 / ch;
        minimumPart = 7 * ch;
        break;
    case WAVE_FORMAT_IMA_ADPCM:
        // A sample size of 0 is accepted as unset and becomes 4 below, before the decoder sees it.
        if ((source.wBitsPerSample != 4 && source.wBitsPerSample != 0) || align < 8 * ch)
            return nullptr;
        // Mono blocks of 256 bytes give 1 + 63 * 8 = 505 frames; stereo blocks of 1024 give 1 +
        // 127 * 8 = 1017.
        samplesPerBlock = 1 + (align - 4 * ch) / (4 * ch) * 8;
        minimumPart = 4 * ch;
        break;
    case WAVE_FORMAT_GSM610:
        // A 65-byte block packs two GSM frames of 160 samples. minimumPart stays 0, as a cut block
        // is not decoded.
        if (ch != 1 || align != 65)
            return nullptr;
        samplesPerBlock = 320;
        break;
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
        packing = Packing::Samples;
        break;
    default:
        if (ch > 2)
            return nullptr;
        packing = Packing::Mpeg;
        break;
    }
    WAVEFORMATEX format = source;
    if (format.wFormatTag == WAVE_FORMAT_IMA_ADPCM)
        format.wBitsPerSample = 4;
    auto decoder = std::make_unique<Decoder>(format, destination, packing, samplesPerBlock, minimumPart);
    if (!decoder->Open())
        return nullptr;
    return decoder;
}

} // namespace kn::acm
