#pragma once
// The class library's exception for a failed COM or structured-storage
// call: it carries the call's result code.

#include "platform/base/Types.h"
#include "platform/mfc/CException.h"

using SCODE = HRESULT;

class KN_EXPORT COleException : public CException {
    DECLARE_DYNAMIC(COleException)
public:
    COleException() = default;

    // The result code an exception stands for: its own for an OLE
    // exception, E_OUTOFMEMORY for a memory exception, E_UNEXPECTED for any
    // other.
    static SCODE PASCAL Process(const CException* pAnyException);

    SCODE m_sc = 0;
};

[[noreturn]] KN_EXPORT void AFXAPI AfxThrowOleException(SCODE sc);
