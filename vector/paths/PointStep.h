#pragma once
// Point steppers: walk one cubic curve, or every segment of a path, pixel by
// pixel, one integer point per call. A walk starts with the call that passes
// the curve (or the path) and goes on with null until the result is 0; the
// stepper keeps its state in the engine between calls, so there is one walk
// at a time for the whole process, and a path being walked must stay alive
// and unchanged until its walk ends. A call that hands out no new point
// returns 1 and leaves *pOut as it was.

#include "platform/base/Export.h"
#include "platform/base/Geometry.h"
#include "vector/paths/PathRecords.h"

// With the four points of a cubic: starts a walk along it (1, nothing
// written). With null: the next point of the walk, 1 while it runs and 0 at
// its end (the last point is handed out with the 0; the curve's end point is
// never handed out).
KN_EXTERN_C int DrawBezier2(const tagDPOINT* pPoints, POINT* pOut);

// With a path: starts a walk over its segments, each scaled by dScale about
// the origin (1, nothing written). With null: the next point, 1 while the
// walk runs, 0 at its end. A null pOut records code 4026 and returns 0.
KN_EXTERN_C int zpathGetNextPt(tagZPATH* pPath, double dScale, POINT* pOut);
