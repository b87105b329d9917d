/*
 * Converts between exceptions and COM result codes, in both directions.
 */
#include "platform/mfc/COleException.h"

#include "platform/com/HResult.h"

IMPLEMENT_DYNAMIC(COleException, CException)

SCODE COleException::Process(const CException* pAnyException) {
    if (!pAnyException)
        return E_UNEXPECTED;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(COleException)))
        return static_cast<const COleException*>(pAnyException)->m_sc;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(CMemoryException)))
        return E_OUTOFMEMORY;
    return E_UNEXPECTED;
}

// Throws by pointer from the heap, so a handler catches a COleException* and then owns the object.
void AfxThrowOleException(SCODE sc) {
    COleException* e = new COleException;
    e->m_sc = sc;
    throw e;
}
