/*
 * Moves a drawable object through time by working from a saved copy of its time-0 paths. fnGoTo
 * checks the time and guards GoTo, which saves the paths on leaving 0, asks the motion for the key
 * values and then shifts the paths or rebuilds them. Deleting or moving a key, clearing the motion
 * and storing the document record all go to time 0 first, do their work there and return to the
 * earlier time. m_dCurTime tells whether the time-0 geometry lies in the graphic object or in
 * m_StartPaths, so the three must change together.
 */
#include "vector/objects/CvxObj.h"

#include <new>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/ZvxInternal.h"

IMPLEMENT_SERIAL(CvxObj, CzGroupLink, VERSIONABLE_SCHEMA | 0)

namespace {

// Function numbers that go into the error record through ObjFail. Callers may look for these
// values, so they must not be renumbered.
enum Function {
    kCreateObj = 0,
    kGoTo = 1,
    kGetKey = 2,
    kAddKey = 3,
    kApplyKey = 4,
};

int ObjFail(int nCode, int nFunction, int nPlace) {
    return zvx::FailObject(nCode, nFunction, nPlace);
}

// Sizes are compared with the tolerance used for times, so 1.0 and 1.0000005 count as equal.
bool SameSize(const CSized& a, const CSized& b) {
    return zvx::SameTime(a.cx, b.cx) && zvx::SameTime(a.cy, b.cy);
}

// A rectangle grown by d on every side; an empty one stays as it is.
CRectd Grown(const CRectd& rc, double d) {
    // An empty rectangle at a point would grow by 1.0 into a 2 x 2 area and look like something to
    // paint.
    if (rc.IsRectEmpty())
        return rc;
    return CRectd(rc.left - d, rc.top - d, rc.right + d, rc.bottom + d);
}

// The offset along one axis that brings the minimum edge, the centre or the
// maximum edge of [lo, lo + size] onto target; 0 for any other scheme.
double AlignOffset(double target, double lo, double hi, double size, int scheme) {
    // For lo = 10, hi = 30, size = 20 and target = 100 the offsets are 90 for the minimum edge, 80
    // for the centre and 70 for the maximum edge.
    switch (scheme) {
    case ALIGN_MIN:
        return target - lo;
    case ALIGN_CENTER:
        return target - (lo + size / 2.0);
    case ALIGN_MAX:
        return target - hi;
    default:
        return 0.0;
    }
}

// The members of the tree of a grouped object, as objects.
template <class Visit> void ForEachMember(CzGroupLink* node, Visit&& visit) {
    for (CzGroupLink* m = node->fnGetFirstGroupObj(); m; m = m->fnGetNextGroupObj())
        if (m->IsKindOf(RUNTIME_CLASS(CvxObj)))
            visit(static_cast<CvxObj*>(m));
}

// The keys read for a motion are object keys: the sequence reads no other
// class, and a null key the archive may hand out instead is refused too.
void CheckReadKeys(CArchive& ar, const CzMotionPath& motion) {
    const CzMotionKeySeq* keys = motion.fnGetKeySeq();
    for (int i = 0; i < keys->fnGetKeyNo(); ++i)
        if (!keys->GetAt(i))
            AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
}

} // namespace

CvxObj::CvxObj(double time) : m_dCurTime(time), m_bHidden(FALSE), m_bSelected(FALSE), m_nOrderNo(0) {
    // Keys of an object are object keys; an archive naming any other key
    // class is refused while it is read.
    m_Motion.fnGetKeySeq()->fnSetKeyClass(RUNTIME_CLASS(CzKeyParam));
    m_Reserved.fnGetKeySeq()->fnSetKeyClass(RUNTIME_CLASS(CzKeyParam));
}

CvxObj::~CvxObj() {
    fnDeleteAllParentLinks();
}

CvxObj* CvxObj::fnCreateObj(int nType) {
    if (nType != OBJ_SHAPE && nType != OBJ_TEXT)
        return nullptr;
    // In MFC a failed new throws a CMemoryException instead of giving null; it ends here as a
    // recorded error and a null result. Other exceptions pass to the caller.
    try {
        if (nType == OBJ_TEXT)
            return new CObjText;
        return new CvxObj(0.0);
    } catch (CMemoryException* e) {
        e->Delete();
        ObjFail(zvx::kErrMemory, kCreateObj, 0);
        return nullptr;
    }
}

int CvxObj::fnGetObjType() const {
    return OBJ_SHAPE;
}

CzGraphics* CvxObj::fnGetGraphics() {
    return &m_Graphics;
}

CRectd CvxObj::fnGetObjRect() {
    return fnGetGraphics()->fnGetBoundingRect();
}

CPointd CvxObj::fnGetObjPos() {
    const CRectd rc = fnGetObjRect();
    return CPointd(rc.left, rc.top);
}

void CvxObj::fnMove(const CPointd& offset) {
    // The graphic object shifts a valid paint rectangle with its paths.
    fnGetGraphics()->fnMove(offset);
}

CzMotionPath* CvxObj::fnGetMotionPath() {
    fnAddPermKey();
    return &m_Motion;
}

CzMotionKeySeq* CvxObj::fnGetKeySeq() {
    fnAddPermKey();
    return m_Motion.fnGetKeySeq();
}

void CvxObj::fnSelect(BOOL bToggle) {
    m_bSelected = bToggle ? !m_bSelected : TRUE;
}

void CvxObj::fnDeselect() {
    m_bSelected = FALSE;
    CzGraphics* g = fnGetGraphics();
    for (int i = 0; i < g->fnGetPathNo(); ++i)
        g->fnGetPath(i)->fnDeselectAllNodes();
}

CzKeyParam* CvxObj::KeyAt(int i) {
    CzMotionKey* k = m_Motion.fnGetKey(i);
    // The class is checked before the cast. A key of another class raises the memory exception,
    // which fnNormalizeKeySeq swallows but fnGetStyle, fnSetStyle and fnReverseMotion let through.
    if (!k->IsKindOf(RUNTIME_CLASS(CzKeyParam)))
        AfxThrowMemoryException();
    return static_cast<CzKeyParam*>(k);
}

// ------------------------------------------------------------------- time

int CvxObj::fnGoTo(double t, BOOL bUpdateRaster) {
    // The range is tested in negated form so that a NaN, for which both comparisons are false, is
    // refused as well.
    if (!(t >= 0.0 && t <= 1.0))
        return ObjFail(zvx::kErrArgument, kGoTo, 0);
    // A step within the tolerance does nothing: from 0.5, a request for 0.5000004 leaves
    // m_dCurTime at 0.5 and the raster untouched, whatever bUpdateRaster says.
    if (zvx::SameTime(t, m_dCurTime))
        return TRUE;
    try {
        return GoTo(t, bUpdateRaster);
    } catch (CException* e) {
        e->Delete();
        return ObjFail(zvx::kErrException, kGoTo, 1);
    }
}

int CvxObj::GoTo(double t, BOOL bUpdateRaster) {
    CzGraphics* g = fnGetGraphics();
    g->fnInvalidateRasterPaintRect();
    const bool fromZero = zvx::IsTimeZero(m_dCurTime);
    // Only at time 0 does the graphic object hold the unscaled, unrotated and unshifted paths, so
    // they are saved now, before the steps below change them. Later rebuilds start from this copy.
    if (fromZero) {
        fnNormalizeKeySeq();
        if (!m_StartPaths.fnCopyPaths(g))
            return FALSE;
    }
    if (fnHaveAnimation()) {
        CzKeyParam key1, key0;
        // key1 holds the values at the target time and key0 those at the current time; comparing
        // them decides between a shift and a full rebuild.
        if (!fnGetKey(t, &key1) || !fnGetKey(m_dCurTime, &key0))
            return FALSE;
        if (key1.fnGetAngle() == key0.fnGetAngle() && SameSize(key1.fnGetSize(), key0.fnGetSize())) {
            // Only translated: the raster stays valid. Back at time 0 the
            // saved geometry is taken as it is, so that a round trip through
            // other times leaves the time-0 paths exactly as they were.
            if (zvx::IsTimeZero(t)) {
                if (!g->fnCopyPaths(&m_StartPaths))
                    return FALSE;
            } else if (key1.fnGetLen() != key0.fnGetLen()) {
                // The shift is taken from the current time, not from 0, because the paths already
                // carry the offset up to there. The qualified call runs the CzPaths version, which
                // moves the paths alone; the paint rectangle was invalidated at the start.
                g->CzPaths::fnMove(RouteOffset(t, m_dCurTime));
            }
        } else {
            // A new scale or angle makes the raster out of date. Serialize passes FALSE on both of
            // its trips, since it ends at the time it began with.
            if (bUpdateRaster)
                g->fnClearRaster();
            if (t > 1e-6) {
                // Coming from time 0 the graphic object still holds the paths just saved; from any
                // other time they carry an older transform and must be replaced first, or the new
                // key would be applied on top of it.
                if (!fromZero && !g->fnCopyPaths(&m_StartPaths))
                    return FALSE;
                // Scale and rotation come before the route offset because their centre is that of
                // the time-0 bounds. Bounds 0..20 at size 2 about 10 become -10..30, and an offset
                // of 5 gives -5..35; shifting first would give 0..40.
                if (!fnApplyKey(&key1))
                    return FALSE;
                g->CzPaths::fnMove(RouteOffset(t, 0.0));
            } else if (!g->fnCopyPaths(&m_StartPaths)) {
                return FALSE;
            }
        }
        if (bUpdateRaster)
            g->fnSetStyle(key1.fnGetStyle(), STYLE_ALL);
        else
            g->m_Style = *key1.fnGetStyle();
    }
    // This must follow the copies above, which still read the start paths.
    if (zvx::IsTimeZero(t))
        m_StartPaths.fnDeleteAll();
    // The time is set last because the steps above need the old value: RouteOffset measures from
    // it, and fnApplyKey finds the time-0 bounds by it through StartRect.
    m_dCurTime = t;
    return TRUE;
}

int CvxObj::fnGoTo(int n, int N) {
    // With N = 101, n = 25 gives 0.25. A single frame with n = 0 takes the first branch and never
    // divides by N - 1 = 0.
    return fnGoTo(n <= 0 ? 0.0 : static_cast<double>(n) / (N - 1), TRUE);
}

BOOL CvxObj::fnHaveKey(double t) const {
    return zvx::IsTimeZero(t) || m_Motion.fnHaveKey(t);
}

int CvxObj::fnGetKey(double t, CzKeyParam* pOut) {
    if (!pOut)
        return ObjFail(zvx::kErrArgument, kGetKey, 0);
    if (m_Motion.fnGetKeyNo() > 0)
        return m_Motion.fnGetKey(t, pOut);
    pOut->fnInit(*fnGetGraphics()->fnGetStyle());
    // A time outside 0..1 keeps the time and len that fnInit gave; inside, both take t, so 0.25
    // yields time 0.25 and len 0.25.
    if (t >= 0.0 && t <= 1.0) {
        pOut->fnSetTime(t);
        pOut->fnSetLen(t);
    }
    return TRUE;
}

int CvxObj::fnAddPermKey() {
    // Only the first key is looked at, as that is where a key at time 0 lies.
    if (m_Motion.fnGetKeyNo() > 0 && zvx::IsTimeZero(m_Motion.fnGetKey(0)->fnGetTime()))
        return TRUE;
    // FALSE is needed here: with TRUE, fnAddKey would call back into this method without end.
    return fnAddKey(0.0, FALSE);
}

int CvxObj::fnAddKey(double t, BOOL bAddPermanent) {
    CzKeyParam* key = nullptr;
    try {
        key = new CzKeyParam;
    } catch (CMemoryException* e) {
        e->Delete();
        return ObjFail(zvx::kErrMemory, kAddKey, 0);
    }
    // The permanent key goes in before the values at t are read, so that fnGetKey works on a
    // sequence that already starts at time 0.
    if (bAddPermanent)
        fnAddPermKey();
    // The new key takes the values the motion already has at t. Once fnAddKey succeeds the motion
    // owns it; until then it belongs to this method, which deletes it on failure.
    if (fnGetKey(t, key) && m_Motion.fnAddKey(key))
        return TRUE;
    delete key;
    return FALSE;
}

void CvxObj::fnNormalizeKeySeq() {
    // An object without keys stays without them; the permanent key is added only where other keys
    // exist.
    if (m_Motion.fnGetKeyNo() == 0)
        return;
    try {
        fnAddPermKey();
        CzKeyParam* first = KeyAt(0);
        // Sizes and angles of the keys are relative to the time-0 geometry, so the key at time 0
        // has to be neutral.
        first->fnSetSize(CSized(1.0, 1.0));
        first->fnSetAngle(0.0);
    } catch (CException* e) {
        e->Delete();
    }
}

int CvxObj::fnDeleteKey(double t) {
    // A time without a key counts as already done and gives 1, whereas fnMoveKey reports it as a
    // failure.
    if (m_Motion.fnGetKeyOrder(t) < 0)
        return TRUE;
    // The key is removed at time 0, where the geometry does not depend on it; the return trip then
    // evaluates the remaining keys.
    const double back = m_dCurTime;
    if (!fnGoTo(0.0, TRUE))
        return FALSE;
    // Going to time 0 may have added the permanent key in front.
    m_Motion.fnDeleteKey(m_Motion.fnGetKeyOrder(t));
    // When back lies away from 0, leaving 0 runs fnNormalizeKeySeq, which puts a permanent key
    // back if the deleted one lay at 0 and others remain.
    return fnGoTo(back, TRUE);
}

int CvxObj::fnMoveKey(double from, double to) {
    fnAddPermKey();
    if (m_Motion.fnGetKeyOrder(from) < 0)
        return FALSE;
    const double back = m_dCurTime;
    if (!fnGoTo(0.0, TRUE))
        return FALSE;
    // The order is looked up again because the trip to time 0 can change the sequence.
    const int i = m_Motion.fnGetKeyOrder(from);
    if (i < 0 || !m_Motion.fnMoveKey(i, to))
        return FALSE;
    return fnGoTo(back, TRUE);
}

int CvxObj::fnApplyKey(CzKeyParam* pKey) {
    if (!pKey)
        return ObjFail(zvx::kErrArgument, kApplyKey, 0);
    // Members of a group share the centre of the whole group's bounds, so members with equal keys
    // turn and scale as one body.
    const CPointd c = zvx::CenterOf(fnGetStartGroupRect());
    CzGraphics* g = fnGetGraphics();
    const CSized size = pKey->fnGetSize();
    // A neutral size or angle skips its operation, which leaves the coordinates exactly as they
    // were.
    if ((size.cx != 1.0 || size.cy != 1.0) && !g->fnResize(size, c, nullptr))
        return FALSE;
    if (pKey->fnGetAngle() != 0.0) {
        // Rotation follows scaling, so the size acts along the object's unrotated axes. With size
        // 2 x 1 and a quarter turn, a point 10 to the right of the centre ends 20 away from it;
        // the other order would leave it at 10.
        const tagRTXFORM rt{{c.x, c.y}, pKey->fnGetAngle()};
        if (!g->fnRotate(&rt, nullptr))
            return FALSE;
    }
    return TRUE;
}

const CzStyle* CvxObj::fnGetStyle(double t) {
    // At the current time the graphic object already has the style, as GoTo takes it over from the
    // keys.
    if (fnHaveAnimation() && !zvx::SameTime(t, m_dCurTime)) {
        const int i = m_Motion.fnGetKeyOrder(t);
        if (i >= 0)
            return KeyAt(i)->fnGetStyle();
        // The scratch key is made on first use and then reused; it is a member because the
        // returned pointer must outlive this call.
        if (!m_pStyleKey)
            m_pStyleKey.reset(new CzKeyParam);
        if (fnGetKey(t, m_pStyleKey.get()))
            return m_pStyleKey->fnGetStyle();
    }
    return fnGetGraphics()->fnGetStyle();
}

int CvxObj::fnSetStyle(double t, const CzStyle* pStyle, int mask) {
    int changed = FALSE;
    const int i = m_Motion.fnGetKeyOrder(t);
    if (i >= 0) {
        KeyAt(i)->fnSetStyle(pStyle, mask);
        changed = TRUE;
    }
    // If the object is animated and no key lies at t, the change lasts only until the next move in
    // time, when GoTo loads the style of the keys again.
    if (zvx::SameTime(t, m_dCurTime) && pStyle) {
        fnGetGraphics()->fnSetStyle(pStyle, mask);
        changed = TRUE;
    }
    return changed;
}

int CvxObj::fnGetFadeValue(double t) const {
    int before = -1, after = -1;
    m_Motion.fnGetKeySeq()->fnGetKeys(t, &before, &after);
    auto fade = [&](int i) {
        const CzMotionKey* k = m_Motion.fnGetKey(i);
        return k->IsKindOf(RUNTIME_CLASS(CzKeyParam)) ? static_cast<const CzKeyParam*>(k)->fnGetFade() : 0;
    };
    if (before < 0 && after < 0)
        return 0;
    // Beyond the first or last key there is only one neighbour, and its fade holds unchanged.
    if (before < 0 || after < 0 || before == after)
        return fade(before < 0 ? after : before);
    const double ta = m_Motion.fnGetKey(before)->fnGetTime();
    const double tb = m_Motion.fnGetKey(after)->fnGetTime();
    // Keys at 0.2 and 0.6 give r = 0.25 at t = 0.3. Two keys at the same time would make the
    // divisor 0, so r is 0 for them.
    const double r = zvx::SameTime(t, ta) || tb == ta ? 0.0 : (t - ta) / (tb - ta);
    return CzKeyParam::fnFadeBetween(r, fade(before), fade(after));
}

int CvxObj::CopyKeys(const CzMotionKeySeq* pSrc) {
    CzMotionKeySeq* seq = m_Motion.fnGetKeySeq();
    if (!pSrc) {
        seq->fnDeleteAllKeys();
        return TRUE;
    }
    // This test must come before the deletion below, which would otherwise destroy the keys about
    // to be read.
    if (pSrc == seq)
        return TRUE;
    // A single key of another class sends the whole sequence through the conversion.
    bool allObjectKeys = true;
    for (int i = 0; i < pSrc->fnGetKeyNo(); ++i)
        allObjectKeys = allObjectKeys && pSrc->fnGetKey(i)->IsKindOf(RUNTIME_CLASS(CzKeyParam));
    if (allObjectKeys)
        return seq->fnCopyKeySeq(pSrc);
    // Keys of the motion classes only time the route: they become object
    // keys with the current style.
    seq->fnDeleteAllKeys();
    for (int i = 0; i < pSrc->fnGetKeyNo(); ++i) {
        auto* k = new CzKeyParam;
        // fnInit supplies the style and neutral values first, and fnCopyKey then lays the source
        // key's own data over them.
        k->fnInit(*fnGetGraphics()->fnGetStyle());
        k->fnCopyKey(pSrc->fnGetKey(i));
        try {
            // The sequence owns the key only after Add returns; if Add throws, the key is freed
            // here and the exception passes on.
            seq->Add(k);
        } catch (...) {
            delete k;
            throw;
        }
    }
    return TRUE;
}

int CvxObj::fnCopyMotion(const CzMotionPath* pSrc, int nParts, BOOL bKeepPosition) {
    CzKeyParam k0;
    if (!fnGetKey(m_dCurTime, &k0))
        return FALSE;
    // The old key values and route offset are kept from before the change, because the present
    // geometry was built with them.
    const CPointd o0 = RouteOffset(m_dCurTime, 0.0);
    const bool atZero = zvx::IsTimeZero(m_dCurTime);
    CzGraphics* g = fnGetGraphics();
    if (nParts & MOTION_ROUTE) {
        if (pSrc) {
            if (!m_Motion.fnGetPath()->fnCopyPath(pSrc->fnGetPath()))
                return FALSE;
        } else {
            m_Motion.fnGetPath()->fnDeleteAllNodes();
        }
    }
    if (nParts & MOTION_KEYS) {
        if (!CopyKeys(pSrc ? pSrc->fnGetKeySeq() : nullptr))
            return FALSE;
        CzKeyParam k1;
        if (!fnGetKey(m_dCurTime, &k1))
            return FALSE;
        const CPointd o1 = RouteOffset(m_dCurTime, 0.0);
        if (!atZero) {
            // With equal scale and rotation only the route part differs: an old offset of (30, 0)
            // and a new one of (50, 10) move the object by (20, 10). Otherwise the paths are
            // rebuilt from the start paths and moved by the full new offset.
            if (k1.fnGetAngle() == k0.fnGetAngle() && SameSize(k1.fnGetSize(), k0.fnGetSize())) {
                fnMove(o1 - o0);
            } else {
                g->fnClearRaster();
                if (!g->fnCopyPaths(&m_StartPaths) || !fnApplyKey(&k1))
                    return FALSE;
                fnMove(o1);
            }
        }
        g->fnSetStyle(k1.fnGetStyle(), STYLE_ALL);
    } else if ((nParts & MOTION_ROUTE) && !bKeepPosition && !atZero) {
        // With only the route replaced, scale and rotation still hold and the difference of the
        // offsets is enough. bKeepPosition is read only in this case, not when keys are copied.
        g->fnMove(RouteOffset(m_dCurTime, 0.0) - o0);
    }
    return TRUE;
}

int CvxObj::fnClearMotion(int nParts) {
    const double back = m_dCurTime;
    if (!fnGoTo(0.0, TRUE))
        return FALSE;
    // The mask lets only the route and key bits through. Clearing happens at time 0, and the
    // return evaluates whatever motion is left.
    m_Motion.fnClearMotion(nParts & (MOTION_ROUTE | MOTION_KEYS));
    return fnGoTo(back, TRUE);
}

int CvxObj::fnReverseMotion() {
    // The time is set directly because fnGoTo would bring back the old time-0 paths, while the
    // geometry as it stands has to become the new start.
    m_dCurTime = 0.0;
    m_StartPaths.fnDeleteAll();
    fnAddPermKey();
    m_Motion.fnReverseKeys();
    CzPath* route = m_Motion.fnGetPath();
    if (!route->fnReversePath())
        return FALSE;
    if (m_Motion.fnGetKeyNo() == 0)
        return TRUE;
    // The first key of the reversed sequence need not lie at time 0, so a permanent key is ensured
    // again before KeyAt(0) is taken as the start.
    fnAddPermKey();
    CzKeyParam* k = KeyAt(0);
    // The first key gets len 0 below, so the geometry moves from its point on the route to the
    // route's start: from (80, 0) to (100, 0) is a shift of (20, 0).
    fnMove(route->fnGetPoint(0.0) - route->fnGetPoint(k->fnGetLen()));
    k->fnSetLen(0.0);
    const CSized s = k->fnGetSize();
    const double a = k->fnGetAngle();
    if (s.cx == 1.0 && s.cy == 1.0 && a == 0.0)
        return TRUE;
    // All keys are made relative to the first, whose values were copied beforehand because the
    // loop resets that key too. Sizes 2 and 1 with angles 30 and 0 become sizes 1 and 0.5 with
    // angles 0 and -30.
    for (int i = 0; i < m_Motion.fnGetKeyNo(); ++i) {
        CzKeyParam* ki = KeyAt(i);
        const CSized si = ki->fnGetSize();
        ki->fnSetSize(CSized(si.cx / s.cx, si.cy / s.cy));
        ki->fnSetAngle(ki->fnGetAngle() - a);
    }
    return TRUE;
}

// --------------------------------------------------------------- geometry

CRectd CvxObj::StartRect() {
    // fnGetGraphics is used rather than m_Graphics, since a derived class may supply a graphic
    // object of its own.
    return zvx::IsTimeZero(m_dCurTime) ? fnGetGraphics()->fnGetBoundingRect()
                                       : m_StartPaths.fnGetBoundingRect();
}

CRectd CvxObj::fnGetStartGroupRect() {
    if (!fnIsGroupObj())
        return StartRect();
    CRectd rc;
    // Each member chooses its source by its own current time, so members at different times still
    // give a common time-0 rectangle.
    ForEachMember(this, [&](CvxObj* m) { rc.UnionRect(m->StartRect()); });
    return rc;
}

CPointd CvxObj::fnMoveTo(const CPointd& pt, AlignScheme alignX, AlignScheme alignY) {
    const CRectd rc = fnGetStartGroupRect();
    const CPointd d(AlignOffset(pt.x, rc.left, rc.right, rc.Width(), alignX),
                    AlignOffset(pt.y, rc.top, rc.bottom, rc.Height(), alignY));
    // One offset, worked out before anything moves, serves all members and so keeps their spacing.
    if (fnIsGroupObj())
        ForEachMember(this, [&](CvxObj* m) { m->fnMove(d); });
    else
        fnMove(d);
    return d;
}

CRectd CvxObj::fnGetObjPaintRect(BOOL bGeometric) {
    const CRectd rc = bGeometric ? fnGetObjRect() : fnGetGraphics()->fnGetRasterPaintRect(1, 1.0);
    return Grown(rc, 1.0);
}

CRectd CvxObj::fnGetObjMaxPaintRect() {
    return fnGetObjPaintRect(TRUE) | fnGetObjPaintRect(FALSE);
}

int CvxObj::fnHitTest(int nSubject, const CPointd& pt, int nZoom, tagHITINFO* pHit) {
    if (m_bHidden)
        return FALSE;
    const double z = nZoom;
    switch (nSubject) {
    case HIT_PATHS: {
        CzGraphics* g = fnGetGraphics();
        // Control points and nodes are tried before the outline, which runs through the nodes and
        // would otherwise take their hits.
        return g->fnHitTestCtl(pHit, pt, z) || g->fnHitTestNode(pHit, pt, z) ||
               g->fnHitTestOutline(pHit, pt, z, 2.5);
    }
    case HIT_RASTER:
        return fnGetGraphics()->fnHitTestRaster(pHit, pt, nZoom, 2.5);
    case HIT_ROUTE: {
        CzPath* route = m_Motion.fnGetPath();
        return route->fnHitTestCtl(pHit, pt, z) || route->fnHitTestNode(pHit, pt, z) ||
               route->fnHitTestOutline(pHit, pt, z, 2.5);
    }
    default:
        return FALSE;
    }
}

int CvxObj::fnMergeRaster(tagOUTLINEMEM* pTarget) {
    // The || reduces the renderer's result to 0 or 1. The fade is the one at the current time.
    return m_bHidden || fnGetGraphics()->fnMergeRaster(pTarget, fnGetFadeValue());
}

int CvxObj::fnMergeRaster(tagOUTLINEMEM2* pTarget) {
    return m_bHidden || fnGetGraphics()->fnMergeRaster(pTarget, fnGetFadeValue());
}

int CvxObj::fnMergeRasterSP(tagOUTLINEMEM* pTarget, int n) {
    return m_bHidden || fnGetGraphics()->fnMergeRasterSP(pTarget, fnGetFadeValue(), n);
}

int CvxObj::fnMergeRasterSP(tagOUTLINEMEM2* pTarget, int n) {
    return m_bHidden || fnGetGraphics()->fnMergeRasterSP(pTarget, fnGetFadeValue(), n);
}

int CvxObj::fnGetOutlineCount(tagOUTLINEMEM* pTarget, int nMode) {
    // The return value is only 0 or 1, so a count can reach the caller only through pTarget.
    return m_bHidden || fnGetGraphics()->fnGetOutlineCount(pTarget, nMode, 1);
}

int CvxObj::fnGetOutlineImage(tagOUTLINEMEM* pTarget, BYTE byGrey) {
    return m_bHidden || fnGetGraphics()->fnGetOutlineImage(pTarget, byGrey, 1);
}

int CvxObj::fnGetOutlineCount(tagOUTLINEMEM* pTarget, int nPath, int nFirst, int nStop, int bAdd) {
    if (m_bHidden)
        return TRUE;
    return fnGetGraphics()->fnGetPath(nPath)->fnGetOutlineCount2(pTarget, nFirst, nStop, bAdd, 1);
}

int CvxObj::fnGetOutlineImage(tagOUTLINEMEM* pTarget, int nPath, int nFirst, int nStop, BYTE byGrey) {
    if (m_bHidden)
        return TRUE;
    return fnGetGraphics()->fnGetPath(nPath)->fnGetOutlineImage2(pTarget, nFirst, nStop, byGrey, 1);
}

// ------------------------------------------------------------------- copy

int CvxObj::fnCopyObj(CvxObj* pSrc) {
    if (!pSrc)
        AfxThrowMemoryException();
    if (pSrc == this)
        return TRUE;
    // The time is copied together with the current and start paths, as each has meaning only with
    // the others. The copy comes out visible and unselected; the reserved motion, group links and
    // order number are not taken over.
    m_dCurTime = pSrc->m_dCurTime;
    m_bSelected = FALSE;
    m_bHidden = FALSE;
    return fnGetGraphics()->fnCopyGraphics(pSrc->fnGetGraphics()) &&
           m_Motion.fnGetPath()->fnCopyPath(pSrc->m_Motion.fnGetPath()) &&
           CopyKeys(pSrc->m_Motion.fnGetKeySeq()) && m_StartPaths.fnCopyPaths(&pSrc->m_StartPaths);
}

// ---------------------------------------------------------------- records

tagGROUPRECORD CvxObj::fnGetGroupRecord() {
    // A tree member that is not a CvxObj has no order number and is reported as 0.
    return CzGroupLink::fnGetGroupRecord([](CzGroupLink* m) {
        return m->IsKindOf(RUNTIME_CLASS(CvxObj)) ? static_cast<CvxObj*>(m)->m_nOrderNo : 0;
    });
}

void CvxObj::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        const double back = m_dCurTime;
        if (!fnGoTo(0.0, FALSE))
            AfxThrowMemoryException();
        try {
            // This keeps a permanent key that was merely added by a getter, such as fnGetKeySeq,
            // out of the record of an object without animation.
            if (!fnHaveAnimation())
                m_Motion.fnDeleteAllKeys();
            const tagGROUPRECORD rec = fnGetGroupRecord();
            ar << *fnGetGraphics() << static_cast<DWORD>(m_bHidden) << m_Motion << m_Reserved;
            ar << static_cast<LONG>(rec.nUpLevel) << static_cast<LONG>(rec.nLevel)
               << static_cast<LONG>(rec.nNext);
        } catch (...) {
            // The object returns to its earlier time even when the archive throws, so a failed
            // save does not leave it at time 0.
            fnGoTo(back, FALSE);
            throw;
        }
        if (!fnGoTo(back, FALSE))
            AfxThrowMemoryException();
        return;
    }
    DWORD hidden = 0;
    LONG upLevel = 0, level = 0, next = 0;
    // Fields must be read in the order in which they are stored above.
    ar >> *fnGetGraphics() >> hidden >> m_Motion;
    CheckReadKeys(ar, m_Motion);
    ar >> m_Reserved;
    CheckReadKeys(ar, m_Reserved);
    ar >> upLevel >> level >> next;
    // Only the numbers are kept at this point; no group links are made here.
    fnSetReadRecord(tagGROUPRECORD{upLevel, level, next});
    m_dCurTime = 0.0;
    m_bSelected = FALSE;
    // The stored flag was read just to get past it, so an object from a document starts visible.
    m_bHidden = FALSE;
    m_StartPaths.fnDeleteAll();
    m_Reserved.fnClearMotion(MOTION_ROUTE | MOTION_KEYS);
}

CArchive& operator<<(CArchive& ar, const CvxObj& obj) {
    // The cast is needed because fnGetGraphics is not const. Unlike Serialize, this record does
    // not move the object in time: it writes the current geometry and the start paths side by
    // side.
    auto& o = const_cast<CvxObj&>(obj);
    return ar << obj.m_dCurTime << *o.fnGetGraphics() << static_cast<DWORD>(obj.m_bHidden) << obj.m_Motion
              << obj.m_Reserved << obj.m_StartPaths;
}

CArchive& operator>>(CArchive& ar, CvxObj& obj) {
    DWORD hidden = 0;
    ar >> obj.m_dCurTime >> *obj.fnGetGraphics() >> hidden >> obj.m_Motion;
    CheckReadKeys(ar, obj.m_Motion);
    ar >> obj.m_Reserved;
    CheckReadKeys(ar, obj.m_Reserved);
    ar >> obj.m_StartPaths;
    // Any nonzero value becomes TRUE, and here the stored flag is kept, unlike in Serialize.
    obj.m_bHidden = hidden ? TRUE : FALSE;
    obj.m_bSelected = FALSE;
    // An object at time 0 holds its time-0 geometry itself: a record at a
    // time within the tolerance of 0 is one at 0, and start paths stored
    // with it have no place.
    if (zvx::IsTimeZero(obj.m_dCurTime)) {
        obj.m_dCurTime = 0.0;
        obj.m_StartPaths.fnDeleteAll();
    }
    return ar;
}
