/*
 * Moves object and string lists to and from an archive, with one Serialize for both directions.
 * Loading does not clear the list first, so existing elements stay in front.
 */
#include "platform/mfc/Lists.h"

#include "platform/mfc/CArchive.h"

IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CStringList, CObject, 0)

void CObList::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
        for (CNode* p = m_pNodeHead; p; p = p->pNext)
            ar << p->data;
    } else {
        DWORD_PTR nCount = ar.ReadCount();
        // Each element takes at least a 16-bit object tag, hence 2; the check precedes the loop
        // that allocates nodes.
        ar.CheckAvailable(nCount, 2);
        for (DWORD_PTR i = 0; i < nCount; ++i) {
            CObject* pOb = nullptr;
            ar >> pOb;
            AddTail(pOb);
        }
    }
}

void CStringList::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
        for (CNode* p = m_pNodeHead; p; p = p->pNext)
            ar << p->data;
    } else {
        DWORD_PTR nCount = ar.ReadCount();
        // A string takes at least one length byte.
        ar.CheckAvailable(nCount, 1);
        for (DWORD_PTR i = 0; i < nCount; ++i) {
            CString s;
            ar >> s;
            AddTail(s);
        }
    }
}
