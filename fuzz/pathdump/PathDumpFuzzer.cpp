// Reads the input as a path dump. Whatever it holds, the reader either
// refuses it or returns valid paths; accepted paths are written and read
// again and must come back with the same structure and, to the dump's six
// decimals, the same coordinates.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/PathDump.h"

namespace {

// Uses /tmp when TMPDIR is unset or empty. The process id keeps fuzzers running side by side off
// each other's files, and the tag keeps the input apart from the rewritten dump.
std::string TempName(const char* tag) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_pathdump." + std::to_string(getpid()) + "." + tag;
}

bool WriteFile(const std::string& name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that the file is closed even after a short write; an error while
    // flushing also counts as failure.
    return std::fclose(f) == 0 && ok;
}

bool Close(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Two equal infinities differ by NaN, which would fail the tolerance test below, so they are
    // compared directly.
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    // The tolerance is absolute up to 1 and relative to a beyond: 0.5 may be off by 0.000002, 500
    // by 0.001.
    return std::fabs(a - b) <= 2e-6 * std::fmax(1.0, std::fabs(a));
}

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// Counts are compared before the elements they bound are indexed. Control points must agree even
// where their flags are clear.
void Compare(tagZPATH** a, int na, tagZPATH** b, int nb) {
    Check(na == nb);
    for (int p = 0; p < na; ++p) {
        Check(a[p]->nNodeNo == b[p]->nNodeNo && a[p]->bClosed == b[p]->bClosed);
        for (int i = 0; i < a[p]->nNodeNo; ++i) {
            const tagZNODE& x = a[p]->pNode[i];
            const tagZNODE& y = b[p]->pNode[i];
            Check(x.nNodeType == y.nNodeType && x.bCtlPrev == y.bCtlPrev && x.bCtlNext == y.bCtlNext);
            Check(Close(x.dptNode.x, y.dptNode.x) && Close(x.dptNode.y, y.dptNode.y));
            Check(Close(x.dptCtlPrev.x, y.dptCtlPrev.x) && Close(x.dptCtlPrev.y, y.dptCtlPrev.y));
            Check(Close(x.dptCtlNext.x, y.dptCtlNext.x) && Close(x.dptCtlNext.y, y.dptCtlNext.y));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string input = TempName("in"), output = TempName("out");
    if (!WriteFile(input, data, size))
        return 0;
    int count = -1;
    tagZPATH** paths = zpathLoadFile(&count, input.c_str());
    if (!paths) {
        // A refused load must leave the caller's count untouched, hence the -1 set beforehand.
        Check(count == -1);
        c32ResetDLLErrInfo();
        return 0;
    }
    Check(count > 0 && pathcore::ValidPaths(paths, count));
    for (int p = 0; p < count; ++p)
        Check(paths[p]->nFreeNodeNo == 0 && paths[p]->bLayer == 0);

    // From here a failure aborts: paths the reader accepted must be writable and readable again.
    Check(zpathSaveFile(paths, count, output.c_str()) == 1);
    int again = -1;
    tagZPATH** reread = zpathLoadFile(&again, output.c_str());
    Check(reread != nullptr);
    Compare(paths, count, reread, again);
    zpathRelease(reread, again);
    zpathRelease(paths, count);
    return 0;
}
