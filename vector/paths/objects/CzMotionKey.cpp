/*
 * Holds a time and a distance, and keeps values set in code within 0..1 by sending them through
 * setters that drop others. Serialize reads straight into the fields, so fnVerify can still fail
 * after a load.
 */
#include "vector/paths/objects/CzMotionKey.h"

#include <cmath>

#include "platform/mfc/CArchive.h"
#include "vector/paths/objects/PathToolsInternal.h"

IMPLEMENT_SERIAL(CzMotionKey, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

constexpr int kModuleMotion = 19314;

enum Function {
    kGetInBetween = 1,
    kCopyKey = 2,
};

// A NaN fails both comparisons and is therefore refused too.
bool InUnit(double v) {
    return v >= 0.0 && v <= 1.0;
}

} // namespace

CzMotionKey::CzMotionKey(double t, double len) : m_dTime(0.0), m_dLen(0.0) {
    fnSetTime(t);
    fnSetLen(len);
}

void CzMotionKey::fnSetTime(double t) {
    if (InUnit(t))
        m_dTime = t;
}

void CzMotionKey::fnSetLen(double len) {
    if (InUnit(len))
        m_dLen = len;
}

void CzMotionKey::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << m_dTime << m_dLen;
    else
        ar >> m_dTime >> m_dLen;
}

int CzMotionKey::fnGetInBetween(double t, const CzMotionKey* a, const CzMotionKey* b) {
    if (!a || !b)
        return pathtools::Fail(pathtools::kErrArgument, kModuleMotion, kGetInBetween, 0);
    fnSetTime(t);
    // The fraction is 0 at a's own time, which also avoids 0 / 0 when a and b share it. Between
    // (0.2, 0.1) and (0.6, 0.5), t = 0.3 gives f = 0.25 and distance 0.2.
    const double f = std::fabs(t - a->m_dTime) <= 1e-6 ? 0.0 : (t - a->m_dTime) / (b->m_dTime - a->m_dTime);
    fnSetLen(a->m_dLen + f * (b->m_dLen - a->m_dLen));
    return fnVerify();
}

CzMotionKey* CzMotionKey::fnCreateKey() const {
    return new CzMotionKey;
}

int CzMotionKey::fnCopyKey(const CzMotionKey* k) {
    if (!k)
        return pathtools::Fail(pathtools::kErrArgument, kModuleMotion, kCopyKey, 0);
    fnSetTime(k->m_dTime);
    fnSetLen(k->m_dLen);
    return fnVerify();
}

int CzMotionKey::fnVerify() const {
    return InUnit(m_dTime) && InUnit(m_dLen) ? 1 : 0;
}
