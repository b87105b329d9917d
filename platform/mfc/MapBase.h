/*
 * Stores each pair in its own heap node, chained in the bucket given by its hash modulo the table
 * size. The table is allocated by InitHashTable or by the first insertion, so a null table is a
 * normal state of an empty map and the lookups test for it. Entries are added through operator[],
 * which SetAt also uses; RemoveKey takes out one, and RemoveAll drops the entries together with
 * the table.
 */
#pragma once
// The members the class library's maps share: a hash table of
// GetHashTableSize buckets (17 unless InitHashTable says else), each a
// chain with the newest entry first. Iteration (GetStartPosition,
// GetNextAssoc) and Serialize visit the buckets in order and each chain
// from its head.

#include <new>

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

namespace kn::mfc {

// HASH must give equal results for keys that compare equal; otherwise a stored key would be sought
// in the wrong chain.
template <class KEY, class ARG_KEY, class VALUE, UINT (*HASH)(ARG_KEY)>
class KN_EXPORT MapBase : public CObject {
protected:
    struct CAssoc {
        CAssoc* pNext;
        // The full hash, not the bucket number: it spares most key comparisons and lets
        // GetNextAssoc work out the bucket without hashing again.
        UINT nHashValue;
        KEY key;
        VALUE value;
    };

public:
    explicit MapBase(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize) {}
    ~MapBase() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    UINT GetHashTableSize() const { return m_nHashTableSize; }

    // Sets the number of buckets of an empty map.
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE) {
        // With entries present a new size would put them in the wrong buckets, and a size of zero
        // would make the modulo divide by zero, so both requests are ignored.
        if (m_nCount != 0 || hashSize == 0)
            return;
        // Must run before the size changes, because FreeTable walks the old number of buckets.
        FreeTable();
        m_nHashTableSize = hashSize;
        if (bAllocNow)
            AllocTable();
    }

    // On a miss rValue keeps what the caller had in it.
    BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
        const CAssoc* pAssoc = Find(key);
        if (!pAssoc)
            return FALSE;
        rValue = pAssoc->value;
        return TRUE;
    }

    // The value of the key, made (null) when the key was not there.
    VALUE& operator[](ARG_KEY key) {
        // Even a read through this operator inserts a missing key; use Lookup to test for one.
        if (CAssoc* pAssoc = Find(key))
            return pAssoc->value;
        if (!m_pHashTable)
            AllocTable();
        UINT nHash = HASH(key);
        void* p = ::operator new(sizeof(CAssoc), std::nothrow);
        if (!p)
            ThrowMemory();
        CAssoc* pAssoc = new (p) CAssoc{nullptr, nHash, KEY(key), VALUE()};
        // For example, hash 40 with 17 buckets goes to bucket 6.
        UINT nBucket = nHash % m_nHashTableSize;
        pAssoc->pNext = m_pHashTable[nBucket];
        m_pHashTable[nBucket] = pAssoc;
        ++m_nCount;
        return pAssoc->value;
    }
    void SetAt(ARG_KEY key, VALUE newValue) { (*this)[key] = newValue; }

    BOOL RemoveKey(ARG_KEY key) {
        if (!m_pHashTable)
            return FALSE;
        UINT nHash = HASH(key);
        // ppPrev addresses the link that leads to the current entry, either the bucket slot or the
        // previous entry's pNext, so removing the first of a chain needs no special case.
        CAssoc** ppPrev = &m_pHashTable[nHash % m_nHashTableSize];
        for (CAssoc* pAssoc = *ppPrev; pAssoc; ppPrev = &pAssoc->pNext, pAssoc = pAssoc->pNext) {
            if (pAssoc->nHashValue == nHash && pAssoc->key == key) {
                *ppPrev = pAssoc->pNext;
                pAssoc->~CAssoc();
                ::operator delete(pAssoc);
                --m_nCount;
                return TRUE;
            }
        }
        return FALSE;
    }

    void RemoveAll() {
        // The bucket count survives, so the next insertion allocates a table of the same size.
        FreeTable();
        m_nCount = 0;
    }

    // The marker only says that iteration has not begun; the search for the first entry is left to
    // GetNextAssoc.
    POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }

    // Returns the current pair and leaves the position on the following one, or NULL after the
    // last. Since the following entry is already found, the key just returned may be removed
    // during the loop, but removing the entry the position refers to leaves it dangling.
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
        CAssoc* pAssoc = reinterpret_cast<CAssoc*>(rNextPosition);
        if (!pAssoc || !m_pHashTable)
            ThrowMemory();
        // The marker is no real entry, so the pointer cast from it is replaced before being
        // followed.
        if (rNextPosition == BEFORE_START_POSITION) {
            pAssoc = nullptr;
            for (UINT nBucket = 0; nBucket < m_nHashTableSize && !pAssoc; ++nBucket)
                pAssoc = m_pHashTable[nBucket];
            if (!pAssoc)
                ThrowMemory();
        }
        CAssoc* pNext = pAssoc->pNext;
        // At the end of a chain the search resumes one bucket further: after the last entry of
        // bucket 6 it starts at 7 and skips empty buckets.
        if (!pNext)
            for (UINT nBucket = pAssoc->nHashValue % m_nHashTableSize + 1;
                 nBucket < m_nHashTableSize && !pNext; ++nBucket)
                pNext = m_pHashTable[nBucket];
        rNextPosition = reinterpret_cast<POSITION>(pNext);
        rKey = pAssoc->key;
        rValue = pAssoc->value;
    }

protected:
    CAssoc* Find(ARG_KEY key) const {
        if (!m_pHashTable)
            return nullptr;
        UINT nHash = HASH(key);
        for (CAssoc* pAssoc = m_pHashTable[nHash % m_nHashTableSize]; pAssoc; pAssoc = pAssoc->pNext)
            if (pAssoc->nHashValue == nHash && pAssoc->key == key)
                return pAssoc;
        return nullptr;
    }
    void AllocTable() {
        void* p = ::operator new(sizeof(CAssoc*) * m_nHashTableSize, std::nothrow);
        if (!p)
            ThrowMemory();
        m_pHashTable = static_cast<CAssoc**>(p);
        // The memory from operator new is raw, and every chain walk relies on null for an empty
        // bucket.
        for (UINT i = 0; i < m_nHashTableSize; ++i)
            m_pHashTable[i] = nullptr;
    }
    // Leaves m_nCount alone: RemoveAll resets it, and InitHashTable gets here only when it is
    // already zero.
    void FreeTable() {
        if (!m_pHashTable)
            return;
        for (UINT i = 0; i < m_nHashTableSize; ++i) {
            CAssoc* pAssoc = m_pHashTable[i];
            while (pAssoc) {
                CAssoc* pNext = pAssoc->pNext;
                pAssoc->~CAssoc();
                ::operator delete(pAssoc);
                pAssoc = pNext;
            }
        }
        ::operator delete(m_pHashTable);
        m_pHashTable = nullptr;
    }

    CAssoc** m_pHashTable = nullptr;
    UINT m_nHashTableSize = 17;
    INT_PTR m_nCount = 0;
    INT_PTR m_nBlockSize;
};

// The hash of a string: h = h * 33 + c over its characters, taken as
// signed bytes.
KN_EXPORT UINT HashString(LPCSTR key);
// The hash of a pointer: its value shifted right by 4.
KN_EXPORT UINT HashPointer(void* key);

} // namespace kn::mfc
