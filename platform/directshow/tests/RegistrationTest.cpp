// Self-registration of filter servers, the registry's and the build's
// lists of servers, and mapper entries from the hive.

#include <cstring>

#include <gtest/gtest.h>

#include "platform/directshow/graph/FilterMapper.h"
#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/directshow/tests/TestServer.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Registry.h"
#include "tests/TestSupport.h"

using namespace dstest;
using kn::dshow::GuidText;

namespace {

// Failures come back as marker texts, so a failed comparison tells a missing key from a missing
// value. A null name reads the key's default value.
std::string ReadText(const std::string& key, const char* name) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return "<no key>";
    char value[1024] = {};
    // The size offered is one byte short of the zeroed buffer, so the text ends in a zero even
    // when the stored value has no terminator.
    DWORD type = 0, size = sizeof(value) - 1;
    LSTATUS status = RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(k);
    return status == ERROR_SUCCESS ? std::string(value) : "<no value>";
}

bool KeyExists(const std::string& key) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

// The mapper's entry for a filter lies under the category's Instance key, apart from the class's
// own key. Registration has to write both and unregistration has to remove both.
std::string MapperKey(REFCLSID clsid) {
    return "CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + "\\Instance\\" + GuidText(clsid);
}

// The COM scope is a member of the fixture, so it outlives the interface pointers that a test body
// holds as locals.
class RegistrationTest : public ::testing::Test {
protected:
    ComScope com;
    std::string server = kntest::TestBinFolder() + "/dshowtestserver.so";
};

// Walks through the life of a server in one go: unknown, registered, found by the mapper, created
// by class ID, unregistered, unknown again. Each stage relies on what the one before it left in
// the hive.
TEST_F(RegistrationTest, RegisteringWritesTheHiveAndClassesLoadByItsPath) {
    std::string classKey = "CLSID\\" + GuidText(CLSID_TestServerSink);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CoCreateInstance(CLSID_TestServerSink, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid()),
              REGDB_E_CLASSNOTREG)
        << "unknown before it registers";

    // The module is loaded by hand only to reach its two registration entry points by name.
    HMODULE module = LoadLibrary(server.c_str());
    ASSERT_NE(module, nullptr);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);
    ASSERT_EQ(reg(), S_OK);
    EXPECT_EQ(ReadText(classKey, nullptr), "Test Server Sink");
    // The path written must be that of the loaded module, because later creations find the server
    // through it.
    EXPECT_EQ(ReadText(classKey + "\\InprocServer32", nullptr), kn::ModuleFileName(module));
    EXPECT_EQ(ReadText(classKey + "\\InprocServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(ReadText(MapperKey(CLSID_TestServerSink), "FriendlyName"), "Test Server Sink");
    EXPECT_EQ(ReadText(MapperKey(CLSID_TestServerSink), "CLSID"), GuidText(CLSID_TestServerSink));

    // The mapper offers it for its type, by merit, and its moniker makes it.
    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, mapper.PutVoid()),
              S_OK);
    // One pair of major type and subtype. The server registers Text with a null subtype, which
    // stands for any.
    GUID types[2] = {MEDIATYPE_Text, GUID_NULL};
    ComPtr<IEnumMoniker> found;
    // The merit passed is the lowest one wanted. It equals the 0x480000 that the server registers,
    // so this also shows that the limit itself is included.
    ASSERT_EQ(mapper->EnumMatchingFilters(found.Put(), 0, FALSE, 0x480000, TRUE, 1, types, nullptr, nullptr, FALSE,
                                          FALSE, 0, nullptr, nullptr, nullptr),
              S_OK);
    ComPtr<IMoniker> moniker;
    ASSERT_EQ(found->Next(1, moniker.Put(), nullptr), S_OK);
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()), S_OK);
    VARIANT name;
    VariantInit(&name);
    ASSERT_EQ(bag->Read(u"FriendlyName", &name, nullptr), S_OK);
    EXPECT_EQ(std::u16string(name.bstrVal), u"Test Server Sink");
    // The bag handed over a BSTR, which the caller has to free.
    VariantClear(&name);
    ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
    CLSID made = GUID_NULL;
    filter->GetClassID(&made);
    EXPECT_TRUE(IsEqualCLSID(made, CLSID_TestServerSink));
    // Lets go of the filter so that the next creation starts from an empty pointer.
    filter.Reset();

    // CoCreateInstance finds the server by the path the hive gives.
    EXPECT_EQ(CoCreateInstance(CLSID_TestServerSink, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid()),
              S_OK);
    // The object's code lives in the server module, so it has to be gone before FreeLibrary below.
    filter.Reset();

    // The module is still loaded when creation fails again, so the failure comes from the removed
    // keys and not from missing code.
    ASSERT_EQ(unreg(), S_OK);
    EXPECT_FALSE(KeyExists(classKey));
    EXPECT_FALSE(KeyExists(MapperKey(CLSID_TestServerSink)));
    EXPECT_EQ(CoCreateInstance(CLSID_TestServerSink, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid()),
              REGDB_E_CLASSNOTREG);
    FreeLibrary(module);
}

// This class has no key in the hive, yet creation works, so the server must come from the list the
// build carries.
TEST_F(RegistrationTest, TheBuildsListFindsAServerInAFreshRoot) {
    EXPECT_FALSE(KeyExists("CLSID\\" + GuidText(CLSID_TestServerListed)));
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CoCreateInstance(CLSID_TestServerListed, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               filter.PutVoid()),
              S_OK);
    // Both classes of the server share one implementation, so the class ID is what tells that the
    // listed one was made.
    CLSID made = GUID_NULL;
    filter->GetClassID(&made);
    EXPECT_TRUE(IsEqualCLSID(made, CLSID_TestServerListed));
}

// Data1 marks the entries of this test; the damaged ones differ from this ID in the last byte
// alone.
DEFINE_GUID(CLSID_Good, 0x6D00A001, 0x1111, 0x2222, 0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01);

TEST_F(RegistrationTest, MapperEntriesThatDoNotParseAreSkipped) {
    using namespace kn::dshow;
    MapperPin pin;
    pin.types = {{MEDIATYPE_Text, GUID_NULL}};
    // The well-formed blocks from which the damaged ones are cut or patched. The merit of 0x500000
    // is checked again on the entry found.
    std::vector<BYTE> good = EncodeFilterData(0x500000, {pin});
    std::vector<BYTE> twoPins = EncodeFilterData(0x500000, {pin, pin});
    // Takes the block by value, so each patched row starts from an intact copy. The offset counts
    // bytes, and four of them are overwritten.
    auto with = [&](std::vector<BYTE> data, size_t at, DWORD value) {
        std::memcpy(&data[at], &value, 4);
        return data;
    };
    // The huge counts probe size arithmetic: 0x10000000 times the 16 bytes of a GUID is 2^32,
    // which wraps to 0 in 32 bits and would slip past a check made on the product.
    std::vector<std::pair<const char*, std::vector<BYTE>>> damaged = {
        {"empty", {}},
        {"cut short", std::vector<BYTE>(good.begin(), good.end() - 5)},
        {"bytes left over", [&] {
             std::vector<BYTE> d = good;
             d.push_back(0);
             return d;
         }()},
        {"another version", with(good, 0, 7)},
        {"a pin count past the data", with(good, 8, 2)},
        {"a huge pin count", with(good, 8, 0xFFFFFFFF)},
        {"a huge type count", with(good, 20, 0x10000000)},
        {"the second pin missing", std::vector<BYTE>(twoPins.begin(), twoPins.end() - 32)},
    };
    std::string base = "CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + "\\Instance\\";
    // ASSERT_EQ leaves only this lambda when it fails, not the test that calls it.
    auto write = [&](const std::string& instance, const std::string& clsid, const std::vector<BYTE>& data) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, (base + instance).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                                 nullptr),
                  ERROR_SUCCESS);
        // The length includes the terminating zero, as REG_SZ data should.
        RegSetValueEx(k, "CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                      static_cast<DWORD>(clsid.size() + 1));
        RegSetValueEx(k, "FilterData", 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(k);
    };
    // Each damaged entry names a class of its own, so that any one taken shows.
    BYTE n = 0x10;
    for (const auto& [name, data] : damaged) {
        CLSID clsid = CLSID_Good;
        // The eight damaged rows get last bytes 0x10 to 0x17, none of which is the 0x01 of the
        // good class.
        clsid.Data4[7] = n++;
        write(name, GuidText(clsid), data);
    }
    // The filter data is intact here, so only the class ID text can cause the skip.
    write("bad clsid", "{not a class}", good);
    write("good", GuidText(CLSID_Good), good);
    std::vector<MapperEntry> found;
    // The search can also return filters that other code registered, so only entries with this
    // test's Data1 are kept.
    for (MapperEntry& e : MatchInputTypes({{MEDIATYPE_Text, GUID_NULL}}, 0))
        if (e.clsid.Data1 == CLSID_Good.Data1)
            found.push_back(e);
    ASSERT_EQ(found.size(), 1u) << "only the entry that parses";
    EXPECT_TRUE(IsEqualCLSID(found[0].clsid, CLSID_Good));
    EXPECT_EQ(found[0].merit, 0x500000u);
    DWORD merit = 0;
    std::vector<MapperPin> pins;
    // Feeds the same blocks straight to the decoder, which ties each skipped entry to a failed
    // parse.
    for (const auto& [name, data] : damaged)
        EXPECT_FALSE(DecodeFilterData(data.data(), data.size(), &merit, &pins)) << name;
    EXPECT_TRUE(DecodeFilterData(good.data(), good.size(), &merit, &pins));
}

} // namespace
