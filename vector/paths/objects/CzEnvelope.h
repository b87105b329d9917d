#pragma once
// An editable envelope: a closed outline of 6 or 8 nodes around a
// rectangle, running clockwise from the top-left corner, that the user
// reshapes; applied to a path list it bends the list's rectangle into the
// outline (the engine's envelope transform). The side counts give how many
// nodes each side (top, right, bottom, left) has, the corners counted on
// both sides they join, so that they add up to the node count plus 4.
//
// The archive record is the outline's path record, the method, the
// reserved value, the orientation's nine doubles and the four side counts;
// text objects keep the same record as a memory block.
//
// Failures that callers handle return 0 with the reason in the suite's
// error record (module 19314; node allocation module 19313).

#include "platform/base/Export.h"
#include "platform/suite/aematrix/Matrix3.h"
#include "vector/paths/CRectd.h"
#include "vector/paths/Envelope.h"
#include "vector/paths/objects/CzPath.h"
#include "vector/paths/objects/CzPaths.h"

class KN_EXPORT CzEnvelope {
public:
    // An empty outline, method 0, reserved value 2, the identity
    // orientation and no sides.
    CzEnvelope();
    // Copies every field; the outline is copied deeply.
    CzEnvelope(const CzEnvelope& other);
    CzEnvelope& operator=(const CzEnvelope& other);
    ~CzEnvelope() = default;

    int fnNewEnvelope(const CRectd& rect, int nType) { return fnNewEnvelope8(rect, nType); }
    // The 6-node envelope (straight left and right sides) or the 8-node one
    // on the rectangle, with the identity orientation. 1, or 0 when the
    // nodes cannot be allocated.
    int fnNewEnvelope6(const CRectd& rect, int nType);
    int fnNewEnvelope8(const CRectd& rect, int nType);
    // 1, or 0 for a null source or when the outline cannot be copied.
    int fnCopyEnvelope(const CzEnvelope* pSrc);

    // Builds the four edge paths into the list and fills the record for the
    // rectangle; the record holds pointers into the list and this envelope.
    // 0 when a path or node array cannot be allocated, or for side counts
    // that do not describe the outline (error 3200).
    int fnGetEXFORM(tagEXFORM& xform, CzPaths& edges, const CRectd& rect);
    // Copies the source into the target when given, then bends the target
    // from the rectangle (the target's bounds when null) into the envelope.
    int fnApplyEnvelope(CzPaths* pTarget, const CzPaths* pSrc, const CRectd* pRect);
    // The orientation becomes orientation x matrix.
    void fnUpdateOrientation(const CMatrix3& matrix) { m_matrix = m_matrix * matrix; }

    // A new block (free it with delete[]) holding the archive record, its
    // length in *pSize; null when memory runs out (error 1001).
    BYTE* fnEnvelopeToMem(int* pSize) const;
    // Reads the envelope from such a block; bytes after the record are
    // ignored. 1; 0 for a missing block (error 3200) or when memory runs out
    // (error 1001). A damaged record raises the archive's exception.
    int fnMemToEnvelope(const BYTE* pBlock, int nSize);

    CzPath m_path;
    INT m_nType;
    INT m_nReserved;
    CMatrix3 m_matrix;
    INT m_nSideNodeNo[4];
};

KN_EXPORT CArchive& operator<<(CArchive& ar, const CzEnvelope& envelope);
// A record cut short raises the end-of-file exception; the envelope keeps
// what was read. Side counts are kept as stored and checked where they are
// used (fnGetEXFORM).
KN_EXPORT CArchive& operator>>(CArchive& ar, CzEnvelope& envelope);
