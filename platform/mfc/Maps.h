#pragma once
// The class library's maps from strings to object pointers and from
// pointers to pointers. CMapStringToOb::Serialize stores the count
// (CArchive::WriteCount) and then, in iteration order, each key string and
// its object reference; loading adds the pairs read. The map does not own
// its objects.

#include "platform/mfc/MapBase.h"

class KN_EXPORT CMapStringToOb : public kn::mfc::MapBase<CString, LPCSTR, CObject*, kn::mfc::HashString> {
    DECLARE_SERIAL(CMapStringToOb)
public:
    explicit CMapStringToOb(INT_PTR nBlockSize = 10) : MapBase(nBlockSize) {}
    void Serialize(CArchive& ar) override;
};

class KN_EXPORT CMapPtrToPtr : public kn::mfc::MapBase<void*, void*, void*, kn::mfc::HashPointer> {
    DECLARE_DYNAMIC(CMapPtrToPtr)
public:
    explicit CMapPtrToPtr(INT_PTR nBlockSize = 10) : MapBase(nBlockSize) {}
};
