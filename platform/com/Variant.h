#pragma once
// Self-describing values: a type tag and one value of that type. Used by
// automation calls (IDispatch::Invoke) and by property bags.
//
// A VARIANT owns what it holds: a BSTR is freed and an interface released
// by VariantClear, and VariantCopy copies the string or adds a reference.

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
};

struct IDispatch;

typedef struct tagVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        SHORT iVal;
        USHORT uiVal;
        CHAR cVal;
        BYTE bVal;
        FLOAT fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
    };
} VARIANT, *LPVARIANT;
using VARIANTARG = VARIANT;

#define V_VT(v) ((v)->vt)
#define V_BSTR(v) ((v)->bstrVal)
#define V_I4(v) ((v)->lVal)

// Makes the variant empty without looking at what it held.
KN_EXPORT void VariantInit(VARIANT* v);
// Frees what the variant holds and makes it empty; DISP_E_BADVARTYPE for a
// type tag this layer does not know.
KN_EXPORT HRESULT VariantClear(VARIANT* v);
// Clears dest, then makes it a copy of src (string copied, reference added).
KN_EXPORT HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

#define DISP_E_BADVARTYPE _HRESULT_TYPEDEF_(0x80020008L)
#define DISP_E_TYPEMISMATCH _HRESULT_TYPEDEF_(0x80020005L)
