#pragma once
// Inside the Audio Compression Manager: one conversion of a stream, PCM to
// PCM or a decoder, behind one interface.

#include <cstdint>
#include <memory>

#include "platform/mm/MmSystem.h"

namespace kn::acm {

// A PCM format as the converters use it.
struct PcmFormat {
    int channels = 0;
    DWORD rate = 0;
    int bits = 0;
    int align = 0; // bytes per frame
};

// One sample of 8 (unsigned), 16, 24 or 32 bits, little-endian, as a signed
// 32-bit value at full scale, and back (the low bits are dropped).
int32_t ReadSample(const BYTE* p, int bits);
void WriteSample(BYTE* p, int bits, int32_t value);

// A PCM record that can be converted: 1 to 8 channels, 8, 16, 24 or 32 bits,
// a rate of 1 to 768000 and a block alignment of channels x bytes.
bool ReadPcmFormat(const WAVEFORMATEX& format, PcmFormat& pcm);

struct ConvertRequest {
    const BYTE* src = nullptr;
    DWORD srcLength = 0;
    BYTE* dst = nullptr;
    DWORD dstLength = 0;
    bool blockAlign = false;
    bool end = false;
    DWORD srcUsed = 0;
    DWORD dstUsed = 0;
};

class Conversion {
public:
    virtual ~Conversion() = default;
    // Forgets everything carried from earlier calls.
    virtual void Start() = 0;
    // The most destination bytes srcBytes of source can give, and the
    // source bytes that give dstBytes of destination.
    virtual DWORD SourceToDestination(DWORD srcBytes) const = 0;
    virtual DWORD DestinationToSource(DWORD dstBytes) const = 0;
    virtual void Convert(ConvertRequest& request) = 0;
};

std::unique_ptr<Conversion> MakePcmConversion(const PcmFormat& source, const PcmFormat& destination);

// A decoder of a compressed source into PCM of its own rate and channels
// at 8 or 16 bits, or null when the source cannot be decoded so.
std::unique_ptr<Conversion> MakeDecoder(const WAVEFORMATEX& source, const PcmFormat& destination);

// True when MakeDecoder knows the tag.
bool IsDecodableTag(WORD tag);

} // namespace kn::acm
