// Extension modules: classes of a loaded library are found by name, and
// read from archives, while it is in the module chain.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/kernel/Modules.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "tests/TestSupport.h"

using namespace mfctest;

// Checks that classes and strings of a loaded library are found through the module chain while the
// library is linked into it, and no longer afterwards. One library joins the chain by being
// loaded; the other stays outside until the host makes a record for it. This class shares its name
// with one in a library, which shows who wins the lookup. The chain and the resource handle belong
// to the whole process, so each test puts them back for the next.
class CTestDupName : public CObject {
    DECLARE_SERIAL(CTestDupName)
};
IMPLEMENT_SERIAL(CTestDupName, CObject, 1)

namespace {

std::string PluginPath(const char* name) {
    return kntest::TestBinFolder() + "/mfc_plugins/" + name;
}

TEST(ExtensionModule, ClassesOfAChainedLibraryAreFoundWhileItIsLoaded) {
    ASSERT_EQ(CRuntimeClass::FromName("CTestExtShape"), nullptr);

    HMODULE plain = LoadLibrary(PluginPath("mfc_test_plain.so").c_str());
    ASSERT_NE(plain, nullptr);
    HMODULE ext = LoadLibrary(PluginPath("mfc_test_extension.so").c_str());
    ASSERT_NE(ext, nullptr);

    CRuntimeClass* pClass = CRuntimeClass::FromName("CTestExtShape");
    ASSERT_NE(pClass, nullptr);
    // The class record is static data of the library that defines it, so its address tells which
    // module the lookup reached.
    EXPECT_EQ(kn::ModuleFromAddress(pClass), ext);
    // A library outside the chain keeps its classes to itself.
    EXPECT_EQ(CRuntimeClass::FromName("CTestPlainShape"), nullptr);
    // The program's own class of the same name comes first.
    EXPECT_EQ(CRuntimeClass::FromName("CTestDupName"), RUNTIME_CLASS(CTestDupName));

    // The library's class is read from and written to archives.
    Bytes bytes = Concat({{0xFF, 0xFF, 0x01, 0x00, 0x0D, 0x00}, Text("CTestExtShape"), Long(42)});
    std::unique_ptr<CObject> shape;
    // The bytes hold the new-class tag 0xFFFF, schema 1 and the name length 0x0D, which is 13 for
    // CTestExtShape. The reader finds the class by that name, creates the object and lets it read
    // the 42.
    Load(bytes, [&](CArchive& ar) { shape.reset(ar.ReadObject(RUNTIME_CLASS(CObject))); });
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetRuntimeClass(), pClass);
    EXPECT_EQ(Store([&](CArchive& ar) { ar << shape.get(); }), bytes);
    // The object's code lives in the library, so it has to be destroyed before the library is
    // freed.
    shape.reset();

    EXPECT_TRUE(FreeLibrary(ext));
    EXPECT_TRUE(FreeLibrary(plain));
    EXPECT_EQ(CRuntimeClass::FromName("CTestExtShape"), nullptr);
    // The very bytes that loaded before now fail, because the name in them no longer leads to a
    // class.
    EXPECT_EQ(LoadCause(bytes, [](CArchive& ar) { delete ar.ReadObject(nullptr); }),
              CArchiveException::badClass);
}

TEST(ExtensionModule, ARecordMadeByTheHostChainsAModule) {
    HMODULE plain = LoadLibrary(PluginPath("mfc_test_plain.so").c_str());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CTestPlainShape"), nullptr);

    AFX_EXTENSION_MODULE state;
    EXPECT_TRUE(AfxInitExtensionModule(state, plain));
    EXPECT_TRUE(state.bInitialized);
    EXPECT_EQ(state.hModule, plain);
    EXPECT_EQ(state.hResource, plain);
    // Created on the heap because the chain keeps the record. AfxTermExtensionModule disposes of
    // it, so link must not be used after that call.
    auto* link = new CDynLinkLibrary(state);
    EXPECT_EQ(link->m_hModule, plain);
    CRuntimeClass* pClass = CRuntimeClass::FromName("CTestPlainShape");
    ASSERT_NE(pClass, nullptr);
    EXPECT_EQ(kn::ModuleFromAddress(pClass), plain);

    // The module's records leave the chain; a second call finds none.
    AfxTermExtensionModule(state);
    EXPECT_EQ(CRuntimeClass::FromName("CTestPlainShape"), nullptr);
    AfxTermExtensionModule(state);
    EXPECT_TRUE(FreeLibrary(plain));
    EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandle(nullptr));
}

TEST(ExtensionModule, StringsComeFromTheProgramThenTheChain) {
    CString s;
    EXPECT_TRUE(s.LoadString(100));
    EXPECT_STREQ(static_cast<LPCSTR>(s), "program string");
    // Longer than the first buffer tried.
    EXPECT_TRUE(s.LoadString(101));
    EXPECT_EQ(s.GetLength(), 300);
    // 299 % 26 is 13, so the last character is 'n'; a text cut at a smaller buffer would not reach
    // it.
    EXPECT_EQ(s[299], 'a' + 299 % 26);
    EXPECT_FALSE(s.LoadString(200));
    // A failed load empties the string, so the text loaded before it does not linger.
    EXPECT_TRUE(s.IsEmpty());

    HMODULE ext = LoadLibrary(PluginPath("mfc_test_extension.so").c_str());
    ASSERT_NE(ext, nullptr);
    EXPECT_TRUE(s.LoadString(200));
    EXPECT_STREQ(static_cast<LPCSTR>(s), "from the extension");
    EXPECT_TRUE(s.LoadString(100));
    EXPECT_STREQ(static_cast<LPCSTR>(s), "program string");
    // Naming the module skips the search order and reads that library's own string 100.
    EXPECT_TRUE(s.LoadString(ext, 100));
    EXPECT_STREQ(static_cast<LPCSTR>(s), "extension's own 100");
    AfxSetResourceHandle(ext);
    EXPECT_TRUE(s.LoadString(100));
    EXPECT_STREQ(static_cast<LPCSTR>(s), "extension's own 100");
    // Must come before FreeLibrary, or the default resource handle would still name a module that
    // is gone.
    AfxSetResourceHandle(nullptr);
    EXPECT_TRUE(FreeLibrary(ext));
    EXPECT_FALSE(s.LoadString(200));
}

} // namespace
