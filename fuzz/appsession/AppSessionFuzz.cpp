// Damaged session files: the input is written to a file and loaded with
// every section into an empty session, which is emptied again. Every
// failure must come back as the load's answer; nothing may stay allocated
// or open. With FUZZ_SEED_DIR set, a valid session over a small movie (made
// in the temporary folder) is written there first as a seed.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "converter/app/files/Session.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Common.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/FileAdd.h"
#include "converter/app/model/Optic.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/formats/UniFile.h"
#include "fuzz/FuzzCheck.h"

using namespace framemill;

namespace {

void Quiet() {
    QAppHooks& hooks = AppHooks();
    hooks.InfoBox = hooks.WarningBox = hooks.ErrorBox = hooks.PendingErrorBox = [](const std::string&) {};
    hooks.YesNo = [](const std::string&, LONG) { return 'Y'; };
    hooks.ShowStatus = [](const std::string&, const std::string&) {};
    hooks.RowsInserted = [](LONG, LONG, LONG, bool) {};
    hooks.RowsCleared = [](LONG) {};
    hooks.InputsChanged = [](LONG) {};
    hooks.UpdateCommandStates = hooks.RenderOutputPreview = hooks.SessionReset = [] {};
}

// A movie of three frames with sound, and a session that holds it.
void WriteSeed(const std::string& folder) {
    const std::string movie = "/tmp/fuzz_appsession_clip.hav";
    QUniFile out;
    Qimg image;
    Qsnd sound;
    MonCatchNext();
    Monitored("fuzz.seed", [&] {
        UniCreate(out, movie);
        UniSetFrames(out, 3);
        UniSetRate(out, 25);
        UniSetInterleave(out, 1);
        WAVEFORMATEX format;
        WaveMakeFormat(format, 8000, 1, 8);
        for (int n = 0; n < 3; ++n) {
            ImgAlloc(image, 8, 6, 24);
            UniImgSave(out, image);
            SndMakeSilence(sound, 320, format);
            UniSndSave(out, sound);
        }
        UniClose(&out);
    });
    ErrClear();
    ImgFree(image);
    SndFree(sound);
    QFileAddRec ctx;
    FileAddInit(ctx, 0, 0);
    ctx.fileName = movie;
    FileAdd(ctx, true);
    ctx.silenceSeconds = 1;
    AudioSilenceAdd(ctx);
    QOpticItem* effect = OpticNewItem(kFnHue);
    FnDialog(kFnHue, effect->params);
    OpticList().push_back(effect);
    SessionSaveToFile(folder + "/seed.kvs", true, true, true);
    SessionNew();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Quiet();
    OpticPluginsLoad();
    std::atexit(OpticPluginsFree);
    SetOutputDefaults(OutSet(), true, true);
    if (const char* seeds = std::getenv("FUZZ_SEED_DIR"))
        WriteSeed(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string name = "/tmp/fuzz_appsession_" + std::to_string(getpid()) + ".kvs";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const LONG blocks = MemCount();
    SessionLoadFromFile(name, true, true, true);
    SessionClearLists();
    SessionClearOptic();
    CHECK(MemCount() == blocks);
    CHECK(FCount() == 0);
    CHECK(ClampOutSet(OutSet()));
    ErrClear();
    WarnClear();
    return 0;
}
