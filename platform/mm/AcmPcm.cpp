// PCM to PCM conversion: sample size, channel count and rate, streaming.
//
// Every sample is widened to a signed 32-bit value at full scale, the
// channels are mixed, the rate is converted by linear interpolation and the
// result is narrowed by dropping low bits. Destination frame k of a stream
// lies at source position k x source rate / destination rate; it is made
// from the two source frames around that position. The frames that a call
// may still need from earlier calls are kept as a short history, so the
// result does not depend on how the source is cut into calls, except that a
// frame whose right neighbour has not arrived yet repeats its left one.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/mm/AcmConversion.h"

namespace kn::acm {

bool ReadPcmFormat(const WAVEFORMATEX& format, PcmFormat& pcm) {
    if (format.wFormatTag != WAVE_FORMAT_PCM)
        return false;
    const int bits = format.wBitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (format.nChannels < 1 || format.nChannels > 8)
        return false;
    if (format.nSamplesPerSec < 1 || format.nSamplesPerSec > 768000)
        return false;
    if (format.nBlockAlign != format.nChannels * (bits / 8))
        return false;
    pcm.channels = format.nChannels;
    pcm.rate = format.nSamplesPerSec;
    pcm.bits = bits;
    pcm.align = format.nBlockAlign;
    return true;
}

int32_t ReadSample(const BYTE* p, int bits) {
    switch (bits) {
    case 8:
        return static_cast<int32_t>(static_cast<uint32_t>(p[0] ^ 0x80u) << 24);
    case 16:
        return static_cast<int32_t>((static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)) << 16);
    case 24:
        return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                    (static_cast<uint32_t>(p[2]) << 24));
    default:
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                    (static_cast<uint32_t>(p[2]) << 16) |
                                    (static_cast<uint32_t>(p[3]) << 24));
    }
}

void WriteSample(BYTE* p, int bits, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    switch (bits) {
    case 8:
        p[0] = static_cast<BYTE>((v >> 24) ^ 0x80u);
        break;
    case 16:
        p[0] = static_cast<BYTE>(v >> 16);
        p[1] = static_cast<BYTE>(v >> 24);
        break;
    case 24:
        p[0] = static_cast<BYTE>(v >> 8);
        p[1] = static_cast<BYTE>(v >> 16);
        p[2] = static_cast<BYTE>(v >> 24);
        break;
    default:
        p[0] = static_cast<BYTE>(v);
        p[1] = static_cast<BYTE>(v >> 8);
        p[2] = static_cast<BYTE>(v >> 16);
        p[3] = static_cast<BYTE>(v >> 24);
        break;
    }
}

namespace {

DWORD ClampBytes(uint64_t value) {
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(value);
}

uint64_t CeilDiv(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}

class PcmConversion final : public Conversion {
public:
    PcmConversion(const PcmFormat& source, const PcmFormat& destination) : src_(source), dst_(destination) {
        historyFrames_ = static_cast<int>(CeilDiv(src_.rate, dst_.rate)) + 2;
    }

    void Start() override {
        consumed_ = 0;
        produced_ = 0;
        history_.clear();
        historyStart_ = 0;
    }

    DWORD SourceToDestination(DWORD srcBytes) const override {
        const uint64_t frames = srcBytes / src_.align;
        if (src_.rate == dst_.rate)
            return ClampBytes(frames * dst_.align);
        return ClampBytes(CeilDiv(frames * dst_.rate, src_.rate) * dst_.align);
    }

    DWORD DestinationToSource(DWORD dstBytes) const override {
        const uint64_t frames = dstBytes / dst_.align;
        if (src_.rate == dst_.rate)
            return ClampBytes(frames * src_.align);
        return ClampBytes(CeilDiv(frames * src_.rate, dst_.rate) * src_.align);
    }

    void Convert(ConvertRequest& request) override {
        request.srcUsed = 0;
        request.dstUsed = 0;
        const uint64_t available = request.srcLength / src_.align;
        const uint64_t room = request.dstLength / dst_.align;
        if (src_.rate == dst_.rate)
            ConvertSameRate(request, std::min(available, room));
        else
            ConvertRate(request, available, room);
    }

private:
    // One source frame mixed into the destination's channels.
    void Mix(const BYTE* frame, int32_t* out) const {
        int32_t in[8];
        for (int c = 0; c < src_.channels; ++c)
            in[c] = ReadSample(frame + c * (src_.bits / 8), src_.bits);
        if (src_.channels == dst_.channels) {
            std::memcpy(out, in, sizeof(int32_t) * dst_.channels);
        } else if (dst_.channels == 1) {
            int64_t sum = 0;
            for (int c = 0; c < src_.channels; ++c)
                sum += in[c];
            out[0] = static_cast<int32_t>(sum / src_.channels);
        } else {
            for (int c = 0; c < dst_.channels; ++c)
                out[c] = in[c % src_.channels];
        }
    }

    void Emit(BYTE* frame, const int32_t* values) const {
        for (int c = 0; c < dst_.channels; ++c)
            WriteSample(frame + c * (dst_.bits / 8), dst_.bits, values[c]);
    }

    void ConvertSameRate(ConvertRequest& request, uint64_t frames) {
        int32_t mixed[8];
        for (uint64_t i = 0; i < frames; ++i) {
            Mix(request.src + i * src_.align, mixed);
            Emit(request.dst + i * dst_.align, mixed);
        }
        consumed_ += frames;
        produced_ += frames;
        request.srcUsed = static_cast<DWORD>(frames * src_.align);
        request.dstUsed = static_cast<DWORD>(frames * dst_.align);
    }

    // Destination frames a stream of n source frames gives in all.
    uint64_t Target(uint64_t n) const { return n * dst_.rate / src_.rate; }

    void ConvertRate(ConvertRequest& request, uint64_t available, uint64_t room) {
        // Take no more source than the destination room can turn into output.
        const uint64_t limit = CeilDiv((produced_ + room + 1) * src_.rate, dst_.rate) - 1;
        const uint64_t take = limit > consumed_ ? std::min(available, limit - consumed_) : 0;
        if (take == 0)
            return;

        const int channels = dst_.channels;
        std::vector<int32_t> current(static_cast<size_t>(take) * channels);
        for (uint64_t i = 0; i < take; ++i)
            Mix(request.src + i * src_.align, &current[static_cast<size_t>(i) * channels]);

        const uint64_t total = consumed_ + take;
        auto frame = [&](uint64_t index) -> const int32_t* {
            if (index >= consumed_)
                return &current[static_cast<size_t>(index - consumed_) * channels];
            return &history_[static_cast<size_t>(index - historyStart_) * channels];
        };

        const uint64_t end = Target(total);
        int32_t out[8];
        BYTE* dst = request.dst;
        for (uint64_t k = produced_; k < end; ++k) {
            const uint64_t position = k * src_.rate;
            const uint64_t index = position / dst_.rate;
            const int64_t fraction = static_cast<int64_t>(position % dst_.rate);
            const int32_t* a = frame(index);
            const int32_t* b = index + 1 < total ? frame(index + 1) : a;
            for (int c = 0; c < channels; ++c)
                out[c] = static_cast<int32_t>(a[c] + (static_cast<int64_t>(b[c]) - a[c]) * fraction /
                                                         static_cast<int64_t>(dst_.rate));
            Emit(dst, out);
            dst += dst_.align;
        }
        request.dstUsed = static_cast<DWORD>((end - produced_) * dst_.align);
        request.srcUsed = static_cast<DWORD>(take * src_.align);
        produced_ = end;

        // Keep the last frames for the next call.
        std::vector<int32_t> kept;
        const uint64_t keepFrom = total > static_cast<uint64_t>(historyFrames_) ? total - historyFrames_ : 0;
        kept.reserve(static_cast<size_t>(total - keepFrom) * channels);
        for (uint64_t i = keepFrom; i < total; ++i) {
            const int32_t* f = frame(i);
            kept.insert(kept.end(), f, f + channels);
        }
        history_.swap(kept);
        historyStart_ = keepFrom;
        consumed_ = total;
    }

    PcmFormat src_;
    PcmFormat dst_;
    int historyFrames_ = 0;
    uint64_t consumed_ = 0;
    uint64_t produced_ = 0;
    std::vector<int32_t> history_;
    uint64_t historyStart_ = 0;
};

} // namespace

std::unique_ptr<Conversion> MakePcmConversion(const PcmFormat& source, const PcmFormat& destination) {
    return std::make_unique<PcmConversion>(source, destination);
}

} // namespace kn::acm
