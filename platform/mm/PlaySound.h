#pragma once
// The wave player: one sound at a time from a wave file, read through mmio
// and played on the output device (compressed files decoded by the Audio
// Compression Manager on the way). A new sound stops the one playing; a
// null name stops it. A file that is missing, damaged or in a format that
// cannot play gives FALSE and no sound (there is no default sound).
//
// SND_SYNC returns when the sound has played (on the tick clock: on the
// test driver's virtual clock another thread must advance it); SND_ASYNC
// returns at once. Sounds by alias, from memory or resources, and looped
// sounds are not offered: they give FALSE.

#include "platform/mm/MmSystem.h"

#define SND_SYNC 0x00000000
#define SND_ASYNC 0x00000001
#define SND_NODEFAULT 0x00000002
#define SND_MEMORY 0x00000004
#define SND_LOOP 0x00000008
#define SND_NOSTOP 0x00000010
#define SND_PURGE 0x00000040
#define SND_APPLICATION 0x00000080
#define SND_NOWAIT 0x00002000
#define SND_ALIAS 0x00010000
#define SND_ALIAS_ID 0x00110000
#define SND_FILENAME 0x00020000
#define SND_RESOURCE 0x00040004

KN_EXPORT BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
KN_EXPORT BOOL sndPlaySoundA(LPCSTR sound, UINT flags);
inline BOOL PlaySound(LPCSTR sound, HMODULE module, DWORD flags) {
    return PlaySoundA(sound, module, flags);
}
inline BOOL sndPlaySound(LPCSTR sound, UINT flags) {
    return sndPlaySoundA(sound, flags);
}
