/*
 * Sets up a scratch folder, environment and error state around each transition test, with helpers
 * for files, packed frames and what the test modules report. SetUp points the library's module
 * folder at the test root, so the modules AddModule copies lie in the VFX_PLUG folder beside it.
 * Modules report back through the environment: VXT_LOG names the file TakeLog reads, VXT_LOADS
 * holds the count Loads returns.
 */
#include "effects/transitions/tests/TxTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/time.h>

#include "platform/kernel/Modules.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace vxtest {

void TxTest::SetUp() {
    setenv("TZ", "UTC", 1);
    tzset();
    std::string root = kntest::RootFolder();
    fs::create_directories(root + "/VFX_PLUG");
    // The address of a library function identifies the module whose folder is replaced by the test
    // root.
    HMODULE library = kn::ModuleFromAddress(reinterpret_cast<const void*>(&vxCatalogCount));
    kn::SetModuleFolderForTests(library, root.c_str());
    setenv("VXT_LOG", (root + "/tiles.log").c_str(), 1);
    c32ResetDLLErrInfo();
}

void TxTest::TearDown() {
    fx.vxEnd();
}

std::string TxTest::ModuleFolder() const {
    return kntest::RootFolder() + "/VFX_PLUG/";
}

std::string TxTest::CachePath() const {
    return kntest::RootFolder() + "/data/quarro.dat/ZLVFX40.DAT";
}

void TxTest::AddModule(const std::string& module, const std::string& asName) {
    fs::copy_file(kntest::TestBinFolder() + "/" + module + ".VFX", ModuleFolder() + asName,
                  fs::copy_options::overwrite_existing);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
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
    // SetUp does not reset this count, so a test should compare values from before and after.
    const char* v = std::getenv("VXT_LOADS");
    return v ? std::atoi(v) : 0;
}

int ErrorCode(int* function, int* place) {
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, function, place);
    return code;
}

Frame::Frame(int width, int height, uint8_t fill) {
    // Rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16.
    int rowBytes = (width * 3 + 3) & ~3;
    block.assign(sizeof(BITMAPINFOHEADER) + size_t(rowBytes) * size_t(height), fill);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = DWORD(rowBytes * height);
    // Copied last, over the fill; pixels and row padding keep it.
    std::memcpy(block.data(), &h, sizeof h);
}

int Frame::stride() const {
    return (reinterpret_cast<const BITMAPINFOHEADER*>(block.data())->biWidth * 3 + 3) & ~3;
}

std::vector<std::string> TakeLog() {
    std::string path = kntest::RootFolder() + "/tiles.log";
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Removing the file makes the next call return only newer lines.
    fs::remove(path);
    return lines;
}

} // namespace vxtest
