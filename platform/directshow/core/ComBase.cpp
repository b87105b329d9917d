/*
 * Implements the lifetime rules shared by COM objects here: reference counts, aggregation, class
 * factories and the test for unloading. ServerGetClassObject finds a template by class id and
 * hands out a factory over it; the factory then calls the template's creation function and queries
 * the new object for the caller. Every CBaseObject, factories included, is counted in g_objects
 * while it lives, and that count together with g_serverLocks decides whether the server may
 * unload.
 */
#include "platform/directshow/core/ComBase.h"

#include <new>

namespace {

std::atomic<LONG> g_objects{0};
std::atomic<LONG> g_serverLocks{0};

} // namespace

CBaseObject::CBaseObject(LPCTSTR pName) : m_pName(pName) {
    ++g_objects;
}

CBaseObject::~CBaseObject() {
    --g_objects;
}

LONG CBaseObject::ObjectsActive() {
    return g_objects.load();
}

// The outer object is stored without AddRef: it owns this object, and a counted reference back
// would keep both alive.
CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk)
    : CBaseObject(pName), m_inner(this), m_pUnknown(pUnk ? pUnk : static_cast<IUnknown*>(&m_inner)) {}

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT*) : CUnknown(pName, pUnk) {}

CUnknown::~CUnknown() = default;

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown))
        return GetInterface(&m_inner, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() {
    return static_cast<ULONG>(++m_cRef);
}

ULONG CUnknown::NonDelegatingRelease() {
    // The local keeps the result of this one decrement, so with several threads releasing, only
    // one sees 0.
    LONG n = --m_cRef;
    if (n == 0) {
        // A destructor that hands out and releases a reference must not
        // come back here.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(n > 0 ? n : 1);
}

HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate)
    : CBaseObject("Class factory"), m_pTemplate(pTemplate) {}

HRESULT CClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory))
        return GetInterface(static_cast<IClassFactory*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() {
    return ++m_cRef;
}

ULONG CClassFactory::Release() {
    // Kept in a local because m_cRef no longer exists once the factory has deleted itself.
    ULONG n = --m_cRef;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** pv) {
    if (!pv)
        return E_POINTER;
    *pv = nullptr;
    // An outer object may only ask for the inner object's IUnknown.
    if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown))
        return E_NOINTERFACE;
    HRESULT hr = S_OK;
    CUnknown* object = m_pTemplate->CreateInstance(pUnkOuter, &hr);
    if (!object)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // The object has not been handed out yet, so it is deleted directly instead of through a
    // release.
    if (FAILED(hr)) {
        delete object;
        return hr;
    }
    // The reference taken and dropped around the query makes a failed
    // query destroy the object.
    object->NonDelegatingAddRef();
    // With a count that starts at 0, the object stands at 1 here. A successful IUnknown query
    // makes it 2 and the release leaves the caller's 1; a failed query leaves 1, which the release
    // takes to 0.
    hr = object->NonDelegatingQueryInterface(riid, pv);
    object->NonDelegatingRelease();
    return hr;
}

HRESULT CClassFactory::LockServer(BOOL fLock) {
    if (fLock)
        ++g_serverLocks;
    else
        --g_serverLocks;
    return S_OK;
}

BOOL CClassFactory::IsLocked() {
    return g_serverLocks.load() > 0;
}

namespace kn::dshow {

HRESULT ServerGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID rclsid, REFIID riid,
                             void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
        return E_NOINTERFACE;
    for (int i = 0; i < count; ++i) {
        // The creation function is tested first, so m_ClsID is not dereferenced for entries
        // without one.
        if (!templates[i].m_lpfnNew || !templates[i].IsClassID(rclsid))
            continue;
        CClassFactory* factory = new (std::nothrow) CClassFactory(&templates[i]);
        if (!factory)
            return E_OUTOFMEMORY;
        factory->AddRef();
        *ppv = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ServerCanUnloadNow() {
    // The || binds tighter than the ?:, so either a lock or a live object gives S_FALSE.
    return CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0 ? S_FALSE : S_OK;
}

} // namespace kn::dshow
