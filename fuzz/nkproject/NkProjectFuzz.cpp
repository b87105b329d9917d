// Damaged projects of the other editor: the input is written to a file and
// read into a project (a compound file through its "Contents" stream, any
// other file as those bytes themselves), then asked about as a compound
// file. A failed read says why in the error record (4004 after the reason,
// 1001 when memory ran out, 4019 for a title without text) and leaves the
// project without clips; a read never crashes, hangs or leaks.
//
// Seeds: the reader's tests write the test writer's projects, plain and
// compound, into the folder named by KINOVIA_FUZZ_SEEDS.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "media/projects/clipvane/NkProject.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = zVideoInit() > 0;
    CHECK(ready);
    static const std::string name = "/tmp/fuzz_nkproject_" + std::to_string(getpid()) + ".nkp";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    c32ResetDLLErrInfo();
    CnkProject project;
    const int read = fnnkReadProj(name.c_str(), &project);
    CHECK(read == 0 || read == 1);
    if (read) {
        CnkTrack* tracks[] = {project.fnGetVideoA(), project.fnGetTransition(), project.fnGetVideoB(),
                              project.fnGetTitle(),  project.fnGetAudio1(),     project.fnGetAudio2()};
        for (CnkTrack* track : tracks) {
            CHECK(track != nullptr);
            for (int i = 0; i < track->fnGetClipNo(); ++i) {
                const CnkClipBase* clip = track->fnGetClip(i);
                CHECK(clip->m_dwKind >= CNK_VIDEO && clip->m_dwKind <= CNK_AUDIO);
                CHECK(clip->m_dwDuration >= 1 && clip->m_dwDuration <= 216000);
            }
        }
    } else {
        int code = 0, module = 0;
        c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, nullptr, nullptr);
        if (code != 4004 && code != 1001 && code != 4019)
            std::fprintf(stderr, "error %d of module %d\n", code, module);
        CHECK(code == 4004 || code == 1001 || code == 4019);
        CHECK(!project.fnGetVideoA() || project.fnGetVideoA()->fnGetClipNo() == 0);
    }
    const int is = fnIsNkProject(name.c_str());
    CHECK(is == 0 || is == 1);
    c32ResetDLLErrInfo();
    std::remove(name.c_str());
    return 0;
}
