#pragma once
// Refinement of paths before a non-linear transform: segments are split at
// their extrema when their control points stray outside a rectangle, and
// where they span more than a half (or a third) of it, so that mapping only
// the nodes and control points follows the transform closely. Splitting
// never changes a path's shape.
//
// Neither function validates the paths (their callers do). Spare node slots
// come from the caller's capacity callback, asked for 4 more whenever a path
// has at most one spare slot left.

#include "platform/base/Export.h"
#include "vector/paths/PathRecords.h"

// The capacity callback: nonzero when the path then has at least n spare
// node slots. It may move the path's node array.
typedef int (*PFNSETFREENODENO)(tagZPATH* pPath, int n);

// Splits every segment whose start node's next control or end node's
// previous control lies outside the rectangle's bands at the parameters
// where its tangent is vertical or horizontal. 1, or 0 when the callback
// fails (or is null).
KN_EXPORT int zpathAddNodeAtOutBound(tagZPATH** ppPaths, int nCount, tagDRECT rect,
                                     PFNSETFREENODENO pfnSetFreeNodeNo);

// Splits every segment wider than the rectangle's width / f where it crosses
// the vertical line at 1/f of its own bounds, then the same for the height;
// type 0 does nothing, type 1 uses f = 2 and type 2 f = 3. 1, or 0 for
// another type (code 3200 recorded) or when the callback fails.
KN_EXPORT int zpathAddNodeAtT(tagZPATH** ppPaths, int nCount, int nType, tagDRECT rect,
                              PFNSETFREENODENO pfnSetFreeNodeNo);
