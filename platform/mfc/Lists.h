#pragma once
// The class library's lists of object pointers, plain pointers and
// strings. Serialize (object and string lists) stores the count
// (CArchive::WriteCount) and the elements from head to tail; loading
// appends the elements read at the tail.

#include "platform/mfc/ListBase.h"

class KN_EXPORT CObList : public kn::mfc::ListBase<CObject*, CObject*> {
    DECLARE_SERIAL(CObList)
public:
    explicit CObList(INT_PTR nBlockSize = 10) : ListBase(nBlockSize) {}
    void Serialize(CArchive& ar) override;
};

class KN_EXPORT CPtrList : public kn::mfc::ListBase<void*, void*> {
    DECLARE_DYNAMIC(CPtrList)
public:
    explicit CPtrList(INT_PTR nBlockSize = 10) : ListBase(nBlockSize) {}
};

class KN_EXPORT CStringList : public kn::mfc::ListBase<CString, LPCSTR> {
    DECLARE_SERIAL(CStringList)
public:
    explicit CStringList(INT_PTR nBlockSize = 10) : ListBase(nBlockSize) {}
    void Serialize(CArchive& ar) override;
};
