/*
 * Provides small filters for graph tests and the means to register them. RegisteredClass wraps a
 * create function in a Factory, registers that with COM and writes a mapper entry, so a later
 * creation by class ID ends in Factory::CreateInstance, which calls the function. The Make
 * functions return objects on which no reference is held yet, so whoever calls them has to take
 * the first one. The number source sends its data from the base class's streaming thread, which
 * resets the counter in OnThreadCreate and then calls FillBuffer until it reports the end.
 */
#include "platform/directshow/tests/TestFilters.h"

#include <atomic>
#include <cstring>

namespace dstest {

namespace {

// Starts with one reference, which belongs to the RegisteredClass that made it. COM takes its own
// when the class is registered.
class Factory final : public IClassFactory {
public:
    explicit Factory(std::function<CUnknown*()> create) : m_create(std::move(create)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        // The new count is kept in a local because the member is gone once the object has deleted
        // itself.
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    // The created object starts at a count of zero, so a temporary reference is held around the
    // query. If the interface is refused, the release brings the count back to zero and deletes
    // the object; if it is given, the caller's reference is the one that remains.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        CUnknown* object = m_create();
        object->NonDelegatingAddRef();
        HRESULT hr = object->NonDelegatingQueryInterface(riid, ppv);
        object->NonDelegatingRelease();
        return hr;
    }
    // Locking has no effect, since the factory lives as long as its registration and its
    // references.
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    std::function<CUnknown*()> m_create;
    std::atomic<ULONG> m_refs{1};
};

class Sink final : public CBaseRenderer {
public:
    Sink(const GUID& major, const GUID& subtype, REFCLSID clsid)
        : CBaseRenderer(clsid, "Test sink", nullptr, nullptr), m_major(major), m_subtype(subtype) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        // A null subtype given at construction accepts any subtype of the major type.
        return IsEqualGUID(mt->majortype, m_major) &&
                       (IsEqualGUID(m_subtype, GUID_NULL) || IsEqualGUID(mt->subtype, m_subtype))
                   ? S_OK
                   : E_INVALIDARG;
    }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }

private:
    GUID m_major, m_subtype;
};

class Loop final : public CTransInPlaceFilter {
public:
    explicit Loop(const GUID& major) : CTransInPlaceFilter("Loop", nullptr, GUID_NULL, nullptr), m_major(major) {}
    HRESULT CheckInputType(const CMediaType* mt) override {
        // Only the major type is compared, so the filter's own output suits the input of another
        // Loop.
        return IsEqualGUID(mt->majortype, m_major) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Transform(IMediaSample*) override { return S_OK; }

private:
    GUID m_major;
};

class NumberFilter final : public CSource {
public:
    NumberFilter(const GUID& major, int count) : CSource("Number source", nullptr, GUID_NULL) {
        HRESULT hr = S_OK;
        // The pointer is not kept because the stream's base constructor adds the pin to the
        // filter, and CSource deletes its pins when it is destroyed.
        new NumberStream(&hr, this, major, count);
    }
};

} // namespace

NumberStream::NumberStream(HRESULT* phr, CSource* filter, const GUID& major, int count, int delayMs)
    : CSourceStream("Numbers", phr, filter, u"Out"), m_major(major), m_count(count), m_delayMs(delayMs) {}

// The type carries no format block; a fixed sample size of 4 bytes is all that describes one int.
HRESULT NumberStream::GetMediaType(CMediaType* mt) {
    mt->InitMediaType();
    mt->SetType(&m_major);
    mt->SetSampleSize(4);
    return S_OK;
}

HRESULT NumberStream::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES*) {
    // Asks for 2 buffers of 4 bytes with alignment 1 and no prefix. FillBuffer writes 4 bytes
    // without checking the size, so the two must stay in step.
    ALLOCATOR_PROPERTIES want{2, 4, 1, 0}, got{};
    return alloc->SetProperties(&want, &got);
}

// Runs at the start of each streaming thread, so a graph that is stopped and run again counts from
// 0 once more.
HRESULT NumberStream::OnThreadCreate() {
    m_next = 0;
    return S_OK;
}

// S_FALSE tells the base class that the stream is over. With a count of 3 the samples hold 0, 1
// and 2, and the fourth call ends it; a count of 0 ends it at once.
HRESULT NumberStream::FillBuffer(IMediaSample* sample) {
    if (m_next >= m_count)
        return S_FALSE;
    if (m_delayMs)
        Sleep(static_cast<DWORD>(m_delayMs));
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    std::memcpy(p, &m_next, 4);
    // Times are in units of 100 ns, so sample 3 runs from 300000 to 400000, that is from 30 to 40
    // ms. The LL suffix makes the product 64 bits wide.
    REFERENCE_TIME start = m_next * 100000LL, stop = start + 100000;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(4);
    ++m_next;
    return S_OK;
}

// The class object is registered before the mapper entry is written, so the class can already be
// created when the mapper first offers it.
RegisteredClass::RegisteredClass(REFCLSID clsid, const std::u16string& name, DWORD merit,
                                 std::vector<std::pair<GUID, GUID>> inputs, std::vector<std::pair<GUID, GUID>> outputs,
                                 std::function<CUnknown*()> create) {
    m_factory = new Factory(std::move(create));
    CoRegisterClassObject(clsid, m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    kn::dshow::MapperEntry entry;
    entry.clsid = clsid;
    entry.name = name;
    entry.merit = merit;
    kn::dshow::MapperPin in;
    in.types = std::move(inputs);
    entry.pins.push_back(std::move(in));
    // Without output types the entry has an input pin only, as a renderer has.
    if (!outputs.empty()) {
        kn::dshow::MapperPin out;
        out.flags = REG_PINFLAG_B_OUTPUT;
        out.types = std::move(outputs);
        entry.pins.push_back(std::move(out));
    }
    kn::dshow::WriteMapperEntry(nullptr, W(kn::dshow::GuidText(clsid)), entry);
}

// Revoking drops COM's reference to the factory, and the Release gives back the one held since
// construction. A filter still alive does not need the factory.
RegisteredClass::~RegisteredClass() {
    CoRevokeClassObject(m_cookie);
    m_factory->Release();
}

CUnknown* MakeSink(const GUID& major, const GUID& subtype, REFCLSID clsid) {
    return new Sink(major, subtype, clsid);
}

CUnknown* MakeLoop(const GUID& major) {
    return new Loop(major);
}

CUnknown* MakeNumberSource(const GUID& major, int count) {
    return new NumberFilter(major, count);
}

} // namespace dstest
