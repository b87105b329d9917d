// Channel tables of the TV tuner.

#include "platform/directshow/capture/TvChannels.h"

#include <iterator>

namespace kn::dshow {

namespace {

// A run of channels 6 MHz apart: first .. last from `kHz` up.
struct Band {
    long first, last;
    // Carrier of the run's first channel; channel n of the run lies (n - first) * 6000 kHz above
    // it.
    uint32_t kHz;
};

struct Table {
    long country;
    TvInput input;
    const Band* bands;
    size_t count;
};

// The United States: broadcast channels 2-69 and cable channels 1-125.
constexpr Band kUsAntenna[] = {{2, 4, 55250}, {5, 6, 77250}, {7, 13, 175250}, {14, 69, 471250}};
// Numbers do not follow frequency here: channels 95 to 99 start at 91250 kHz, below channel 14 at
// 121250, so each run needs its own base.
constexpr Band kUsCable[] = {{1, 1, 73250},    {2, 4, 55250},    {5, 6, 77250},    {7, 13, 175250},
                             {14, 22, 121250}, {23, 36, 217250}, {37, 94, 301250}, {95, 99, 91250},
                             {100, 125, 649250}};
// Japan: VHF 1-12 and UHF 13-62 on air; VHF 1-12 and cable 13-63 on cable.
constexpr Band kJapanAntenna[] = {{1, 3, 91250}, {4, 7, 171250}, {8, 12, 193250}, {13, 62, 471250}};
// Channel 7 comes to 189250 kHz and channel 8 starts at 193250, only 4 MHz on, so 4 to 12 cannot
// be a single run.
constexpr Band kJapanCable[] = {{1, 3, 91250},    {4, 7, 171250},   {8, 12, 193250},
                                {13, 22, 109250}, {23, 27, 223250}, {28, 63, 253250}};

constexpr Table kTables[] = {
    {1, TvInput::Antenna, kUsAntenna, std::size(kUsAntenna)},
    {1, TvInput::Cable, kUsCable, std::size(kUsCable)},
    {81, TvInput::Antenna, kJapanAntenna, std::size(kJapanAntenna)},
    {81, TvInput::Cable, kJapanCable, std::size(kJapanCable)},
};

const Table* Find(long country, TvInput input) {
    for (const Table& t : kTables)
        if (t.country == country && t.input == input)
            return &t;
    return nullptr;
}

} // namespace

// Both outputs stay untouched when there is no table. The runs of each table join without gaps, so
// every channel within the range also has a frequency.
bool TvChannelRange(long country, TvInput input, long* lowest, long* highest) {
    const Table* t = Find(country, input);
    if (!t)
        return false;
    *lowest = t->bands[0].first;
    *highest = t->bands[0].last;
    for (size_t i = 0; i < t->count; ++i) {
        *lowest = std::min(*lowest, t->bands[i].first);
        *highest = std::max(*highest, t->bands[i].last);
    }
    return true;
}

bool TvChannelFrequency(long country, TvInput input, long channel, uint32_t* kHz) {
    const Table* t = Find(country, input);
    if (!t)
        return false;
    for (size_t i = 0; i < t->count; ++i) {
        const Band& b = t->bands[i];
        // Channel 20 on a United States antenna falls in the run 14-69 and gives 471250 + 6 * 6000
        // = 507250 kHz.
        if (channel >= b.first && channel <= b.last) {
            *kHz = b.kHz + static_cast<uint32_t>(channel - b.first) * 6000;
            return true;
        }
    }
    return false;
}

} // namespace kn::dshow
