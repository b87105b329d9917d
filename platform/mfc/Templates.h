/*
 * Adds typed access and archiving on top of untyped or generic collections. CArray takes its
 * storage from ArrayBase and contributes Serialize, which sizes the array before SerializeElements
 * fills it. The pointer wrappers hold no data of their own: they forward to the base class and
 * cast on the way. Their methods hide the base versions instead of overriding them, so calls
 * through a base reference see untyped pointers.
 */
#pragma once
// The class library's collection templates: CArray of any element type,
// and the typed wrappers over the pointer and object arrays and lists.
//
// CArray::Serialize stores the count (CArchive::WriteCount) and then the
// elements through SerializeElements: plain data types as their bytes,
// other types with the archive operators of the element type.

#include <type_traits>

#include "platform/mfc/ArrayBase.h"
#include "platform/mfc/Arrays.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/Lists.h"

// Works in both directions on nCount elements that already exist; loading overwrites them in
// place. The type decides at compile time between raw bytes and archive operators, so specialize
// this for a trivially copyable type whose bytes mean nothing once reloaded, such as a struct
// holding pointers.
template <class TYPE> void AFXAPI SerializeElements(CArchive& ar, TYPE* pElements, INT_PTR nCount) {
    if constexpr (std::is_trivially_copyable_v<TYPE>) {
        // Written in pieces, so that a count never overflows a UINT.
        const size_t nChunk = 0x10000000u / sizeof(TYPE) + 1;
        BYTE* p = reinterpret_cast<BYTE*>(pElements);
        for (INT_PTR done = 0; done < nCount;) {
            // The piece is the smaller of the rest and nChunk. For 4-byte elements nChunk is
            // 67,108,865, or 268,435,460 bytes, which fits a UINT. The 1 added to nChunk keeps it
            // above zero for very large element types, so the loop always advances.
            size_t n =
                static_cast<size_t>(nCount - done) < nChunk ? static_cast<size_t>(nCount - done) : nChunk;
            UINT nBytes = static_cast<UINT>(n * sizeof(TYPE));
            // A short read throws, leaving the elements loaded so far already overwritten.
            if (ar.IsStoring())
                ar.Write(p, nBytes);
            else if (ar.Read(p, nBytes) != nBytes)
                AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
            // p advances in bytes while done counts elements.
            p += nBytes;
            done += static_cast<INT_PTR>(n);
        }
    } else {
        for (INT_PTR i = 0; i < nCount; ++i) {
            if (ar.IsStoring())
                ar << pElements[i];
            else
                ar >> pElements[i];
        }
    }
}

template <class TYPE, class ARG_TYPE = const TYPE&> class CArray : public kn::mfc::ArrayBase<TYPE, ARG_TYPE> {
    using Base = kn::mfc::ArrayBase<TYPE, ARG_TYPE>;

public:
    CArray() = default;

    void Serialize(CArchive& ar) override {
        CObject::Serialize(ar);
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD_PTR>(this->m_nSize));
        } else {
            DWORD_PTR nCount = ar.ReadCount();
            // The least space the elements can take: their full size when stored as bytes,
            // otherwise one byte each. This comes before SetSize so that the count is checked
            // before memory is requested for it.
            ar.CheckAvailable(nCount, std::is_trivially_copyable_v<TYPE> ? sizeof(TYPE) : 1);
            this->SetSize(static_cast<INT_PTR>(nCount), -1);
        }
        // Shared by both directions; when loading, m_nSize is by now the count just read.
        SerializeElements<TYPE>(ar, this->m_pData, this->m_nSize);
    }
};

// An array of pointers of one type over CPtrArray or CObArray.
template <class BASE_CLASS, class TYPE> class CTypedPtrArray : public BASE_CLASS {
public:
    // The static_cast checks nothing at run time, so whatever was stored must really be of type
    // TYPE.
    TYPE GetAt(INT_PTR nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
    // Refers to the stored slot itself, so assigning to the result changes the array. The slot is
    // reinterpreted without adjusting the pointer, which requires that a TYPE and the base's
    // pointer to the same object hold the same address; a class with CObject as a second, offset
    // base would break this.
    TYPE& ElementAt(INT_PTR nIndex) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(nIndex)); }
    void SetAt(INT_PTR nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
    void SetAtGrow(INT_PTR nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, newElement); }
    INT_PTR Add(TYPE newElement) { return BASE_CLASS::Add(newElement); }
    // Taking the wrapper type keeps arrays of other pointer types from being mixed in.
    INT_PTR Append(const CTypedPtrArray& src) { return BASE_CLASS::Append(src); }
    void Copy(const CTypedPtrArray& src) { BASE_CLASS::Copy(src); }
    void InsertAt(INT_PTR nIndex, TYPE newElement, INT_PTR nCount = 1) {
        BASE_CLASS::InsertAt(nIndex, newElement, nCount);
    }
    void InsertAt(INT_PTR nStartIndex, CTypedPtrArray* pNewArray) {
        BASE_CLASS::InsertAt(nStartIndex, pNewArray);
    }
    // Views the whole block of slots as TYPE, under the same address rule as ElementAt.
    TYPE* GetData() { return reinterpret_cast<TYPE*>(BASE_CLASS::GetData()); }
    const TYPE* GetData() const { return reinterpret_cast<const TYPE*>(BASE_CLASS::GetData()); }
    // A const array yields a copy of the pointer, a non-const one a reference that can be
    // assigned.
    TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
};

// A list of pointers of one type over CPtrList or CObList.
template <class BASE_CLASS, class TYPE> class CTypedPtrList : public BASE_CLASS {
public:
    explicit CTypedPtrList(INT_PTR nBlockSize = 10) : BASE_CLASS(nBlockSize) {}

    // The non-const form gives the slot, the const form a copy; on an empty list both throw from
    // the base.
    TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetHead()); }
    TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
    TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetTail()); }
    TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
    // Only the node goes away; the object pointed to is now the caller's to deal with.
    TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
    TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
    POSITION AddHead(TYPE newElement) { return BASE_CLASS::AddHead(newElement); }
    POSITION AddTail(TYPE newElement) { return BASE_CLASS::AddTail(newElement); }
    // The base has overloads for an element and for a list. A pointer to this wrapper converts
    // better to its list base than to void* or CObject*, so the list overload is chosen and the
    // elements are added, not the list itself as one element.
    void AddHead(CTypedPtrList* pNewList) { BASE_CLASS::AddHead(pNewList); }
    void AddTail(CTypedPtrList* pNewList) { BASE_CLASS::AddTail(pNewList); }
    // The base moves rPosition on; the reference returned still refers to the element just passed.
    TYPE& GetNext(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetNext(rPosition)); }
    TYPE GetNext(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetNext(rPosition)); }
    TYPE& GetPrev(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE GetPrev(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE& GetAt(POSITION position) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetAt(position)); }
    TYPE GetAt(POSITION position) const { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
    void SetAt(POSITION pos, TYPE newElement) { BASE_CLASS::SetAt(pos, newElement); }
    // A null position keeps its meaning from the base: here the head, in InsertAfter the tail.
    POSITION InsertBefore(POSITION position, TYPE newElement) {
        return BASE_CLASS::InsertBefore(position, newElement);
    }
    POSITION InsertAfter(POSITION position, TYPE newElement) {
        return BASE_CLASS::InsertAfter(position, newElement);
    }
};
