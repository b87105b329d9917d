/*
 * Writes fuzz input to a file and runs a still-image reader over it: describe, load, save, load
 * again. Reader failures are expected and end the run quietly, while a broken promise traps, which
 * the fuzzer records as a crash. The engine's block and open-file counts tie the steps together:
 * taken or checked around the whole run, they show whatever a path failed to give back.
 */
#include "fuzz/convformats/FuzzConvFormats.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/UniFile.h"

using namespace framemill;

namespace convfuzz {

namespace {

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition);                     \
            __builtin_trap();                                                                                \
        }                                                                                                    \
    } while (0)

// A folder in /dev/shm keeps the many rewrites in memory. Errors from creating the folder are not
// reported here; they surface as the failed fopen in InputFile.
std::string Folder() {
    const char* shm = "/dev/shm";
    std::error_code ec;
    std::string base =
        std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path().string();
    std::string folder = base + "/convfuzz-" + std::to_string(getpid());
    std::filesystem::create_directories(folder, ec);
    return folder + "/";
}

} // namespace

// The returned reference is to one static string, so the next call changes the name a caller still
// holds.
const std::string& InputFile(const uint8_t* data, size_t size, const char* extension) {
    static const std::string folder = Folder();
    static std::string name;
    name = folder + "input." + extension;
    FILE* f = std::fopen(name.c_str(), "wb");
    CHECK(f);
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return name;
}

int RunStill(const uint8_t* data, size_t size, const char* extension) {
    const std::string& name = InputFile(data, size, extension);
    const LONG blocks = MemCount();
    ErrClear();
    QffInfo info;
    MonCatchNext();
    FFInfo(name, kUnsetMark, info);
    // Kept now because the load below sets the error state anew. Failing to describe a file is no
    // fault by itself, only when the same file then loads.
    const bool described = ErrNone();
    Qimg image;
    MonCatchNext();
    ImgLoad(name, image, kUnsetMark);
    if (!ErrNone()) {
        ErrClear();
        CHECK(MemCount() == blocks);
        CHECK(FCount() == 0);
        return 0;
    }
    CHECK(described);
    CHECK(image.Width == info.Image.Width && image.Height == info.Image.Height);
    CHECK(image.BitsPerPixel == info.Image.BitsPerPixel);
    // What was read saves and reads back the same.
    const std::string copy = name + ".copy." + extension;
    MonCatchNext();
    ImgSave(copy, image, kUnsetMark);
    // A refused save is accepted, but a copy that was saved must load.
    if (ErrNone()) {
        Qimg back;
        MonCatchNext();
        ImgLoad(copy, back, kUnsetMark);
        CHECK(ErrNone());
        CHECK(back.Width == image.Width && back.Height == image.Height);
        // The copy may come back in another depth, and its pixels are then not comparable byte for
        // byte.
        if (back.BitsPerPixel == image.BitsPerPixel)
            CHECK(std::memcmp(back.Pixels, image.Pixels, static_cast<size_t>(image.Size)) == 0);
        ImgFree(back);
    }
    ErrClear();
    ImgFree(image);
    CHECK(MemCount() == blocks);
    CHECK(FCount() == 0);
    return 0;
}

} // namespace convfuzz
