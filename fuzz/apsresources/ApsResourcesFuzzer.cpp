// Takes the input as a photo-filter plug-in file ("*.8bf": an ELF file with
// a ".rsrc" resource section holding PiPL or PiMI resources) and scans it.
// Every record made has a name, a category and an entry name that fit
// their fields; nothing is loaded.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "effects/apshost/ApsHost.h"
#include "fuzz/FuzzCheck.h"

namespace {
std::string g_folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = std::filesystem::temp_directory_path() / ("aps-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(g_folder);
    g_folder += "/";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(g_folder + "fuzz.8bf", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::string list = g_folder + std::string(2, '\0');
    ApsHost context = nullptr;
    int count = aps32PluginInit(&context, list.data(), nullptr);
    CHECK(count >= 0);
    CHECK((count == 0) == (context == nullptr));
    if (!context)
        return 0;
    std::vector<ApsRecord> records(static_cast<size_t>(count));
    CHECK(aps32GetAllRecords(context, records.data()) == count);
    for (int i = 0; i < count; ++i) {
        ApsPluginInfo info{};
        CHECK(aps32GetPluginInfo(context, i, &info) == 1);
        CHECK(std::memchr(info.entryName, 0, sizeof info.entryName) != nullptr);
        CHECK(info.entryName[0] != 0);
        CHECK(std::memchr(records[size_t(i)].name, 0, 64) && std::memchr(records[size_t(i)].category, 0, 64));
    }
    aps32PluginEnd(context);
    return 0;
}
