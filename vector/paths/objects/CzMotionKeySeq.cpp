/*
 * Finds the distance along a route for a given time from a list of keys, and edits that list.
 * fnGetKeys picks the neighbours of a time, fnGetLen and fnGetKey interpolate between them, and
 * the point functions hand the resulting distance to the route. The searches by time rely on
 * ascending order, which fnAddKey and fnMoveKey keep by way of InsertIndex; a key re-timed
 * directly through its pointer can break it. The array stores the callers' pointers and deletes
 * them later, so added keys must come from new.
 */
#include "vector/paths/objects/CzMotionKeySeq.h"

#include <algorithm>
#include <cmath>

#include "platform/mfc/CArchive.h"
#include "vector/paths/objects/CzPath.h"
#include "vector/paths/objects/PathToolsInternal.h"

namespace {

constexpr int kModuleMotion = 19314;
constexpr int kErrException = 5800;

enum Function {
    kGetKey = 10,
    kAddKey = 11,
    kMoveKey = 12,
    kCopyKeySeq = 13,
};

bool SameTime(double a, double b) {
    return std::fabs(a - b) <= 1e-6;
}

int MotionFail(int nCode, int nFunction, int nPlace) {
    return pathtools::Fail(nCode, kModuleMotion, nFunction, nPlace);
}

// l0 + f (l1 - l0) between (t0, l0) and (t1, l1), with f = 0 at t0.
double Interpolate(double t, double t0, double l0, double t1, double l1) {
    const double f = SameTime(t, t0) ? 0.0 : (t - t0) / (t1 - t0);
    return l0 + f * (l1 - l0);
}

} // namespace

CzMotionKeySeq::~CzMotionKeySeq() {
    // Reads the array directly because fnGetKey raises an exception on a null element, while
    // delete accepts one.
    for (INT_PTR i = GetSize() - 1; i >= 0; --i)
        delete static_cast<CzMotionKey*>(m_pData[i]);
    RemoveAll();
}

const CRuntimeClass* CzMotionKeySeq::fnGetKeyClass() const {
    return m_pKeyClass ? m_pKeyClass : RUNTIME_CLASS(CzMotionKey);
}

CzMotionKey* CzMotionKeySeq::fnGetKey(int i) const {
    CzMotionKey* k = Key(i);
    if (!k)
        pathtools::BadAccess();
    return k;
}

void CzMotionKeySeq::fnGetKeys(double t, int* pBefore, int* pAfter) const {
    int before = -1, after = -1;
    const int n = fnGetKeyNo();
    if (n > 0) {
        int i = 0;
        for (; i < n; ++i) {
            const double ti = fnGetKey(i)->fnGetTime();
            // Equal indexes are the signal for an exact hit that fnGetLen and fnGetKey test for.
            if (SameTime(ti, t)) {
                before = after = i;
                break;
            }
            if (ti > t)
                break;
        }
        if (before < 0) {
            // The walk stopped at the first later key, or at n when there is none; i - 1 is then
            // the last earlier key, or -1. With times 0.2, 0.5, 0.5, 0.9 and t = 0.7, after is 3
            // and before moves from 2 down to 1.
            after = i < n ? i : -1;
            before = i - 1;
            while (before > 0 && SameTime(fnGetKey(before - 1)->fnGetTime(), fnGetKey(before)->fnGetTime()))
                --before;
        }
    }
    if (pBefore)
        *pBefore = before;
    if (pAfter)
        *pAfter = after;
}

double CzMotionKeySeq::fnGetLen(double t) const {
    try {
        int before, after;
        fnGetKeys(t, &before, &after);
        // Both are -1 only for an empty sequence: with keys, any time has at least one neighbour.
        if (before < 0 && after < 0)
            return t;
        if (before >= 0 && before == after)
            return fnGetKey(before)->fnGetLen();
        const CzMotionKey* a = before >= 0 ? fnGetKey(before) : nullptr;
        const CzMotionKey* b = after >= 0 ? fnGetKey(after) : nullptr;
        // A single key (0.5, 0.2) and t = 0.75 give f = 0.5 towards (1, 1), so the distance is 0.2
        // + 0.5 * 0.8 = 0.6.
        return Interpolate(t, a ? a->fnGetTime() : 0.0, a ? a->fnGetLen() : 0.0, b ? b->fnGetTime() : 1.0,
                           b ? b->fnGetLen() : 1.0);
    } catch (CException* e) {
        e->Delete();
        return 0.0;
    }
}

int CzMotionKeySeq::fnGetKey(double t, CzMotionKey* out) const {
    if (!out)
        return MotionFail(pathtools::kErrArgument, kGetKey, 0);
    try {
        int before, after;
        fnGetKeys(t, &before, &after);
        if (before < 0 && after < 0)
            return 0;
        if (before >= 0 && before == after)
            return out->fnCopyKey(fnGetKey(before));
        // The call is virtual, so a derived key class can interpolate its own fields as well.
        if (before >= 0 && after >= 0)
            return out->fnGetInBetween(t, fnGetKey(before), fnGetKey(after));
        const CzMotionKey* a = before >= 0 ? fnGetKey(before) : nullptr;
        const CzMotionKey* b = after >= 0 ? fnGetKey(after) : nullptr;
        // Beyond the ends there is only one key to draw on. Copying it first brings over whatever
        // a derived class copies; time and distance are then overwritten.
        if (!out->fnCopyKey(a ? a : b))
            return 0;
        out->fnSetTime(t);
        out->fnSetLen(Interpolate(t, a ? a->fnGetTime() : 0.0, a ? a->fnGetLen() : 0.0,
                                  b ? b->fnGetTime() : 1.0, b ? b->fnGetLen() : 1.0));
        return 1;
    } catch (CException* e) {
        e->Delete();
        return MotionFail(kErrException, kGetKey, 1);
    }
}

int CzMotionKeySeq::fnGetKeyOrder(double t) const {
    for (int i = 0; i < fnGetKeyNo(); ++i)
        if (SameTime(fnGetKey(i)->fnGetTime(), t))
            return i;
    return -1;
}

int CzMotionKeySeq::fnGetKeyOrder(int nFrame, int nFrames) const {
    const double d = static_cast<double>(nFrames) - 1.0;
    // With 5 frames, d is 4, so a key at time 0.6 gives 2.4 and counts as frame 2.
    for (int i = 0; i < fnGetKeyNo(); ++i)
        if (std::round(fnGetKey(i)->fnGetTime() * d) == static_cast<double>(nFrame))
            return i;
    return -1;
}

int CzMotionKeySeq::InsertIndex(double t) const {
    int i = 0;
    while (i < fnGetKeyNo()) {
        const double ti = fnGetKey(i)->fnGetTime();
        // Stopping at an equal time puts a new key ahead of the older ones at that time, so
        // searches that take the first match find the newest.
        if (SameTime(ti, t) || ti > t)
            break;
        ++i;
    }
    return i;
}

int CzMotionKeySeq::fnAddKey(CzMotionKey* pKey) {
    if (!pKey || !pKey->fnVerify())
        return MotionFail(pathtools::kErrArgument, kAddKey, 0);
    try {
        InsertAt(InsertIndex(pKey->fnGetTime()), pKey);
    } catch (CException* e) {
        e->Delete();
        return MotionFail(kErrException, kAddKey, 1);
    }
    return 1;
}

int CzMotionKeySeq::fnMoveKey(int i, double t) {
    if (i < 0 || i >= fnGetKeyNo())
        return MotionFail(kErrException, kMoveKey, 0);
    try {
        CzMotionKey* k = fnGetKey(i);
        const double old = k->fnGetTime();
        // Taken out before its time changes, so that InsertIndex searches only the remaining keys,
        // which are still in order.
        RemoveAt(i);
        // A t outside 0..1 leaves the time alone; the key is then still inserted again, ahead of
        // others at its time.
        k->fnSetTime(t);
        if (fnAddKey(k))
            return 1;
        // A key that cannot go back in order stays where it was rather than
        // being lost.
        k->fnSetTime(old);
        InsertAt(i, k);
        return 0;
    } catch (CException* e) {
        e->Delete();
        return MotionFail(kErrException, kMoveKey, 1);
    }
}

void CzMotionKeySeq::fnDeleteKey(int i) {
    if (i < 0 || i >= fnGetKeyNo())
        return;
    delete fnGetKey(i);
    RemoveAt(i);
}

void CzMotionKeySeq::fnDeleteAllKeys() {
    // Null elements are expected here: fnCopyKeySeq calls this when only part of its slots are
    // filled.
    for (INT_PTR i = GetSize() - 1; i >= 0; --i)
        delete static_cast<CzMotionKey*>(m_pData[i]);
    RemoveAll();
}

void CzMotionKeySeq::fnRemoveKey(int i) {
    if (i >= 0 && i < fnGetKeyNo())
        RemoveAt(i);
}

int CzMotionKeySeq::fnCopyKeySeq(const CzMotionKeySeq* pSrc) {
    // Must come before the deletion, which would otherwise empty the source as well.
    if (pSrc == this)
        return 1;
    fnDeleteAllKeys();
    if (!pSrc)
        return MotionFail(pathtools::kErrArgument, kCopyKeySeq, 0);
    const int n = pSrc->fnGetKeyNo();
    if (n == 0)
        return 1;
    try {
        SetSize(n);
    } catch (CException* e) {
        e->Delete();
        RemoveAll();
        return MotionFail(pathtools::kErrMemory, kCopyKeySeq, 1);
    }
    for (int i = 0; i < n; ++i) {
        CzMotionKey* k = nullptr;
        try {
            const CzMotionKey* src = pSrc->fnGetKey(i);
            k = src->fnCreateKey();
            // Stored before its fields are copied, so that fnDeleteAllKeys below frees it if the
            // copy fails or raises an exception.
            m_pData[i] = k;
            if (k && k->fnCopyKey(src))
                continue;
        } catch (CException* e) {
            e->Delete();
            MotionFail(kErrException, kCopyKeySeq, 2);
        }
        fnDeleteAllKeys();
        return 0;
    }
    return 1;
}

void CzMotionKeySeq::fnReverseKeys() {
    const int n = fnGetKeyNo();
    for (int i = 0; i < n; ++i) {
        CzMotionKey* k = fnGetKey(i);
        k->fnSetTime(1.0 - k->fnGetTime());
        k->fnSetLen(1.0 - k->fnGetLen());
    }
    // Taking 1 - time turns ascending order into descending: 0.2, 0.7 become 0.8, 0.3, and the
    // reversal gives 0.3, 0.8. Only pointers move.
    std::reverse(m_pData, m_pData + n);
}

int CzMotionKeySeq::fnRemapKeys(int nFrames) {
    const double d = static_cast<double>(nFrames) - 1.0;
    // With at least one frame, no time within 0..1 rounds to -1, so the first key is kept.
    double prev = -1.0;
    int deleted = 0;
    for (int i = 0; i < fnGetKeyNo();) {
        CzMotionKey* k = fnGetKey(i);
        // With 5 frames, times 0.2, 0.3 and 0.6 fall on frames 1, 1 and 2: the first becomes 0.25,
        // the second is deleted and the third becomes 0.5. Comparing with the previous frame alone
        // is enough because the keys are sorted.
        const double f = std::round(k->fnGetTime() * d);
        if (f == prev) {
            fnDeleteKey(i);
            deleted = 1;
            // i stays, since the deletion moved the next key into this place.
            continue;
        }
        // The test also keeps a single frame, where d is 0, from dividing by zero.
        k->fnSetTime(f >= 1.0 ? f / d : 0.0);
        prev = f;
        ++i;
    }
    return deleted;
}

CPointd CzMotionKeySeq::fnGetMotionPoint(const CzPath* pRoute, double t) const {
    if (!pRoute)
        return CPointd();
    // Sampling a route reads its nodes only.
    return const_cast<CzPath*>(pRoute)->fnGetPoint(fnGetLen(t));
}

CPointd CzMotionKeySeq::fnGetOffset(const CzPath* pRoute, double tTo, double tFrom) const {
    if (!pRoute)
        return CPointd();
    return fnGetMotionPoint(pRoute, tTo) - fnGetMotionPoint(pRoute, tFrom);
}

void CzMotionKeySeq::Serialize(CArchive& ar) {
    // Uses the operators below rather than the base array's Serialize, so that loading applies the
    // key class check.
    if (ar.IsStoring())
        ar << *this;
    else
        ar >> *this;
}

CArchive& operator<<(CArchive& ar, const CzMotionKeySeq& seq) {
    const int n = seq.fnGetKeyNo();
    ar.WriteCount(static_cast<DWORD_PTR>(n));
    for (int i = 0; i < n; ++i)
        ar << static_cast<const CObject*>(seq.GetAt(i));
    return ar;
}

CArchive& operator>>(CArchive& ar, CzMotionKeySeq& seq) {
    seq.fnDeleteAllKeys();
    const DWORD_PTR n = ar.ReadCount();
    // Every key takes at least its 16-bit tag.
    ar.CheckAvailable(n, 2);
    for (DWORD_PTR i = 0; i < n; ++i) {
        // A class that is not a key class raises badClass. The sequence owns
        // its keys, so a key the archive handed out before (which has an
        // owner already) raises badIndex.
        auto* k = static_cast<CzMotionKey*>(ar.ReadNewObject(seq.fnGetKeyClass()));
        // Until Add returns, nothing else owns the new key, so it is deleted here before the
        // exception goes on.
        try {
            seq.Add(k);
        } catch (...) {
            delete k;
            throw;
        }
    }
    return ar;
}
