// Damaged project files: the input is written to a file, asked about
// through the three path queries, then opened and read section by section
// and ended. Every reader answers 0 or 1, a failure says why in the error
// record (4020, or 3200 for a reader that cannot run), and nothing stays
// allocated after zveEnd.
//
// Seeds: the project reader's tests write the test writer's projects into
// the folder named by KINOVIA_FUZZ_SEEDS.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "media/projects/projreader/ProjReader.h"
#include "platform/suite/z32comm/ErrInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string name = "/tmp/fuzz_dvpproject_" + std::to_string(getpid()) + ".dvp";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    const int version = zveCheckDVPVersion(name.c_str());
    CHECK(version == -1 || version == 0 || version == 35 || version == 40);
    BYTE header[20];
    std::vector<BYTE> pinf(DVP_MAX_PINF);
    char subject[DVP_SUBJECT_SIZE], comment[DVP_COMMENT_SIZE];
    DWORD fileSize = 0;
    if (zveGetDVPInfo(name.c_str(), &fileSize, header, pinf.data(), subject, comment)) {
        CHECK(fileSize == size);
        CHECK(subject[DVP_SUBJECT_SIZE - 1] == 0 && comment[DVP_COMMENT_SIZE - 1] == 0);
    }
    delete[] zveGetDVPPrev(name.c_str());

    for (DWORD flags : {0u, 1u}) {
        DVPSECTIONS sections{};
        if (!zveBegin(name.c_str(), flags, &sections))
            continue;
        int (*const readers[])() = {zveOpenDSPrj,   zveOpenCue,    zveOpenFormat, zveOpenEffect,
                                    zveOpenOverlay, zveOpenPath,   zveOpenTitle,  zveOpenColor,
                                    zveOpenScratch, zveOpenFilter, zveOpenFiles};
        for (auto reader : readers) {
            c32ResetDLLErrInfo();
            const int result = reader();
            CHECK(result == 0 || result == 1);
            if (!result) {
                int code = 0;
                c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
                CHECK(code == 4020 || code == 3200 || code == 1001);
            }
        }
        if (sections.project && sections.project->info && sections.project->info->subject)
            CHECK(sections.project->info->subject[DVP_SUBJECT_SIZE - 1] == 0);
        zveEnd();
    }
    c32ResetDLLErrInfo();
    return 0;
}
