#pragma once
// Helpers shared by the storage and stream objects: the access a mode
// grants, the lock-and-catch frame around every method, STATSTG names.

#include <algorithm>
#include <mutex>
#include <new>

#include "platform/com/CompoundDocument.h"
#include "platform/com/Storage.h"
#include "platform/com/TaskMemory.h"

namespace kn::cfb {

inline bool CanRead(DWORD mode) {
    return (mode & 3) != STGM_WRITE;
}
inline bool CanWrite(DWORD mode) {
    return (mode & 3) == STGM_WRITE || (mode & 3) == STGM_READWRITE;
}

// Runs one method body with the document locked; a Failure thrown inside
// becomes its result.
template <class Body> HRESULT Guarded(CompoundDocument& doc, Body&& body) {
    std::lock_guard<std::recursive_mutex> lock(doc.mutex);
    try {
        return body();
    } catch (const Failure& f) {
        return f.hr;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// A copy of the name from the task allocator, for STATSTG::pwcsName.
inline LPOLESTR AllocName(const std::u16string& name) {
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (!p)
        return nullptr;
    std::copy(name.begin(), name.end(), p);
    p[name.size()] = 0;
    return p;
}

// A name passed in by a caller, checked to be one the format can hold.
inline HRESULT TakeName(const OLECHAR* text, std::u16string& name) {
    if (!text)
        return STG_E_INVALIDPOINTER;
    name = text;
    if (name.empty() || name.size() > kMaxNameChars)
        return STG_E_INVALIDNAME;
    return S_OK;
}

// Checks the flags of an element opened or created inside a storage.
inline HRESULT CheckElementMode(DWORD mode, bool stream, bool create) {
    const DWORD known = 3 | 0x70 | STGM_TRANSACTED | STGM_CREATE;
    if ((mode & ~known) || (mode & 3) == 3)
        return STG_E_INVALIDFLAG;
    if ((mode & 0x70) != STGM_SHARE_EXCLUSIVE)
        return STG_E_INVALIDFLAG;
    if (stream && (mode & STGM_TRANSACTED))
        return STG_E_INVALIDFLAG;
    if (!create && (mode & STGM_CREATE))
        return STG_E_INVALIDFLAG;
    return S_OK;
}

// Anything inside a storage that must learn when the storage drops it.
class OpenElement {
public:
    virtual void MarkReverted() = 0;

protected:
    ~OpenElement() = default;
};

} // namespace kn::cfb
