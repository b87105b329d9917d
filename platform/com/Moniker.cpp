/*
 * Builds in-memory COM objects for naming and enumerating things: a moniker with a display name, a
 * property bag over its values, a bind context and a moniker enumerator. The factory functions at
 * the end return each object with one reference, which belongs to the caller. Binding a moniker to
 * an object goes on to its MonikerSource, while binding it to storage makes a bag over the value
 * list the moniker also holds. Reference counting and interface lookup come from one shared base
 * template, and methods with no meaning here report a fixed result after clearing their output.
 */
#include "platform/com/Moniker.h"

#include <atomic>
#include <new>

#include "platform/com/Enumerator.h"
#include "platform/com/TaskMemory.h"

namespace {

// The three IUnknown methods of a simple object with one interface.
template <class Interface> class Simple : public Interface {
public:
    explicit Simple(REFIID iid) : iid_(iid) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        // The one pointer serves each accepted interface, so Extra may only admit interfaces that
        // Interface itself derives from in a single line.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_) || Extra(riid)) {
            *ppv = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    // Virtual, so that the delete in Release also runs the destructor of the derived class.
    virtual ~Simple() = default;
    virtual bool Extra(REFIID) { return false; }

private:
    IID iid_;
    // Starts at 1: a new object already carries its creator's reference, and the factories hand it
    // out without another AddRef.
    std::atomic<ULONG> refs_{1};
};

class BindCtx final : public Simple<IBindCtx> {
public:
    BindCtx() : Simple(IID_IBindCtx) {}
    STDMETHODIMP RegisterObjectBound(IUnknown*) override { return S_OK; }
    STDMETHODIMP RevokeObjectBound(IUnknown*) override { return S_OK; }
    STDMETHODIMP ReleaseBoundObjects() override { return S_OK; }
    STDMETHODIMP SetBindOptions(BIND_OPTS*) override { return S_OK; }
    STDMETHODIMP GetBindOptions(BIND_OPTS* opts) override {
        if (!opts)
            return E_POINTER;
        // cbStruct belongs to the caller and survives the clearing. The other fields read as zero,
        // since SetBindOptions accepts options but stores none.
        DWORD size = opts->cbStruct;
        *opts = BIND_OPTS{};
        opts->cbStruct = size;
        return S_OK;
    }
    STDMETHODIMP GetRunningObjectTable(IRunningObjectTable** rot) override {
        if (rot)
            *rot = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP RegisterObjectParam(LPOLESTR, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP GetObjectParam(LPOLESTR, IUnknown** punk) override {
        if (punk)
            *punk = nullptr;
        return E_FAIL;
    }
    STDMETHODIMP EnumObjectParam(IEnumString** e) override {
        if (e)
            *e = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP RevokeObjectParam(LPOLESTR) override { return E_FAIL; }
};

using Values = std::vector<std::pair<std::u16string, VARIANT>>;

class PropertyBag final : public Simple<IPropertyBag> {
public:
    explicit PropertyBag(std::shared_ptr<const Values> values)
        : Simple(IID_IPropertyBag), values_(std::move(values)) {}
    // Names match exactly, including case, and the first of duplicate names wins. No conversion is
    // tried: a caller that presets VT_I4 for a value stored as VT_BSTR gets DISP_E_TYPEMISMATCH,
    // while VT_EMPTY takes the stored type. As var->vt is read first, the caller must initialise
    // the VARIANT.
    STDMETHODIMP Read(LPCOLESTR name, VARIANT* var, IErrorLog*) override {
        if (!name || !var)
            return E_POINTER;
        for (const auto& [key, value] : *values_) {
            if (key != name)
                continue;
            if (var->vt != VT_EMPTY && var->vt != value.vt)
                return DISP_E_TYPEMISMATCH;
            return VariantCopy(var, &value);
        }
        return E_INVALIDARG;
    }
    STDMETHODIMP Write(LPCOLESTR, VARIANT*) override { return E_ACCESSDENIED; }

private:
    std::shared_ptr<const Values> values_;
};

class FunctionMoniker final : public Simple<IMoniker> {
public:
    FunctionMoniker(std::shared_ptr<kn::MonikerSource> source, std::shared_ptr<Values> values, std::u16string name)
        : Simple(IID_IMoniker), source_(std::move(source)), values_(std::move(values)), name_(std::move(name)) {}

    // The moniker has no class that could reload it, so Load, Save and GetSizeMax fail as well.
    STDMETHODIMP GetClassID(CLSID* id) override {
        if (id)
            *id = GUID_NULL;
        return E_NOTIMPL;
    }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    STDMETHODIMP BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // A moniker made without a source can still be named and have its bag opened, but has
        // nothing to create.
        return source_ ? source_->Bind(riid, ppv) : MK_E_NOOBJECT;
    }
    STDMETHODIMP BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // The source is asked only if there is one; a moniker without a source opens its bag.
        if (!IsEqualIID(riid, IID_IPropertyBag) || (source_ && !source_->HasStorage()))
            return MK_E_NOSTORAGE;
        *ppv = static_cast<IPropertyBag*>(new (std::nothrow) PropertyBag(values_));
        return *ppv ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** reduced) override {
        if (!reduced)
            return E_POINTER;
        *reduced = this;
        // The result is another reference to this same object, which the caller releases
        // separately.
        AddRef();
        return MK_S_REDUCED_TO_SELF;
    }
    STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker** out) override { return Null(out); }
    STDMETHODIMP Enum(BOOL, IEnumMoniker** out) override {
        if (out)
            *out = nullptr;
        return S_OK;
    }
    // Compares display names only, so a moniker of another class is equal if it reports the same
    // text. The text comes back in task memory and is freed here once compared.
    STDMETHODIMP IsEqual(IMoniker* other) override {
        if (!other)
            return S_FALSE;
        LPOLESTR text = nullptr;
        if (FAILED(other->GetDisplayName(nullptr, nullptr, &text)) || !text)
            return S_FALSE;
        bool same = name_ == text;
        CoTaskMemFree(text);
        return same ? S_OK : S_FALSE;
    }
    STDMETHODIMP Hash(DWORD* hash) override {
        if (!hash)
            return E_POINTER;
        // Polynomial hash over the UTF-16 units, wrapping at 32 bits: "AB" gives 65 * 31 + 66 =
        // 2081. It uses the same name as IsEqual, so equal names of these monikers hash alike.
        DWORD h = 0;
        for (char16_t c : name_)
            h = h * 31 + c;
        *hash = h;
        return S_OK;
    }
    STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
    STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
    STDMETHODIMP Inverse(IMoniker** out) override { return Null(out); }
    STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker** out) override { return Null(out); }
    STDMETHODIMP RelativePathTo(IMoniker*, IMoniker** out) override { return Null(out); }
    STDMETHODIMP GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* text) override {
        if (!text)
            return E_POINTER;
        // Counts the terminator too: a name of two units takes three OLECHARs. The caller frees
        // the block with CoTaskMemFree.
        size_t bytes = (name_.size() + 1) * sizeof(OLECHAR);
        *text = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*text)
            return E_OUTOFMEMORY;
        std::copy(name_.begin(), name_.end(), *text);
        (*text)[name_.size()] = 0;
        return S_OK;
    }
    STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* eaten, IMoniker** out) override {
        if (eaten)
            *eaten = 0;
        return Null(out);
    }
    STDMETHODIMP IsSystemMoniker(DWORD* kind) override {
        if (kind)
            *kind = 0; // MKSYS_NONE
        return S_FALSE;
    }

protected:
    // IMoniker derives from IPersistStream and that from IPersist, so the pointer QueryInterface
    // returns is valid for both.
    bool Extra(REFIID riid) override { return IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStream); }

private:
    ~FunctionMoniker() override {
        for (auto& entry : *values_)
            VariantClear(&entry.second);
    }
    // Shared ending of the operations that would produce another moniker: the output is cleared,
    // if given, and the call fails.
    static HRESULT Null(IMoniker** out) {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

    std::shared_ptr<kn::MonikerSource> source_;
    std::shared_ptr<Values> values_;
    std::u16string name_;
};

// Element policy for ComEnumerator: Copy gives the receiver a reference of its own, and Clear
// gives such a reference back.
struct MonikerCopier {
    static HRESULT Copy(IMoniker*& out, IMoniker* const& in) {
        out = in;
        in->AddRef();
        return S_OK;
    }
    static void Clear(IMoniker*& out) {
        out->Release();
        out = nullptr;
    }
};

// Holds one reference to each moniker for as long as any clone lives.
struct MonikerList {
    std::vector<IMoniker*> items;
    ~MonikerList() {
        for (IMoniker* m : items)
            m->Release();
    }
};

} // namespace

HRESULT CreateBindCtx(DWORD reserved, LPBC* ppbc) {
    if (!ppbc)
        return E_POINTER;
    *ppbc = nullptr;
    if (reserved)
        return E_INVALIDARG;
    *ppbc = new (std::nothrow) BindCtx;
    return *ppbc ? S_OK : E_OUTOFMEMORY;
}

namespace kn {

// Once made, the moniker owns what the VARIANTs hold and clears them in its destructor, so the
// caller must not clear them too. A null source is allowed.
HRESULT CreateFunctionMoniker(std::shared_ptr<MonikerSource> source,
                              std::vector<std::pair<std::u16string, VARIANT>> values, std::u16string displayName,
                              IMoniker** ppmk) {
    if (!ppmk)
        return E_POINTER;
    auto owned = std::make_shared<Values>(std::move(values));
    *ppmk = new (std::nothrow) FunctionMoniker(std::move(source), std::move(owned), std::move(displayName));
    return *ppmk ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateMonikerEnumerator(std::vector<IMoniker*> monikers, IEnumMoniker** ppenum) {
    if (!ppenum)
        return E_POINTER;
    // Takes over the callers' references without adding any. If the enumerator cannot be
    // allocated, the list is destroyed on return and releases them.
    auto list = std::make_shared<MonikerList>();
    list->items = std::move(monikers);
    // The enumerator's list aliases the owner, so the references go with the last clone.
    std::shared_ptr<const std::vector<IMoniker*>> view(list, &list->items);
    using Enum = ComEnumerator<IEnumMoniker, IMoniker*, IMoniker*, MonikerCopier>;
    *ppenum = new (std::nothrow) Enum(IID_IEnumMoniker, std::move(view));
    return *ppenum ? S_OK : E_OUTOFMEMORY;
}

} // namespace kn
