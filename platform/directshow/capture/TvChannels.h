#pragma once
// Analog television channels: the picture carrier of each channel, by
// country code and by input (antenna or cable). Two countries are known:
// 1 (the United States) and 81 (Japan).

#include <cstdint>

#include "platform/base/Types.h"

namespace kn::dshow {

enum class TvInput { Cable = 0, Antenna = 1 };

// The lowest and highest channel; false for a country without a table.
KN_EXPORT bool TvChannelRange(long country, TvInput input, long* lowest, long* highest);
// The picture carrier of a channel in kHz; false for a channel the table
// does not have.
KN_EXPORT bool TvChannelFrequency(long country, TvInput input, long channel, uint32_t* kHz);

} // namespace kn::dshow
