/*
 * Implements an animation key that adds size, angle, fade and style to the base key's time and
 * position. An in-between key is blended from two neighbours by one time ratio, and copying takes
 * the same fields whole. Both let the base class do its part first, fill in their own fields and
 * then end in fnVerify, whose 1 or 0 is the result.
 */
#include "vector/objects/CzKeyParam.h"

#include "platform/mfc/CArchive.h"
#include "vector/objects/ZvxInternal.h"

IMPLEMENT_SERIAL(CzKeyParam, CzMotionKey, VERSIONABLE_SCHEMA | 0)

namespace {

// Gives null for a missing key as well as for one of another class, so one test is enough before
// the extra fields are used.
const CzKeyParam* AsKeyParam(const CzMotionKey* k) {
    return k && k->IsKindOf(RUNTIME_CLASS(CzKeyParam)) ? static_cast<const CzKeyParam*>(k) : nullptr;
}

} // namespace

CzKeyParam::CzKeyParam(double time, double len)
    : CzMotionKey(time, len), m_Size(1.0, 1.0), m_dAngle(0.0), m_nFade(0) {}

void CzKeyParam::fnInit(const CzStyle& style) {
    m_dTime = 0.0;
    m_dLen = 0.0;
    m_Size = CSized(1.0, 1.0);
    m_dAngle = 0.0;
    m_nFade = 0;
    m_Style = style;
}

void CzKeyParam::fnSetStyle(const CzStyle* pStyle, int mask) {
    if (pStyle)
        m_Style.fnSetStyle(pStyle, mask);
}

int CzKeyParam::fnFadeBetween(double r, int a, int b) {
    if (a == b)
        return a;
    // Widening b first keeps the difference out of int arithmetic, where it could overflow. From 0
    // to 25 at r 0.5 the value is 12.5, which gives 13.
    return static_cast<int>(zvx::RoundHalfAway(a + r * (static_cast<double>(b) - a)));
}

void CzKeyParam::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_dTime << m_dLen << m_Size.cx << m_Size.cy << m_dAngle << static_cast<DWORD>(m_nFade);
        ar << m_Style;
    } else {
        DWORD fade = 0;
        ar >> m_dTime >> m_dLen >> m_Size.cx >> m_Size.cy >> m_dAngle >> fade;
        m_nFade = static_cast<int>(fade);
        ar >> m_Style;
    }
}

int CzKeyParam::fnGetInBetween(double t, const CzMotionKey* a, const CzMotionKey* b) {
    // The base class records a missing key. Its result is this key's
    // fnVerify, which is only meaningful once every field is set below.
    if (!a || !b)
        return CzMotionKey::fnGetInBetween(t, a, b);
    CzMotionKey::fnGetInBetween(t, a, b);
    // Stands in for a neighbour of another class, which has no size, angle, fade or style of this
    // kind to blend.
    const CzKeyParam def;
    const CzKeyParam* ka = AsKeyParam(a);
    const CzKeyParam* kb = AsKeyParam(b);
    if (!ka)
        ka = &def;
    if (!kb)
        kb = &def;
    const double span = b->fnGetTime() - a->fnGetTime();
    // With keys at 0.2 and 0.6, t 0.35 gives 0.15 / 0.4 = 0.375. Two keys at the same time would
    // divide by zero, so the ratio is then 0 and the first key's values are taken.
    const double r = zvx::SameTime(t, a->fnGetTime()) || span == 0.0 ? 0.0 : (t - a->fnGetTime()) / span;
    m_Size.cx = ka->m_Size.cx + r * (kb->m_Size.cx - ka->m_Size.cx);
    m_Size.cy = ka->m_Size.cy + r * (kb->m_Size.cy - ka->m_Size.cy);
    m_dAngle = ka->m_dAngle + r * (kb->m_dAngle - ka->m_dAngle);
    m_nFade = fnFadeBetween(r, ka->m_nFade, kb->m_nFade);
    // A style that cannot be blended fails the call, though the other fields have already changed
    // by then.
    if (!m_Style.fnGetInBetween(r, &ka->m_Style, &kb->m_Style))
        return 0;
    return fnVerify();
}

CzMotionKey* CzKeyParam::fnCreateKey() const {
    return new CzKeyParam;
}

int CzKeyParam::fnCopyKey(const CzMotionKey* k) {
    // As above: the base class records a missing key, and its result is
    // checked once the whole key is copied.
    if (!k)
        return CzMotionKey::fnCopyKey(k);
    if (k == this)
        return fnVerify();
    CzMotionKey::fnCopyKey(k);
    if (const CzKeyParam* p = AsKeyParam(k)) {
        m_Size = p->m_Size;
        m_dAngle = p->m_dAngle;
        m_nFade = p->m_nFade;
        m_Style = p->m_Style;
    } else {
        m_Size = CSized(1.0, 1.0);
        m_dAngle = 0.0;
        m_nFade = 0;
    }
    return fnVerify();
}

int CzKeyParam::fnVerify() const {
    if (!CzMotionKey::fnVerify() || m_nFade < 0 || m_nFade > 100)
        return 0;
    // The style's check only reads it.
    return const_cast<CzStyle&>(m_Style).fnVerify() ? 1 : 0;
}
