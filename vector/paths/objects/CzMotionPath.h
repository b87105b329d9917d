#pragma once
// A motion: the route an animated object follows and the keys that time its
// way along it. The record is the route's path record followed by the key
// sequence's record.

#include "vector/paths/objects/CzMotionKeySeq.h"
#include "vector/paths/objects/CzPath.h"

// Parts of a motion for fnCopyMotion and fnClearMotion.
constexpr int MOTION_ROUTE = 1;
constexpr int MOTION_KEYS = 2;

class KN_EXPORT CzMotionPath {
public:
    CzMotionPath() = default;
    CzMotionPath(const CzMotionPath&) = delete;
    CzMotionPath& operator=(const CzMotionPath&) = delete;
    // Deletes the keys and frees the route's nodes.
    virtual ~CzMotionPath() = default;

    CzMotionKeySeq* fnGetKeySeq() { return &m_keySeq; }
    const CzMotionKeySeq* fnGetKeySeq() const { return &m_keySeq; }
    // The route.
    CzPath* fnGetPath() { return &m_path; }
    const CzPath* fnGetPath() const { return &m_path; }

    // The offset that moves the object from its place at tFrom to its place
    // at tTo.
    CPointd fnGetOffset(double tTo, double tFrom) const { return m_keySeq.fnGetOffset(&m_path, tTo, tFrom); }
    // 1 with more than one key; otherwise 1 exactly when the route has two
    // nodes or more and a bounding rectangle that is not empty.
    int fnHaveAnimation() const;
    // Copies the route (MOTION_ROUTE) and the keys (MOTION_KEYS) of pSrc;
    // a failing copy returns 0 at once. 1 otherwise.
    int fnCopyMotion(const CzMotionPath* pSrc, int nParts);
    // MOTION_KEYS deletes every key, MOTION_ROUTE frees the route's nodes.
    void fnClearMotion(int nParts);
    // Reverses the keys, then the route; the route's result.
    int fnReverseMotion();

    // The key sequence's members.
    int fnCopyKeySeq(const CzMotionKeySeq* pSrc) { return m_keySeq.fnCopyKeySeq(pSrc); }
    int fnGetKeyNo() const { return m_keySeq.fnGetKeyNo(); }
    int fnGetKeyOrder(double t) const { return m_keySeq.fnGetKeyOrder(t); }
    int fnGetKeyOrder(int nFrame, int nFrames) const { return m_keySeq.fnGetKeyOrder(nFrame, nFrames); }
    int fnHaveKey(double t) const { return m_keySeq.fnHaveKey(t); }
    int fnHaveKey(int nFrame, int nFrames) const { return m_keySeq.fnHaveKey(nFrame, nFrames); }
    void fnRemapKeys(int nFrames) { m_keySeq.fnRemapKeys(nFrames); }
    CzMotionKey* fnGetKey(int i) const { return m_keySeq.fnGetKey(i); }
    int fnGetKey(double t, CzMotionKey* out) const { return m_keySeq.fnGetKey(t, out); }
    int fnAddKey(CzMotionKey* pKey) { return m_keySeq.fnAddKey(pKey); }
    void fnRemoveKey(int i) { m_keySeq.fnRemoveKey(i); }
    void fnRemoveAllKeys() { m_keySeq.fnRemoveAllKeys(); }
    void fnDeleteKey(int i) { m_keySeq.fnDeleteKey(i); }
    void fnDeleteAllKeys() { m_keySeq.fnDeleteAllKeys(); }
    int fnMoveKey(int i, double t) { return m_keySeq.fnMoveKey(i, t); }
    void fnReverseKeys() { m_keySeq.fnReverseKeys(); }

protected:
    CzPath m_path;
    CzMotionKeySeq m_keySeq;

    friend KN_EXPORT CArchive& operator<<(CArchive& ar, const CzMotionPath& motion);
    friend KN_EXPORT CArchive& operator>>(CArchive& ar, CzMotionPath& motion);
};

KN_EXPORT CArchive& operator<<(CArchive& ar, const CzMotionPath& motion);
KN_EXPORT CArchive& operator>>(CArchive& ar, CzMotionPath& motion);
