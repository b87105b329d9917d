#pragma once
// Edge snapping of the lasso: a press moves to the strongest edge nearby
// and the outline from the previous point is traced along the edges.

#include <vector>

#include "platform/base/Geometry.h"
#include "platform/base/Types.h"

class CFrbDocFrames;

// Sobel strength of the centre of a 3 x 3 block of 24-bit pixels (rows top
// to bottom): per channel |Gx| + |Gy|, summed.
int GetEdgeStrength(const BYTE* pBlock);
// Bresenham's line from (x0, y0) to (x1, y1), both ends included.
void ListLinePoints(int x0, int y0, int x1, int y1, std::vector<POINT>& out);

// The frame the edges are read from: the document's frame composed with its
// layer (bMerge) or its base alone.
struct FrbEdgeSource {
    CFrbDocFrames* pDoc = nullptr;
    int nFrame = 0;
    BOOL bMerge = TRUE;
    // The strength at (x, y); FALSE when the pixels cannot be read.
    BOOL fnStrength(int x, int y, int* pnOut) const;
};

// Moves the point to the first strongest pixel of its n x n neighbourhood
// (n = width - 1 clamped to 3..5); FALSE when a read fails.
BOOL SnapToEdge(const FrbEdgeSource& src, POINT& pt, int nWidth);
// The points traced from `from` to `to` along the edges (one per second
// line point from `from` on); FALSE when a read fails.
BOOL FollowEdge(const FrbEdgeSource& src, POINT from, POINT to, int nWidth, std::vector<POINT>& out);
