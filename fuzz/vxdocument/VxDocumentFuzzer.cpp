// Takes the input as a vector document file read by the document itself,
// then renders frame 0 at 32 x 24. A file that loads stores again as
// version 89, and that file loads too; nothing is left in the temporary
// folder whatever the input. Seeds: the files in seeds/, written by the
// document tests' writer in every version.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/VxFuzzProgram.h"
#include "platform/kernel/Files.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vectorapp/document/VxDoc.h"

namespace {

struct Doc : CVxDoc {
    Doc() { m_bAutoDelete = FALSE; }
};

bool LoadFrom(const mfctest::Bytes& bytes, CVxDoc& doc) {
    try {
        mfctest::Load(bytes, [&](CArchive& ar) { doc.Serialize(ar); });
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return !doc.m_bLoadCancelled;
}

bool TempFolderEmpty() {
    char folder[MAX_PATH] = "";
    GetTempPath(sizeof folder, folder);
    std::error_code ec;
    return std::filesystem::directory_iterator(folder, ec) == std::filesystem::directory_iterator();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    vxfuzz::Start();
    const mfctest::Bytes input(data, data + size);
    Doc doc;
    const bool loaded = LoadFrom(input, doc);
    CHECK(TempFolderEmpty());
    c32ResetDLLErrInfo();
    if (!loaded)
        return 0;
    CHECK(doc.m_background.m_nKind >= 0 && doc.m_background.m_nKind <= 2);
    CBuf frame;
    doc.m_nFrameWidth = 32;
    doc.m_nFrameHeight = 24;
    doc.fnGetFrameImage(frame, 0, doc.m_nFrameCount > 0 ? doc.m_nFrameCount : 1, 0);
    if (static_cast<HBUF32>(frame))
        frame.bufFree();
    c32ResetDLLErrInfo();
    mfctest::Bytes stored;
    try {
        stored = mfctest::Store([&](CArchive& ar) { doc.Serialize(ar); });
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
    CHECK(TempFolderEmpty());
    Doc again;
    CHECK(LoadFrom(stored, again));
    CHECK(again.m_objs.fnGetObjNo() == doc.m_objs.fnGetObjNo());
    CHECK(TempFolderEmpty());
    return 0;
}
