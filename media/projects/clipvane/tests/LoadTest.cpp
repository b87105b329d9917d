// clipvane loaded by a host that built its transition catalog first: the
// library's own transition binding, made when it is loaded and dropped when
// it is unloaded, leaves that catalog as it is.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "effects/transitions/CzTxEffect.h"
#include "media/projects/tests/NkWriter.h"
#include "platform/kernel/Modules.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

TEST(ClipvaneLoad, LoadingAfterTheCatalogKeepsIt) {
    const std::string root = kntest::RootFolder();
    fs::create_directories(root + "/VFX_PLUG");
    fs::copy_file(kntest::TestBinFolder() + "/vxt_xfade.VFX", root + "/VFX_PLUG/XFADE.VFX");
    kn::SetModuleFolderForTests(kn::ModuleFromAddress(reinterpret_cast<const void*>(&vxCatalogCount)),
                                root.c_str());
    CzTxEffect host;
    ASSERT_EQ(host.vxInit(nullptr), 1);
    ASSERT_EQ(vxCatalogCount(), 1);

    HMODULE library = LoadLibrary((kntest::TreeFolder() + "/libclipvane.so").c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(vxCatalogCount(), 1);
    auto isProject = reinterpret_cast<int (*)(const char*)>(GetProcAddress(library, "fnIsNkProject"));
    ASSERT_NE(isProject, nullptr);
    nktest::Doc doc;
    doc.tracks[0].clips = {nktest::ColorClip({0, 0, 1000}, 0)};
    const std::string path = root + "/one.nkp";
    ASSERT_TRUE(nktest::WriteCompound(path, nktest::Serialize(doc)));
    EXPECT_EQ(isProject(path.c_str()), 1);
    EXPECT_EQ(FreeLibrary(library), TRUE);
    EXPECT_EQ(vxCatalogCount(), 1);
    host.vxEnd();
}
