#pragma once
// The pseudo-random generator the noise effects and "Chaos" draw from: one
// 32-bit linear congruential sequence shared by the whole program.
// Re-seeding takes its seed from the seed source, which is the time of day
// unless a caller (a test) installs a fixed one, so that the noises differ
// from run to run for the user and are reproducible under test.

#include "platform/base/Types.h"

namespace framemill {

using QRandSeedProc = DWORD (*)();

// Installs the source of the seeds that ImpRandomize uses; null restores the
// time of day.
void ImpSetSeedSource(QRandSeedProc source);
// The seed the next ImpRandomize will use.
DWORD ImpSeed();
// Sets the generator's state from the seed source.
void ImpRandomize();
// A uniform integer 0 ... n - 1 for n up to 2^31 - 1; 0 when n <= 0.
LONG ImpRandom(LONG n);
// The generator's state, saved and restored by effects that must leave the
// sequence where it was.
DWORD ImpRandGetState();
void ImpRandSetState(DWORD state);

} // namespace framemill
