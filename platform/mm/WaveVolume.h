#pragma once
// The wave output's volume: a gain on the device that every open output
// applies to what it plays (the null device's play log holds the sound as
// played). The low word is the left channel, the high word the right one;
// 0xFFFF is full volume. A null handle names device 0.

#include "platform/base/Export.h"
#include "platform/mm/Wave.h"

KN_EXPORT MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
KN_EXPORT MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume);
