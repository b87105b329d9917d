#pragma once
// Joints, caps and the joining of straight pieces of a border.
//
// A joint fills the wedge at node J between the previous piece's outer edge
// E and the next piece's outer edge F (from E's end to F's start round J); a
// cap closes an open path at the start of its first piece (start flag 1) or
// the end of its last piece (start flag 0) from the piece's side A point to
// its side B point there. Joint kinds: 0 round, 1 bevel, 2 miter; cap kinds:
// 0 round, 1 square, 2 flat, -1 none. The pure routines write coverage only;
// the palette routines also write the palette index in palette mode 0
// (along: the index of the current position, round(position x 255)), 1
// (outward, on the given side: 0 when the outer edge is side A, 1 when side
// B) or 2 (symmetric). Shape blocks that cannot be allocated are recorded in
// the error record and the shape is skipped.

#include "platform/base/Export.h"
#include "platform/suite/z32base/Buf32.h"
#include "vector/render/stroke/StrokeRecords.h"

KN_EXPORT void FillJointPure(const tagDPOINT* pJ, const tagBORDEDGE* pE, const tagBORDEDGE* pF,
                             double dHalfWidth, int nJoint, int nMiterLimit, int bAntiAlias, int bSoftEdge,
                             double dSoftWidth, HBUF32 hMask);
KN_EXPORT void FillJointPalette(const tagDPOINT* pJ, const tagBORDEDGE* pE, const tagBORDEDGE* pF, int nSide,
                                double dPosition, double dHalfWidth, int nJoint, int nMiterLimit, int nMode,
                                int bAntiAlias, int bSoftEdge, double dSoftWidth, HBUF32 hMask, HBUF32 hIndex,
                                HBUF32 hScratch);
KN_EXPORT void FillCapPure(const tagBORDSEG* pSeg, const tagDPOINT* pA, const tagDPOINT* pB,
                           double dHalfWidth, int bStart, int nCap, int bAntiAlias, int bSoftEdge,
                           double dSoftWidth, HBUF32 hMask);
KN_EXPORT void FillCapPalette(const tagBORDSEG* pSeg, const tagDPOINT* pA, const tagDPOINT* pB,
                              double dHalfWidth, int bStart, double dPosition, int nCap, int nMode,
                              int bAntiAlias, int bSoftEdge, double dSoftWidth, HBUF32 hMask, HBUF32 hIndex,
                              HBUF32 hScratch);

// The miter point of the joint at J: the crossing of the lines through E and
// F, moved towards J to at most nMiterLimit half widths from it; for
// parallel lines the point that far ahead along E.
KN_EXPORT tagDPOINT GetMiterPoint(const tagDPOINT* pJ, const tagBORDEDGE* pE, const tagBORDEDGE* pF,
                                  double dHalfWidth, int nMiterLimit);

// The settings and targets of one stroking call, shared by the joining
// procedure, the curve routines and the closing node. The palette fields
// are used only when bPalette is set.
struct tagSTROKECALL {
    double dHalfWidth; // after the soft-edge extension
    int nCap;
    int nJoint;
    int nMiterLimit;
    int bAntiAlias;
    int bSoftEdge;
    double dSoftWidth;
    HBUF32 hMask;
    int bPalette;
    int nMode;
    HBUF32 hIndex;
    HBUF32 hScratch; // outward mode only
    double dTotalLength;
};

// A joint kept to be filled later: node, first and second edge, side and kind.
struct tagPENDINGJOINT {
    int bValid;
    tagDPOINT dptNode;
    tagBORDEDGE edgeFirst;
    tagBORDEDGE edgeSecond;
    int nSide;
    int nJoint;
};

// The record of the piece from start to end with its offset edges at the
// half width, both valid.
KN_EXPORT tagBORDSEG MakeBorderSeg(const tagDPOINT* pStart, const tagDPOINT* pEnd, double dHalfWidth);

// The six-point outline of the piece written into the body block and
// scanned: added when bAdd, else by maximum. The palette variant adds the
// piece's share of the palette to *pPosition.
KN_EXPORT void FillBorderBody(const tagSTROKECALL* pCall, const tagBORDSEG* pSeg, tagDPOINT* pBody, int bAdd,
                              double* pPosition);

// The piece's outer or inner edge (nSide 0: side A, 1: side B); an edge
// shrunk to a point is rebuilt from its end back along the piece.
KN_EXPORT tagBORDEDGE BorderSegEdge(const tagBORDSEG* pSeg, int nSide);

// The inner side of the turn from piece P to a piece ending at pFar (0 for
// side A, 1 for side B): side B when the cross product of P's centre start
// and pFar seen from P's centre end is positive, else side A (also when the
// pieces run straight on).
KN_EXPORT int BorderInnerSide(const tagBORDSEG* pPrev, const tagDPOINT* pFar);

// Trims the inner edges (nInner 0: side A, 1: side B) of two consecutive
// pieces at their crossing (ClipOffsetEdges) and marks an edge that shrank to
// a point. Returns the trim result.
KN_EXPORT int TrimBorderInner(tagBORDSEG* pPrev, tagBORDSEG* pNext, int nInner);

// Palette mode 0 only: where the inner edges of two short pieces in a sharp
// turn do not cross, a round joint between them on the inner side covers
// the gap, when P's start cross-section crosses both of N's cross-sections.
KN_EXPORT void FillInnerPatch(const tagSTROKECALL* pCall, const tagBORDSEG* pPrev, const tagBORDSEG* pNext,
                              int nInner, double dPosition);

// Fills a joint with the call's routines (pure or palette) at *pPosition.
KN_EXPORT void FillBorderJoint(const tagSTROKECALL* pCall, const tagDPOINT* pJ, const tagBORDEDGE* pE,
                               const tagBORDEDGE* pF, int nSide, double dPosition, int nJoint);

// Joins the next straight piece, from pStart to pEnd, to the previous piece
// *pPrev: the next record is built into *pNext, the inner edges of the two
// are trimmed at their crossing, the previous body is filled (added when
// *pbTrim is set), and the joint of kind nJoint fills the outer wedge, or is
// stored in *pPending when that is given. In palette mode 0 a round patch
// covers the inner side where the inner edges do not cross. *pbTrim becomes
// 1 unless the pieces turned back on themselves. Returns the trim result of
// ClipOffsetEdges.
KN_EXPORT int JoinBorderPieces(const tagSTROKECALL* pCall, tagBORDSEG* pPrev, const tagDPOINT* pStart,
                               const tagDPOINT* pEnd, int nJoint, tagDPOINT* pBody, int* pbTrim,
                               double* pPosition, tagBORDSEG* pNext, tagPENDINGJOINT* pPending);
