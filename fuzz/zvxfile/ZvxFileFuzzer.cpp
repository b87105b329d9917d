// Reads the input as a vector document file through CzvxFile::fnReadFile.
// A file that does not read must say why in the error record (4535 or
// 4020, or 4010 for the temporary file) and leave no objects; every result
// must leave the temporary folder empty. A file that reads is checked for
// the state a read list has (time 0, objects unselected and visible, group
// trees whose traversal ends) and frame 0 of it is rendered at 32 x 24,
// whole and interlaced, within the limits of ZvxFuzzLimits.h.
//
// Seeds: the object library's tests write the test writer's documents into
// the folder named by KINOVIA_FUZZ_SEEDS.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/zvxobjects/ZvxFuzzLimits.h"
#include "platform/kernel/Files.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CzvxFile.h"

namespace {

std::string root, input, tempFolder;

bool TempFolderEmpty() {
    std::error_code ec;
    return std::filesystem::is_empty(tempFolder, ec) || !std::filesystem::exists(tempFolder);
}

void CheckList(CvxObjs& objs) {
    CHECK(objs.fnGetCurTime() == 0.0);
    const int n = objs.fnGetObjNo();
    for (int i = 0; i < n; ++i) {
        CvxObj* o = objs.fnGetObj(i);
        CHECK(o->fnGetCurTime() == 0.0);
        CHECK(!o->fnIsSelected() && !o->fnIsHidden());
        CHECK(o->fnGetStartPaths()->fnGetPathNo() == 0);
        // A member's traversal reaches it and ends within the list.
        int steps = 0;
        bool found = !o->fnIsGroupObj();
        for (CzGroupLink* m = o->fnGetFirstGroupObj(); m; m = m->fnGetNextGroupObj()) {
            found = found || m == o;
            CHECK(++steps <= n);
        }
        CHECK(found);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_zvxfile_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        std::abort();
    root = buf.data();
    ::setenv("KINOVIA_ROOT", root.c_str(), 1);
    input = root + "/input.vx";
    char folder[MAX_PATH] = "";
    GetTempPath(sizeof folder, folder);
    tempFolder = folder;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(input.c_str(), "wb");
    CHECK(f);
    CHECK(std::fwrite(data, 1, size, f) == size);
    CHECK(std::fclose(f) == 0);

    c32ResetDLLErrInfo();
    CzvxFile file;
    const BOOL ok = file.fnReadFile(input.c_str());
    CHECK(TempFolderEmpty());
    if (!ok) {
        int module = 0;
        const int code = c32GetDLLErrorInfo(nullptr, nullptr, nullptr, &module, nullptr, nullptr);
        CHECK(code == 4535 || code == 4020 || code == 4010);
        CHECK(module == 19339);
        CHECK(file.fnGetObjs().fnGetObjNo() == 0);
        return 0;
    }
    CheckList(file.fnGetObjs());
    CzvxHeader& header = file.fnGetHeader();
    if (header.m_bPreview)
        CHECK(header.m_Preview.fnGetPreviewBuf() != nullptr);
    if (!zvxfuzz::ModerateRoutes(file.fnGetObjs()) || !zvxfuzz::ModerateRasters(file.fnGetObjs()))
        return 0;
    // The header's frame size is the file's; frames are rendered small.
    header.m_nWidth = 32;
    header.m_nHeight = 24;
    for (int type : {FRAME_WHOLE, FRAME_FIELDS_SECOND_EVEN}) {
        CBuf image;
        if (file.fnGetFrame(image, 0, 2, type)) {
            int w = 0, h = 0;
            CHECK(buf32GetWHU(image, &w, &h, nullptr) && w == 32 && h == 24);
            image.bufFree();
        } else {
            CHECK(!static_cast<HBUF32>(image));
        }
    }
    return 0;
}
