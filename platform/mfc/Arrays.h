#pragma once
// The class library's arrays of object pointers, plain pointers, UINTs,
// DWORDs and strings. Elements added by growing are null, zero or empty.
// Element access outside the array raises CMemoryException.
//
// Serialize (object, DWORD and string arrays) stores the count
// (CArchive::WriteCount) followed by the elements: object references
// (CArchive::WriteObject), DWORDs, or strings. Loading replaces the
// contents; object arrays do not own their objects and delete nothing.

#include "platform/mfc/ArrayBase.h"
#include "platform/mfc/CString.h"

class KN_EXPORT CObArray : public kn::mfc::ArrayBase<CObject*, CObject*> {
    DECLARE_SERIAL(CObArray)
public:
    CObArray() = default;
    void Serialize(CArchive& ar) override;
};

class KN_EXPORT CPtrArray : public kn::mfc::ArrayBase<void*, void*> {
    DECLARE_DYNAMIC(CPtrArray)
public:
    CPtrArray() = default;
};

class KN_EXPORT CUIntArray : public kn::mfc::ArrayBase<UINT, UINT> {
    DECLARE_DYNAMIC(CUIntArray)
public:
    CUIntArray() = default;
};

class KN_EXPORT CDWordArray : public kn::mfc::ArrayBase<DWORD, DWORD> {
    DECLARE_SERIAL(CDWordArray)
public:
    CDWordArray() = default;
    void Serialize(CArchive& ar) override;
};

class KN_EXPORT CStringArray : public kn::mfc::ArrayBase<CString, LPCSTR> {
    DECLARE_SERIAL(CStringArray)
public:
    CStringArray() = default;
    using ArrayBase::Add;
    using ArrayBase::SetAt;
    void SetAt(INT_PTR nIndex, const CString& newElement) { ElementAt(nIndex) = newElement; }
    INT_PTR Add(const CString& newElement) {
        INT_PTR nIndex = GetSize();
        SetSize(nIndex + 1);
        m_pData[nIndex] = newElement;
        return nIndex;
    }
    void Serialize(CArchive& ar) override;
};
