// Sound conversions of the wave devices.

#include "platform/mm/SoundConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kn::mm {

// Converts sounds between wave formats, in whole buffers and sample by sample. ConvertSound first
// decodes a source that is not PCM to 16 bits, then changes rate, channels and width in a second
// conversion, and both passes run through ConvertAll. Float output goes through 32-bit integers,
// which the two sample functions turn into floats at the end.
std::unique_ptr<acm::Conversion> MakeMapperDecoder(const WAVEFORMATEX& source, SampleFormat* pcm) {
    if (!acm::IsDecodableTag(source.wFormatTag))
        return nullptr;
    acm::PcmFormat to;
    to.channels = source.nChannels;
    to.rate = source.nSamplesPerSec;
    to.bits = 16;
    to.align = to.channels * 2;
    std::unique_ptr<acm::Conversion> decoder = acm::MakeDecoder(source, to);
    if (!decoder)
        return nullptr;
    pcm->tag = WAVE_FORMAT_PCM;
    pcm->channels = to.channels;
    pcm->rate = to.rate;
    pcm->bits = 16;
    return decoder;
}

std::vector<BYTE> ConvertAll(acm::Conversion& conversion, const BYTE* data, size_t size, bool end) {
    std::vector<BYTE> out;
    size_t used = 0;
    // The body runs at least once, so that even with an empty buffer the conversion is told of the
    // end.
    do {
        size_t left = size - used;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1u << 24));
        size_t at = out.size();
        out.resize(at + conversion.SourceToDestination(chunk));
        acm::ConvertRequest r;
        r.src = data + used;
        r.srcLength = chunk;
        r.dst = out.data() + at;
        r.dstLength = static_cast<DWORD>(out.size() - at);
        // The end is announced only with the piece that reaches the end of the data; earlier
        // pieces, of at most 16 MiB, leave it unset.
        r.end = end && chunk == left;
        conversion.Convert(r);
        out.resize(at + r.dstUsed);
        used += r.srcUsed;
        if (r.srcUsed == 0)
            break; // what is left is not a whole block
    } while (used < size);
    return out;
}

bool ConvertSound(const WAVEFORMATEX& source, const std::vector<BYTE>& data, const SampleFormat& target,
                  std::vector<BYTE>& out) {
    WAVEFORMATEX pcmSource = source;
    std::vector<BYTE> pcm;
    const std::vector<BYTE>* from = &data;
    if (source.wFormatTag != WAVE_FORMAT_PCM) {
        SampleFormat decoded;
        std::unique_ptr<acm::Conversion> decoder = MakeMapperDecoder(source, &decoded);
        if (!decoder)
            return false;
        pcm = ConvertAll(*decoder, data.data(), data.size(), true);
        pcmSource = decoded.ToWave();
        from = &pcm;
    }
    acm::PcmFormat src;
    if (!acm::ReadPcmFormat(pcmSource, src))
        return false;
    bool floating = target.tag == WAVE_FORMAT_IEEE_FLOAT;
    acm::PcmFormat dst;
    dst.channels = target.channels;
    dst.rate = target.rate;
    dst.bits = floating ? 32 : target.bits;
    dst.align = dst.channels * dst.bits / 8;
    std::unique_ptr<acm::Conversion> conversion = acm::MakePcmConversion(src, dst);
    out = ConvertAll(*conversion, from->data(), from->size(), true);
    if (floating) {
        // The conversion gave 32-bit integers, rewritten in place as floats of the same four
        // bytes. asInt keeps target.bits, so a float target must state 32.
        SampleFormat asInt = target;
        asInt.tag = WAVE_FORMAT_PCM;
        for (size_t i = 0; i + 4 <= out.size(); i += 4)
            WriteDeviceSample(target, &out[i], ReadDeviceSample(asInt, &out[i]));
    }
    return true;
}

int32_t ReadDeviceSample(const SampleFormat& format, const BYTE* p) {
    if (format.tag != WAVE_FORMAT_IEEE_FLOAT)
        return acm::ReadSample(p, format.bits);
    float f;
    std::memcpy(&f, p, sizeof f);
    if (!(f > -1.0f)) // also NaN
        return f != f ? 0 : INT32_MIN;
    // Here 1.0 would scale to 2147483648, one more than an int32_t holds, so it is clipped; 0.5
    // gives 1073741824.
    if (f >= 1.0f)
        return INT32_MAX;
    return static_cast<int32_t>(std::lround(static_cast<double>(f) * 2147483648.0));
}

void WriteDeviceSample(const SampleFormat& format, BYTE* p, int32_t value) {
    if (format.tag != WAVE_FORMAT_IEEE_FLOAT) {
        acm::WriteSample(p, format.bits, value);
        return;
    }
    // INT32_MIN becomes -1.0. INT32_MAX rounds to 1.0 as a float, and ReadDeviceSample turns that
    // back into INT32_MAX.
    float f = static_cast<float>(static_cast<double>(value) / 2147483648.0);
    std::memcpy(p, &f, sizeof f);
}

} // namespace kn::mm
