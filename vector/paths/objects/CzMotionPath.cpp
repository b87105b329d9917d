/*
 * Joins a route and its timing keys into one motion, handing each job to the part concerned; the
 * stream operators must write and read the route before the keys, because the record has no tags
 * to tell them apart.
 */
#include "vector/paths/objects/CzMotionPath.h"

int CzMotionPath::fnHaveAnimation() const {
    if (m_keySeq.fnGetKeyNo() > 1)
        return 1;
    if (m_path.fnGetNodeNo() <= 1)
        return 0;
    return m_path.fnGetBoundingRect().IsRectEmpty() ? 0 : 1;
}

int CzMotionPath::fnCopyMotion(const CzMotionPath* pSrc, int nParts) {
    if (!pSrc)
        return 0;
    // The route is copied first, so a failing key copy leaves the new route in place.
    if ((nParts & MOTION_ROUTE) && !m_path.fnCopyPath(&pSrc->m_path))
        return 0;
    if ((nParts & MOTION_KEYS) && !m_keySeq.fnCopyKeySeq(&pSrc->m_keySeq))
        return 0;
    return 1;
}

void CzMotionPath::fnClearMotion(int nParts) {
    if (nParts & MOTION_KEYS)
        m_keySeq.fnDeleteAllKeys();
    if (nParts & MOTION_ROUTE)
        m_path.fnDeleteAllNodes();
}

int CzMotionPath::fnReverseMotion() {
    m_keySeq.fnReverseKeys();
    return m_path.fnReversePath();
}

CArchive& operator<<(CArchive& ar, const CzMotionPath& motion) {
    return ar << motion.m_path << motion.m_keySeq;
}

CArchive& operator>>(CArchive& ar, CzMotionPath& motion) {
    return ar >> motion.m_path >> motion.m_keySeq;
}
