// Apartment initialisation, the class registry, the task allocator and
// counted strings.

#include <atomic>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/com/Bstr.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/TaskMemory.h"
#include "platform/com/tests/ClassModuleFixture.h"
#include "tests/TestSupport.h"

namespace {

DEFINE_GUID(CLSID_TestThing, 0x5A1E0001, 0x1111, 0x2222, 0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);
DEFINE_GUID(IID_ITestThing, 0x5A1E0002, 0x1111, 0x2222, 0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);

struct ITestThing : public IUnknown {
    STDMETHOD_(int, Value)() PURE;

protected:
    ~ITestThing() = default;
};

// Number of Thing objects alive, so that a test can detect a leaked reference.
std::atomic<int> g_live{0};

// Counts itself in g_live from constructor to destructor. The destructor is private, so an
// instance has to live on the heap and end through Release.
class Thing final : public ITestThing {
public:
    explicit Thing(int value) : value_(value) { ++g_live; }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITestThing)) {
            *ppv = static_cast<ITestThing*>(this);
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
    STDMETHODIMP_(int) Value() override { return value_; }

private:
    ~Thing() { --g_live; }
    int value_;
    std::atomic<ULONG> refs_{1};
};

// Meant to live on a test's stack, so Release counts but does not delete. The count starts at 1
// and is public: anything above 1 is a reference held by someone else, such as the class table.
class ThingFactory final : public IClassFactory {
public:
    explicit ThingFactory(int value) : value_(value) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        Thing* t = new Thing(value_);
        HRESULT hr = t->QueryInterface(riid, ppv);
        // Drops the creator's reference, which also deletes the object when the query failed.
        t->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
    std::atomic<ULONG> refs{1};

private:
    int value_;
};

// Every test leaves the thread uninitialised again.
struct Apartment {
    Apartment() { EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    ~Apartment() { CoUninitialize(); }
};

} // namespace

// Each successful initialisation, S_FALSE included, needs its own CoUninitialize, while the
// refused change of mode needs none. Hence two calls at the end for three attempts on this thread.
TEST(ComCore, InitialisationNestsPerThread) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    HRESULT other = E_FAIL;
    std::thread([&] {
        other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoUninitialize();
    }).join();
    EXPECT_EQ(other, S_OK); // another thread is an apartment of its own
    CoUninitialize();
    CoUninitialize();
    void* p = nullptr;
    // Shows that the two calls above really brought the thread back to the uninitialised state.
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing, &p),
              CO_E_NOTINITIALIZED);
}

TEST(ComCore, CreatesRegisteredClassesUntilRevoked) {
    Apartment apartment;
    ThingFactory factory(42);
    ITestThing* thing = nullptr;
    // Before registration the class is unknown; this also relies on other tests removing what they
    // register for the same CLSID.
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing,
                               reinterpret_cast<void**>(&thing)),
              REGDB_E_CLASSNOTREG);
    DWORD cookie = 0;
    ASSERT_EQ(
        CoRegisterClassObject(CLSID_TestThing, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
        S_OK);
    EXPECT_EQ(factory.refs, 2u); // the table holds it
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_ITestThing,
                                   reinterpret_cast<void**>(&thing)),
                  S_OK);
        EXPECT_EQ(thing->Value(), 42);
        IUnknown* unk = nullptr;
        ASSERT_EQ(thing->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
        // The object has one reference from creation and one from the query, so this leaves 1 and
        // the next Release reaches 0.
        EXPECT_EQ(unk->Release(), 1u);
        EXPECT_EQ(thing->Release(), 0u);
    }
    EXPECT_EQ(g_live, 0);
    void* p = nullptr;
    // The factory is found and makes a Thing, but the Thing does not offer this interface, so the
    // error comes from its QueryInterface.
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_IClassFactory, &p), E_NOINTERFACE);
    // Any non-null outer object is enough to be refused; the factory merely serves as one here.
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, reinterpret_cast<IUnknown*>(&factory), CLSCTX_ALL,
                               IID_ITestThing, &p),
              CLASS_E_NOAGGREGATION);
    // A newer registration of the class wins until it is revoked.
    ThingFactory newer(7);
    DWORD cookie2 = 0;
    ASSERT_EQ(
        CoRegisterClassObject(CLSID_TestThing, &newer, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie2),
        S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_ITestThing,
                               reinterpret_cast<void**>(&thing)),
              S_OK);
    EXPECT_EQ(thing->Value(), 7);
    thing->Release();
    EXPECT_EQ(CoRevokeClassObject(cookie2), S_OK);
    // A cookie is spent once revoked.
    EXPECT_EQ(CoRevokeClassObject(cookie2), CO_E_OBJNOTREG);
    // With the newer registration gone too, nothing serves the class any more, as the last lookup
    // confirms.
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // Back to the initial count: the table gave up its reference, and so the factory may safely
    // leave the stack.
    EXPECT_EQ(factory.refs, 1u);
    EXPECT_EQ(CoGetClassObject(CLSID_TestThing, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &p),
              REGDB_E_CLASSNOTREG);
}

TEST(ComCore, SingleUseRegistrationServesOnce) {
    Apartment apartment;
    ThingFactory factory(1);
    DWORD cookie = 0;
    ASSERT_EQ(
        CoRegisterClassObject(CLSID_TestThing, &factory, CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, &cookie),
        S_OK);
    ITestThing* thing = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing,
                               reinterpret_cast<void**>(&thing)),
              S_OK);
    thing->Release();
    // The first creation used the registration up, so the class now looks unregistered.
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing,
                               reinterpret_cast<void**>(&thing)),
              REGDB_E_CLASSNOTREG);
    // The cookie outlives that use and still has to be revoked.
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST(ComCore, TaskMemoryKnowsItsSizes) {
    void* p = CoTaskMemAlloc(10);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 10);
    IMalloc* malloc = nullptr;
    ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &malloc), S_OK);
    EXPECT_EQ(malloc->GetSize(p), 10u);
    // Growing from 10 to 100000 bytes may move the block, so p is replaced. Byte 9, the last of
    // the old contents, must survive, and the recorded size must follow.
    p = CoTaskMemRealloc(p, 100000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(malloc->GetSize(p), 100000u);
    EXPECT_EQ(static_cast<unsigned char*>(p)[9], 0x5A);
    // Frees through the interface what the plain function allocated: both work on the same kind of
    // block.
    malloc->Free(p);
    CoTaskMemFree(nullptr);
    EXPECT_EQ(malloc->GetSize(nullptr), static_cast<SIZE_T>(-1));
    // The size plus the header would overflow, which has to give null and not a tiny block.
    EXPECT_EQ(CoTaskMemAlloc(static_cast<SIZE_T>(-1)), nullptr);
    malloc->Release();
    EXPECT_EQ(CoGetMalloc(2, &malloc), E_INVALIDARG);
}

TEST(ComCore, CountedStrings) {
    BSTR s = SysAllocString(u"frame");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(SysStringByteLen(s), 10u);
    // A terminator follows the five counted units.
    EXPECT_EQ(s[5], 0);
    // Embedded zeros count.
    BSTR z = SysAllocStringLen(u"a\0b", 3);
    // Counting up to the first zero would give 1 here.
    EXPECT_EQ(SysStringLen(z), 3u);
    EXPECT_EQ(z[2], u'b');
    // The byte length is kept exactly, while the length in characters rounds down: 3 bytes hold
    // one whole 16-bit unit.
    BSTR bytes = SysAllocStringByteLen("xyz", 3);
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    EXPECT_EQ(SysStringLen(bytes), 1u);
    // The string may move, so its variable is passed by address and updated.
    EXPECT_EQ(SysReAllocString(&s, u"longer text"), TRUE);
    EXPECT_EQ(SysStringLen(s), 11u);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(s);
    SysFreeString(z);
    SysFreeString(bytes);
    SysFreeString(nullptr);
}

TEST(ComCore, LoadsAClassFromItsModuleOnDemand) {
    Apartment apartment;
    const std::string module = kntest::TestBinFolder() + "/comclassfixture.so";
    IModuleThing* thing = nullptr;
    // Every successful call overwrites `thing`, so it must be released before the next one.
    auto create = [&](REFCLSID clsid) {
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IModuleThing,
                                reinterpret_cast<void**>(&thing));
    };
    EXPECT_EQ(create(CLSID_ModuleThing), REGDB_E_CLASSNOTREG);
    // Registration ties the CLSID to a path; the module itself is loaded by the first creation
    // below.
    ASSERT_EQ(kn::RegisterClassModule(CLSID_ModuleThing, module.c_str()), S_OK);
    ASSERT_EQ(create(CLSID_ModuleThing), S_OK);
    EXPECT_EQ(thing->Kind(), 1);
    thing->Release();
    // Loading the module also registered what its start-up registers.
    ASSERT_EQ(create(CLSID_StartupThing), S_OK);
    EXPECT_EQ(thing->Kind(), 2);
    thing->Release();
    EXPECT_EQ(kn::UnregisterClassModule(CLSID_ModuleThing), S_OK);
    EXPECT_EQ(kn::UnregisterClassModule(CLSID_ModuleThing), S_FALSE);
    // Removing the path is enough to make the class unknown again, even though the module has been
    // loaded.
    EXPECT_EQ(create(CLSID_ModuleThing), REGDB_E_CLASSNOTREG);

    // A module that cannot be loaded, and one without the entry point.
    ASSERT_EQ(kn::RegisterClassModule(CLSID_TestThing, (kntest::TestBinFolder() + "/no-such.so").c_str()),
              S_OK);
    // Registering the missing file succeeded, so its absence shows up at creation.
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing,
                               reinterpret_cast<void**>(&thing)),
              CO_E_DLLNOTFOUND);
    // Registering the same CLSID again replaces the path, as the different error below shows.
    ASSERT_EQ(
        kn::RegisterClassModule(CLSID_TestThing, (kntest::TreeFolder() + "/libplatform_base.so").c_str()),
        S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing,
                               reinterpret_cast<void**>(&thing)),
              CO_E_ERRORINDLL);
    // Leaves no path behind for CLSID_TestThing, which other tests expect to be unregistered.
    kn::UnregisterClassModule(CLSID_TestThing);
}
