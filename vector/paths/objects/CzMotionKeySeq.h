#pragma once
// The keys of a motion, sorted by time and owned by the sequence. Keys
// whose times differ by at most 1e-6 count as keys of the same time. The
// distance at a time runs linearly between keys, from distance 0 at time 0
// to the first key and from the last key to distance 1 at time 1.
//
// The record is the object array's: the key count, then each key as a
// polymorphic object. Reading takes only objects of the sequence's key class
// (CzMotionKey and every class derived from it, unless fnSetKeyClass names
// a narrower one): any other class named by the archive, and a key the
// archive has handed out before, raise CArchiveException::badClass and
// badIndex.
//
// Failures that callers handle return 0 with the reason in the suite's
// error record (module 19314); a bad index or a null element of fnGetKey
// and fnDeleteKey raises the class library's memory exception.

#include "platform/mfc/Arrays.h"
#include "vector/paths/CPointd.h"
#include "vector/paths/objects/CzMotionKey.h"

class CzPath;

class KN_EXPORT CzMotionKeySeq : public CObArray {
public:
    CzMotionKeySeq() = default;
    // Deletes every key, last first.
    ~CzMotionKeySeq() override;

    void Serialize(CArchive& ar) override;

    // The class every key read from an archive must be or derive from; a
    // null class stands for CzMotionKey. Keys added in code are not checked.
    void fnSetKeyClass(const CRuntimeClass* pClass) { m_pKeyClass = pClass; }
    const CRuntimeClass* fnGetKeyClass() const;

    int fnGetKeyNo() const { return static_cast<int>(GetSize()); }
    CzMotionKey* fnGetKey(int i) const;
    // The key at time t into *out: a key at t copied, a key between two
    // interpolated by out's class, before the first or after the last key
    // interpolated from the start (0, 0) or the end (1, 1). 0 without keys,
    // for a null out (error 3200) or when the class library raises an
    // exception inside (error 5800).
    int fnGetKey(double t, CzMotionKey* out) const;
    // The distance at time t: t itself without keys; 0 when the class
    // library raises an exception inside.
    double fnGetLen(double t) const;
    // The neighbours of t: both the key at t when there is one; else the
    // first key after t (-1 when none) and the key before it, moved down to
    // the first of a run of keys of the same time (-1 when none).
    void fnGetKeys(double t, int* pBefore, int* pAfter) const;
    // The first key at time t, else -1.
    int fnGetKeyOrder(double t) const;
    // The first key whose time falls on the frame (time x (frames - 1),
    // rounded half away from zero), else -1.
    int fnGetKeyOrder(int nFrame, int nFrames) const;
    int fnHaveKey(double t) const { return fnGetKeyOrder(t) >= 0; }
    int fnHaveKey(int nFrame, int nFrames) const { return fnGetKeyOrder(nFrame, nFrames) >= 0; }

    // Inserts the key before the keys of its time or later, and takes it.
    // 0 for a null key or one that fails fnVerify (error 3200), or when the
    // array cannot grow (error 5800; the caller keeps the key).
    int fnAddKey(CzMotionKey* pKey);
    // Re-times key i (to t when t lies within 0..1) and moves it into
    // order. 0 for a bad index (error 5800), or when it cannot be inserted
    // again, the key then staying where it was.
    int fnMoveKey(int i, double t);
    // An index outside the sequence is ignored.
    void fnDeleteKey(int i);
    void fnDeleteAllKeys();
    // Take keys out without deleting them; the caller owns them then.
    void fnRemoveKey(int i);
    void fnRemoveAllKeys() { RemoveAll(); }

    // This sequence becomes a deep copy of pSrc through the keys' own
    // classes. 0 with the sequence empty for a null source (error 3200), an
    // array that cannot be allocated (error 1001), a key that cannot be
    // made (error 5800) or copied.
    int fnCopyKeySeq(const CzMotionKeySeq* pSrc);
    // Time and distance of every key become 1 - value, and the order turns.
    void fnReverseKeys();
    // Puts every key on a frame of nFrames: time = frame / (nFrames - 1),
    // 0 below frame 1; a key falling on the frame of the key kept before it
    // is deleted. 1 when keys were deleted, else 0.
    int fnRemapKeys(int nFrames);

    // The move along the route from its place at tFrom to its place at tTo;
    // (0, 0) without a route.
    CPointd fnGetOffset(const CzPath* pRoute, double tTo, double tFrom) const;

protected:
    // The route's point at the distance of time t; (0, 0) without a route.
    CPointd fnGetMotionPoint(const CzPath* pRoute, double t) const;

private:
    const CRuntimeClass* m_pKeyClass = nullptr;

    CzMotionKey* Key(int i) const { return static_cast<CzMotionKey*>(GetAt(i)); }
    int InsertIndex(double t) const;
};

KN_EXPORT CArchive& operator<<(CArchive& ar, const CzMotionKeySeq& seq);
// Deletes the sequence's keys first; on an exception the keys read so far
// stay in the sequence.
KN_EXPORT CArchive& operator>>(CArchive& ar, CzMotionKeySeq& seq);
