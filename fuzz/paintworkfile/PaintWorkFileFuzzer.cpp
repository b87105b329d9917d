// Work files opened by the paint program: the input becomes the streams of
// a compound file (split at each "\n--\n": S1, S2, S4, S5, then TS1..TS6 of
// the frames with ids 1 and 2), which is opened as a document of the
// running program; every frame it holds is loaded and shown. A document that
// opens has a size within the program's bounds, and every loaded frame's
// image and mask are of that size.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FbFuzzProgram.h"
#include "fuzz/FuzzCheck.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/tools/FrbView.h"
#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"
#include "fuzz/StreamParts.h"
#include "platform/suite/z32sel/Z32Sel.h"

namespace {

using fbfuzz::Started;

std::vector<CFrbDoc*> Documents(CFrbApp& app) {
    std::vector<CFrbDoc*> docs;
    if (app.m_pTemplate)
        for (POSITION pos = app.m_pTemplate->GetFirstDocPosition(); pos;)
            docs.push_back(static_cast<CFrbDoc*>(app.m_pTemplate->GetNextDoc(pos)));
    return docs;
}

int Side(HBUF32 b, bool height) {
    int w = 0, h = 0;
    buf32GetWHU(b, &w, &h, nullptr);
    return height ? h : w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fbfuzz::Program* p = Started();
    static const std::string path = "/tmp/fuzz_paintworkfile_" + std::to_string(getpid()) + ".zfb";
    const std::vector<std::string> parts = fuzzparts::Split(data, size, 16);
    static const char* const root[] = {"S1", "S2", "S4", "S5"};
    static const char* const frame[] = {"TS1", "TS2", "TS3", "TS4", "TS5", "TS6"};
    IStorage* file = nullptr;
    if (FAILED(StgCreateDocfile(kn::ToOle(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &file)))
        return 0;
    for (size_t i = 0; i < parts.size() && i < 4; ++i)
        fuzzparts::Put(file, root[i], parts[i]);
    for (int id = 1; id <= 2; ++id) {
        const size_t from = 4 + size_t(id - 1) * 6;
        if (parts.size() <= from)
            break;
        IStorage* sub = nullptr;
        const std::string name = id == 1 ? "PL0000000001" : "PL0000000002";
        if (FAILED(file->CreateStorage(kn::ToOle(name).c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub)))
            continue;
        for (size_t i = from; i < parts.size() && i < from + 6; ++i)
            fuzzparts::Put(sub, frame[i - from], parts[i]);
        sub->Release();
    }
    file->Release();

    const std::string line = "/W " + path;
    p->app.OpenFromCommandLine(line.c_str(), int(line.size()));
    p->driver.PumpUntilIdle();
    for (CFrbDoc* d : Documents(p->app)) {
        CHECK(d->m_nWidth >= 16 && d->m_nWidth <= 2048 && d->m_nHeight >= 16 && d->m_nHeight <= 2048);
        CHECK(d->m_nFirst >= 1 && d->m_nLast >= d->m_nFirst);
        CFrbView* v = FrbActiveView();
        for (int f = d->m_nFirst; f <= d->m_nLast && f < d->m_nFirst + 64; ++f) {
            CFrameLayer* L = d->fnGetLayer(f);
            if (!L || !d->fnEnsureLoaded(L))
                continue;
            if (L->m_image) {
                CHECK(Side(L->m_image, false) == d->m_nWidth && Side(L->m_image, true) == d->m_nHeight);
            }
            if (L->m_mask) {
                CHECK(Side(L->m_mask, false) == d->m_nWidth && Side(L->m_mask, true) == d->m_nHeight);
            }
            if (v && v->GetDocument() == d) {
                v->fnGoToFrame(f, FALSE);
                p->driver.PumpUntilIdle();
            }
        }
        d->OnCloseDocument();
        p->driver.PumpUntilIdle();
    }
    ::unlink(path.c_str());
    return 0;
}
