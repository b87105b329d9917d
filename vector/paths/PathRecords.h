#pragma once
// The path engine's records. Coordinates are doubles in document units with y
// growing downwards. A path is an array of cubic Bezier nodes owned by the
// caller; node i and node i + 1 bound segment i, and a closed path adds the
// closing segment from the last node back to node 0.

#include "platform/base/Types.h"
#include "platform/suite/aematrix/DPoint.h"

// left = smallest x, top = smallest y, right = largest x, bottom = largest y.
struct tagDRECT {
    double left;
    double top;
    double right;
    double bottom;
};

// A cubic Bezier: start point, first control point, second control point, end point.
struct tagDBEZIER {
    tagDPOINT dpt[4];
};

// Node types and what they keep of the two control points.
constexpr int NODE_SYMMETRIC = 1; // collinear with the node, opposite sides, equal lengths
constexpr int NODE_SMOOTH = 2;    // collinear with the node, opposite sides
constexpr int NODE_CUSP = 4;      // independent

// Bits of nHitDetail: the handles of a node that are shown and hit-tested.
constexpr int HD_NODE = 1;
constexpr int HD_CTLPREV = 2;
constexpr int HD_CTLNEXT = 4;

// Kinds of segment.
constexpr int SEGMENT_CURVE = 1;
constexpr int SEGMENT_LINE = 2;

// One node. It is also a stored record: documents keep these 72 bytes as they
// are (little-endian, IEEE doubles).
struct tagZNODE {
    tagDPOINT dptNode;    // the node point
    tagDPOINT dptCtlPrev; // control point towards the previous node
    tagDPOINT dptCtlNext; // control point towards the next node
    INT nNodeType;        // NODE_SYMMETRIC, NODE_SMOOTH or NODE_CUSP
    BOOL bCtlPrev;        // dptCtlPrev is active; when 0 it equals dptNode
    BOOL bCtlNext;        // dptCtlNext is active; when 0 it equals dptNode
    BOOL bSelected;
    INT nReserved;  // written as 0, ignored when read
    INT nHitDetail; // HD_* bits
};
static_assert(sizeof(tagZNODE) == 72, "tagZNODE is a 72-byte stored record");
static_assert(offsetof(tagZNODE, dptCtlPrev) == 16 && offsetof(tagZNODE, dptCtlNext) == 32 &&
                  offsetof(tagZNODE, nNodeType) == 48 && offsetof(tagZNODE, bCtlPrev) == 52 &&
                  offsetof(tagZNODE, bCtlNext) == 56 && offsetof(tagZNODE, bSelected) == 60 &&
                  offsetof(tagZNODE, nReserved) == 64 && offsetof(tagZNODE, nHitDetail) == 68,
              "tagZNODE layout");

// One path, in memory only. The node array holds nNodeNo nodes in use followed
// by nFreeNodeNo spare slots; the engine never grows or frees it.
struct tagZPATH {
    tagZNODE* pNode; // may be null when nNodeNo is 0
    INT nNodeNo;
    INT nFreeNodeNo;
    BOOL bClosed;
    BOOL bLayer; // layer flag of the path objects
};

// Kinds of hit.
constexpr int HIT_NONE = -1;
constexpr int HIT_SEGMENT = 0;
constexpr int HIT_NODE = 1;
constexpr int HIT_CTLNEXT = 2;
constexpr int HIT_CTLPREV = 3;

// Result of a hit test; argument of node insertion and segment dragging.
struct tagHITINFO {
    INT nHitType;     // HIT_*
    tagDPOINT dptHit; // the node point, the control point or the nearest point of the segment
    double dT;        // curve parameter of dptHit on the hit segment; 0 for node and control hits
    INT nPath;        // index of the hit path in the path array
    INT nNode;        // the hit node, or the start node of the hit segment
    INT nNextNode;    // the end node of the hit segment
};

// Message codes, severities and module numbers of the path engine's entries in
// the error record.
constexpr int ZPATH_ERR_ARGUMENT = 4026; // invalid path, node, segment or missing output
constexpr int ZPATH_ERR_COMPUTE = 3200;  // invalid argument or impossible computation
constexpr int ZPATH_ERR_MEMORY = 1001;
constexpr int ZPATH_ERR_OPEN = 4004;
constexpr int ZPATH_MODULE_EDIT = 71000; // editing, hit test, bounds, lengths, drawing support
constexpr int ZPATH_MODULE_MASK = 71001; // stroke outlines and fill masks
constexpr int ZPATH_MODULE_GLYPH = 71002;
constexpr int ZPATH_MODULE_DUMP = 71003;
constexpr int ZPATH_MODULE_SHAPE = 71004;
constexpr int ZPATH_MODULE_TRANSFORM = 71005; // matrices, transforms and envelopes
constexpr int ZPATH_MODULE_FIT = 71007;
constexpr int ZPATH_MODULE_SAMPLE = 71008;
