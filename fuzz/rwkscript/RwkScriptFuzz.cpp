// Damaged scripts of the older program: the input is written to a file and
// imported; a failed import leaves the effect list as it was, and nothing
// may stay allocated or open.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "converter/app/files/RWKImport.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Optic.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "fuzz/FuzzCheck.h"

using namespace framemill;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    AppHooks().ErrorBox = [](const std::string&) {};
    AppHooks().RowsInserted = [](LONG, LONG, LONG, bool) {};
    OpticPluginsLoad();
    std::atexit(OpticPluginsFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string name = "/tmp/fuzz_rwkscript_" + std::to_string(getpid()) + ".scr";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const LONG blocks = MemCount();
    const bool loaded = RWK_LoadScript(name);
    if (!loaded)
        CHECK(OpticList().empty());
    for (const QOpticItem* item : OpticList())
        CHECK(item->id >= 1 && item->id <= 31 && item->params);
    EffectListDelete(OpticList(), 0, static_cast<LONG>(OpticList().size()));
    CHECK(MemCount() == blocks);
    CHECK(FCount() == 0);
    ErrClear();
    WarnClear();
    return 0;
}
