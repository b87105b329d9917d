#pragma once
// The root of the class library's object classes and their run-time class
// records.
//
// A class declared with DECLARE_DYNAMIC knows its run-time class
// (GetRuntimeClass, IsKindOf); DECLARE_DYNCREATE adds a factory
// (CreateObject); DECLARE_SERIAL adds a schema number, a typed extraction
// operator and registration by name, so that archives can store the class
// name and create the object again when they are read. Each needs its
// IMPLEMENT_ twin in one source file of the module.
//
// Serial classes are registered with the module that holds them when that
// module's static objects are made, and forgotten when it is unloaded. A
// class is found by name (CRuntimeClass::FromName, and archives reading a
// class name) among the classes of the program, then of the extension
// modules in the module chain (CDynLinkLibrary, newest first), then of the
// class library itself.
//
// Objects are allocated through CObject's operator new, which raises the
// class library's memory exception (CMemoryException*) when memory runs out.

#include <cstddef>
#include <new>

#include "platform/mfc/AfxDefs.h"

class CObject;
class CArchive;
class CDumpContext;

// Added to a schema number: objects of the class may be read from archives
// written with other schema numbers; the object's Serialize asks the archive
// for the stored number (CArchive::GetObjectSchema).
#define VERSIONABLE_SCHEMA (0x80000000u)

struct KN_EXPORT CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema; // 0xFFFF: not serial
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    // A new object of the class, or NULL when it has no factory or the
    // factory failed.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // The serial class of that name, or NULL.
    static CRuntimeClass* PASCAL FromName(LPCSTR lpszClassName);
    static CObject* PASCAL CreateObject(LPCSTR lpszClassName);

    // The class record of an archive: 16-bit schema, 16-bit name length and
    // the name's characters.
    void Store(CArchive& ar) const;
    // Reads a class record and finds the class; NULL when no serial class
    // has the name. The stored schema goes to *pwSchemaNum.
    static CRuntimeClass* PASCAL Load(CArchive& ar, UINT* pwSchemaNum);
};

// Registers a serial class while its module's static objects are made;
// its destruction (when the module is unloaded) forgets the class.
struct KN_EXPORT AFX_CLASSINIT {
    explicit AFX_CLASSINIT(const CRuntimeClass* pNewClass);
    ~AFX_CLASSINIT();
    AFX_CLASSINIT(const AFX_CLASSINIT&) = delete;
    AFX_CLASSINIT& operator=(const AFX_CLASSINIT&) = delete;

private:
    const CRuntimeClass* m_pClass;
};

#define RUNTIME_CLASS(class_name) (const_cast<CRuntimeClass*>(&class_name::class##class_name))

class KN_EXPORT CObject {
public:
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& dc) const;

    BOOL IsKindOf(const CRuntimeClass* pClass) const;
    BOOL IsSerializable() const;

    static void* PASCAL operator new(size_t nSize);
    static void* PASCAL operator new(size_t, void* p) noexcept { return p; }
    static void PASCAL operator delete(void* p) noexcept;
    static void PASCAL operator delete(void*, void*) noexcept {}

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;

public:
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

#define DECLARE_DYNAMIC(class_name)                                                                          \
public:                                                                                                      \
    static const CRuntimeClass class##class_name;                                                            \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                                        \
    DECLARE_DYNAMIC(class_name)                                                                              \
    static CObject* PASCAL CreateObject();

#define DECLARE_SERIAL(class_name)                                                                           \
    DECLARE_DYNCREATE(class_name)                                                                            \
    friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                                 \
    const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)),  \
                                                         (wSchema), (pfnNew),                                \
                                                         RUNTIME_CLASS(base_class_name)};                    \
    CRuntimeClass* class_name::GetRuntimeClass() const {                                                     \
        return RUNTIME_CLASS(class_name);                                                                    \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                       \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFFu, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                                     \
    CObject* PASCAL class_name::CreateObject() {                                                             \
        return new class_name;                                                                               \
    }                                                                                                        \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFFu, class_name::CreateObject)

// The extraction operator reads with the class as the expected base, so an
// archive that names any other class raises CArchiveException::badClass.
#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                               \
    CObject* PASCAL class_name::CreateObject() {                                                             \
        return new class_name;                                                                               \
    }                                                                                                        \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, (wSchema), class_name::CreateObject)                 \
    static const AFX_CLASSINIT _init_##class_name(RUNTIME_CLASS(class_name));                                \
    KN_EXPORT CArchive& operator>>(CArchive& ar, class_name*& pOb) {                                         \
        pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                            \
        return ar;                                                                                           \
    }

// Storing and loading object pointers: CArchive::WriteObject and
// CArchive::ReadObject without an expected class.
KN_EXPORT CArchive& operator<<(CArchive& ar, const CObject* pOb);
KN_EXPORT CArchive& operator>>(CArchive& ar, CObject*& pOb);
KN_EXPORT CArchive& operator>>(CArchive& ar, const CObject*& pOb);
