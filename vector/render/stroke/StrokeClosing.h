#pragma once
// The closing node of a closed palette stroke. At node 0 the palette
// position jumps from the path's end back to its start; in the along mode
// the last piece, the joint before it and the joint at node 0 are cut along
// the bisector of the closing corner, and each part takes the index of its
// own side, so that the gradient meets itself without a seam. In the other
// modes the closing node is an ordinary joint.

#include "platform/base/Export.h"
#include "platform/suite/z32base/Buf32.h"
#include "vector/render/stroke/StrokeJoints.h"
#include "vector/render/stroke/StrokeRecords.h"

// Cuts the last piece L's inner edge (k 1: side A, 2: side B) along the
// bisector of the corner between L and the first piece S at L's centre end:
// 1 when the bisector crosses L's start cross-section (the edge then runs
// from that crossing to the node), 2 when it crosses the edge itself (the
// edge's end moves there), 0 when there is no corner to cut.
KN_EXPORT int FindClosingCorner(tagBORDSEG* pLast, const tagBORDSEG* pFirst, int k, double dHalfWidth);

// The part of the joint at J (from E's end to F's start) that lies on E's
// side of the cut edge T's line, in the index of the position. Along mode only.
KN_EXPORT void FillClosingJointAlong(const tagDPOINT* pJ, const tagBORDEDGE* pE, const tagBORDEDGE* pF,
                                     const tagBORDEDGE* pT, int nSide, double dPosition, double dHalfWidth,
                                     int nJoint, int nMiterLimit, int nMode, int bAntiAlias, int bSoftEdge,
                                     double dSoftWidth, HBUF32 hMask, HBUF32 hIndex);

// The joint at J split at its middle: the half at F's start takes the index
// of the start position, the half at E's end that of the end position. Along
// mode only.
KN_EXPORT void FillClosingJointSplit(const tagDPOINT* pJ, const tagBORDEDGE* pE, const tagBORDEDGE* pF,
                                     int nSide, double dStartPosition, double dEndPosition, double dHalfWidth,
                                     int nJoint, int nMiterLimit, int nMode, int bAntiAlias, int bSoftEdge,
                                     double dSoftWidth, HBUF32 hMask, HBUF32 hIndex);

// The final steps of a closed palette path at node 0: the pending joint
// before the last piece (when one is given), the last piece's body (its
// share added to *pPosition; added coverage when *pbTrim) and the closing
// joint between the last piece L and the first piece S, split in the along
// mode between the index of dStartPosition (the path's start) and that of
// the position at the path's end.
KN_EXPORT void CloseBorderPath(const tagSTROKECALL* pCall, tagBORDSEG* pLast, tagBORDSEG* pFirst,
                               const tagPENDINGJOINT* pPending, double dStartPosition, double* pPosition,
                               int* pbTrim, tagDPOINT* pBody);
