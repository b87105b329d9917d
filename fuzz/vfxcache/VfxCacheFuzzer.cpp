// Takes the input as the transition catalog's cache "ZLVFX40.DAT" and starts
// the catalog from it over a plug-in folder holding one module file that is
// no module. vxInit ends with a result and no effect is made from the cache.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "effects/transitions/CzTxEffect.h"
#include "fuzz/FuzzCheck.h"
#include "platform/kernel/Modules.h"

namespace {
std::string g_cache;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string root = std::filesystem::temp_directory_path() / ("vfxcache-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(root + "/VFX_PLUG");
    std::filesystem::create_directories(root + "/data/quarro.dat");
    std::ofstream(root + "/VFX_PLUG/JUNK.VFX") << "not a module";
    ::setenv("KINOVIA_ROOT", root.c_str(), 1);
    kn::SetModuleFolderForTests(kn::ModuleFromAddress(reinterpret_cast<const void*>(&vxCatalogCount)), root.c_str());
    g_cache = root + "/data/quarro.dat/ZLVFX40.DAT";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(g_cache, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    CzTxEffect fx;
    int result = fx.vxInit(nullptr);
    CHECK(result >= 0 && result <= 2);
    DSEFFFOLDER* tree = nullptr;
    if (fx.vxCreateFolderInfo(&tree) == 1)
        fx.vxDeleteFolderInfo(tree);
    CHECK(vxCatalogCount() == 0); // the junk file is no module: only the cache speaks of effects
    fx.vxEnd();
    return 0;
}
