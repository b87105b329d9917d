#pragma once
// Time arithmetic and image-type depths shared by the program.

// Splits a frame count into hours, minutes, seconds and frames at the
// integer rate (int)(rate + 0.999). Below 1 frame per second every part is
// 0 (there is no whole-frame second to split by).
void SplitFrameTime(int nFrames, double dRate, int* pnHours, int* pnMinutes, int* pnSeconds, int* pnRest);

// Buffer depth of an image type of the conversion library: 4 and 32 give
// 8, 8 gives 8, 16 and 256 give 16, 64 gives 1, all others 24.
int BitsPerPixelOfDIBType(int nType);
