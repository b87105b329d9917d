// Takes the input as the filter catalog's cache file "zlvft40.dat" and
// builds the catalog from it (over an empty plug-in folder). Whatever the
// file holds, vfInit succeeds, every entry it keeps is whole and the
// catalog's size field matches its count.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "effects/filtercatalog/FilterCatalog.h"
#include "fuzz/FuzzCheck.h"
#include "platform/kernel/Modules.h"

namespace {
std::string g_cache;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string root = std::filesystem::temp_directory_path() / ("vfcache-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(root + "/vft_plug");
    std::filesystem::create_directories(root + "/data");
    ::setenv("KINOVIA_ROOT", root.c_str(), 1);
    kn::SetModuleFolderForTests(kn::ModuleFromAddress(reinterpret_cast<const void*>(&vfInit)), root.c_str());
    g_cache = root + "/data/zlvft40.dat";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(g_cache, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    CHECK(vfInit() == 1);
    VFCATALOG* catalog = vfGetCatalog();
    CHECK(catalog != nullptr);
    CHECK(catalog->size == VFCATALOG_HEADSIZE + catalog->count * VFENTRY_SIZE);
    for (int i = 0; i < catalog->count; ++i) {
        const VFENTRY& e = VfCatalogEntries(catalog)[i];
        CHECK(e.size == VFENTRY_SIZE);
        CHECK(std::memchr(e.name, 0, sizeof e.name) && std::memchr(e.refName, 0, sizeof e.refName));
        char text[64];
        vfGetNameByFilterID(i, text, sizeof text, 1);
    }
    // Every category name fits the longest field it comes from.
    char name[64];
    vfGetNextCategoryName(nullptr, 1);
    for (int n = 0; n <= vfGetNumOfCategory() && vfGetNextCategoryName(nullptr, 0) > 0; ++n) {
        CHECK(vfGetNextCategoryName(nullptr, 0) < int(sizeof name));
        vfGetNextCategoryName(name, 0);
    }
    vfEnd();
    return 0;
}
