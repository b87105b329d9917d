#pragma once
// Curved pieces of a border. A Bezier segment is flattened by halving it
// until its pieces are flat (or 20 halvings deep) and each piece's chord is
// stroked as a straight piece: the first chord joins the piece before the
// curve with the style's joint (or, at the start of a path, becomes the
// path's first record and receives the start cap), later chords join each
// other with round joints, since they meet inside the curve. The last
// chord's record is handed back unfilled: its body is filled at the next
// join or at the path's end. Chords shorter than 1e-8 have no direction and
// are skipped.

#include "platform/base/Export.h"
#include "platform/suite/z32base/Buf32.h"
#include "vector/render/stroke/StrokeJoints.h"
#include "vector/render/stroke/StrokeRecords.h"

// Depth limit of the flattening: no piece is halved more often.
constexpr int STROKE_CURVE_MAX_DEPTH = 20;

// 1 when the cubic must be split: a control point lies more than half a
// pixel, or more than 5% of the chord's length, off the chord's line; for a
// chord without length, when a control point lies away from its start.
KN_EXPORT int IsBezierBent(const tagDPOINT pBezier[4]);

// De Casteljau split at t: P keeps the part from 0 to t, Q receives the part
// from t to 1.
KN_EXPORT void SplitBezier(tagDPOINT P[4], tagDPOINT Q[4], double t);

// Strokes the curve for a single-colour line. bFirst: the curve is the first
// piece of its path (*pPrev receives the first chord's record, and a start
// cap of kind nCap, -1 for none, is filled); otherwise its first chord is
// joined to *pPrev with nJoint. *pOut receives the last chord's record.
// Returns 1 when a chord was stroked, 0 when none was (every chord too short,
// or the body block could not be allocated, which is recorded).
KN_EXPORT int StrokeCurvePure(const tagDPOINT pBezier[4], int bFirst, int nCap, tagBORDSEG* pPrev,
                              tagBORDSEG* pOut, double dHalfWidth, int nJoint, int nMiterLimit,
                              int bAntiAlias, int bSoftEdge, double dSoftWidth, HBUF32 hMask, int* pbTrim);

// The same for a palette line, carrying the palette position: returns the
// position after the curve (the position passed in when nothing could be
// stroked). *pbStroked (optional) tells whether a chord was stroked.
KN_EXPORT double StrokeCurvePalette(const tagDPOINT pBezier[4], double dPosition, double dTotalLength,
                                    int bFirst, int nCap, tagBORDSEG* pPrev, tagBORDSEG* pOut,
                                    double dHalfWidth, int nJoint, int nMiterLimit, int nMode, int bAntiAlias,
                                    int bSoftEdge, double dSoftWidth, HBUF32 hMask, HBUF32 hIndex,
                                    HBUF32 hScratch, int* pbTrim, int* pbStroked);

// The closing segment of a closed palette stroke: as StrokeCurvePalette for
// a curve that is not first, but every joint is filled only after the next
// chord has been joined, and the joint still pending after the last chord is
// handed back in *pPending for the closing node to fill.
KN_EXPORT double StrokeClosingCurvePalette(const tagDPOINT pBezier[4], double dPosition, double dTotalLength,
                                           tagBORDSEG* pPrev, tagBORDSEG* pOut, tagPENDINGJOINT* pPending,
                                           double dHalfWidth, int nJoint, int nMiterLimit, int nMode,
                                           int bAntiAlias, int bSoftEdge, double dSoftWidth, HBUF32 hMask,
                                           HBUF32 hIndex, HBUF32 hScratch, int* pbTrim, int* pbStroked);

// The curve routines over the settings of one stroking call; *pPosition
// carries the palette position, and with pPending every joint waits for the
// next chord as in StrokeClosingCurvePalette. Returns the number of chords
// stroked.
KN_EXPORT int StrokeBorderCurve(const tagSTROKECALL* pCall, const tagDPOINT pBezier[4], int bFirst, int nCap,
                                tagBORDSEG* pPrev, tagBORDSEG* pOut, int* pbTrim, double* pPosition,
                                tagPENDINGJOINT* pPending);
