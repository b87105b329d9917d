#pragma once
// A vector object: one drawable item of a document, a graphic object (paths,
// style and rendered raster) that is animated over the document's time by a
// motion: a route along which it travels and object keys (CzKeyParam) that
// fix, at their times, the position along the route, a scale and a rotation
// of the geometry at time 0, a fade and a style.
//
// Time runs from 0 (the first frame) to 1 (the last); two times within 1e-6
// are the same time. While the object is at time 0 its graphic object holds
// the time-0 geometry and the start paths are empty; away from time 0 the
// start paths hold the time-0 geometry and the graphic object the geometry
// at the current time, rebuilt from the start paths by each move in time,
// so no error accumulates. Once the object has left time 0 with keys, its
// first key lies at time 0 (the permanent key) with size 1.0 x 1.0 and
// angle 0.
//
// The object owns its graphic object, both motions with their keys and its
// start paths; the group links belong to the tree (CzGroupLink.h). A text
// object derives from this class and substitutes its own graphic object,
// bounds and move through the virtual members.
//
// Failures return 0 (null for fnCreateObj) with the reason in the suite's
// error record, module 19332: 1001 (0, 0) no memory for fnCreateObj, 3200
// (1, 0) a time outside 0..1, 5800 (1, 1) a class-library exception during
// fnGoTo, 3200 (2, 0) and (4, 0) a missing key record, 1001 (3, 0) no memory
// for a key. Failing path and renderer operations leave what they recorded.
//
// Records. The document record (Serialize, inside an object list): the
// graphic object's record, DWORD hidden, the motion (route path, then the
// keys as an object array of CzKeyParam), the reserved motion (always an
// empty route and no keys) and the three group-record numbers; the geometry
// stored is always that of time 0. The full record (operator<<, >>), for
// objects carried outside a document: double current time, the graphic
// object, DWORD hidden, the motion, the reserved motion and the start paths.

#include "platform/mfc/Geometry.h"
#include "vector/objects/CzGroupLink.h"
#include "vector/objects/CzKeyParam.h"
#include "vector/paths/objects/AlignScheme.h"
#include "vector/paths/objects/CzMotionPath.h"
#include "vector/render/CzGraphics.h"

#include <memory>

class KN_EXPORT CvxObj : public CzGroupLink {
    DECLARE_SERIAL(CvxObj)
public:
    enum ObjType {
        OBJ_SHAPE = 0, // CvxObj
        OBJ_TEXT = 1   // CObjText
    };
    enum HitSubject {
        HIT_PATHS = 0,  // control points, nodes and outline of the paths
        HIT_RASTER = 1, // the rendered raster
        HIT_ROUTE = 2   // the route
    };

    // An empty object at the time: no paths, no motion, visible, not
    // selected, ungrouped.
    explicit CvxObj(double time = 0.0);
    // Dissolves the object's whole group tree first.
    ~CvxObj() override;

    void Serialize(CArchive& ar) override;

    // The slots a text object overrides, in this order.
    virtual int fnGetObjType() const;
    virtual int fnCopyObj(CvxObj* pSrc);
    virtual CzGraphics* fnGetGraphics();
    virtual CPointd fnGetObjPos();
    virtual CRectd fnGetObjRect();
    virtual void fnMove(const CPointd& offset);

    // A new object of the type at time 0 (a shape, or an empty point text at
    // (0, 0)); null for a type without a class here (no error recorded).
    static CvxObj* fnCreateObj(int nType);

    // State.
    double fnGetCurTime() const { return m_dCurTime; }
    CzMotionPath* fnGetMotion() { return &m_Motion; }
    // Both add the permanent key first.
    CzMotionPath* fnGetMotionPath();
    CzMotionKeySeq* fnGetKeySeq();
    // The time-0 geometry while the object is away from time 0.
    const CzPaths* fnGetStartPaths() const { return &m_StartPaths; }
    const CzMotionPath* fnGetReservedMotion() const { return &m_Reserved; }
    int fnGetOrderNo() const { return m_nOrderNo; }
    void fnSetOrderNo(int n) { m_nOrderNo = n; }
    // The group record the object writes, by the order numbers of the
    // members of its tree.
    tagGROUPRECORD fnGetGroupRecord();
    void fnShowObj(BOOL bShow) { m_bHidden = bShow ? FALSE : TRUE; }
    BOOL fnIsHidden() const { return m_bHidden; }
    BOOL fnIsSelected() const { return m_bSelected; }
    // Toggle: flips the flag; otherwise sets it.
    void fnSelect(BOOL bToggle);
    // Clears the flag and deselects every node.
    void fnDeselect();

    // Time and keys.
    int fnGoTo(double t, BOOL bUpdateRaster);
    // Time 0 for n <= 0, else n / (N - 1), rebuilding the raster.
    int fnGoTo(int n, int N);
    BOOL fnHaveAnimation() const { return m_Motion.fnHaveAnimation(); }
    // Time 0 always has a key.
    BOOL fnHaveKey(double t) const;
    // The key parameters at t: a key at t copied, the in-between of its
    // neighbours, or, without keys, size 1 x 1, angle 0, fade 0, the current
    // style, and t as time and len (0 outside 0..1).
    int fnGetKey(double t, CzKeyParam* pOut);
    int fnAddKey(double t, BOOL bAddPermanent);
    int fnAddKey() { return fnAddKey(m_dCurTime, TRUE); }
    int fnAddPermKey();
    // Key edits pass through time 0 and come back.
    int fnDeleteKey(double t);
    int fnDeleteKey() { return fnDeleteKey(m_dCurTime); }
    int fnMoveKey(double from, double to);
    int fnMoveKey(double to) { return fnMoveKey(m_dCurTime, to); }
    void fnNormalizeKeySeq();
    // Scales and rotates the current paths by the key about the centre of
    // the time-0 bounds of the object's group.
    int fnApplyKey(CzKeyParam* pKey);
    // The style at t: a key's or the in-between style when the object is
    // animated and t is not the current time, else the current style. An
    // in-between style stays valid until the next call on the object.
    const CzStyle* fnGetStyle(double t);
    const CzStyle* fnGetStyle() { return fnGetStyle(m_dCurTime); }
    // The masked parts go to the key at t and, at the current time, to the
    // graphic object. 1 when either took them.
    int fnSetStyle(double t, const CzStyle* pStyle, int mask);
    int fnSetStyle(const CzStyle* pStyle, int mask) { return fnSetStyle(m_dCurTime, pStyle, mask); }
    int fnGetFadeValue(double t) const;
    int fnGetFadeValue() const { return fnGetFadeValue(m_dCurTime); }
    // Copies the route (MOTION_ROUTE) and the keys (MOTION_KEYS) of another
    // motion (a null one counts as empty). A key of another class becomes an
    // object key with the object's current style and that key's time and len.
    int fnCopyMotion(const CzMotionPath* pSrc, int nParts, BOOL bKeepPosition);
    int fnClearMotion(int nParts);
    // The current geometry becomes the time-0 geometry of the reversed
    // motion (the list first moves the object to time 1).
    int fnReverseMotion();

    // Geometry, hit tests and rendering.
    // The time-0 bounds of the object, or of its whole group.
    CRectd fnGetStartGroupRect();
    CRectd fnGetGroupRect() { return fnGetStartGroupRect(); }
    // Moves the object (or its whole group) so that the chosen point of the
    // time-0 group bounds lands on pt; the offset applied.
    CPointd fnMoveTo(const CPointd& pt, AlignScheme alignX, AlignScheme alignY);
    // The geometric bounds or the raster's paint rectangle, grown by 1.0 on
    // every side unless empty; and the union of both.
    CRectd fnGetObjPaintRect(BOOL bGeometric);
    CRectd fnGetObjMaxPaintRect();
    int fnEstimateRasterMemorySize() { return fnGetGraphics()->fnEstimateRasterMemorySize(); }
    // Hidden objects are never hit.
    int fnHitTest(int nSubject, const CPointd& pt, int nZoom, tagHITINFO* pHit);
    // Hidden objects succeed without drawing or counting.
    int fnMergeRaster(tagOUTLINEMEM* pTarget);
    int fnMergeRaster(tagOUTLINEMEM2* pTarget);
    int fnMergeRasterSP(tagOUTLINEMEM* pTarget, int n);
    int fnMergeRasterSP(tagOUTLINEMEM2* pTarget, int n);
    int fnGetOutlineCount(tagOUTLINEMEM* pTarget, int nMode);
    int fnGetOutlineImage(tagOUTLINEMEM* pTarget, BYTE byGrey);
    // One path; a path index outside the list raises the memory exception.
    int fnGetOutlineCount(tagOUTLINEMEM* pTarget, int nPath, int nFirst, int nStop, int bAdd);
    int fnGetOutlineImage(tagOUTLINEMEM* pTarget, int nPath, int nFirst, int nStop, BYTE byGrey);

protected:
    double m_dCurTime;
    CzGraphics m_Graphics;
    BOOL m_bHidden;
    BOOL m_bSelected;
    CzMotionPath m_Motion;
    CzMotionPath m_Reserved;
    CzPaths m_StartPaths;
    int m_nOrderNo;

private:
    // Where fnGetStyle keeps an in-between style.
    std::unique_ptr<CzKeyParam> m_pStyleKey;

    // The key sequence's key i; keys here are always object keys.
    CzKeyParam* KeyAt(int i);
    // p(t) - p(t0) along the route.
    CPointd RouteOffset(double t, double t0) const { return m_Motion.fnGetOffset(t, t0); }
    // The time-0 bounds of this object alone.
    CRectd StartRect();
    // The evaluation steps of fnGoTo inside its guard.
    int GoTo(double t, BOOL bUpdateRaster);
    // The keys of another sequence, as object keys.
    int CopyKeys(const CzMotionKeySeq* pSrc);

    friend KN_EXPORT CArchive& operator<<(CArchive& ar, const CvxObj& obj);
    friend KN_EXPORT CArchive& operator>>(CArchive& ar, CvxObj& obj);
};

// The full record. Reading keeps the stored time, hidden flag and start
// paths (none at time 0: a time within 1e-6 of 0 is read as 0 without
// them), clears the selection and leaves the group links and the order
// number alone. The archive's exceptions pass.
KN_EXPORT CArchive& operator<<(CArchive& ar, const CvxObj& obj);
KN_EXPORT CArchive& operator>>(CArchive& ar, CvxObj& obj);
