#pragma once
// The transition masks of Paste over Frames: a grey pattern reveals the
// pasted pixels step by step; its edge is softened by a box blur at three
// levels.

#include <cstddef>

#include "platform/base/Types.h"

// The threshold of step nStep (0-based) of nSteps: with bReverse the dark
// end of the pattern shows first (255 at the last step), else the light end
// (0 at the last step).
int FrbFadeThreshold(int nSteps, int nStep, BOOL bReverse);
// 255 where the pattern is revealed at threshold nThreshold (p <= t with
// bReverse, p >= t without), 0 elsewhere.
void FrbThresholdMask(const BYTE* pPattern, size_t nCount, int nThreshold, BOOL bReverse, BYTE* pOut);

// The box blur's window at a level (1..3) for a w x h mask: its size (a
// twenty-fifth, an eighteenth or a tenth of the width, even, at least 5, 7
// or 9, at most the smaller side) and its reach r.
struct FrbBlurWindow {
    int nSize = 0;
    int nRadius = 0;
};
FrbBlurWindow FrbBoxBlurWindow(int nWidth, int nHeight, int nLevel);
// Each output pixel is the mean (rounded down) of the input pixels of
// columns x - r .. x + r - 1 and rows y - r .. y + r - 1 that lie inside the
// w x h mask. Both masks are packed w x h, one byte a pixel. Running column
// and row sums keep the cost independent of r. FALSE for a bad size or
// level, or without memory.
BOOL FrbBoxBlur(const BYTE* pSrc, BYTE* pDst, int nWidth, int nHeight, int nLevel);
