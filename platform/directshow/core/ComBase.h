#pragma once
// The COM side of the filter base classes: objects that count themselves
// (so that a server knows when it may unload), IUnknown with aggregation,
// and the class factory templates a filter server lists its classes in.
//
// An object derived from CUnknown implements NonDelegatingQueryInterface,
// NonDelegatingAddRef and NonDelegatingRelease; its interfaces forward
// IUnknown to the owner (DECLARE_IUNKNOWN), which is the outer object when
// the object is aggregated and the object itself otherwise.

#include <atomic>

#include "platform/com/Unknown.h"
#include "platform/directshow/core/DShowTypes.h"

#define NAME(x) (x)

struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};
using PNDUNKNOWN = INonDelegatingUnknown*;

// Counts the live objects of the base classes (all servers together).
class KN_EXPORT CBaseObject {
public:
    explicit CBaseObject(LPCTSTR pName);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    static LONG ObjectsActive();

protected:
    LPCTSTR m_pName;
};

class KN_EXPORT CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // pUnk is the outer object when this one is aggregated, else null.
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CUnknown() override;

    // The IUnknown that counts this object's references: the outer object,
    // or this object's own.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    // Answers IUnknown with the object's own (non-delegating) IUnknown.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    // Deletes the object at 0.
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

protected:
    std::atomic<LONG> m_cRef{0};

private:
    // This object's own IUnknown, handed out when it is not aggregated.
    class Inner final : public IUnknown {
    public:
        explicit Inner(CUnknown* self) : self_(self) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            return self_->NonDelegatingQueryInterface(riid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return self_->NonDelegatingAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return self_->NonDelegatingRelease(); }

    private:
        CUnknown* self_;
    };
    Inner m_inner;
    LPUNKNOWN m_pUnknown;
};

// Hands out `pUnk` through ppv with a reference added.
KN_EXPORT HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// IUnknown for an interface of a CUnknown object: forwarded to the owner.
#define DECLARE_IUNKNOWN                                                                                     \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                                  \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }

// ---- servers ----------------------------------------------------------------

struct AMOVIESETUP_FILTER_TAG;

typedef CUnknown* (*LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
typedef void (*LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

// One class of a server: its name, class id, creation function, an
// optional routine run when the server loads and unloads, and the filter's
// registration data (null for classes that are not filters).
class CFactoryTemplate {
public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER_TAG* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
    CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

// The class factory over one template.
class KN_EXPORT CClassFactory final : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** pv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    static BOOL IsLocked();

private:
    ~CClassFactory() override = default;
    const CFactoryTemplate* m_pTemplate;
    std::atomic<ULONG> m_cRef{0};
};

namespace kn::dshow {
// The work of a server's DllGetClassObject and DllCanUnloadNow (see
// DllEntry.h).
KN_EXPORT HRESULT ServerGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID rclsid, REFIID riid,
                                       void** ppv);
KN_EXPORT HRESULT ServerCanUnloadNow();
} // namespace kn::dshow
