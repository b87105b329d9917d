/*
 * Carries out the ownership rules of a VARIANT: clearing gives back the string or reference that
 * the tag names, copying takes a new one. Both refuse unknown tags. Copying clears the destination
 * first, so the destination must already be initialised, because a stale tag would free a stale
 * pointer.
 */
#include "platform/com/Variant.h"

#include <cstring>

#include "platform/com/Dispatch.h"

namespace {

bool KnownType(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

} // namespace

void VariantInit(VARIANT* v) {
    if (!v)
        return;
    std::memset(v, 0, sizeof(*v));
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v)
        return E_INVALIDARG;
    if (!KnownType(v->vt))
        return DISP_E_BADVARTYPE;
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    else if (v->vt == VT_UNKNOWN && v->punkVal)
        v->punkVal->Release();
    else if (v->vt == VT_DISPATCH && v->pdispVal)
        v->pdispVal->Release();
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src)
        return E_INVALIDARG;
    if (!KnownType(src->vt))
        return DISP_E_BADVARTYPE;
    // Clearing dest would otherwise free the very string or reference that is to be copied.
    if (dest == src)
        return S_OK;
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr))
        return hr;
    if (src->vt == VT_BSTR) {
        BSTR copy = nullptr;
        if (src->bstrVal) {
            // The counted length keeps embedded zeros. If this allocation fails, dest stays empty,
            // having been cleared already.
            copy = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (!copy)
                return E_OUTOFMEMORY;
        }
        *dest = *src;
        dest->bstrVal = copy;
        return S_OK;
    }
    *dest = *src;
    // The plain copy duplicated the pointer, so the second holder needs a reference of its own.
    if (src->vt == VT_UNKNOWN && src->punkVal)
        src->punkVal->AddRef();
    else if (src->vt == VT_DISPATCH && src->pdispVal)
        src->pdispVal->AddRef();
    return S_OK;
}
