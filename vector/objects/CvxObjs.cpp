// The object list's elements, copies, group rebuild and archive form.

#include "vector/objects/CvxObjs.h"

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "vector/objects/ZvxInternal.h"

namespace {

enum Function {
    kCopyObjs = 0,
    kInsertObj = 5,
    kInsertObjs = 6,
    kBuildLink = 15,
    kBuildGroup = 16,
};

// Hangs node in front of the children of link.
void Attach(CzGroupLink* node, CzGroupLink* link) {
    node->fnSetParentLink(link);
    node->fnSetSiblingLink(link->fnGetChildLink());
    link->fnSetChildLink(node);
}

} // namespace

CvxObjs::CvxObjs(double time) : m_dCurTime(time) {}

CvxObjs::~CvxObjs() = default;

CvxObj* CvxObjs::fnGetObj(int i) const {
    auto* o = static_cast<CvxObj*>(GetAt(i));
    if (!o)
        AfxThrowMemoryException();
    return o;
}

CvxObj*& CvxObjs::operator[](INT_PTR i) {
    // The elements are CvxObj pointers stored as CObject pointers of the
    // same value (single inheritance).
    return reinterpret_cast<CvxObj*&>(ElementAt(i));
}

int CvxObjs::fnGetObjOrder(const CvxObj* obj, int from) const {
    for (int i = from < 0 ? 0 : from; i < fnGetObjNo(); ++i)
        if (GetAt(i) == obj)
            return i;
    return -1;
}

int CvxObjs::fnInsertObj(int i, CvxObj* obj, const CzStyle* pStyle) {
    if (!obj || i < 0 || i > fnGetObjNo())
        return zvx::FailList(zvx::kErrArgument, kInsertObj, 0);
    if (pStyle)
        obj->fnSetStyle(pStyle, STYLE_ALL);
    try {
        InsertAt(i, obj);
    } catch (CMemoryException* e) {
        e->Delete();
        return zvx::FailList(zvx::kErrMemory, kInsertObj, 1);
    }
    obj->fnDeselect();
    if (obj->fnGoTo(m_dCurTime, TRUE))
        return TRUE;
    // An object that cannot follow the list's time stays its caller's.
    RemoveAt(i);
    return FALSE;
}

int CvxObjs::fnInsertObjs(const CvxIndexArray& at, const CvxObjs& objs, const CzStyle* pStyle) {
    if (at.GetSize() != objs.GetSize())
        return zvx::FailList(zvx::kErrArgument, kInsertObjs, 0);
    for (int k = 0; k < objs.fnGetObjNo(); ++k) {
        if (fnInsertObj(at[k], objs.fnGetObj(k), pStyle))
            continue;
        for (int j = k - 1; j >= 0; --j)
            RemoveAt(at[j]);
        return FALSE;
    }
    return TRUE;
}

int CvxObjs::fnAddObjs(const CvxObjs& objs, const CzStyle* pStyle) {
    const int n = objs.fnGetObjNo();
    for (int k = 0; k < n; ++k) {
        if (fnAddObj(objs.fnGetObj(k), pStyle))
            continue;
        if (k > 0)
            RemoveAt(fnGetObjNo() - k, k);
        return FALSE;
    }
    return TRUE;
}

CvxObj* CvxObjs::fnRemoveObj(int i) {
    CvxObj* o = fnGetObj(i);
    RemoveAt(i);
    return o;
}

void CvxObjs::fnDeleteObj(int i) {
    delete fnRemoveObj(i);
}

void CvxObjs::fnRemoveSel() {
    for (int i = fnGetObjNo() - 1; i >= 0; --i)
        if (fnIsObjSelected(i))
            RemoveAt(i);
}

void CvxObjs::fnDeleteSel() {
    for (int i = fnGetObjNo() - 1; i >= 0; --i)
        if (fnIsObjSelected(i))
            fnDeleteObj(i);
}

void CvxObjs::fnDeleteAll() {
    for (int i = fnGetObjNo() - 1; i >= 0; --i) {
        delete static_cast<CvxObj*>(GetAt(i));
        RemoveAt(i);
    }
}

int CvxObjs::fnCopyObjs(const CvxObjs& src, double t) {
    if (&src == this)
        return fnGoTo(t);
    fnDeleteAll();
    m_dCurTime = src.m_dCurTime;
    if (src.fnGetObjNo() == 0)
        return fnGoTo(t);
    try {
        bool ok = true;
        for (int k = 0; ok && k < src.fnGetObjNo(); ++k) {
            CvxObj* from = src.fnGetObj(k);
            from->fnSetOrderNo(k + 1);
            CvxObj* copy = CvxObj::fnCreateObj(from->fnGetObjType());
            if (!copy)
                break;
            try {
                Add(copy);
            } catch (...) {
                delete copy;
                throw;
            }
            ok = copy->fnCopyObj(from) != 0;
        }
        if (ok && fnGetObjNo() == src.fnGetObjNo()) {
            for (int k = 0; k < src.fnGetObjNo(); ++k)
                if (src.fnGetObj(k)->fnIsGroupObj())
                    fnGetObj(k)->fnSetReadRecord(src.fnGetObj(k)->fnGetGroupRecord());
            if (fnBuildGroupLink())
                return fnGoTo(t);
        }
    } catch (CException* e) {
        e->Delete();
        zvx::FailList(zvx::kErrMemory, kCopyObjs, 0);
    }
    fnDeleteAll();
    return FALSE;
}

// ------------------------------------------------------------ group rebuild

int CvxObjs::fnBuildGroupLink() {
    int ok = TRUE;
    for (int k = 0; ok && k < fnGetObjNo(); ++k) {
        CvxObj* o = fnGetObj(k);
        tagGROUPRECORD rec = o->fnGetReadRecord();
        if (rec.nUpLevel >= 0)
            continue;
        rec.nUpLevel = 0;
        o->fnSetReadRecord(rec);
        CzGroupLink* link = nullptr;
        ok = BuildGroup(o, 0, nullptr, &link);
    }
    // Records that no first member reached are not kept past the rebuild.
    for (int k = 0; k < fnGetObjNo(); ++k)
        fnGetObj(k)->fnClearReadRecord();
    return ok;
}

// Builds the group that starts with member p and hangs below depth a. Each
// member's record is cleared once it is attached, so a record that points
// back at an attached member fails instead of chaining it again.
int CvxObjs::BuildGroup(CvxObj* p, int a, tagGROUPRECORD* pResult, CzGroupLink** ppLink) {
    const tagGROUPRECORD first = p->fnGetReadRecord();
    int b = first.nNext;
    int i = first.nLevel;
    // A level cannot exceed the number of objects: a larger one would only
    // ask for that many links.
    if (i <= 0 || a >= i || i > fnGetObjNo())
        return FALSE;
    p->fnClearReadRecord();
    CzGroupLink* node = p;
    for (int k = 0; k < i - a; ++k) {
        CzGroupLink* link = nullptr;
        try {
            link = new CzGroupLink;
        } catch (CMemoryException* e) {
            e->Delete();
            return zvx::FailList(zvx::kErrMemory, kBuildLink, 0);
        }
        Attach(node, link);
        node = link;
    }
    CzGroupLink* C = p->fnGetParentLink();
    // The numbers of the member attached last, p itself so far.
    int c = first.nUpLevel, n = i;
    while (b > 0) {
        CvxObj* q = fnGetObj(b - 1);
        const tagGROUPRECORD rec = q->fnGetReadRecord();
        c = rec.nUpLevel;
        n = rec.nLevel;
        b = rec.nNext;
        if (c < 0 || n <= 0 || b < 0)
            return FALSE;
        CzGroupLink* member = q;
        if (n > i) {
            tagGROUPRECORD nested;
            CzGroupLink* link = nullptr;
            if (!BuildGroup(q, i, &nested, &link))
                return FALSE;
            c = nested.nUpLevel;
            n = nested.nLevel;
            b = nested.nNext;
            member = link;
        } else {
            q->fnClearReadRecord();
        }
        Attach(member, C);
        if (c > 0) {
            if (a >= i - c) {
                if (a == 0 && b >= 1)
                    return zvx::FailList(zvx::kErrException, kBuildGroup, 0);
                break;
            }
            for (int k = 0; k < c; ++k) {
                C = C->fnGetParentLink();
                --i;
                if (!C)
                    return zvx::FailList(zvx::kErrException, kBuildGroup, 1);
            }
        }
    }
    if (pResult) {
        if (c < 0 || n <= 0 || b < 0)
            return zvx::FailList(zvx::kErrException, kBuildGroup, 2);
        *pResult = tagGROUPRECORD{c - 1, n - 1, b};
    }
    *ppLink = C;
    return TRUE;
}

// ----------------------------------------------------------------- archive

CArchive& operator<<(CArchive& ar, const CvxObjs& objs) {
    const int n = objs.fnGetObjNo();
    for (int i = 0; i < n; ++i)
        objs.fnGetObj(i)->fnSetOrderNo(i + 1);
    ar.WriteCount(static_cast<DWORD_PTR>(n));
    for (int i = 0; i < n; ++i)
        ar << static_cast<const CObject*>(objs.fnGetObj(i));
    return ar;
}

CArchive& operator>>(CArchive& ar, CvxObjs& objs) {
    objs.RemoveAll();
    try {
        const DWORD_PTR n = ar.ReadCount();
        // Every object takes at least its 16-bit tag.
        ar.CheckAvailable(n, 2);
        for (DWORD_PTR i = 0; i < n; ++i) {
            // Only objects: another class raises badClass, and an object the
            // archive handed out before (which the list owns already)
            // badIndex.
            CObject* o = ar.ReadNewObject(RUNTIME_CLASS(CvxObj));
            if (!o)
                AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
            try {
                objs.Add(o);
            } catch (...) {
                delete o;
                throw;
            }
        }
        if (!objs.fnBuildGroupLink())
            AfxThrowMemoryException();
    } catch (...) {
        objs.fnDeleteAll();
        throw;
    }
    objs.m_dCurTime = 0.0;
    return ar;
}
