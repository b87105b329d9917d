/*
 * Supplies the format tests with a folder per test, computed images, the output of outside
 * programs and a plain PPM reader and writer. FormatsTest::SetUp calls TempFolder and keeps the
 * path in dir_ for the test body. Colour order differs between the helpers: AsBgr gives blue
 * first, while ReadPpm and WritePpm pass the triples on in file order, red first, so one side has
 * to be swapped before a comparison.
 */
#include "converter/engine/formats/tests/FormatsTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

#include "converter/engine/base/Basic.h"

namespace formatstest {

std::string TempFolder() {
    const char* root = std::getenv("KINOVIA_ROOT");
    std::string base = root && *root ? root : std::filesystem::temp_directory_path().string();
    // Null when no test is running; the name is then fmt_x_y.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        std::string("fmt_") + (info ? info->test_suite_name() : "x") + "_" + (info ? info->name() : "y");
    // Names of parameterized tests contain slashes, which would make nested folders.
    for (char& c : name)
        if (c == '/')
            c = '_';
    std::filesystem::path dir = std::filesystem::path(base) / name;
    // The name is the same in every run, so what an earlier run left is removed. A second call
    // within a test empties the folder too.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

void MakePattern(framemill::Qimg& image, LONG width, LONG height, LONG bits, int seed) {
    framemill::ImgAlloc(image, width, height, bits);
    const LONG bpp = image.BytesPerPixel;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            for (LONG c = 0; c < bpp; ++c) {
                // Only the low byte is kept. With x 1, y 2, c 1 and seed 1 the value is 8 + 32 +
                // 31 + 50 = 121.
                unsigned v = static_cast<unsigned>(x * (7 + c) + y * (13 + 3 * c) + seed * 31 + c * 50);
                if (bits == 15 && c == 1)
                    v &= 0x7f; // the unused top bit stays clear
                image.Pixels[(static_cast<size_t>(y) * width + x) * bpp + c] = static_cast<BYTE>(v);
            }
    if (bits == 8)
        for (int i = 0; i < 256; ++i) {
            image.Palette[3 * i] = static_cast<BYTE>(i);
            image.Palette[3 * i + 1] = static_cast<BYTE>(255 - i);
            image.Palette[3 * i + 2] = static_cast<BYTE>(i * 7);
        }
}

std::string RunTool(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    // Appended by length, so zero bytes in binary output survive.
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    int rc = pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, as does a pipe that could not
    // be opened.
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

bool HaveTool(const std::string& name) {
    int status = 0;
    RunTool("command -v " + name, &status);
    return status == 0;
}

std::vector<BYTE> AsBgr(const framemill::Qimg& image) {
    std::vector<BYTE> out;
    const size_t count = static_cast<size_t>(image.Width) * image.Height;
    out.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        if (image.BytesPerPixel == 1) {
            const BYTE* p = image.Palette + 3 * image.Pixels[i];
            out.insert(out.end(), p, p + 3);
        } else {
            // The first three bytes of a pixel are its colour; a fourth is dropped.
            const BYTE* p = image.Pixels + i * image.BytesPerPixel;
            out.insert(out.end(), p, p + 3);
        }
    }
    return out;
}

bool ReadPpm(const std::string& path, LONG& width, LONG& height, std::vector<BYTE>& rgb) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Takes exactly the one separator after maxval. Skipping white space here could swallow
    // pixels, which may have the same byte values.
    in.get();
    if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0)
        return false;
    rgb.resize(static_cast<size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    // A file with too few pixels is refused.
    return static_cast<size_t>(in.gcount()) == rgb.size();
}

void WritePpm(const std::string& path, LONG width, LONG height, const std::vector<BYTE>& rgb) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

void FormatsTest::SetUp() {
    // The base class goes first, because TempFolder reads KINOVIA_ROOT as it stands at that
    // moment.
    EngineBaseTest::SetUp();
    dir_ = TempFolder();
}

} // namespace formatstest
