// Takes the input as a palette file. A file that reads gives a data chunk
// no larger than the read buffer; a record the Custom page accepts holds
// its whole count, and the palette made from it has its entries. That
// palette saved and read again gives the same record.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "colour/swatchbar/PaletteFile.h"
#include "fuzz/FuzzCheck.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Root.h"

namespace {

std::string input, output;

void Prepare() {
    if (!input.empty())
        return;
    const std::string folder = kn::TempFolder();
    input = folder + "/fuzz-" + std::to_string(getpid()) + ".pal";
    output = folder + "/fuzz-" + std::to_string(getpid()) + "-out.pal";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Prepare();
    FILE* f = std::fopen(input.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    BYTE buffer[SWATCHBAR_READBUFFER];
    std::memset(buffer, 0xCD, sizeof buffer);
    DWORD chunk = 0;
    const BOOL read = gfnReadPaletteFileEx(input.c_str(), buffer, sizeof buffer, &chunk);
    CHECK(read == gfnReadPaletteFile(input.c_str(), buffer, sizeof buffer));
    if (!read) {
        CHECK(chunk == 0);
        return 0;
    }
    CHECK(chunk <= sizeof buffer);
    int count = -1;
    const BOOL fits = gfnPaletteRecordFits(buffer, chunk, &count);
    CHECK(count >= 0 && count <= 0xFFFF);
    CHECK(fits == (chunk >= 4 && 4 + 4 * static_cast<DWORD>(count) <= chunk));
    HPALETTE palette = gfnPaletteFromRecord(buffer, chunk);
    CHECK((palette != nullptr) == (fits && count >= 1 && count <= 256));
    if (!palette)
        return 0;
    std::vector<PALETTEENTRY> entries(count);
    CHECK(GetPaletteEntries(palette, 0, count, entries.data()) == static_cast<UINT>(count));
    CHECK(std::memcmp(entries.data(), buffer + 4, 4 * count) == 0);
    CHECK(gfnSavePalette(palette, output.c_str()));
    BYTE again[SWATCHBAR_READBUFFER];
    DWORD againSize = 0;
    CHECK(gfnReadPaletteFileEx(output.c_str(), again, sizeof again, &againSize));
    CHECK(againSize == 4 + 4 * static_cast<DWORD>(count));
    CHECK(std::memcmp(again + 2, buffer + 2, 2 + 4 * count) == 0);
    DeleteObject(palette);
    return 0;
}
