// The second program of the gallery's two-program tests. The first
// argument names what to do; the exit code is the result.
//
//   hold-file PATH READY STOP   opens the gallery file (as the gallery's own
//                               code does, read-write and exclusive), creates
//                               READY, and keeps it open until STOP exists
//   open PATH                   reads the gallery: exit 0 read, 1 refused

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "gallery/core/CZGallery.h"
#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"

namespace {

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

void WaitFor(const std::string& path) {
    for (int i = 0; i < 2000 && !Exists(path); ++i) // at most 10 s
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "hold-file" && argc == 5) {
        std::u16string name = kn::ToOle(argv[2]);
        IStorage* storage = nullptr;
        if (FAILED(StgOpenStorage(reinterpret_cast<const OLECHAR*>(name.c_str()), nullptr,
                                  STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, nullptr, 0, &storage)))
            return 2;
        std::ofstream(argv[3]) << "held";
        WaitFor(argv[4]);
        storage->Release();
        return 0;
    }
    if (command == "open" && argc == 3) {
        CZGallery g;
        int ok = g.OpenFile(argv[2], 0);
        g.SetDeleteFlag();
        return ok ? 0 : 1;
    }
    return 100;
}
