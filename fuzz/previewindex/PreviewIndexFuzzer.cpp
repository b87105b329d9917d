// The input becomes the streams of a preview-file index (split at each
// "\n--\n": the manager record "CzPrvFileMgr", then project records "0065",
// "0066", ...), written as a compound file; a manager then starts on it
// (loading it and scanning an empty cache folder) and shuts down, writing it
// back.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/proxycache/Pfm.h"
#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"
#include "fuzz/StreamParts.h"

namespace {

int NoFreeSpace(const char*, ULONGLONG* bytes) {
    *bytes = 1ull << 40;
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = [] {
        std::string r = "/tmp/fuzz_previewindex_" + std::to_string(getpid());
        setenv("KINOVIA_ROOT", r.c_str(), 1);
        return r;
    }();
    const std::string path = root + ".idx";
    const std::vector<std::string> parts = fuzzparts::Split(data, size, 6);
    IStorage* file = nullptr;
    if (FAILED(StgCreateDocfile(kn::ToOle(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                &file)))
        return 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "%04X", static_cast<unsigned>(100 + i));
        fuzzparts::Put(file, i == 0 ? std::string("CzPrvFileMgr") : std::string(name), parts[i]);
    }
    file->Release();
    pfmSetProbes(NoFreeSpace, nullptr);
    pfmInit(path.c_str(), "");
    int id = 0, index = 0;
    pfmRegProject("fuzz", &id, 1);
    pfmAllocPrvFile((2 << 16) | 1, 0, &index, "");
    pfmUninit();
    unlink(path.c_str());
    return 0;
}
