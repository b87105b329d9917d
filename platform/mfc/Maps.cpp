/*
 * Supplies the hash functions for string and pointer keys and the archive form of the
 * string-to-object map. Buckets are not stored; loading rebuilds them through SetAt.
 */
#include "platform/mfc/Maps.h"

#include "platform/mfc/CArchive.h"

IMPLEMENT_SERIAL(CMapStringToOb, CObject, 0)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)

namespace kn::mfc {

// "ab" gives 97, then 97 * 33 + 98 = 3299; longer strings wrap around as unsigned arithmetic.
UINT HashString(LPCSTR key) {
    UINT nHash = 0;
    if (key)
        for (; *key; ++key)
            nHash =
                (nHash << 5) + nHash + static_cast<UINT>(static_cast<int>(static_cast<signed char>(*key)));
    return nHash;
}

UINT HashPointer(void* key) {
    // 0x1230 and 0x1238 both give 0x123; the key comparison tells them apart.
    return static_cast<UINT>(reinterpret_cast<DWORD_PTR>(key) >> 4);
}

} // namespace kn::mfc

void CMapStringToOb::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
        // An empty map may have no table, which the loop below would dereference.
        if (m_nCount == 0)
            return;
        for (UINT nBucket = 0; nBucket < m_nHashTableSize; ++nBucket)
            for (CAssoc* pAssoc = m_pHashTable[nBucket]; pAssoc; pAssoc = pAssoc->pNext) {
                ar << pAssoc->key;
                ar << pAssoc->value;
            }
    } else {
        DWORD_PTR nCount = ar.ReadCount();
        // A pair takes at least a length byte and a 16-bit object tag.
        ar.CheckAvailable(nCount, 3);
        for (DWORD_PTR i = 0; i < nCount; ++i) {
            CString key;
            CObject* pValue = nullptr;
            ar >> key;
            ar >> pValue;
            // A key already present gets its value replaced.
            SetAt(key, pValue);
        }
    }
}
