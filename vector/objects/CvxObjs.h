#pragma once
// The object list of a document: vector objects in drawing order (index 0
// is drawn first, at the bottom) and the document time the list shows. The
// list moves every object through time, renders frames, fields and masks,
// and edits the objects: insertion, selection, order, groups, transforms,
// the keys and motions of the selection, copies and the archive.
//
// Ownership: the list holds its objects by pointer and its destructor only
// releases the array; the holder deletes objects it owns with fnDeleteAll.
// The insert and add operations take the objects given; FALSE from them
// always means the object is not in the list and still the caller's. The
// remove operations hand objects back, the delete operations delete them.
// fnGetSelObjList fills a list with pointers it shares with this one; its
// holder empties it with fnRemoveAll.
//
// Coordinates: the document origin lies at the centre of the frame; a frame
// of W x H pixels puts it at pixel ((W - 1) / 2, (H - 1) / 2), one document
// unit a pixel.
//
// An index outside the list, or a null element, raises the class library's
// memory exception. Other failures return 0 with the reason in the suite's
// error record, module 19333:
//   1001 (0, 0)  fnCopyObjs: a class-library exception while copying
//   1001 (1, 0), (2, 0)  fnGetSelObjList: no memory
//   3200 (3, 0), (4, 0)  fnSelectObj, fnDeselectObj: no object
//   3200 (5, 0), 1001 (5, 1)  fnInsertObj: no object or a bad index; no memory
//   3200 (6, 0)  fnInsertObjs: index and object counts differ
//   1001 (7, 0), (8, 0)  fnGroup, fnGroupSel: no memory for the link
//   3200 (9, 0), (11, 0)  frame n of N: n outside 0..N-1
//   3200 (10, 0 / 1)  frame: a size below 1 / not a 24-bit image of the size
//   3200 (12, 0 / 1 / 2), 1001 (12, 3)  frame and mask: the size / the mask /
//                the image / no memory for the scratch cell
//   3200 (13, 0 / 1), (14, 0 / 1)  own-extent image (with mask): nothing to
//                draw into an empty buffer / buffers of the wrong kind
//   1001 (15, 0), 5800 (16, 0 / 1 / 2)  group rebuild: no memory for a link;
//                records that close the top group while members follow,
//                climb past the root, or end a nested group badly

#include <vector>

#include "platform/mfc/Arrays.h"
#include "platform/mfc/Templates.h"
#include "platform/suite/zfcbuf/CBuf.h"
#include "vector/objects/CvxObj.h"

// Index arrays of the list.
typedef CArray<int, int> CvxIndexArray;

// Frame types of the frame operations: a whole frame, or an interlaced one
// of two fields whose second field gives the even rows (1) or the odd rows
// (any other value).
enum FrameType : int { FRAME_WHOLE = 0, FRAME_FIELDS_SECOND_EVEN = 1, FRAME_FIELDS_SECOND_ODD = 2 };

class KN_EXPORT CvxObjs : public CObArray {
public:
    explicit CvxObjs(double time = 0.0);
    // Releases the array only.
    ~CvxObjs() override;

    // Elements.
    int fnGetObjNo() const { return static_cast<int>(GetSize()); }
    CvxObj* fnGetObj(int i) const;
    CvxObj*& operator[](INT_PTR i);
    CvxObj* operator[](INT_PTR i) const { return fnGetObj(static_cast<int>(i)); }
    // The index of obj at or above from; -1 when absent.
    int fnGetObjOrder(const CvxObj* obj, int from) const;
    // With a style, the object's style at its time takes all of it first.
    // The object comes in unselected, nodes deselected, at the list's time.
    int fnInsertObj(int i, CvxObj* obj, const CzStyle* pStyle);
    int fnAddObj(CvxObj* obj, const CzStyle* pStyle) { return fnInsertObj(fnGetObjNo(), obj, pStyle); }
    // objs[k] at at[k], k ascending; all or none of them.
    int fnInsertObjs(const CvxIndexArray& at, const CvxObjs& objs, const CzStyle* pStyle);
    int fnAddObjs(const CvxObjs& objs, const CzStyle* pStyle);
    CvxObj* fnRemoveObj(int i);
    void fnDeleteObj(int i);
    void fnRemoveSel();
    void fnDeleteSel();
    void fnRemoveAll() { RemoveAll(); }
    void fnDeleteAll();
    // This list becomes a deep copy of src (groups included) at time t.
    int fnCopyObjs(const CvxObjs& src, double t);
    int fnCopyObjs(const CvxObjs& src) { return fnCopyObjs(src, src.m_dCurTime); }

    // Time and frames (CvxObjsFrames.cpp).
    double fnGetCurTime() const { return m_dCurTime; }
    // Every object to t; when one fails, it and the objects before it go
    // back to the list's time and the list time stays.
    int fnGoTo(double t);
    int fnGoTo(int n, int N);
    BOOL fnHaveAnimation() const;
    int fnEstimateRasterMemorySize();
    // Every object merged into the target, bottom first.
    int fnGetRaster(tagOUTLINEMEM* pTarget);
    int fnGetRaster(tagOUTLINEMEM2* pTarget);
    int fnGetRasterSP(tagOUTLINEMEM* pTarget, int n);
    int fnGetRasterSP(tagOUTLINEMEM2* pTarget, int n);
    int fnGetOutlineCount(tagOUTLINEMEM* pTarget, int nMode);
    int fnGetOutlineImage(tagOUTLINEMEM* pTarget, BYTE byGrey);
    // A frame of the size at t into a 24-bit image (and an 8-bit mask): an
    // empty buffer is allocated (white, mask 0) and freed again on failure;
    // an allocated one is drawn over. The list stays at the frame's time.
    int fnGetFrameImage(CBuf& image, CSize size, double t);
    int fnGetFrameImage(CBuf& image, CBuf& mask, CSize size, double t);
    // Frame n of N, whole or as two fields at 2n / (2N - 1) and
    // (2n + 1) / (2N - 1) interleaved by rows.
    int fnGetFrameImage(CBuf& image, CSize size, int n, int N, int nType);
    int fnGetFrameImage(CBuf& image, CBuf& mask, CSize size, int n, int N, int nType);
    int fnGetFrameMask(CBuf& mask, CSize size, double t);
    int fnGetFrameMask(CBuf& mask, CSize size, int n, int N, int nType);
    // The objects' own extent at t (whole pixels), centred in a buffer of
    // another size.
    int fnGetImage(CBuf& image, double t);
    int fnGetImage(CBuf& image) { return fnGetImage(image, m_dCurTime); }
    int fnGetImage(CBuf& image, CBuf& mask, double t);
    int fnGetImage(CBuf& image, CBuf& mask) { return fnGetImage(image, mask, m_dCurTime); }
    // The objects scaled to fit the size, centred.
    int fnGetImage(CBuf& image, CSize size, double t);
    int fnGetImage(CBuf& image, CSize size) { return fnGetImage(image, size, m_dCurTime); }
    int fnGetImage(CBuf& image, CBuf& mask, CSize size, double t);
    int fnGetImage(CBuf& image, CBuf& mask, CSize size) { return fnGetImage(image, mask, size, m_dCurTime); }
    // The scale at which the objects' paint area fits the size; 1.0 for an
    // area or a size without extent.
    double fnGetRenderingResizeRatio(CSize size);
    // Scales geometry, routes and styles about the document origin.
    int fnRenderingResize(double rx, double ry, BOOL bClampWidths);
    int fnRenderingResize(double r, BOOL bClampWidths) { return fnRenderingResize(r, r, bClampWidths); }
    // Scales the styles of every object and key by the smaller factor.
    int fnRenderingRemap(double rx, double ry, BOOL bClampWidths);
    int fnRenderingRemap(double r, BOOL bClampWidths) { return fnRenderingRemap(r, r, bClampWidths); }
    // This list becomes a copy of src (this list itself when null) scaled by
    // the ratio, at src's time.
    int fnRenderingPrepare(const CvxObjs* src, CSized ratio);

    // Selection (CvxObjsEdit.cpp).
    BOOL fnIsObjSelected(int i) const { return fnGetObj(i)->fnIsSelected(); }
    int fnGetSelObjNo() const;
    int fnGetTopSelObj() const;
    int fnGetBottomSelObj() const;
    int fnGetExclusiveSelObj() const;
    // out's objects of other lists are deleted, this list's only removed;
    // then out shares this list's selected objects, in list order.
    int fnGetSelObjList(CvxObjs& out);
    int fnGetSelObjList(CvxIndexArray& out) const;
    BOOL fnIsSameSelection(const CvxObjs& other) const;
    BOOL fnIsSameSelection(const CvxIndexArray& idx) const;
    int fnSelectObj(int i, BOOL bToggle, BOOL bWithGroup) {
        return fnSelectObj(fnGetObj(i), bToggle, bWithGroup);
    }
    int fnSelectObj(CvxObj* obj, BOOL bToggle, BOOL bWithGroup);
    int fnSelectObjs(const CvxObjs& objs);
    int fnSelectObjs(const CvxIndexArray& idx);
    int fnSelectAll();
    int fnSelectByRect(const CRectd& r, BOOL bInside, BOOL bToggle);
    int fnDeselectObj(int i, BOOL bWithGroup) { return fnDeselectObj(fnGetObj(i), bWithGroup); }
    int fnDeselectObj(CvxObj* obj, BOOL bWithGroup);
    int fnDeselectObjs(const CvxObjs& objs);
    int fnDeselectObjs(const CvxIndexArray& idx);
    int fnDeselectAll();

    // Order.
    void fnReverseOrder(int i, int j);
    void fnBringObjForward(int i, int k);
    void fnSendObjBackward(int i, int k);
    int fnBringObjToFront(int i);
    int fnSendObjToBack(int i);
    void fnBringSelForward(int k);
    void fnSendSelBackward(int k);
    int fnBringSelToFront();
    int fnSendSelToBack();
    void fnReverseSelOrder();

    // Groups. Grouping and ungrouping discard the members' own motions.
    BOOL fnIsGroupObj(int i) const { return fnGetObj(i)->fnIsGroupObj(); }
    BOOL fnCanUngroup() const;
    BOOL fnCanGroup() const { return fnGetObjNo() >= 2 && !fnCanUngroup(); }
    BOOL fnCanUngroupSel() const;
    BOOL fnCanGroupSel() const { return fnGetSelObjNo() >= 2 && !fnCanUngroupSel(); }
    int fnGroup();
    int fnGroupSel();
    int fnUngroup();
    int fnUngroupSel();

    // Transforms of all objects, or of the selected ones; each frees the
    // object's raster and changes its paths only (not routes or keys).
    int fnApplyMatrix(const tagAEMATRIX3* pMatrix) { return ApplyMatrix(pMatrix, false); }
    int fnApplyMatrixSel(const tagAEMATRIX3* pMatrix) { return ApplyMatrix(pMatrix, true); }
    int fnResize(const tagRSXFORM* pXform);
    int fnResize(const tagRSXFORM2* pXform);
    int fnResize(const tagRSXFORM3* pXform);
    int fnRotate(const tagRTXFORM* pXform);
    int fnSkew(const tagSKXFORM* pXform);
    int fnResizeSel(const tagRSXFORM* pXform);
    int fnResizeSel(const tagRSXFORM2* pXform);
    int fnResizeSel(const tagRSXFORM3* pXform);
    int fnRotateSel(const tagRTXFORM* pXform);
    int fnSkewSel(const tagSKXFORM* pXform);
    int fnEnvelope(const tagEXFORM* pXform) { return Envelope(pXform, false); }
    int fnEnvelopeSel(const tagEXFORM* pXform) { return Envelope(pXform, true); }
    int fnDistort(const tagDSXFORM* pXform) { return Distort(pXform, false); }
    int fnDistortSel(const tagDSXFORM* pXform) { return Distort(pXform, true); }
    void fnMove(const CPointd& offset) { Move(offset, false); }
    void fnMoveSel(const CPointd& offset) { Move(offset, true); }
    // Each ungrouped object, and each group as a whole.
    void fnMoveTo(const CPointd& pt, AlignScheme alignX, AlignScheme alignY) {
        MoveTo(pt, alignX, alignY, false);
    }
    void fnMoveSelTo(const CPointd& pt, AlignScheme alignX, AlignScheme alignY) {
        MoveTo(pt, alignX, alignY, true);
    }
    CRectd fnGetRect() {
        return Bounds(false, [](CvxObj* o) { return o->fnGetObjRect(); });
    }
    CRectd fnGetSelRect() {
        return Bounds(true, [](CvxObj* o) { return o->fnGetObjRect(); });
    }
    CRectd fnGetPaintRect(BOOL bGeometric);
    CRectd fnGetSelPaintRect(BOOL bGeometric);
    CRectd fnGetMaxPaintRect() {
        return Bounds(false, [](CvxObj* o) { return o->fnGetObjMaxPaintRect(); });
    }
    CRectd fnGetSelMaxPaintRect() {
        return Bounds(true, [](CvxObj* o) { return o->fnGetObjMaxPaintRect(); });
    }
    int fnEstimateSelRasterMemorySize();
    // The topmost object hit, -1 when none.
    int fnHitTest(int nSubject, const CPointd& pt, int nZoom, tagHITINFO* pHit);

    // Keys, styles and motions of the selection, from index 0 up; the loops
    // stop at the first object that fails. The forms without a time use the
    // list's time. The queries answer for the topmost selected object.
    BOOL fnSelHaveAnimation();
    BOOL fnSelHaveKey(double t);
    BOOL fnSelHaveKey() { return fnSelHaveKey(m_dCurTime); }
    int fnSelGetKeyOrder(double t);
    int fnSelGetKeyOrder() { return fnSelGetKeyOrder(m_dCurTime); }
    int fnSelAddKey(double t);
    int fnSelAddKey() { return fnSelAddKey(m_dCurTime); }
    int fnSelDeleteKey(double t);
    int fnSelDeleteKey() { return fnSelDeleteKey(m_dCurTime); }
    int fnSelMoveKey(double from, double to);
    int fnSelMoveKey(double to) { return fnSelMoveKey(m_dCurTime, to); }
    void fnSelSetStyle(double t, const CzStyle* pStyle, int mask);
    void fnSelSetStyle(const CzStyle* pStyle, int mask) { fnSelSetStyle(m_dCurTime, pStyle, mask); }
    int fnSelCopyMotion(const CzMotionPath* pSrc, int nParts, BOOL bKeepPosition);
    int fnSelClearMotion(int nParts);
    int fnSelReverseMotion();
    // The corners (left, top), (right, top), (right, bottom), (left, bottom)
    // of the time-0 group bounds of the topmost selected object, moved along
    // its route to t and scaled and rotated by its key there; all (0, 0)
    // without selection (FALSE).
    int fnSelGet4OrientedHandles(double t, CPointd* pPoints);
    int fnSelGet4OrientedHandles(CPointd* pPoints) { return fnSelGet4OrientedHandles(m_dCurTime, pPoints); }

protected:
    // Rebuilds the group trees from the objects' group records.
    int fnBuildGroupLink();

    double m_dCurTime;

private:
    int ApplyMatrix(const tagAEMATRIX3* pMatrix, bool bSel);
    int Envelope(const tagEXFORM* pXform, bool bSel);
    int Distort(const tagDSXFORM* pXform, bool bSel);
    void Move(const CPointd& offset, bool bSel);
    void MoveTo(const CPointd& pt, AlignScheme alignX, AlignScheme alignY, bool bSel);
    template <class Rect> CRectd Bounds(bool bSel, Rect&& rect);
    // op(object) for every object (or every selected one) from index 0 up;
    // FALSE at the first that fails.
    template <class Op> int EveryObj(bool bSel, Op&& op);
    int EstimateSum(bool bSel);
    // The selected objects' indexes, ascending.
    std::vector<int> SelIndexes() const;
    // Frees each object's raster, then transforms its paths.
    template <class Apply> int Transform(bool bSel, Apply&& apply);
    // The frame of both forms, with or without a mask (CvxObjsFrames.cpp).
    int FrameAt(CBuf& image, CBuf* pMask, CSize size, double t);
    int FrameOf(CBuf& image, CBuf* pMask, CSize size, int n, int N, int nType);
    int OwnExtent(CBuf& image, CBuf* pMask, double t);
    // The composition of both, with the buffers locked; the buffers are
    // there and freed by the caller.
    int ComposeFrame(CBuf& image, CBuf* pMask, CSize size, int fn, bool bComposeOnCopy);
    int ComposeExtent(CBuf& image, CBuf* pMask, const CRectd& R, long w, long h, int fn);
    int FitImage(CBuf& image, CBuf* pMask, CSize size, double t);
    CRectd PaintRectAt(double dRatio);
    // One step of the group rebuild.
    int BuildGroup(CvxObj* p, int a, tagGROUPRECORD* pResult, CzGroupLink** ppLink);

    friend KN_EXPORT CArchive& operator<<(CArchive& ar, const CvxObjs& objs);
    friend KN_EXPORT CArchive& operator>>(CArchive& ar, CvxObjs& objs);
};

template <class Rect> CRectd CvxObjs::Bounds(bool bSel, Rect&& rect) {
    CRectd rc;
    for (int i = 0; i < fnGetObjNo(); ++i) {
        CvxObj* o = fnGetObj(i);
        if (!bSel || o->fnIsSelected())
            rc.UnionRect(rect(o));
    }
    return rc;
}

template <class Op> int CvxObjs::EveryObj(bool bSel, Op&& op) {
    for (int i = 0; i < fnGetObjNo(); ++i) {
        CvxObj* o = fnGetObj(i);
        if ((!bSel || o->fnIsSelected()) && !op(o))
            return FALSE;
    }
    return TRUE;
}

// The list's archive form: the object count, then each object under its
// run-time class (CvxObj, or CObjText) with its document record; the order
// numbers are set to index + 1 first.
KN_EXPORT CArchive& operator<<(CArchive& ar, const CvxObjs& objs);
// Empties the list (objects it held are dropped from it, not deleted), reads
// the objects and rebuilds their groups, at time 0. Any failure deletes
// every object read and passes the archive's exception on; a failed rebuild
// raises the memory exception.
KN_EXPORT CArchive& operator>>(CArchive& ar, CvxObjs& objs);
