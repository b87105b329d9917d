/*
 * Gathers call counts and last-seen values in one zero-started record, which the function type
 * returns by pointer, so a caller reads it without copying.
 */
#pragma once
// What a test module saw of the binder.

#include "media/playback/playbackplug/PlaybackModule.h"

struct TestModuleState {
    int initialized = 0, uninitialized = 0, opens = 0, closes = 0, plays = 0, playStart = 0;
    int dataChecks = 0, freed = 0, validAnswer = 1;
    HWND window = nullptr;
    DWORD rate = 0;
    int addType = 0, addIn = 0, addOut = 0;
    const void* addPath = nullptr;
    ZPBPROGRESSPROC progress = nullptr;
    ZPBMISCDATA misc{};
};
typedef TestModuleState* (*TestModuleStateProc)();
