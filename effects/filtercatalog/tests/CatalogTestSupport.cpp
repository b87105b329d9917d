/*
 * Builds the folder tree that the catalog tests run in and gives them raw access to what the
 * catalog reads and writes. MakeTree must come before vfInit, since it redirects the catalog
 * module to the test root; plug-ins are then copied in, and the cache is read, damaged or compared
 * as plain bytes. Load counts come back through the environment and errors through the suite's
 * error record.
 */
#include "effects/filtercatalog/tests/CatalogTestSupport.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/time.h>

#include "platform/kernel/Modules.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace vfcattest {

std::string MakeTree() {
    // DOS times are local times: the tests pin the zone.
    setenv("TZ", "UTC", 1);
    tzset();
    std::string root = kntest::RootFolder();
    fs::create_directories(root + "/vft_plug");
    // The address of an exported function identifies the catalog's own module, whether it is a
    // library or linked in.
    HMODULE catalog = kn::ModuleFromAddress(reinterpret_cast<const void*>(&vfInit));
    kn::SetModuleFolderForTests(catalog, root.c_str());
    return root;
}

std::string PluginFolder() {
    return kntest::RootFolder() + "/vft_plug/";
}

std::string CachePath() {
    return kntest::RootFolder() + "/data/zlvft40.dat";
}

void AddPlugin(const std::string& plugin, const std::string& asName) {
    fs::copy_file(kntest::TestBinFolder() + "/" + plugin + ".vft", PluginFolder() + asName,
                  fs::copy_options::overwrite_existing);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void SetTime(const std::string& path, long long seconds) {
    struct timeval times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    utimes(path.c_str(), times);
}

int Loads() {
    // The variable is unset until a plug-in has counted a load, which reads as 0.
    const char* v = std::getenv("VFCT_LOADS");
    return v ? std::atoi(v) : 0;
}

int ErrorCode(int* module, int* place) {
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, module, nullptr, place);
    return code;
}

} // namespace vfcattest
