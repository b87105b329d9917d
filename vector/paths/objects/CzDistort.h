#pragma once
// An editable four-corner distortion: the corners, in order round the
// quadrilateral (top-left, top-right, bottom-right, bottom-left), onto which
// a path list's rectangle is mapped by the engine's distort transform. A
// quadrilateral with parallel opposite sides (a parallelogram) has no
// vanishing point: the rectangle then goes onto the box of the top-left and
// bottom-right corners, not onto the slanted shape.
//
// The archive record is 140 bytes: the four corners (x, y doubles), the
// reserved value (32 bits) and the orientation's nine doubles.

#include "platform/base/Export.h"
#include "platform/suite/aematrix/Matrix3.h"
#include "vector/paths/CPointd.h"
#include "vector/paths/CRectd.h"
#include "vector/paths/Envelope.h"
#include "vector/paths/objects/CzPaths.h"

class CArchive;

// The distort record's size.
constexpr int DISTORT_RECORD_SIZE = 4 * 16 + 4 + 72;
static_assert(DISTORT_RECORD_SIZE == 140, "the distort record is 140 bytes");

class KN_EXPORT CzDistort {
public:
    // Four corners at (0, 0), reserved value 2, the identity orientation.
    CzDistort();

    // The corners of the rectangle, the identity orientation; the reserved
    // value stays. 1.
    int fnNewDistort(const CRectd& rect);
    // Fills the record for the rectangle (corners in the engine's order:
    // top-left, top-right, bottom-left, bottom-right). 1.
    int fnGetDSXFORM(tagDSXFORM& xform, const CRectd& rect);
    // Copies the source into the target when given, then distorts the
    // target from the rectangle. 0 for a missing target or rectangle, or a
    // rectangle that is inverted or a single point (error 3200, module
    // 19314); else the engine's result.
    int fnApplyDistort(CzPaths* pTarget, const CzPaths* pSrc, const CRectd* pRect);
    // The orientation becomes orientation x matrix.
    void fnUpdateOrientation(const CMatrix3& matrix) { m_matrix = m_matrix * matrix; }

    CPointd m_dptCorner[4];
    INT m_nReserved;
    CMatrix3 m_matrix;
};

KN_EXPORT CArchive& operator<<(CArchive& ar, const CzDistort& distort);
// A record cut short raises the end-of-file exception; the distort keeps
// what was read.
KN_EXPORT CArchive& operator>>(CArchive& ar, CzDistort& distort);
