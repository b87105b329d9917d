#pragma once
// Dragging in the node editor: a node with its control points, one control
// point, the selected nodes together, or a point of a curved segment, each by
// an offset (dx, dy) per mouse step. Every move keeps the node types'
// promises: a symmetric node mirrors its other control, a smooth node keeps
// its controls collinear, and a smooth node beside a straight segment keeps
// its control on the line of that segment.
//
// The zpath* functions validate the path and the node or segment (code 4026
// and 0 before anything moves) and return 1 whenever the arguments are valid,
// whatever the node-level result. The znode* functions take the previous
// node (or null), the next node (or null) and the node, and return 0 without
// a record when they refuse.

#include "platform/base/Export.h"
#include "vector/paths/PathRecords.h"

// Moves the node and both its control points. Always 1.
KN_EXTERN_C int znodeAdjustNode(tagZNODE* pPrev, tagZNODE* pNext, tagZNODE* pNode, double dx, double dy);
// Moves one control point; 0 when that control is not active.
KN_EXTERN_C int znodeAdjustCtlPrev(tagZNODE* pPrev, tagZNODE* pNext, tagZNODE* pNode, double dx, double dy);
KN_EXTERN_C int znodeAdjustCtlNext(tagZNODE* pPrev, tagZNODE* pNext, tagZNODE* pNode, double dx, double dy);
// Reshapes the segment from pStart to pEnd so that its point at t moves by
// (dx, dy), by moving the start's next and the end's previous control in the
// ratio (1 - t) : t; damped within 0.1 of either end. 0 (nothing moves) for t
// outside the open interval (0, 1), or when a control would land more than
// 32000 units from its node.
KN_EXTERN_C int znodeAdjustSegment(tagZNODE* pBefore, tagZNODE* pStart, tagZNODE* pEnd, tagZNODE* pAfter,
                                   double t, double dx, double dy);

KN_EXTERN_C int zpathAdjustNode(tagZPATH* pPath, int nNode, double dx, double dy);
KN_EXTERN_C int zpathAdjustCtlPrev(tagZPATH* pPath, int nNode, double dx, double dy);
KN_EXTERN_C int zpathAdjustCtlNext(tagZPATH* pPath, int nNode, double dx, double dy);
// The segment nNode-nNextNode of the hit record at its parameter dT.
KN_EXTERN_C int zpathAdjustSegment(tagZPATH* pPath, tagHITINFO* pHit, double dx, double dy);
// Moves every node whose bSelected is nonzero; a lone selected node moves as
// by zpathAdjustNode, a run of selected nodes moves rigidly and only its end
// nodes turn their outer controls to follow a straight neighbour segment.
KN_EXTERN_C int zpathAdjustSelNodes(tagZPATH* pPath, double dx, double dy);
