#pragma once
// Inside the multimedia layer: sound conversions the devices need, over the
// Audio Compression Manager's conversions.

#include <memory>
#include <vector>

#include "platform/mm/AcmConversion.h"
#include "platform/mm/AudioBackend.h"

namespace kn::mm {

// The mapper's decoder of a compressed format into 16-bit PCM of the same
// rate and channels (given in pcm), or null when the format cannot be
// decoded.
std::unique_ptr<acm::Conversion> MakeMapperDecoder(const WAVEFORMATEX& source, SampleFormat* pcm);

// Runs a conversion over a whole buffer; `end` tells that nothing follows.
std::vector<BYTE> ConvertAll(acm::Conversion& conversion, const BYTE* data, size_t size, bool end);

// A sound in any PCM or decodable format, converted into a device format.
bool ConvertSound(const WAVEFORMATEX& source, const std::vector<BYTE>& data, const SampleFormat& target,
                  std::vector<BYTE>& out);

// One sample of a device format as a signed 32-bit value at full scale,
// and back (floats are clipped to -1 .. 1).
int32_t ReadDeviceSample(const SampleFormat& format, const BYTE* p);
void WriteDeviceSample(const SampleFormat& format, BYTE* p, int32_t value);

} // namespace kn::mm
