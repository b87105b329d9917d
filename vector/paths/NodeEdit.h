#pragma once
// Structural edits of the node editor: node types (cusp, smooth, symmetric),
// segment types (line, curve), inserting a node into a segment and removing
// nodes while reshaping their neighbours.
//
// The zpath* functions validate the path and the node or segment, record
// code 4026 in the error record and return 0 before changing anything when
// an argument is wrong. The znode* functions work on node records directly
// (previous node or null, next node or null, then the node concerned), never
// record an error and return 0 when they refuse.

#include "platform/base/Export.h"
#include "vector/paths/PathRecords.h"

// The node types the node may become, as a bit set of NODE_* values: 7 all,
// 6 smooth or cusp, 4 cusp only; 0 for an unknown current type or on failure.
KN_EXTERN_C int zpathQueryConvertableNodeTypes(tagZPATH* pPath, int nNode);
// SEGMENT_CURVE or SEGMENT_LINE for the segment from nStart to nEnd, 0 when
// the pair is not a segment.
KN_EXTERN_C int zpathQuerySegmentType(tagZPATH* pPath, int nStart, int nEnd);

// Converts a node to NODE_SYMMETRIC, NODE_SMOOTH or NODE_CUSP, moving its
// control points to keep the type's promise. 1 done, 0 refused (a symmetric
// or smooth node needs both controls, an unknown type is refused).
KN_EXTERN_C int znodeChangeNodeType(tagZNODE* pPrev, tagZNODE* pNext, tagZNODE* pNode, int nType);
// The same for a node of a path; a refusal returns 0 without a record.
KN_EXTERN_C int zpathChangeNodeType(tagZPATH* pPath, int nNode, int nType);
// Converts every node whose bSelected is 1, in index order; the first refusal
// is recorded and ends the conversion with 0 (earlier nodes stay converted).
KN_EXTERN_C int zpathChangeSelNodeType(tagZPATH* pPath, int nType);

// Turns a curved segment into a line (SEGMENT_LINE) or a line into a curve
// with controls at one and two thirds (SEGMENT_CURVE); anything else is left
// as it is. Always 1.
KN_EXTERN_C int znodeChangeSegmentType(tagZNODE* pStart, tagZNODE* pEnd, int nType);
KN_EXTERN_C int zpathChangeSegmentType(tagZPATH* pPath, int nStart, int nEnd, int nType);
// Changes every segment whose end node has bSelected 1.
KN_EXTERN_C int zpathChangeSelSegmentType(tagZPATH* pPath, int nType);

// Splits the segment from pStart to pEnd at t (0 <= t <= 1) into *pNew, which
// becomes the node between them; the shape of the segment is kept. 0 when t
// lies outside [0, 1]. znodeAddNode clears the new node's bSelected and sets
// the types of all three nodes; znodeAddNodeEx keeps bSelected as the record
// held it and leaves the types of a split line as they were.
KN_EXTERN_C int znodeAddNode(tagZNODE* pStart, tagZNODE* pEnd, tagZNODE* pNew, double t);
KN_EXTERN_C int znodeAddNodeEx(tagZNODE* pStart, tagZNODE* pEnd, tagZNODE* pNew, double t);
// Inserts a node into the segment nNode-nNextNode of the hit record at its
// parameter dT, taking one spare slot. Fails without a spare slot, or when dT
// lies outside [0, 1].
KN_EXTERN_C int zpathAddNode(tagZPATH* pPath, tagHITINFO* pHit);

// Reshapes the neighbours of pNode for its removal (pNode itself is not
// changed). Always 1.
KN_EXTERN_C int znodeSubtractNode(tagZNODE* pPrev, tagZNODE* pNext, tagZNODE* pNode);
// Removes one node; its slot becomes a spare one.
KN_EXTERN_C int zpathSubtractNode(tagZPATH* pPath, int nNode);
// Removes every node whose bSelected is nonzero; the unselected nodes just
// before and after each run of selected nodes take the reshaping of the run.
KN_EXTERN_C int zpathSubtractSelNodes(tagZPATH* pPath);
