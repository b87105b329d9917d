// Transition patterns of Paste over Frames: the input is written to a file
// and loaded as the dialog's pattern; a pattern that loads is grey and at
// most 2048 on a side. Three fade steps then run at the strongest softening
// (level 3) over a fully pasted mask of another size: each step's mask has
// the paste mask's size, and the last step reveals every pixel.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/FbFuzzProgram.h"
#include "fuzz/FuzzCheck.h"
#include "paintapp/dialogs/MultiFramePasteDlg.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace {

using fbfuzz::Started;

constexpr int kPasteWidth = 40, kPasteHeight = 30, kSteps = 3;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    Started();
    static const std::string path = "/tmp/fuzz_paintpattern_" + std::to_string(getpid()) + ".img";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    CMultiFramePasteDlg dialog;
    const BOOL loaded = dialog.fnLoadPattern(path);
    c32ResetDLLErrInfo();
    ::unlink(path.c_str());
    if (!loaded)
        return 0;
    int w = 0, h = 0, bytes = 0;
    CHECK(dialog.m_hPattern && buf32GetWHU(dialog.m_hPattern, &w, &h, &bytes));
    CHECK(bytes == 1);
    CHECK(w >= 1 && h >= 1 && w <= 2048 && h <= 2048);

    HBUF32 paste = nullptr;
    const BYTE full = 255;
    CHECK(buf32Alloc(&paste, 8, kPasteWidth, kPasteHeight, 1, &full));
    dialog.m_nCount = kSteps;
    dialog.m_nSoftLevel = 3;
    for (int step = 0; step < kSteps; ++step) {
        HBUF32 mask = nullptr;
        if (!dialog.fnMakeFadeMask(paste, &mask, step)) {
            c32ResetDLLErrInfo();
            CHECK(mask == nullptr);
            continue;
        }
        int mw = 0, mh = 0, mb = 0;
        CHECK(buf32GetWHU(mask, &mw, &mh, &mb));
        CHECK(mw == kPasteWidth && mh == kPasteHeight && mb == 1);
        if (step == kSteps - 1) {
            void* p = nullptr;
            buf32Lock(mask, BUF32_LOCK_READ, &p);
            const BYTE* m = static_cast<const BYTE*>(p);
            for (int i = 0; i < kPasteWidth * kPasteHeight; ++i)
                CHECK(m[i] == 255);
            buf32Unlock(mask);
        }
        buf32Free(mask);
    }
    buf32Free(paste);
    return 0;
}
