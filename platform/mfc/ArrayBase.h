/*
 * Gives the array classes their common interface over four members: block, size in use, capacity
 * and growth step. Storage work goes through Store(), a short-lived view holding references to
 * those members, so a resize made through it shows in the array at once. Any call that grows or
 * trims the array can move the block, which ends the life of earlier element references and
 * GetData pointers.
 */
#pragma once
// The members every array of the class library shares: CObArray,
// CPtrArray, CUIntArray, CDWordArray, CStringArray and CArray.

#include "platform/mfc/ArrayCore.h"
#include "platform/mfc/CObject.h"

namespace kn::mfc {

template <class TYPE, class ARG_TYPE> class KN_EXPORT ArrayBase : public CObject {
public:
    ArrayBase() = default;
    ~ArrayBase() override { Store().SetSize(0); }

    INT_PTR GetSize() const { return m_nSize; }
    INT_PTR GetCount() const { return m_nSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    // An empty array gives -1, so a loop from 0 up to this bound does not run.
    INT_PTR GetUpperBound() const { return m_nSize - 1; }
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) { Store().SetSize(nNewSize, nGrowBy); }
    void FreeExtra() { Store().FreeExtra(); }
    void RemoveAll() { Store().SetSize(0); }

    TYPE GetAt(INT_PTR nIndex) const {
        CStore().CheckIndex(nIndex);
        return m_pData[nIndex];
    }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) {
        Store().CheckIndex(nIndex);
        m_pData[nIndex] = newElement;
    }
    TYPE& ElementAt(INT_PTR nIndex) {
        Store().CheckIndex(nIndex);
        return m_pData[nIndex];
    }
    const TYPE& ElementAt(INT_PTR nIndex) const {
        CStore().CheckIndex(nIndex);
        return m_pData[nIndex];
    }
    const TYPE* GetData() const { return m_pData; }
    TYPE* GetData() { return m_pData; }

    // Writing past the end grows the array and leaves default elements between: with size 2, index
    // 5 gives size 6 and defaults at 2 to 4. A negative index raises the memory exception.
    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement) {
        if (nIndex < 0)
            ThrowMemory();
        if (nIndex >= m_nSize) {
            TYPE copy(newElement); // the element may live in this array
            SetSize(nIndex + 1);
            m_pData[nIndex] = std::move(copy);
        } else {
            m_pData[nIndex] = newElement;
        }
    }
    INT_PTR Add(ARG_TYPE newElement) {
        INT_PTR nIndex = m_nSize;
        SetAtGrow(nIndex, newElement);
        return nIndex;
    }
    INT_PTR Append(const ArrayBase& src) {
        INT_PTR nOldSize = m_nSize;
        INT_PTR nCount = src.m_nSize; // src may be this array
        // When src is this array, its m_pData already names the new block after this call, and the
        // elements read lie below the old size.
        SetSize(m_nSize + nCount);
        for (INT_PTR i = 0; i < nCount; ++i)
            m_pData[nOldSize + i] = src.m_pData[i];
        return nOldSize;
    }
    void Copy(const ArrayBase& src) {
        if (&src == this)
            return;
        SetSize(src.m_nSize);
        for (INT_PTR i = 0; i < m_nSize; ++i)
            m_pData[i] = src.m_pData[i];
    }

    TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }

    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1) {
        // Copied first because opening the gap may move or overwrite the element that newElement
        // refers to.
        TYPE copy(newElement);
        Store().OpenGap(nIndex, nCount);
        for (INT_PTR i = nIndex; i < nIndex + nCount; ++i)
            m_pData[i] = copy;
    }
    void InsertAt(INT_PTR nStartIndex, const ArrayBase* pNewArray) {
        if (!pNewArray || pNewArray->m_nSize == 0)
            return;
        // Inserting an array into itself goes through a copy, as the gap would split the source
        // while it is being read.
        if (pNewArray == this) {
            ArrayBase copy;
            copy.Copy(*this);
            InsertAt(nStartIndex, &copy);
            return;
        }
        Store().OpenGap(nStartIndex, pNewArray->m_nSize);
        for (INT_PTR i = 0; i < pNewArray->m_nSize; ++i)
            m_pData[nStartIndex + i] = pNewArray->m_pData[i];
    }
    // Capacity is kept even when the last element goes, unlike RemoveAll, which frees the block.
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) { Store().RemoveAt(nIndex, nCount); }

protected:
    ArrayStore<TYPE> Store() { return {m_pData, m_nSize, m_nMaxSize, m_nGrowBy}; }
    // The const_cast only lets const methods build the view for index checks; nothing may be
    // changed through it.
    ArrayStore<TYPE> CStore() const {
        auto* self = const_cast<ArrayBase*>(this);
        return {self->m_pData, self->m_nSize, self->m_nMaxSize, self->m_nGrowBy};
    }

    TYPE* m_pData = nullptr;
    INT_PTR m_nSize = 0;
    INT_PTR m_nMaxSize = 0;
    // 0 selects the automatic step: an empty array's first Add reserves 4 elements, and a full one
    // of 100 grows by 12 to 112.
    INT_PTR m_nGrowBy = 0;
};

} // namespace kn::mfc
