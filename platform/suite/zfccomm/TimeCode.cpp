/*
 * Turns a frame count into clock text: at 29.97, rounded to 30, 108125 frames are 3604 seconds and
 * 5 frames, written 01:00:04:05. Hours wrap at 1000.
 */
#include "platform/suite/zfccomm/TimeCode.h"

#include <cmath>
#include <cstdio>

int zlTimeCodeGetString(LONG lFrames, double dRate, int, char* pszOut) {
    if (!pszOut)
        return 0;
    long long fps = std::isfinite(dRate) ? std::llround(dRate) : 1;
    if (fps < 1)
        fps = 1;
    long long frames = lFrames < 0 ? 0 : lFrames;
    long long seconds = frames / fps;
    int n = std::snprintf(pszOut, 16, "%02lld:%02lld:%02lld:%02lld", seconds / 3600 % 1000, seconds / 60 % 60,
                          seconds % 60, frames % fps);
    return n < 0 ? 0 : n;
}
