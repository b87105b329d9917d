#include "tests/TestSupport.h"

#include <cstdlib>
#include <filesystem>

namespace kntest {

std::string RootFolder() {
    const char* root = std::getenv("KINOVIA_ROOT");
    return root ? root : "";
}

std::string TestDataPath(const std::string& name) { return std::string(KINOVIA_SOURCE_DIR) + "/testdata/" + name; }

std::string TreeFolder() { return KINOVIA_TREE_DIR; }

std::string TestBinFolder() { return KINOVIA_TEST_BIN_DIR; }

std::string ScratchFolder(const std::string& name) {
    std::filesystem::path p = std::filesystem::path(RootFolder()) / name;
    std::filesystem::create_directories(p);
    return p.string();
}

} // namespace kntest
