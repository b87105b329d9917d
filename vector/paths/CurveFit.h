#pragma once
// Paths from sampled points: the fitting of a free-hand stroke with cubic
// segments that stay within a tolerance of the samples, and a simpler
// interpolation through every point. Failures record code 3200 (module
// 71007) in the error record.

#include "platform/base/Export.h"
#include "vector/paths/PathRecords.h"

// Fits the points with cubic segments. The tolerance is (1 - sqrt(accuracy))
// * 100 document units at zoom 1, divided by the zoom (a negative zoom -k
// means 1/k); accuracy is taken within [0, 1], so 1 asks for an exact fit and
// 0 for the loosest. Consecutive duplicate points are dropped first.
//
// Without a path, returns the number of nodes the fit needs (0 on failure or
// for no points). With a path, which must be empty, fills it within its spare
// slots and returns 1, or 0 when the fit needs more slots than it has (its
// nNodeNo is then unchanged, though slots may have been written).
KN_EXTERN_C int zpathFromPoints(tagZPATH* pPath, const tagDPOINT* pPoints, int n, double dAccuracy,
                                double dZoom);

// Interpolates through every distinct point, with straight segments where the
// points are less than 1.5 units apart and a curve after each straight one.
// Without a path, returns the number of distinct points; with a path (empty,
// with room for that many nodes) fills it and returns 1. Fewer than two
// distinct points cannot make a path and give 0.
KN_EXPORT int zpathInterpolatePoints(tagZPATH* pPath, const tagDPOINT* pPoints, int n, double dTension,
                                     double dUnused);

namespace pathcore {

// Sets the node types of a generated path (fitted curves, glyph outlines):
// a node whose incoming and
// outgoing directions are parallel becomes smooth, any other node (and both
// ends of an open path) a cusp.
KN_EXPORT void AssignNodeTypes(tagZPATH* pPath);

} // namespace pathcore
