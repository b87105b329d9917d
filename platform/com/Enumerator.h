#pragma once
// The common shape of IEnumXXX enumerators: Next hands out copies of up to
// celt items (S_FALSE when fewer remain; pceltFetched may be null only when
// celt is 1), Skip, Reset, and Clone, which continues from the same place.
//
// kn::ComEnumerator implements it over a fixed list. `Stored` is what the
// list keeps, `Item` what the caller receives, and Copier supplies
//   static HRESULT Copy(Item& out, const Stored& in);  // a copy for the caller
//   static void Clear(Item& out);                      // undoes a Copy

#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "platform/com/Unknown.h"

namespace kn {

template <class Interface, class Item, class Stored, class Copier>
class ComEnumerator final : public Interface {
public:
    using List = std::vector<Stored>;

    ComEnumerator(REFIID iid, std::shared_ptr<const List> items, size_t pos = 0)
        : iid_(iid), items_(std::move(items)), pos_(pos) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

    STDMETHODIMP Next(ULONG celt, Item* rgelt, ULONG* pceltFetched) override {
        if (pceltFetched)
            *pceltFetched = 0;
        if (!rgelt && celt > 0)
            return E_POINTER;
        if (celt > 1 && !pceltFetched)
            return E_INVALIDARG;
        ULONG n = 0;
        while (n < celt && pos_ < items_->size()) {
            HRESULT hr = Copier::Copy(rgelt[n], (*items_)[pos_]);
            if (FAILED(hr)) {
                while (n > 0)
                    Copier::Clear(rgelt[--n]);
                return hr;
            }
            ++n;
            ++pos_;
        }
        if (pceltFetched)
            *pceltFetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG celt) override {
        size_t left = items_->size() - pos_;
        size_t n = celt < left ? celt : left;
        pos_ += n;
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        pos_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(Interface** ppenum) override {
        if (!ppenum)
            return E_POINTER;
        *ppenum = new (std::nothrow) ComEnumerator(iid_, items_, pos_);
        return *ppenum ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~ComEnumerator() = default;

    IID iid_;
    std::shared_ptr<const List> items_;
    size_t pos_;
    std::atomic<ULONG> refs_{1};
};

} // namespace kn
