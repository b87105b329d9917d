// Takes the input as a PNG file and reads it with kn::LoadPng. A file that
// reads gives a surface of the size in its header with no bits above the
// colour; it is written with kn::SavePng, and that file must read back to
// the same pixels. A file that does not read is refused as a bad format.
//
// Mutations would nearly always break a chunk's CRC, which the reader
// checks first; the mutator puts right the CRC of every whole chunk after
// mutating, so that the fuzzer reaches what lies behind.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "platform/display/Display.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Root.h"

namespace {

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition);                     \
            __builtin_trap();                                                                                \
        }                                                                                                    \
    } while (0)

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Big32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::string root, input, output;

} // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return size;
    for (size_t at = 8; at + 12 <= size;) {
        uint32_t length = Big32(data + at);
        if (length > size - at - 12)
            break;
        uint32_t crc = static_cast<uint32_t>(crc32(0, data + at + 4, length + 4));
        uint8_t* out = data + at + 8 + length;
        out[0] = static_cast<uint8_t>(crc >> 24);
        out[1] = static_cast<uint8_t>(crc >> 16);
        out[2] = static_cast<uint8_t>(crc >> 8);
        out[3] = static_cast<uint8_t>(crc);
        at += 12 + length;
    }
    return size;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_png_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        std::abort();
    root = buf.data();
    ::setenv("KINOVIA_ROOT", root.c_str(), 1);
    input = kn::TempFolder() + "/input.png";
    output = kn::TempFolder() + "/again.png";
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(input.c_str(), "wb");
    CHECK(f);
    CHECK(std::fwrite(data, 1, size, f) == size);
    CHECK(std::fclose(f) == 0);

    kn::Surface surface;
    SetLastError(ERROR_SUCCESS);
    if (!kn::LoadPng(input, surface)) {
        CHECK(GetLastError() == ERROR_BAD_FORMAT);
        return 0;
    }
    // The size is the header's: width and height follow the signature and
    // the IHDR chunk's length and type.
    CHECK(size >= 24);
    CHECK(static_cast<uint32_t>(surface.Width()) == Big32(data + 16));
    CHECK(static_cast<uint32_t>(surface.Height()) == Big32(data + 20));
    CHECK(surface.Width() > 0 && surface.Height() > 0);
    for (int y = 0; y < surface.Height(); ++y)
        for (int x = 0; x < surface.Width(); ++x)
            CHECK((surface.Pixel(x, y) & 0xFF000000u) == 0);

    CHECK(kn::SavePng(surface, output));
    kn::Surface again;
    CHECK(kn::LoadPng(output, again));
    CHECK(again.Width() == surface.Width() && again.Height() == surface.Height());
    for (int y = 0; y < surface.Height(); ++y)
        CHECK(std::memcmp(again.Row(y), surface.Row(y), static_cast<size_t>(surface.Width()) * 4) == 0);
    ::unlink(output.c_str());
    return 0;
}
