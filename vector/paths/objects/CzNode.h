#pragma once
// One node of a path object: the engine's 72-byte node record with member
// functions and no data of its own, so that a CzNode* and a tagZNODE*
// designate the same bytes and arrays of either are interchangeable.

#include "platform/base/Export.h"
#include "vector/paths/CPointd.h"
#include "vector/paths/CRectd.h"
#include "vector/paths/PathRecords.h"

class CArchive;

class KN_EXPORT CzNode : public tagZNODE {
public:
    // A cusp at (0, 0) with both control points on it, both control flags
    // 0, not selected, hit detail 9 (node handle and bit 8).
    CzNode();
    CzNode(const tagZNODE& node) : tagZNODE(node) {}
    CzNode(const CzNode& node) = default;
    CzNode& operator=(const CzNode& node) = default;
    CzNode& operator=(const tagZNODE& node) {
        static_cast<tagZNODE&>(*this) = node;
        return *this;
    }

    // Same type and control flags, node points within 1e-6 per axis, and
    // the active control points likewise. Selection, hit detail, the
    // reserved word and inactive control points are ignored.
    bool operator==(const CzNode& other) const;
    bool operator!=(const CzNode& other) const { return !(*this == other); }

    operator tagZNODE*() { return this; }
    operator const tagZNODE*() const { return this; }

    // Moves the node and both control points, whatever the flags.
    void fnMove(const CPointd& offset);
    CzNode& operator+=(const CPointd& offset) {
        fnMove(offset);
        return *this;
    }

    // Sets the HD_* bits, then clears HD_CTLPREV without an active previous
    // control point and HD_CTLNEXT without an active next one.
    void fnSetHitDetail(int nBits);
    void fnClearHitDetail(int nBits) { nHitDetail &= ~nBits; }
    int fnGetHitDetail() const { return nHitDetail; }

    // Bounding rectangle of the segment from this node to pNext; the zero
    // rectangle (with the engine's error recorded) for a null pNext.
    CRectd fnGetSegBoundingRect(const CzNode* pNext) const;
};
static_assert(sizeof(CzNode) == sizeof(tagZNODE), "a CzNode is its node record");

// The 72-byte node record, field by field, the reserved word as 0.
KN_EXPORT CArchive& operator<<(CArchive& ar, const CzNode& node);
// Exactly 72 bytes (fewer raise the archive's end-of-file exception); the
// node then is not selected, has hit detail 9 and a reserved word of 0.
KN_EXPORT CArchive& operator>>(CArchive& ar, CzNode& node);
