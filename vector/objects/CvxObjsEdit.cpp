// Editing the object list: selection, drawing order, groups, transforms,
// bounds, hit tests and the keys, styles and motions of the selection.

#include <utility>

#include "platform/mfc/CException.h"
#include "vector/objects/CvxObjs.h"
#include "vector/objects/ZvxInternal.h"

namespace {

// Edits a list of objects in place, with each object holding its own selected state, so the
// selection is found by scanning the list rather than kept apart. Order changes move pointers
// within the array, while group changes work on the link trees that join the objects. The matrix
// transforms first build one matrix, then pass through ApplyMatrix and Transform to EveryObj,
// which walks the list from index 0 and stops at the first failure. Key and motion edits use the
// same walk, whereas queries about keys ask only the topmost selected object.
enum Function {
    kSelObjList = 1,
    kSelIndexList = 2,
    kSelectObj = 3,
    kDeselectObj = 4,
    kGroup = 7,
    kGroupSel = 8,
};

// Applies visit to every member of obj's tree, or to obj alone when it is
// not grouped.
template <class Visit> void ForTree(CvxObj* obj, bool bWithGroup, Visit&& visit) {
    // An ungrouped object is visited once even when the group is asked for, so callers need no
    // separate case for it.
    if (!bWithGroup || !obj->fnIsGroupObj()) {
        visit(obj);
        return;
    }
    // The walk yields plain CzGroupLink pointers, so the class is checked before the cast to
    // CvxObj.
    for (CzGroupLink* m = obj->fnGetFirstGroupObj(); m; m = m->fnGetNextGroupObj())
        if (m->IsKindOf(RUNTIME_CLASS(CvxObj)))
            visit(static_cast<CvxObj*>(m));
}

bool Intersect(const CRectd& a, const CRectd& b, CRectd* pOut) {
    *pOut = CRectd(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom));
    // Rectangles that do not meet give crossed sides: 0..10 against 20..30 yields left 20 and
    // right 10, which counts as empty.
    return !pOut->IsRectEmpty();
}

bool SameSides(const CRectd& a, const CRectd& b) {
    return zvx::SameTime(a.left, b.left) && zvx::SameTime(a.top, b.top) && zvx::SameTime(a.right, b.right) &&
           zvx::SameTime(a.bottom, b.bottom);
}

} // namespace

// The result is a snapshot, so a caller can loop over it while changing the objects. The indexes
// themselves go stale as soon as the order or the membership of the list changes.
std::vector<int> CvxObjs::SelIndexes() const {
    std::vector<int> v;
    for (int i = 0; i < fnGetObjNo(); ++i)
        if (fnIsObjSelected(i))
            v.push_back(i);
    return v;
}

// -------------------------------------------------------------- selection

int CvxObjs::fnGetSelObjNo() const {
    return static_cast<int>(SelIndexes().size());
}

// The last index is drawn last and so lies on top, which is why the scan runs downwards. With
// nothing selected the result is -1, which must not be passed on to fnGetObj, since that raises an
// exception.
int CvxObjs::fnGetTopSelObj() const {
    for (int i = fnGetObjNo() - 1; i >= 0; --i)
        if (fnIsObjSelected(i))
            return i;
    return -1;
}

int CvxObjs::fnGetBottomSelObj() const {
    for (int i = 0; i < fnGetObjNo(); ++i)
        if (fnIsObjSelected(i))
            return i;
    return -1;
}

// Both an empty selection and one of several objects give -1.
int CvxObjs::fnGetExclusiveSelObj() const {
    const std::vector<int> sel = SelIndexes();
    return sel.size() == 1 ? sel[0] : -1;
}

// out must be a different list from this one: each element is taken out of out before it is looked
// up here, so with the same list the lookup would miss and the object would be deleted.
int CvxObjs::fnGetSelObjList(CvxObjs& out) {
    // Objects out shares with this list (from an earlier call) belong to
    // this list: they are only taken out.
    for (int i = out.fnGetObjNo() - 1; i >= 0; --i) {
        // GetAt is used instead of fnGetObj because a null element is to be dropped here, not to
        // raise an exception.
        CvxObj* o = static_cast<CvxObj*>(out.GetAt(i));
        out.RemoveAt(i);
        // Ownership is decided by looking the pointer up in this list. An object that has left
        // this list since an earlier call therefore counts as out's own and is deleted.
        if (o && fnGetObjOrder(o, 0) < 0)
            delete o;
    }
    const std::vector<int> sel = SelIndexes();
    try {
        // The size is set once, before any element is stored, so running out of memory is met here
        // and the filling loop has no allocation to fail. By this point the former contents of out
        // are already gone.
        out.SetSize(static_cast<INT_PTR>(sel.size()));
    } catch (CMemoryException* e) {
        e->Delete();
        return zvx::FailList(zvx::kErrMemory, kSelObjList, 0);
    }
    for (size_t k = 0; k < sel.size(); ++k)
        out[static_cast<INT_PTR>(k)] = fnGetObj(sel[k]);
    // The shared objects stand at this list's time, so out must report the same one; its methods
    // without a time argument rely on it.
    out.m_dCurTime = m_dCurTime;
    return TRUE;
}

int CvxObjs::fnGetSelObjList(CvxIndexArray& out) const {
    const std::vector<int> sel = SelIndexes();
    try {
        out.SetSize(static_cast<INT_PTR>(sel.size()));
    } catch (CMemoryException* e) {
        e->Delete();
        return zvx::FailList(zvx::kErrMemory, kSelIndexList, 0);
    }
    for (size_t k = 0; k < sel.size(); ++k)
        out[static_cast<INT_PTR>(k)] = sel[k];
    return TRUE;
}

// Order does not matter. Equal counts, with each object of other found here and selected, mean the
// same set as long as other names no object twice. Two empty selections are the same.
BOOL CvxObjs::fnIsSameSelection(const CvxObjs& other) const {
    if (other.fnGetObjNo() != fnGetSelObjNo())
        return FALSE;
    for (int k = 0; k < other.fnGetObjNo(); ++k) {
        const int i = fnGetObjOrder(other.fnGetObj(k), 0);
        if (i < 0 || !fnIsObjSelected(i))
            return FALSE;
    }
    return TRUE;
}

BOOL CvxObjs::fnIsSameSelection(const CvxIndexArray& idx) const {
    if (idx.GetSize() != fnGetSelObjNo())
        return FALSE;
    for (INT_PTR k = 0; k < idx.GetSize(); ++k) {
        const int i = idx[k];
        // The range is tested first because fnIsObjSelected raises an exception for a bad index,
        // while here such an index only means a different selection.
        if (i < 0 || i >= fnGetObjNo() || !fnIsObjSelected(i))
            return FALSE;
    }
    return TRUE;
}

// The result tells whether something was done, not whether obj ends up selected. Without toggling,
// an object that is already selected returns FALSE at once, and the rest of its group is not
// visited.
int CvxObjs::fnSelectObj(CvxObj* obj, BOOL bToggle, BOOL bWithGroup) {
    if (!obj)
        return zvx::FailList(zvx::kErrArgument, kSelectObj, 0);
    if (!bToggle && obj->fnIsSelected())
        return FALSE;
    obj->fnSelect(bToggle);
    if (bWithGroup && obj->fnIsGroupObj())
        ForTree(obj, true, [&](CvxObj* m) {
            // obj was handled before the walk, which meets it again as a member; a second toggle
            // would undo the first.
            if (m != obj)
                m->fnSelect(bToggle);
        });
    return TRUE;
}

int CvxObjs::fnSelectObjs(const CvxObjs& objs) {
    int changed = FALSE;
    // One member brings in its whole group, so later members of that group return FALSE from
    // fnSelectObj. changed therefore collects the results and is not overwritten by the last one.
    for (int k = objs.fnGetObjNo() - 1; k >= 0; --k)
        if (fnSelectObj(objs.fnGetObj(k), FALSE, TRUE))
            changed = TRUE;
    return changed;
}

int CvxObjs::fnSelectObjs(const CvxIndexArray& idx) {
    int changed = FALSE;
    for (INT_PTR k = idx.GetSize() - 1; k >= 0; --k)
        if (fnSelectObj(idx[k], FALSE, TRUE))
            changed = TRUE;
    return changed;
}

int CvxObjs::fnSelectAll() {
    const int before = fnGetSelObjNo();
    for (int i = 0; i < fnGetObjNo(); ++i)
        fnGetObj(i)->fnSelect(FALSE);
    // Selecting only adds to the selection, so comparing the counts is enough to tell whether
    // anything changed.
    return fnGetSelObjNo() != before;
}

int CvxObjs::fnSelectByRect(const CRectd& r, BOOL bInside, BOOL bToggle) {
    int changed = FALSE;
    for (int i = fnGetObjNo() - 1; i >= 0; --i) {
        CvxObj* o = fnGetObj(i);
        const CRectd bounds = o->fnGetObjRect();
        CRectd I;
        if (!Intersect(r, bounds, &I))
            continue;
        // The overlap equals the bounds only when the bounds lie wholly within r. With r spanning
        // 0..10, bounds 2..8 overlap in 2..8 and pass, while 5..15 overlap in 5..10 and are
        // skipped.
        if (bInside && !SameSides(I, bounds))
            continue;
        if (fnSelectObj(o, bToggle, TRUE))
            changed = TRUE;
    }
    return changed;
}

int CvxObjs::fnDeselectObj(CvxObj* obj, BOOL bWithGroup) {
    if (!obj)
        return zvx::FailList(zvx::kErrArgument, kDeselectObj, 0);
    // The test looks at obj alone: when it is not selected, selected members of its group stay
    // selected even if bWithGroup is set.
    if (!obj->fnIsSelected())
        return FALSE;
    ForTree(obj, bWithGroup != FALSE, [](CvxObj* m) { m->fnDeselect(); });
    return TRUE;
}

int CvxObjs::fnDeselectObjs(const CvxObjs& objs) {
    int any = FALSE;
    for (int k = 0; k < objs.fnGetObjNo(); ++k)
        if (fnDeselectObj(objs.fnGetObj(k), TRUE))
            any = TRUE;
    return any;
}

int CvxObjs::fnDeselectObjs(const CvxIndexArray& idx) {
    int any = FALSE;
    for (INT_PTR k = 0; k < idx.GetSize(); ++k)
        if (fnDeselectObj(idx[k], TRUE))
            any = TRUE;
    return any;
}

int CvxObjs::fnDeselectAll() {
    int any = FALSE;
    for (int i = 0; i < fnGetObjNo(); ++i) {
        CvxObj* o = fnGetObj(i);
        if (o->fnIsSelected())
            any = TRUE;
        // Called for unselected objects too, so the call reaches the whole list; only the return
        // value depends on whether one was selected.
        o->fnDeselect();
    }
    return any;
}

// ------------------------------------------------------------------ order

void CvxObjs::fnReverseOrder(int i, int j) {
    // Exchanges the two elements and leaves those between them alone. Both are fetched before
    // either is stored, so a bad index raises an exception while the list is still unchanged.
    CvxObj* a = fnGetObj(i);
    CvxObj* b = fnGetObj(j);
    SetAt(i, b);
    SetAt(j, a);
}

void CvxObjs::fnBringObjForward(int i, int k) {
    // A move past the end is ignored, not shortened to fit.
    if (k <= 0 || i + k >= fnGetObjNo())
        return;
    if (k == 1) {
        fnReverseOrder(i, i + 1);
        return;
    }
    // Removing the object shifts those above it down by one, so inserting at i + k makes that its
    // final index. In A B C D with i = 0 and k = 2, removal leaves B C D and insertion gives B C A
    // D.
    CvxObj* o = fnRemoveObj(i);
    InsertAt(i + k, o);
}

void CvxObjs::fnSendObjBackward(int i, int k) {
    if (k <= 0 || i - k < 0)
        return;
    if (k == 1) {
        fnReverseOrder(i, i - 1);
        return;
    }
    // The objects below i keep their places on removal, so i - k is the final index: D moved back
    // by 2 in A B C D gives A D B C.
    CvxObj* o = fnRemoveObj(i);
    InsertAt(i - k, o);
}

int CvxObjs::fnBringObjToFront(int i) {
    // The number of places up to the last index: object 1 of 5 moves 3. An object already in front
    // gives 0, which fnBringObjForward ignores.
    const int k = fnGetObjNo() - i - 1;
    fnBringObjForward(i, k);
    return k > 0 ? k : 0;
}

int CvxObjs::fnSendObjToBack(int i) {
    fnSendObjBackward(i, i);
    return i > 0 ? i : 0;
}

void CvxObjs::fnBringSelForward(int k) {
    const int top = fnGetTopSelObj();
    // The topmost selected object limits the move: if it cannot go k places up, nothing moves, so
    // the selected objects keep their distances.
    if (top < 0 || k <= 0 || top + k >= fnGetObjNo())
        return;
    // Runs from the top down so that each object moves once. Going up, an object moved from i to i
    // + k would be met again and moved further. With A and B selected in A B C D and k = 2, B goes
    // first, giving A C D B, then A, giving C D A B.
    for (int i = top; i >= 0; --i)
        if (fnIsObjSelected(i))
            fnBringObjForward(i, k);
}

void CvxObjs::fnSendSelBackward(int k) {
    const int bottom = fnGetBottomSelObj();
    if (bottom < 0 || k <= 0 || bottom - k < 0)
        return;
    // Mirrors fnBringSelForward: from the bottom up, the objects already moved lie below the ones
    // still to come and are not met again.
    for (int i = bottom; i < fnGetObjNo(); ++i)
        if (fnIsObjSelected(i))
            fnSendObjBackward(i, k);
}

int CvxObjs::fnBringSelToFront() {
    const int top = fnGetTopSelObj();
    if (top < 0)
        return 0;
    // The whole selection moves by the distance the topmost one has left, so gaps remain. With
    // objects 0 and 2 of 5 selected, k is 2 and they end at 2 and 4.
    const int k = fnGetObjNo() - top - 1;
    fnBringSelForward(k);
    return k;
}

int CvxObjs::fnSendSelToBack() {
    const int bottom = fnGetBottomSelObj();
    if (bottom < 0)
        return 0;
    // The lowest selected index is itself the distance to index 0, so selected objects 2 and 4 end
    // at 0 and 2.
    fnSendSelBackward(bottom);
    return bottom;
}

void CvxObjs::fnReverseSelOrder() {
    int lo = 0, hi = fnGetObjNo() - 1;
    // Swaps the outermost selected pair and works inwards, leaving unselected objects where they
    // are. With B, D and E selected in A B C D E, B and E change places to give A E C D B, and D,
    // the middle one, stays. An empty list starts with hi at -1 and returns at once.
    for (;;) {
        while (lo < hi && !fnIsObjSelected(lo))
            ++lo;
        while (hi > lo && !fnIsObjSelected(hi))
            --hi;
        if (lo >= hi)
            return;
        fnReverseOrder(lo++, hi--);
    }
}

// ----------------------------------------------------------------- groups

BOOL CvxObjs::fnCanUngroup() const {
    if (fnGetObjNo() < 2)
        return FALSE;
    CzGroupLink* m = fnGetObj(0)->fnGetFirstGroupObj();
    if (!m)
        return FALSE;
    int n = 0;
    for (; m; m = m->fnGetNextGroupObj())
        ++n;
    // Only the number of members is compared with the list; the members are not looked up in it.
    // Equality stands for the whole list being one group, so this relies on the group's members
    // all being in this list.
    return n == fnGetObjNo();
}

BOOL CvxObjs::fnCanUngroupSel() const {
    const int selected = fnGetSelObjNo();
    if (selected < 2)
        return FALSE;
    CzGroupLink* m = fnGetObj(fnGetTopSelObj())->fnGetFirstGroupObj();
    if (!m)
        return FALSE;
    int n = 0;
    // Every member must be a selected object, and the count must then match the selection.
    // Together these mean that the selection is exactly one complete group, neither a part of it
    // nor the group with other objects besides.
    for (; m; m = m->fnGetNextGroupObj()) {
        if (!m->IsKindOf(RUNTIME_CLASS(CvxObj)) || !static_cast<CvxObj*>(m)->fnIsSelected())
            return FALSE;
        ++n;
    }
    return n == selected;
}

int CvxObjs::fnGroup() {
    // Having nothing to do counts as success, so FALSE is left for the failure to allocate the
    // link.
    if (fnGetObjNo() < 2 || fnCanUngroup())
        return TRUE;
    // No pointer to the link is kept in the list. It is reachable only through its members, and
    // fnUngroup later finds it through fnGetTopParentLink and deletes it.
    CzGroupLink* link = nullptr;
    try {
        link = new CzGroupLink;
    } catch (CMemoryException* e) {
        e->Delete();
        return zvx::FailList(zvx::kErrMemory, kGroup, 0);
    }
    for (int i = 0; i < fnGetObjNo(); ++i) {
        CvxObj* o = fnGetObj(i);
        link->fnGroup(o);
        o->fnGetMotion()->fnClearMotion(MOTION_ROUTE | MOTION_KEYS);
    }
    return TRUE;
}

int CvxObjs::fnGroupSel() {
    if (fnGetSelObjNo() < 2 || fnCanUngroupSel())
        return TRUE;
    CzGroupLink* link = nullptr;
    try {
        link = new CzGroupLink;
    } catch (CMemoryException* e) {
        e->Delete();
        return zvx::FailList(zvx::kErrMemory, kGroupSel, 0);
    }
    for (int i : SelIndexes()) {
        CvxObj* o = fnGetObj(i);
        link->fnGroup(o);
        o->fnGetMotion()->fnClearMotion(MOTION_ROUTE | MOTION_KEYS);
    }
    return TRUE;
}

int CvxObjs::fnUngroup() {
    if (!fnCanUngroup())
        return TRUE;
    // The top link has to be fetched while the members still hang below it, since it is reached
    // through one of them. It is deleted only after fnUngroup has released them.
    CzGroupLink* top = fnGetObj(0)->fnGetTopParentLink();
    top->fnUngroup();
    delete top;
    for (int i = 0; i < fnGetObjNo(); ++i)
        fnGetObj(i)->fnGetMotion()->fnClearMotion(MOTION_ROUTE | MOTION_KEYS);
    return TRUE;
}

int CvxObjs::fnUngroupSel() {
    if (!fnCanUngroupSel())
        return TRUE;
    CzGroupLink* top = fnGetObj(fnGetTopSelObj())->fnGetTopParentLink();
    top->fnUngroup();
    delete top;
    // Ungrouping leaves the selected state alone here, so the scan finds the former members again.
    for (int i : SelIndexes())
        fnGetObj(i)->fnGetMotion()->fnClearMotion(MOTION_ROUTE | MOTION_KEYS);
    return TRUE;
}

// ------------------------------------------------------------- transforms

template <class Apply> int CvxObjs::Transform(bool bSel, Apply&& apply) {
    return EveryObj(bSel, [&](CvxObj* o) {
        CzGraphics* g = o->fnGetGraphics();
        // The raster goes before the paths change, so it is gone even when apply then fails.
        // Objects transformed before a failing one stay transformed; nothing is rolled back.
        g->fnClearRaster();
        return apply(g);
    });
}

int CvxObjs::ApplyMatrix(const tagAEMATRIX3* pMatrix, bool bSel) {
    return Transform(bSel, [&](CzGraphics* g) { return g->fnApplyMatrix(pMatrix, nullptr); });
}

int CvxObjs::Envelope(const tagEXFORM* pXform, bool bSel) {
    return Transform(bSel, [&](CzGraphics* g) { return g->fnEnvelopeTransform(pXform, nullptr); });
}

int CvxObjs::Distort(const tagDSXFORM* pXform, bool bSel) {
    return Transform(bSel, [&](CzGraphics* g) { return g->fnDistortTransform(pXform, nullptr); });
}

namespace {

// The matrix of a transform record, or FALSE when it cannot be built.
template <class Xform, class Build>
int WithMatrix(const Xform* pXform, Build build, CvxObjs& objs, bool bSel) {
    // The matrix is built once, before any object is touched, so a record that gives no matrix
    // leaves the list as it was.
    CMatrix3 m;
    if (!build(pXform, &m))
        return FALSE;
    // Goes through the public forms because this free function has no access to the private
    // ApplyMatrix.
    return bSel ? objs.fnApplyMatrixSel(&m) : objs.fnApplyMatrix(&m);
}

} // namespace

int CvxObjs::fnResize(const tagRSXFORM* pXform) {
    return WithMatrix(pXform, zpathGetResizeMat, *this, false);
}
int CvxObjs::fnResize(const tagRSXFORM2* pXform) {
    return WithMatrix(pXform, zpathGetResizeMat2, *this, false);
}
int CvxObjs::fnResize(const tagRSXFORM3* pXform) {
    return WithMatrix(pXform, zpathGetResizeMat3, *this, false);
}
int CvxObjs::fnRotate(const tagRTXFORM* pXform) {
    return WithMatrix(pXform, zpathGetRotateMat, *this, false);
}
int CvxObjs::fnSkew(const tagSKXFORM* pXform) {
    return WithMatrix(pXform, zpathGetSkewMat, *this, false);
}
int CvxObjs::fnResizeSel(const tagRSXFORM* pXform) {
    return WithMatrix(pXform, zpathGetResizeMat, *this, true);
}
int CvxObjs::fnResizeSel(const tagRSXFORM2* pXform) {
    return WithMatrix(pXform, zpathGetResizeMat2, *this, true);
}
int CvxObjs::fnResizeSel(const tagRSXFORM3* pXform) {
    return WithMatrix(pXform, zpathGetResizeMat3, *this, true);
}
int CvxObjs::fnRotateSel(const tagRTXFORM* pXform) {
    return WithMatrix(pXform, zpathGetRotateMat, *this, true);
}
int CvxObjs::fnSkewSel(const tagSKXFORM* pXform) {
    return WithMatrix(pXform, zpathGetSkewMat, *this, true);
}

void CvxObjs::Move(const CPointd& offset, bool bSel) {
    EveryObj(bSel, [&](CvxObj* o) {
        o->fnMove(offset);
        // Returning TRUE keeps EveryObj from stopping early, so the move reaches every object
        // asked for.
        return TRUE;
    });
}

void CvxObjs::MoveTo(const CPointd& pt, AlignScheme alignX, AlignScheme alignY, bool bSel) {
    // When only selected objects are visited, a group moves only if its first member is among
    // them.
    EveryObj(bSel, [&](CvxObj* o) {
        // A group is aligned once, by its first member.
        if (!o->fnIsGroupObj() || o->fnGetFirstGroupObj() == o)
            o->fnMoveTo(pt, alignX, alignY);
        return TRUE;
    });
}

CRectd CvxObjs::fnGetPaintRect(BOOL bGeometric) {
    return Bounds(false, [&](CvxObj* o) { return o->fnGetObjPaintRect(bGeometric); });
}

CRectd CvxObjs::fnGetSelPaintRect(BOOL bGeometric) {
    return Bounds(true, [&](CvxObj* o) { return o->fnGetObjPaintRect(bGeometric); });
}

int CvxObjs::fnEstimateSelRasterMemorySize() {
    return EstimateSum(true);
}

int CvxObjs::fnHitTest(int nSubject, const CPointd& pt, int nZoom, tagHITINFO* pHit) {
    // Goes from the top down and stops at the first hit, so an object hidden under another at pt
    // is not reported.
    for (int i = fnGetObjNo() - 1; i >= 0; --i)
        if (fnGetObj(i)->fnHitTest(nSubject, pt, nZoom, pHit))
            return i;
    return -1;
}

// ------------------------------------------------- keys of the selection

BOOL CvxObjs::fnSelHaveAnimation() {
    const int top = fnGetTopSelObj();
    // The index test comes first because fnGetObj raises an exception for -1.
    return top >= 0 && fnGetObj(top)->fnHaveAnimation();
}

BOOL CvxObjs::fnSelHaveKey(double t) {
    const int top = fnGetTopSelObj();
    return top >= 0 && fnGetObj(top)->fnHaveKey(t);
}

int CvxObjs::fnSelGetKeyOrder(double t) {
    const int top = fnGetTopSelObj();
    if (top < 0)
        return -1;
    return fnGetObj(top)->fnGetKeySeq()->fnGetKeyOrder(t);
}

int CvxObjs::fnSelAddKey(double t) {
    // Objects before a failing one keep their new key, so FALSE can leave the selection partly
    // changed.
    return EveryObj(true, [&](CvxObj* o) { return o->fnAddKey(t, TRUE); });
}

int CvxObjs::fnSelDeleteKey(double t) {
    return EveryObj(true, [&](CvxObj* o) { return o->fnDeleteKey(t); });
}

int CvxObjs::fnSelMoveKey(double from, double to) {
    return EveryObj(true, [&](CvxObj* o) { return o->fnMoveKey(from, to); });
}

void CvxObjs::fnSelSetStyle(double t, const CzStyle* pStyle, int mask) {
    EveryObj(true, [&](CvxObj* o) {
        o->fnSetStyle(t, pStyle, mask);
        return TRUE;
    });
}

int CvxObjs::fnSelCopyMotion(const CzMotionPath* pSrc, int nParts, BOOL bKeepPosition) {
    return EveryObj(true, [&](CvxObj* o) { return o->fnCopyMotion(pSrc, nParts, bKeepPosition); });
}

int CvxObjs::fnSelClearMotion(int nParts) {
    return EveryObj(true, [&](CvxObj* o) { return o->fnClearMotion(nParts); });
}

int CvxObjs::fnSelReverseMotion() {
    return EveryObj(true, [&](CvxObj* o) {
        // Each object is taken to time 1.0, reversed there and brought back to the list's time, so
        // that it again agrees with the unselected objects. Each step runs only if the one before
        // it succeeded.
        return o->fnGoTo(1.0, TRUE) && o->fnReverseMotion() && o->fnGoTo(m_dCurTime, TRUE);
    });
}

int CvxObjs::fnSelGet4OrientedHandles(double t, CPointd* pPoints) {
    // The points are cleared first and written again only at the very end, so each FALSE return
    // leaves them at (0, 0).
    for (int k = 0; k < 4; ++k)
        pPoints[k] = CPointd(0.0, 0.0);
    const int top = fnGetTopSelObj();
    if (top < 0)
        return FALSE;
    CvxObj* o = fnGetObj(top);
    CzKeyParam key;
    if (!o->fnGetKey(t, &key))
        return FALSE;
    CRectd R = o->fnGetStartGroupRect();
    o->fnAddPermKey();
    const CPointd d = o->fnGetMotion()->fnGetOffset(t, 0.0);
    // The route offset moves the box before its centre is taken, so scaling and rotation turn on
    // the moved centre. For a box 0..10 by 0..20 with offset (5, 0), the box becomes 5..15 by
    // 0..20 and the centre (10, 10); a key size of 2 by 1 then widens it to 0..20.
    R = CRectd(R.left + d.x, R.top + d.y, R.right + d.x, R.bottom + d.y);
    tagDPOINT pts[4] = {{R.left, R.top}, {R.right, R.top}, {R.right, R.bottom}, {R.left, R.bottom}};
    const CPointd c = zvx::CenterOf(R);
    const CSized size = key.fnGetSize();
    // Scaling comes before rotation because the key's factors apply along the unrotated sides;
    // with unequal factors the other order would skew the box. Scaling about c leaves the centre
    // in place, so the rotation can use the same point.
    if (size.cx != 1.0 || size.cy != 1.0) {
        CMatrix3 m;
        const tagRSXFORM2 xf{size.cx, size.cy, {c.x, c.y}};
        if (!zpathGetResizeMat2(&xf, &m) || !zpathApplyMatrixPT(pts, 4, &m))
            return FALSE;
    }
    if (std::fabs(key.fnGetAngle()) > 1e-6) {
        CMatrix3 m;
        const tagRTXFORM xf{{c.x, c.y}, key.fnGetAngle()};
        if (!zpathGetRotateMat(&xf, &m) || !zpathApplyMatrixPT(pts, 4, &m))
            return FALSE;
    }
    for (int k = 0; k < 4; ++k)
        pPoints[k] = CPointd(pts[k].x, pts[k].y);
    return TRUE;
}
