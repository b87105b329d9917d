/*
 * Implements the root object class and the run-time class records behind type tests, creation by
 * name and archive storage. Records are linked from derived to base, and IsKindOf walks that chain
 * from the object's own record. Serial classes enter the name registry through AFX_CLASSINIT; Load
 * reads a name that Store wrote and looks it up there.
 */
#include "platform/mfc/CObject.h"

#include <cstring>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDumpContext.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/ModuleRegistry.h"

// The null base pointer ends the walk in IsDerivedFrom.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFFu, nullptr,
                                             nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const {
    return RUNTIME_CLASS(CObject);
}

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext& dc) const {
    dc << "a " << GetRuntimeClass()->m_lpszClassName << " at " << static_cast<const void*>(this) << "\n";
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const {
    return GetRuntimeClass()->m_wSchema != 0xFFFFu;
}

// Uses the non-throwing allocation so that failure raises the library's own exception and not
// std::bad_alloc.
void* CObject::operator new(size_t nSize) {
    void* p = ::operator new(nSize, std::nothrow);
    if (!p)
        AfxThrowMemoryException();
    return p;
}

void CObject::operator delete(void* p) noexcept {
    ::operator delete(p);
}

CObject* CRuntimeClass::CreateObject() const {
    if (!m_pfnCreateObject)
        return nullptr;
    try {
        return m_pfnCreateObject();
    } catch (CException* e) {
        // These exceptions are thrown as pointers, so whoever catches one must release it.
        // Exceptions of other types pass through.
        e->Delete();
        return nullptr;
    }
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    // Starts at the class itself, so a class counts as derived from itself. Records are compared
    // by address, not by name.
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBaseClass)
            return TRUE;
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName) {
    return kn::mfc::FindClass(lpszClassName);
}

CObject* CRuntimeClass::CreateObject(LPCSTR lpszClassName) {
    CRuntimeClass* pClass = FromName(lpszClassName);
    return pClass ? pClass->CreateObject() : nullptr;
}

void CRuntimeClass::Store(CArchive& ar) const {
    size_t nLen = std::strlen(m_lpszClassName);
    if (nLen > 0xFFFF)
        AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    // The cast to 16 bits drops the VERSIONABLE_SCHEMA flag: 0x80000003 is stored as 3.
    ar << static_cast<WORD>(m_wSchema) << static_cast<WORD>(nLen);
    ar.Write(m_lpszClassName, static_cast<UINT>(nLen));
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum) {
    // Class names are short; a longer one cannot name a class of ours.
    const WORD nMaxName = 64;
    WORD wSchema = 0;
    WORD nLen = 0;
    ar >> wSchema >> nLen;
    if (pwSchemaNum)
        *pwSchemaNum = wSchema;
    // The longest name accepted is 63 characters, which leaves room for the terminator.
    if (nLen >= nMaxName)
        return nullptr;
    char szClassName[nMaxName];
    if (ar.Read(szClassName, nLen) != nLen)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    szClassName[nLen] = '\0';
    // Rejects a name with a zero byte inside, which would otherwise be looked up by its first part
    // alone.
    if (std::strlen(szClassName) != nLen)
        return nullptr;
    CRuntimeClass* pClass = FromName(szClassName);
    return pClass && pClass->m_wSchema != 0xFFFFu && pClass->m_pfnCreateObject ? pClass : nullptr;
}

AFX_CLASSINIT::AFX_CLASSINIT(const CRuntimeClass* pNewClass) : m_pClass(pNewClass) {
    kn::mfc::RegisterClass(pNewClass);
}

AFX_CLASSINIT::~AFX_CLASSINIT() {
    kn::mfc::UnregisterClass(m_pClass);
}
