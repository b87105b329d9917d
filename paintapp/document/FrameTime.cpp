/*
 * Splits frame counts by integer division and maps image types to buffer depths, keeping no state.
 */
#include "paintapp/document/FrameTime.h"

void SplitFrameTime(int nFrames, double dRate, int* pnHours, int* pnMinutes, int* pnSeconds, int* pnRest) {
    int h = 0, m = 0, s = 0, rest = 0;
    if (dRate >= 1.0) {
        // A rate of 29.97 gives 30, so 3725 frames become 2 minutes, 4 seconds and 5 frames.
        int r = int(dRate + 0.999);
        s = nFrames / r;
        rest = nFrames % r;
        m = s / 60;
        s %= 60;
        h = m / 60;
        m %= 60;
    }
    *pnHours = h;
    *pnMinutes = m;
    *pnSeconds = s;
    *pnRest = rest;
}

int BitsPerPixelOfDIBType(int nType) {
    switch (nType) {
    case 4:
    case 32:
    case 8:
        return 8;
    case 16:
    case 256:
        return 16;
    case 64:
        return 1;
    default:
        return 24;
    }
}
