// Damaged file lists: the input is parsed as a list text; every row the
// reader hands over comes from one line and names a file inside the
// list's folder or by its own path.

#include <string>

#include "converter/app/files/vflformat.h"
#include "converter/engine/base/Basic.h"
#include "fuzz/FuzzCheck.h"

using namespace framemill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t lines = 1;
    for (char c : text)
        lines += c == '\n';
    size_t rows = 0;
    VFLImport(
        text, "/lists",
        [&](QVFLRec& row) {
            CHECK(!row.name.empty());
            CHECK(row.row == static_cast<LONG>(rows));
            CHECK(row.multiFrame == (row.videoLength > 1 ? -1 : 0));
            ++rows;
            return true;
        },
        nullptr);
    CHECK(rows <= lines);
    return 0;
}
