/*
 * Registers the array classes with the run-time class system and reads and writes three of them
 * through an archive. Loading takes the count, checks it against what the archive can still hold,
 * sizes the array and then fills each slot in the order of storing.
 */
#include "platform/mfc/Arrays.h"

#include "platform/mfc/CArchive.h"

// The classes that override Serialize get the serial macro, with schema 0; the pointer and UINT
// arrays get run-time class information alone.
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)

namespace {

// A count read from the archive, refused when the elements cannot all be
// there (each takes at least nMinBytes).
INT_PTR ReadCheckedCount(CArchive& ar, ULONGLONG nMinBytes) {
    DWORD_PTR nCount = ar.ReadCount();
    // Checked before the caller's SetSize, so a damaged count cannot cause a huge allocation. For
    // DWORDs, a count of 1000 needs 4000 bytes.
    ar.CheckAvailable(nCount, nMinBytes);
    return static_cast<INT_PTR>(nCount);
}

} // namespace

void CObArray::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nSize));
        for (INT_PTR i = 0; i < m_nSize; ++i)
            ar << m_pData[i];
    } else {
        // Every object takes at least its 16-bit tag.
        SetSize(ReadCheckedCount(ar, 2));
        for (INT_PTR i = 0; i < m_nSize; ++i)
            ar >> m_pData[i];
    }
}

void CDWordArray::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nSize));
        for (INT_PTR i = 0; i < m_nSize; ++i)
            ar << m_pData[i];
    } else {
        SetSize(ReadCheckedCount(ar, sizeof(DWORD)));
        for (INT_PTR i = 0; i < m_nSize; ++i)
            ar >> m_pData[i];
    }
}

void CStringArray::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nSize));
        for (INT_PTR i = 0; i < m_nSize; ++i)
            ar << m_pData[i];
    } else {
        // Strings vary in length, so the check can only assume one byte for each.
        SetSize(ReadCheckedCount(ar, 1));
        for (INT_PTR i = 0; i < m_nSize; ++i)
            ar >> m_pData[i];
    }
}
