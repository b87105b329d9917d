#include "converter/engine/effects/ImpressRandom.h"

#include <chrono>
#include <cstdint>

namespace framemill {

namespace {

// The generator's state and the installed seed source (null: the clock).
DWORD gRandState = 0;
QRandSeedProc gSeedSource = nullptr;

// The time of day in nanoseconds, folded into 32 bits, so that two re-seeds
// in quick succession still start different sequences.
DWORD ClockSeed() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto ns = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    ns %= 86400ull * 1000000000ull;
    return static_cast<DWORD>(ns ^ (ns >> 32));
}

} // namespace

void ImpSetSeedSource(QRandSeedProc source) {
    gSeedSource = source;
}

DWORD ImpSeed() {
    return gSeedSource ? gSeedSource() : ClockSeed();
}

void ImpRandomize() {
    gRandState = ImpSeed();
}

LONG ImpRandom(LONG n) {
    gRandState = gRandState * 134775813u + 1u;
    if (n <= 0)
        return 0;
    // The high bits of the product scale the state onto 0 ... n - 1.
    return static_cast<LONG>((static_cast<std::uint64_t>(gRandState) * static_cast<std::uint64_t>(n)) >> 32);
}

DWORD ImpRandGetState() {
    return gRandState;
}

void ImpRandSetState(DWORD state) {
    gRandState = state;
}

} // namespace framemill
