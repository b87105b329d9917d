/*
 * Keeps the four corners of a distortion and its matrix, and applies them to paths. fnNewDistort
 * starts from a rectangle's own corners, fnApplyDistort packs the state into a record for the
 * target paths, and the archive operators save and restore it.
 */
#include "vector/paths/objects/CzDistort.h"

#include "platform/mfc/CArchive.h"
#include "vector/paths/objects/PathToolsInternal.h"

namespace {

constexpr int kModuleDistort = 19314;
constexpr int kApplyDistort = 30;

} // namespace

CzDistort::CzDistort() : m_nReserved(2) {}

// Corners are stored clockwise from the top left. m_nReserved is left as it was.
int CzDistort::fnNewDistort(const CRectd& rect) {
    m_dptCorner[0] = CPointd(rect.left, rect.top);
    m_dptCorner[1] = CPointd(rect.right, rect.top);
    m_dptCorner[2] = CPointd(rect.right, rect.bottom);
    m_dptCorner[3] = CPointd(rect.left, rect.bottom);
    m_matrix.identity();
    return 1;
}

int CzDistort::fnGetDSXFORM(tagDSXFORM& xform, const CRectd& rect) {
    xform.rcBound = rect;
    xform.dptCorner[0] = m_dptCorner[0];
    xform.dptCorner[1] = m_dptCorner[1];
    // The record wants bottom left before bottom right, so the last two corners change places.
    xform.dptCorner[2] = m_dptCorner[3];
    xform.dptCorner[3] = m_dptCorner[2];
    xform.nReserved = m_nReserved;
    // Points into this object, which must therefore outlive the record.
    xform.pMatrix = &m_matrix;
    xform.pfnSetFreeNodeNo = fncbSetFreeNodeNo;
    return 1;
}

int CzDistort::fnApplyDistort(CzPaths* pTarget, const CzPaths* pSrc, const CRectd* pRect) {
    // Inverted rectangles and single points are refused; one with zero extent on just one axis
    // passes.
    if (!pTarget || !pRect || pRect->left > pRect->right || pRect->top > pRect->bottom ||
        (pRect->left == pRect->right && pRect->top == pRect->bottom))
        return pathtools::Fail(pathtools::kErrArgument, kModuleDistort, kApplyDistort, 0);
    // Without a source, the target's present paths are distorted.
    if (pSrc && !pTarget->fnCopyPaths(pSrc))
        return 0;
    tagDSXFORM xform;
    fnGetDSXFORM(xform, *pRect);
    return pTarget->fnDistortTransform(&xform, nullptr);
}

CArchive& operator<<(CArchive& ar, const CzDistort& distort) {
    for (const CPointd& c : distort.m_dptCorner)
        ar << c.x << c.y;
    ar << static_cast<LONG>(distort.m_nReserved);
    for (double d : distort.m_matrix.m)
        ar << d;
    return ar;
}

// Must read in exactly the order operator<< writes, as the stream carries no tags or counts.
CArchive& operator>>(CArchive& ar, CzDistort& distort) {
    for (CPointd& c : distort.m_dptCorner)
        ar >> c.x >> c.y;
    ar >> distort.m_nReserved;
    for (double& d : distort.m_matrix.m)
        ar >> d;
    return ar;
}
