#pragma once
// Non-linear transforms of paths: an envelope bends the paths' bounding
// rectangle into a closed outline of four edge curves, a distortion maps it
// onto any quadrilateral by a perspective matrix. Both refine the paths
// first (Refine.h) and then map only the nodes and control points.

#include "platform/base/Export.h"
#include "platform/suite/aematrix/Matrix3.h"
#include "vector/paths/PathRecords.h"
#include "vector/paths/Refine.h"

// Mapping methods of an envelope.
constexpr int ENVELOPE_CHORD = 0;      // Coons patch, edge points by chord length
constexpr int ENVELOPE_ARC = 1;        // Coons patch, edge points by arc length
constexpr int ENVELOPE_FIRST_AXIS = 2; // along the orientation's first axis
constexpr int ENVELOPE_SECOND_AXIS = 3;
constexpr int ENVELOPE_RAYS = 4; // Coons patch of edge points found along rays

// Envelope parameters. The edges run round the outline: 0 top (top-left to
// top-right), 1 right, 2 bottom (bottom-right to bottom-left), 3 left;
// consecutive edges share their end nodes.
struct tagEXFORM {
    tagZPATH** ppEdge;     // four edge curves
    tagDRECT rcBound;      // the rectangle mapped onto the envelope
    INT nType;             // ENVELOPE_*
    INT nReserved;         // carried for the envelope object, not read
    tagAEMATRIX3* pMatrix; // orientation: row 0 the first axis, row 1 the second
    PFNSETFREENODENO pfnSetFreeNodeNo;
};

// Distortion parameters. The pointers are used as they are, also in copies
// of the record.
struct tagDSXFORM {
    tagDRECT rcBound;       // the rectangle mapped
    tagDPOINT dptCorner[4]; // its targets: top-left, top-right, bottom-left, bottom-right
    INT nReserved;          // carried for the distort object, not read
    tagAEMATRIX3* pMatrix;  // orientation of the quadrilateral; identity when null
    PFNSETFREENODENO pfnSetFreeNodeNo;
};

// Lines become curves, the paths are refined against rcBound and every
// node's three points are mapped from the rectangle onto the envelope;
// smooth and symmetric nodes come out smooth. 1, or 0 with code 3200 for an
// unknown method, missing or empty edges, or a method 2 or 3 orientation
// without usable axes (the paths are then unchanged), or when the callback
// fails (the paths keep the nodes added so far, their shape unchanged).
KN_EXTERN_C int zpathEnvelopeTransform(tagZPATH** ppPaths, int nCount, const tagEXFORM* pEnvelope);

// Refines the paths against rcBound and applies the distortion matrix. 1,
// or 0 with code 3200 and the paths unchanged when the orientation has no
// inverse or the quadrilateral is degenerate. A parallelogram (no vanishing
// point) maps the rectangle onto the box of the top-left and bottom-right
// corners in the orientation's frame.
KN_EXTERN_C int zpathDistortTransform(tagZPATH** ppPaths, int nCount, const tagDSXFORM* pDistort);
