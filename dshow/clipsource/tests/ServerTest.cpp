// The clipsource server: its classes by class id through the build's list
// of servers, self-registration, and unloading after the last object.

#include <gtest/gtest.h>

#include "dshow/clipsource/ClipSource.h"
#include "platform/directshow/graph/FilterMapper.h"
#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Registry.h"
#include "tests/TestSupport.h"

using dstest::ComPtr;
using kn::dshow::GuidText;

namespace {

// Loads the server in two ways: through CoCreateInstance by class id, and as a module whose
// exported functions are called directly. The table of four classes drives both the creation and
// the registration checks, so a new class needs a row there. Registration is verified by reading
// the keys back as text, and unloading by following DllCanUnloadNow while a factory and an object
// come and go. Modules are freed after the last use of a pointer into them.
std::string ReadText(const std::string& key, const char* name) {
    HKEY k = nullptr;
    // A missing key and a missing value give different texts, so a test can tell which of the two
    // it met.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return "<no key>";
    // The buffer is zeroed and the size passed is one byte less than its length, so the text ends
    // in a zero even if the stored value has none.
    char value[1024] = {};
    DWORD type = 0, size = sizeof(value) - 1;
    LSTATUS status = RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(k);
    return status == ERROR_SUCCESS ? std::string(value) : "<no value>";
}

// One row for each class: its id, the interface asked for when it is created, and the exact text
// expected as the default value of its CLSID key.
struct ServerClass {
    const CLSID* clsid;
    const IID* iid;
    const char* name;
} kClasses[] = {
    {&CLSID_ClipsourceElement, &IID_IClipsourceElement, "Mpeg CutList Element(ClipsourceElement)"},
    {&CLSID_MFileClip, &IID_IMFileClip, "Mpeg File Clip(MFileClip)"},
    {&CLSID_MpegCutList, &IID_IMpegCutList, "Mpeg CutList(MpegCutList)"},
    {&CLSID_MpegSourceFilter, &IID_IMpegSourceFilter, "Mpeg Source Filter (MpegSourceFilter)"},
};

class ServerTest : public ::testing::Test {
protected:
    dstest::ComScope com;
    std::string server = kntest::TreeFolder() + "/libclipsource.so";
};

TEST_F(ServerTest, ClassesAreCreatedByClassIdWithoutRegistration) {
    for (const ServerClass& c : kClasses) {
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, *c.iid, object.PutVoid()), S_OK)
            << c.name;
    }
    // The objects work together across the server's boundary.
    ComPtr<IMpegSourceFilter> filter;
    ComPtr<IMpegCutList> list;
    ASSERT_EQ(CoCreateInstance(CLSID_MpegSourceFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IMpegSourceFilter,
                               filter.PutVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_MpegCutList, nullptr, CLSCTX_INPROC_SERVER, IID_IMpegCutList, list.PutVoid()),
              S_OK);
    // The list and the filter were made separately, and the filter must still accept the list
    // through its interface and let it go again.
    EXPECT_EQ(filter->SetAudioCutList(list.Get(), 0), S_OK);
    EXPECT_EQ(filter->RemoveAudioCutList(list.Get()), S_OK);
    // An element made by class id belongs to no file: no list takes it.
    ComPtr<IClipsourceElement> element;
    ASSERT_EQ(CoCreateInstance(CLSID_ClipsourceElement, nullptr, CLSCTX_INPROC_SERVER, IID_IClipsourceElement,
                               element.PutVoid()),
              S_OK);
    EXPECT_EQ(element->Reserved1(1), S_OK);
    EXPECT_EQ(element->Reserved2(2), S_OK);
    EXPECT_EQ(list->Append(element.Get()), E_FAIL);
}

TEST_F(ServerTest, RegistersItsFourClassesAndUnregistersThem) {
    HMODULE module = LoadLibrary(server.c_str());
    // The module stays loaded until the end of the test, because reg and unreg are addresses
    // inside it.
    ASSERT_NE(module, nullptr);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);
    ASSERT_EQ(reg(), S_OK);
    for (const ServerClass& c : kClasses) {
        std::string key = "CLSID\\" + GuidText(*c.clsid);
        EXPECT_EQ(ReadText(key, nullptr), c.name);
        EXPECT_EQ(ReadText(key + "\\InprocServer32", "ThreadingModel"), "Both");
        // Looks for the file name alone, as the folder in front of it depends on where the tree
        // was built.
        EXPECT_NE(ReadText(key + "\\InprocServer32", nullptr).find("libclipsource.so"), std::string::npos);
        // No filter-mapper data: the source filter is made by class id.
        EXPECT_EQ(ReadText("CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + "\\Instance\\" + GuidText(*c.clsid),
                           "FriendlyName"),
                  "<no key>");
    }
    // Unregistering must remove the CLSID keys themselves: the check below expects a missing key,
    // not an empty one.
    ASSERT_EQ(unreg(), S_OK);
    for (const ServerClass& c : kClasses)
        EXPECT_EQ(ReadText("CLSID\\" + GuidText(*c.clsid), nullptr), "<no key>");
    FreeLibrary(module);
}

TEST_F(ServerTest, CanUnloadAfterTheLastRelease) {
    HMODULE module = LoadLibrary(server.c_str());
    ASSERT_NE(module, nullptr);
    auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllCanUnloadNow"));
    auto getClass =
        reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_TRUE(canUnload && getClass);
    // The starting point: with nothing made yet the server may go, so a later S_FALSE must come
    // from what this test creates.
    ASSERT_EQ(canUnload(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClass(CLSID_MpegSourceFilter, IID_IClassFactory, factory.PutVoid()), S_OK);
    ComPtr<IMpegSourceFilter> filter;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMpegSourceFilter, filter.PutVoid()), S_OK);
    // The factory is released first, which leaves the filter as the one object of this test that
    // can hold the server.
    factory.Reset();
    EXPECT_EQ(canUnload(), S_FALSE);
    filter.Reset();
    EXPECT_EQ(canUnload(), S_OK);
    // Both pointers are empty by now. Releasing one after this call could run code that is no
    // longer loaded.
    FreeLibrary(module);
}

} // namespace
